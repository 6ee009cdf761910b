// Code 128 encoding of an escaped text into values and packed widths.
#include <cstring>

#include "sheets/code128.h"

namespace kv::sheet {

// Reads the text as hexadecimal, skipping any character that is not a hex digit rather than
// refusing it. For example "1A" gives 1 x 16 + 10 = 26, "g1" gives 1, and a null or empty text
// gives 0.
unsigned code128_text_value(const char* text) {
  unsigned v = 0;
  for (; text && *text; ++text) {
    const char c = *text;
    if (c >= '0' && c <= '9') v = v * 16 + (c - '0');
    else if (c >= 'a' && c <= 'f') v = v * 16 + (c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v = v * 16 + (c - 'A' + 10);
  }
  return v;
}

// Packs a pattern of six or seven widths, each '1' to '4', into two bits each as width minus 1,
// with the first width highest. For example "211232" gives 1<<10 | 1<<4 | 2<<2 | 1 = 1049. A null
// pattern, any other length, or any other character is refused.
uint16_t code128_width_code(const char* pattern) {
  if (!pattern) return kCode128Refused;
  const size_t n = std::strlen(pattern);
  if (n != 6 && n != 7) return kCode128Refused;
  uint16_t code = 0;
  const int first = n == 7 ? 14 : 10;
  for (size_t i = 0; i < n; ++i) {
    if (pattern[i] < '1' || pattern[i] > '4') return kCode128Refused;
    code = static_cast<uint16_t>(code | (pattern[i] - '1') << (first - 2 * i));
  }
  return code;
}

namespace {

// Walks the escaped text once and appends values to state_.values through put. set_ and shift_
// decide how each character maps, and ok_ stays false once the value array is full.
class Encoder {
 public:
  Encoder(Code128State& state, const char* t, int n) : state_(state), t_(t), n_(n) {}

  bool run() {
    int i = 0;
    while (i < n_) {
      if (t_[i] != '\\') {
        if (!character(static_cast<uint8_t>(t_[i]))) return false;
        ++i;
        continue;
      }
      // A backslash as the last byte has no escape letter, so the text is refused.
      if (i + 1 >= n_) return false;
      const char e = t_[i + 1];
      // Past the end, arg is 0, which every set and digit test rejects, so a cut-off escape fails.
      const char arg = i + 2 < n_ ? t_[i + 2] : 0;
      if (e == '\\') {
        if (!character('\\')) return false;
        i += 2;
      } else if (e == 'C') {
        // A set change needs a set already chosen and must name a different one.
        if (!is_set(arg) || !set_ || set_ == arg) return false;
        put(arg == 'A' ? 101 : arg == 'B' ? 100 : 99);
        set_ = arg;
        i += 3;
      } else if (e == 'F') {
        // F1 is allowed in any set, but F2, F3 and F4 only in A or B. In set C, only \F1 passes.
        if (arg == '1') put(102);
        else if ((arg == '2' || arg == '3') && (set_ == 'A' || set_ == 'B')) put(arg == '2' ? 97 : 96);
        else if (arg == '4' && (set_ == 'A' || set_ == 'B')) put(set_ == 'A' ? 101 : 100);
        else return false;
        i += 3;
      } else if (e == 'H') {
        // Changes the set used for the following characters without writing any value.
        if (!is_set(arg)) return false;
        set_ = arg;
        i += 3;
      } else if (e == 'S' && arg == 'H') {
        if (set_ != 'A' && set_ != 'B') return false;
        put(98);
        shift_ = true;
        i += 3;
      } else if (e == 'S') {
        if (!is_set(arg)) return false;
        put(arg == 'A' ? 103 : arg == 'B' ? 104 : 105);
        set_ = arg;
        i += 3;
      } else if (e >= '0' && e <= '9') {
        if (!(arg >= '0' && arg <= '9')) return false;
        if (!coded((e - '0') * 10 + (arg - '0'), false)) return false;
        i += 3;
      } else if (e == 'x') {
        // "\xhh" consumes four bytes. The low digit is read only while it lies inside the text.
        const char lo = i + 3 < n_ ? t_[i + 3] : 0;
        const int h = hex_digit(arg), l = hex_digit(lo);
        if (h < 0 || l < 0) return false;
        if (!coded(h * 16 + l, true)) return false;
        i += 4;
      } else {
        return false;
      }
      // put reports a full array only through ok_. Plain characters skip this check, and an
      // overflow there is caught by the final return.
      if (!ok_) return false;
    }
    return ok_;
  }

 private:
  static bool is_set(char c) { return c == 'A' || c == 'B' || c == 'C'; }
  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The set for the next character: after Shift, the other of A and B.
  char take_set() {
    char s = set_;
    if (shift_) s = set_ == 'A' ? 'B' : 'A';
    shift_ = false;
    return s;
  }
  bool character(uint8_t b) {
    if (!set_) return false;
    put(code128_char_value(take_set(), b));
    return true;
  }
  // A character by its code ("\dd" or "\xhh"), within the limits of its set.
  bool coded(int code, bool hex) {
    if (!set_) return false;
    const char s = take_set();
    if ((s == 'A' && code > 95) || (s == 'B' && (code < 32 || (hex && code >= 128))) ||
        (s == 'C' && code > (hex ? 99 : 95)))
      return false;
    put(code128_char_value(s, static_cast<uint8_t>(code)));
    return true;
  }
  // Keeps one slot free, so the encoder writes at most kCode128MaxValues - 1 values.
  // code128_encode then adds its check value in the last slot without overflowing.
  void put(int v) {
    if (state_.count >= kCode128MaxValues - 1) {
      ok_ = false;
      return;
    }
    state_.values[state_.count++] = static_cast<uint8_t>(v);
  }

  Code128State& state_;
  const char* t_;
  int n_;
  // 0 means no set yet, so plain and coded characters fail until a \S or \H escape.
  char set_ = 0;
  bool shift_ = false;
  bool ok_ = true;
};

// Four widths share a byte, the first in the top two bits. Width 1 to 4 is stored as 0 to 3. For
// example index 5 goes to byte 1 at shift 4, and the old two bits are cleared first.
void pack_width(uint8_t* symbol, int index, int width) {
  uint8_t& b = symbol[index / 4];
  const int shift = 6 - 2 * (index % 4);
  b = static_cast<uint8_t>((b & ~(3 << shift)) | ((width - 1) & 3) << shift);
}

// Unpacks a code in the code128_width_code layout and advances index by widths.
void pack_code(uint8_t* symbol, int& index, uint16_t code, int widths) {
  const int first = widths == 7 ? 14 : 10;
  for (int k = 0; k < widths; ++k) pack_width(symbol, index++, ((code >> (first - 2 * k)) & 3) + 1);
}

}  // namespace

// Returns the element count, or -1 with count and elements at 0. The check value is start_value
// plus each value times its 1-based position, mod 103. For example start_value 104 and values 10,
// 20 give 104 + 10 + 40 = 154, so the check value is 51.
int code128_encode(Code128State& state, const char* text, int length, uint8_t* symbol) {
  state.count = 0;
  state.elements = 0;
  if (!text || length < 0) return -1;
  Encoder e(state, text, length);
  if (!e.run()) {
    state.count = 0;
    return -1;
  }
  unsigned sum = state.start_value;
  for (int k = 0; k < state.count; ++k) sum += state.values[k] * static_cast<unsigned>(k + 1);
  state.values[state.count++] = static_cast<uint8_t>(sum % 103);

  int index = 0;
  std::memset(state.symbol, 0, sizeof state.symbol);
  pack_code(state.symbol, index, state.start_pattern, state.start_widths);
  for (int k = 0; k < state.count; ++k) {
    // A value of 106 or more is drawn with the pattern of value 0.
    const char* p = code128_pattern(state.values[k] < 106 ? state.values[k] : 0);
    for (int w = 0; w < 6; ++w) pack_width(state.symbol, index++, p[w] - '0');
  }
  pack_code(state.symbol, index, state.stop_pattern, state.stop_widths);
  state.elements = index;
  // For example, 6 start widths, two values of 6 and 7 stop widths make 25 elements, so 7 bytes
  // are copied.
  if (symbol) std::memcpy(symbol, state.symbol, (index + 3) / 4);
  return index;
}

int code128_value_count(const Code128State& state) { return state.count; }
const uint8_t* code128_values(const Code128State& state) { return state.values; }

}  // namespace kv::sheet
