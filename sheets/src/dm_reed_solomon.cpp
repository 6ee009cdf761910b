// Data Matrix error correction over GF(256), field polynomial 0x12D.
#include "sheets/data_matrix.h"

namespace kv::sheet {
namespace {

// exp holds 510 used entries, so that exp[log a + log b] needs no mod 255. log[0] is never used,
// because mul returns 0 for a zero factor.
struct Field {
  uint8_t exp[512];
  uint8_t log[256];
  Field() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = static_cast<uint8_t>(x);
      log[x] = static_cast<uint8_t>(i);
      x <<= 1;
      // When x passes 8 bits it is reduced by the field polynomial.
      if (x & 0x100) x ^= 0x12D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    log[0] = 0;
  }
  uint8_t mul(int a, int b) const { return (a && b) ? exp[log[a] + log[b]] : 0; }
};
const Field g_field;

}  // namespace

// Builds the product of (x + alpha^i) for i = 1 to n. g[n] = 1 is the leading coefficient. n is
// capped at 68, the size of the remainder buffer in data_matrix_rs_block.
void data_matrix_rs_generator(DataMatrixWork& work, int n) {
  uint8_t* g = work.generator;
  if (n > 68) n = 68;
  g[0] = 1;
  for (int i = 1; i <= n; ++i) {
    // Multiply by (x + alpha^i).
    const int root = g_field.exp[i];
    g[i] = g[i - 1];
    for (int k = i - 1; k >= 1; --k) g[k] = g[k - 1] ^ g_field.mul(g[k], root);
    g[0] = g_field.mul(g[0], root);
  }
  work.degree = n;
}

void data_matrix_rs_block(DataMatrixWork& work, const uint8_t* data, int count, int step, uint8_t* check,
                          int n) {
  // The generator is rebuilt only when n differs from the cached degree, so blocks of one size
  // reuse it.
  if (n != work.degree) data_matrix_rs_generator(work, n);
  const uint8_t* g = work.generator;
  uint8_t r[68] = {};  // r[0] is the highest remainder term
  for (int i = 0; i < count; ++i) {
    const uint8_t f = data[i * step] ^ r[0];
    // Shift-register division: f is the data byte plus the top remainder term, multiplied into
    // each generator coefficient.
    for (int j = 0; j < n - 1; ++j) r[j] = r[j + 1] ^ g_field.mul(f, g[n - 1 - j]);
    r[n - 1] = g_field.mul(f, g[0]);
  }
  for (int j = 0; j < n; ++j) check[j * step] = r[j];
}

void data_matrix_reed_solomon(DataMatrixWork& work, uint8_t* cw, int size_index) {
  const DmSize& s = data_matrix_size(size_index);
  const int blocks = data_matrix_blocks(s);
  for (int b = 0; b < blocks; ++b) {
    // For example 1558 data codewords in 10 blocks give block 0 (1558 + 9) / 10 = 156 and block 9
    // (1558 - 9 + 9) / 10 = 155. Check codewords interleave with the same step after the data.
    const int count = (s.data - b + blocks - 1) / blocks;  // data codewords b, b + blocks, ...
    data_matrix_rs_block(work, cw + b, count, blocks, cw + s.data + b, s.check_per_block);
  }
}

}  // namespace kv::sheet
