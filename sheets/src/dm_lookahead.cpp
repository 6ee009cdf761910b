// This encoder's own mode look-ahead: weighs at most nine coming bytes in
// floating point, without rounding counts up, and breaks ties towards the
// later mode of Base256, EDIFACT, Text, X12, C40.
#include <initializer_list>

#include "sheets/data_matrix.h"

namespace kv::sheet {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }

}  // namespace

bool is_digit_pair(const uint8_t* data, int end, int pos) {
  return pos + 1 < end && is_digit(data[pos]) && is_digit(data[pos + 1]);
}

bool is_x12_char(uint8_t b) {
  return b == '\r' || b == ' ' || b == '*' || b == '>' || is_digit(b) || is_upper(b);
}

int choose_data_matrix_mode(const uint8_t* data, int end, int pos, int mode, int /*fnc1*/) {
  double count[7];
  if (mode == kDmAscii) {
    count[kDmAscii] = 0;
    count[kDmC40] = count[kDmText] = count[kDmX12] = count[kDmEdifact] = 1;
    count[kDmBase256] = 1.25;
  } else {
    count[kDmAscii] = 1;
    count[kDmC40] = count[kDmText] = count[kDmX12] = count[kDmEdifact] = 2;
    count[kDmBase256] = 2.25;
    if (mode >= kDmC40 && mode <= kDmBase256) count[mode] = 0;
  }
  for (int i = pos; i < end && i <= pos + 8; ++i) {
    const int b = data[i];
    const bool high = b >= 128;
    // ASCII, C40 and Text can hold a high byte behind a shift: they weigh its low part.
    const int c = high ? b - 127 : b;
    count[kDmAscii] += is_digit(c) ? 0.5 : 1.0;
    count[kDmC40] += (c == ' ' || is_digit(c) || is_upper(c)) ? 2.0 / 3 : 4.0 / 3;
    count[kDmText] += (c == ' ' || is_digit(c) || is_lower(c)) ? 2.0 / 3 : 4.0 / 3;
    if (high) {
      count[kDmAscii] += 1;
      count[kDmC40] += 4.0 / 3;
      count[kDmText] += 4.0 / 3;
    }
    // X12 and EDIFACT cannot hold a high byte at all.
    count[kDmX12] += is_x12_char(static_cast<uint8_t>(b)) ? 2.0 / 3 : 4;
    count[kDmEdifact] += (b >= ' ' && b <= '^') ? 0.75 : 4;
    if (i >= end - 5) count[kDmEdifact] += 4;
    count[kDmBase256] += 1;
  }
  int best = kDmAscii;
  for (int m : {kDmBase256, kDmEdifact, kDmText, kDmX12, kDmC40})
    if (count[m] <= count[best]) best = m;
  return best;
}

}  // namespace kv::sheet
