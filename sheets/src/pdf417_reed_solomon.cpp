// PDF417 error correction over GF(929). The generator coefficients of each
// level are the product of (x - 3^i), i = 1 .. 2^(level+1), computed once.
#include "sheets/pdf417.h"

namespace kv::sheet {
namespace {

constexpr int kP = kPdfCodewordBase;

struct Generators {
  // Level L: k = 2^(L+1) coefficients g[0 .. k-1] of x^k + g[k-1] x^(k-1) + ... + g[0].
  uint16_t coefficients[9][512];
  Generators() {
    for (int level = 0; level <= 8; ++level) {
      const int k = 2 << level;
      int g[513] = {1};  // g[0] = 1, degree 0
      int power = 1;
      for (int i = 1; i <= k; ++i) {
        power = power * 3 % kP;
        // Multiply by (x - 3^i).
        g[i] = g[i - 1];
        for (int j = i - 1; j >= 1; --j) g[j] = (g[j - 1] + kP - power * g[j] % kP) % kP;
        g[0] = (kP - power * g[0] % kP) % kP;
      }
      for (int j = 0; j < k; ++j) coefficients[level][j] = static_cast<uint16_t>(g[j]);
    }
  }
};
const Generators g_generators;

// Products in GF(929) through powers of the generator 3.
struct Logs {
  uint16_t exp[2 * 928];
  uint16_t log[kP];
  Logs() {
    int x = 1;
    for (int i = 0; i < 928; ++i) {
      exp[i] = exp[i + 928] = static_cast<uint16_t>(x);
      log[x] = static_cast<uint16_t>(i);
      x = x * 3 % kP;
    }
  }
  int mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
};
const Logs g_logs;

}  // namespace

const uint16_t* pdf417_rs_coefficients(int level) {
  if (level < 0 || level > 8) return nullptr;
  return g_generators.coefficients[level];
}

void pdf417_reed_solomon(const uint16_t* codewords, int count, int level, uint16_t* check) {
  if (level < 0 || level > 8) return;
  const int k = 2 << level;
  const uint16_t* g = g_generators.coefficients[level];
  // The products f x g[j] through the logarithms of g, taken once per call
  // (a coefficient 0 has no logarithm: its product is 0).
  int g_log[512];
  bool g_zero[512];
  for (int j = 0; j < k; ++j) {
    g_zero[j] = g[j] == 0;
    g_log[j] = g_logs.log[g[j]];
  }
  int r[512] = {};  // remainder of d(x) x^k by g(x), r[0] the highest term
  for (int i = 0; i < count; ++i) {
    int f = codewords[i] + r[0];
    if (f >= kP) f -= kP;
    if (f == 0) {  // every product is 0: the remainder moves up one term
      for (int j = 0; j < k - 1; ++j) r[j] = r[j + 1];
      r[k - 1] = 0;
      continue;
    }
    const uint16_t* e = g_logs.exp + g_logs.log[f];
    for (int j = 0; j < k - 1; ++j) {
      const int v = r[j + 1] - (g_zero[k - 1 - j] ? 0 : e[g_log[k - 1 - j]]);
      r[j] = v < 0 ? v + kP : v;
    }
    r[k - 1] = g_zero[0] ? 0 : kP - e[g_log[0]];
    if (r[k - 1] == kP) r[k - 1] = 0;
  }
  // The check words make the whole list divisible by g(x): 929 minus each
  // remainder term, where a term 0 stays 0 (929 is no codeword).
  for (int j = 0; j < k; ++j) check[j] = static_cast<uint16_t>(r[j] == 0 ? 0 : kP - r[j]);
}

}  // namespace kv::sheet
