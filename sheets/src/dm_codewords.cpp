// The Data Matrix codeword stream: size table and choice, pad codewords.
#include "sheets/data_matrix.h"

namespace kv::sheet {
namespace {

// ISO/IEC 16022 ECC 200 sizes, in the order they are searched.
constexpr DmSize kSizes[kDmSizeCount] = {
    {10, 10, 10, 10, 3, 3, 5},          {12, 12, 12, 12, 5, 5, 7},
    {8, 18, 8, 18, 5, 5, 7},            {14, 14, 14, 14, 8, 8, 10},
    {8, 32, 8, 16, 10, 10, 11},         {16, 16, 16, 16, 12, 12, 12},
    {12, 26, 12, 26, 16, 16, 14},       {18, 18, 18, 18, 18, 18, 14},
    {20, 20, 20, 20, 22, 22, 18},       {12, 36, 12, 18, 22, 22, 18},
    {22, 22, 22, 22, 30, 30, 20},       {16, 36, 16, 18, 32, 32, 24},
    {24, 24, 24, 24, 36, 36, 24},       {26, 26, 26, 26, 44, 44, 28},
    {16, 48, 16, 24, 49, 49, 28},       {32, 32, 16, 16, 62, 62, 36},
    {36, 36, 18, 18, 86, 86, 42},       {40, 40, 20, 20, 114, 114, 48},
    {44, 44, 22, 22, 144, 144, 56},     {48, 48, 24, 24, 174, 174, 68},
    {52, 52, 26, 26, 204, 102, 42},     {64, 64, 16, 16, 280, 140, 56},
    {72, 72, 18, 18, 368, 92, 36},      {80, 80, 20, 20, 456, 114, 48},
    {88, 88, 22, 22, 576, 144, 56},     {96, 96, 24, 24, 696, 174, 68},
    {104, 104, 26, 26, 816, 136, 56},   {120, 120, 20, 20, 1050, 175, 68},
    {132, 132, 22, 22, 1304, 163, 62},  {144, 144, 24, 24, 1558, 156, 62},
};

// Shape 0 allows only square sizes, shape 1 only non-square ones, and any other value both.
bool shape_allows(int shape, const DmSize& s) {
  if (shape == 0) return s.rows == s.columns;
  if (shape == 1) return s.rows != s.columns;
  return true;
}

}  // namespace

const DmSize& data_matrix_size(int index) { return kSizes[index]; }
int data_matrix_blocks(const DmSize& s) { return (s.data + 2) / s.data_per_block; }

// Finds the first table entry with enough data codewords that the shape allows. With no rows or
// columns requested, that entry is taken. Otherwise it takes the first entry with enough data
// whose rows and columns match the request, where 0 means any. It writes rows, columns and the
// pixel size back into s.
int choose_data_matrix_size(DataMatrixSymbol* s, int codewords) {
  int smallest = -1;
  for (int i = 0; i < kDmSizeCount && smallest < 0; ++i)
    if (kSizes[i].data >= codewords && shape_allows(s->shape, kSizes[i])) smallest = i;
  if (smallest < 0) return -1;
  int chosen = -1;
  if (!s->rows && !s->columns) {
    chosen = smallest;
  } else {
    for (int i = 0; i < kDmSizeCount && chosen < 0; ++i) {
      const DmSize& z = kSizes[i];
      if (z.data < codewords) continue;
      if ((!s->rows || z.rows == s->rows) && (!s->columns || z.columns == s->columns)) chosen = i;
    }
    // Refuses when nothing matches (chosen stays -1). It also refuses a match earlier than the
    // smallest fitting entry, since that match can only be a shape the rule excludes.
    if (chosen < smallest) return -1;
  }
  s->rows = kSizes[chosen].rows;
  s->columns = kSizes[chosen].columns;
  s->width = static_cast<uint16_t>(s->columns * s->module_size);
  s->height = static_cast<uint16_t>(s->rows * s->module_size);
  return chosen;
}

// Fills cw from count up to capacity and writes nothing when cw is already full. After C40, Text
// or X12 an unlatch comes first, then one plain pad. Later pads are randomised by 1-based position
// p: d = 149p mod 253, plus 130 if d is at most 124, else minus 124. For example count 5 gives p =
// 6, d = 135, codeword 11.
void data_matrix_pad(uint8_t* cw, int count, int capacity, int last_mode) {
  if (count >= capacity) return;
  if (last_mode == kDmC40 || last_mode == kDmText || last_mode == kDmX12) {
    cw[count++] = kDmUnlatch;
    if (count >= capacity) return;
  }
  cw[count++] = kDmPad;
  for (; count < capacity; ++count) {
    const int d = (149 * (count + 1)) % 253;
    cw[count] = static_cast<uint8_t>(d <= 124 ? d + 130 : d - 124);
  }
}

// Returns the unpadded codeword count, or -1. n <= 0 covers empty input and the -2 overflow.
// size_index stays -1 on failure, which makes placement refuse. Check codewords follow the padded
// data in work.codewords.
int encode_data_matrix_codewords(DataMatrixWork& work, DataMatrixSymbol* s) {
  work.size_index = -1;
  int last_mode = kDmAscii;
  const int n = data_matrix_encodation(s, work.codewords, &last_mode);
  if (n <= 0) return -1;
  const int index = choose_data_matrix_size(s, n);
  if (index < 0) return -1;
  data_matrix_pad(work.codewords, n, kSizes[index].data, last_mode);
  data_matrix_reed_solomon(work, work.codewords, index);
  work.size_index = index;
  return n;
}

}  // namespace kv::sheet
