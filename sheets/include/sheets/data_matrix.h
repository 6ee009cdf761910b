// Data Matrix ECC 200 encoder: codewords (encodation, pad, Reed-Solomon),
// size choice, module placement and drawing onto the current page.
// The work record (DataMatrixWork) lives in the caller's SheetGenerator; one
// symbol is made at a time per generator.
#pragma once
#include <cstdint>

namespace kv::sheet {

struct DataMatrixSymbol {
  int shape;                 // 0 square sizes only, 1 rectangular only, else both
  uint16_t width;            // pixels, set by the size choice
  uint16_t height;
  uint16_t length;           // input bytes
  const uint8_t* data;
  uint16_t module_size;      // pixels per module
  uint16_t rows;             // requested rows (0 = free); set to the chosen size
  uint16_t columns;
  int reader_programming;    // 234 puts the Reader Programming codeword first
};

inline constexpr int kDmReaderProgramming = 234;
// Encodation limit and the codeword buffer: data of the largest size plus its check words.
inline constexpr int kDmMaxDataCodewords = 1558;
inline constexpr int kDmCodewordCapacity = 1558 + 620;

// Encodation modes and their latch codewords from ASCII.
enum DmMode : int { kDmAscii = 1, kDmC40, kDmText, kDmX12, kDmEdifact, kDmBase256 };
inline constexpr uint8_t kDmLatchC40 = 230, kDmLatchBase256 = 231, kDmUpperShift = 235,
                         kDmLatchX12 = 238, kDmLatchText = 239, kDmLatchEdifact = 240,
                         kDmUnlatch = 254, kDmPad = 129;

struct DmSize {
  uint16_t rows, columns;
  uint16_t region_rows, region_columns;  // including finder and clock modules
  uint16_t data, data_per_block, check_per_block;
};
inline constexpr int kDmSizeCount = 30;
const DmSize& data_matrix_size(int index);
int data_matrix_blocks(const DmSize& size);

// The symbol being made, its codeword stream (data, pad, then the
// interleaved check codewords), the chosen size index (-1 none) and the
// Reed-Solomon generator polynomial last built with its degree.
struct DataMatrixWork {
  DataMatrixSymbol symbol{};
  uint8_t codewords[kDmCodewordCapacity]{};
  int size_index = -1;
  uint8_t generator[69]{};  // g(x) = x^n + g[n-1] x^(n-1) + ... + g[0]
  int degree = 0;
};

class SheetGenerator;

// Codeword stream of the symbol: the data codewords before padding, or -1
// when the data cannot be encoded or no size fits.
int encode_data_matrix_codewords(DataMatrixWork& work, DataMatrixSymbol* symbol);
// Codewords written, or -2 when they pass 1558. `final_mode` gets the mode in force at the end.
int data_matrix_encodation(const DataMatrixSymbol* symbol, uint8_t* codewords, int* final_mode);
// The mode (1 to 6) for the data from `pos` on, by this encoder's own look-ahead.
int choose_data_matrix_mode(const uint8_t* data, int end, int pos, int mode, int fnc1);
// Size index for the codeword count, or -1; sets rows, columns, width and height.
int choose_data_matrix_size(DataMatrixSymbol* symbol, int codewords);
// Fills codewords [count, capacity) with pad codewords.
void data_matrix_pad(uint8_t* codewords, int count, int capacity, int last_mode);
// Appends the interleaved check codewords after the data of the size.
void data_matrix_reed_solomon(DataMatrixWork& work, uint8_t* codewords, int size_index);
// Generator polynomial with roots alpha^1 .. alpha^n (n up to 68) into the work record.
void data_matrix_rs_generator(DataMatrixWork& work, int n);
// Check codewords of one block: `count` data codewords `step` apart; checks written `step` apart.
void data_matrix_rs_block(DataMatrixWork& work, const uint8_t* data, int count, int step, uint8_t* check,
                          int n);

// Draws the generator's encoded symbol with its top-left module at page
// pixel (x, y) of its current page: 1, or -1 without a valid size or without
// arena memory.
int place_data_matrix_modules(SheetGenerator& generator, const DataMatrixSymbol* symbol, int x, int y);

// Byte tests.
bool is_digit_pair(const uint8_t* data, int end, int pos);
bool is_x12_char(uint8_t byte);

}  // namespace kv::sheet
