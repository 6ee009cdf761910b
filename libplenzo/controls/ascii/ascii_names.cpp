// Control-character names and the conversions between bytes and display text.
#include "ascii/ascii_names.h"

#include <cstring>

namespace kv::ui {

const char16_t* const kSerialNames[kAsciiNameCount] = {
    u"NUL", u"SOH", u"STX", u"ETX", u"EOT", u"ENQ", u"ACK", u"BEL", u"BS",  u"HT",  u"LF",  u"VT",
    u"FF",  u"CR",  u"SO",  u"SI",  u"DLE", u"DC1", u"DC2", u"DC3", u"DC4", u"NAK", u"SYN", u"ETB",
    u"CAN", u"EM",  u"SUB", u"ESC", u"FS",  u"GS",  u"RS",  u"US",  u"SP",  u"127", u"[",   u"]",
};

const char16_t* const kKeyboardNames[kAsciiNameCount] = {
    u"NUL",   u"L_CTL", u"L_ALT", u"SHIFT", u"CAP",  u"NUM",  u"ESC",  u"F1",   u"BS",
    u"TAB",   u"F2",    u"F3",    u"F4",    u"ENTER", u"F5",  u"F6",   u"F7",   u"F8",
    u"F9",    u"F10",   u"R_CTL", u"R_ALT", u"INS",  u"DEL",  u"HOME", u"END",  u"PGUP",
    u"PGDN",  u"UP",    u"DOWN",  u"LEFT",  u"RIGHT", u"SP",  u"127",  u"[",    u"]",
};

namespace {

int name_length(const char16_t* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Row of the name table for a byte, or -1 for a byte that stands for itself
// or is written as a number.
int name_index(uint8_t b) {
  if (b <= 0x20) return b;
  if (b == 0x7F) return 33;
  if (b == '[') return 34;
  if (b == ']') return 35;
  return -1;
}

int byte_of_index(int i) {
  if (i <= 32) return i;
  if (i == 33) return 0x7F;
  return i == 34 ? '[' : ']';
}

int find_name(const char16_t* const* table, const char16_t* chars, int n) {
  for (int i = 0; i < kAsciiNameCount; ++i) {
    const char16_t* name = table[i];
    if (name_length(name) == n && std::memcmp(name, chars, sizeof(char16_t) * n) == 0) return i;
  }
  return -1;
}

// The low 8 bits of what C atoi answers for the token, without its overflow.
int atoi_low_byte(const char16_t* s, int n) {
  int i = 0;
  while (i < n && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  unsigned v = 0;
  for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) v = (v * 10 + (s[i] - u'0')) & 0xFF;
  if (negative) v = (256 - v) & 0xFF;
  return static_cast<int>(v);
}

}  // namespace

int lookup_ascii_name(const char16_t* chars, int n) {
  if (chars == nullptr || n < 0) return kNoAsciiByte;
  int i = find_name(kSerialNames, chars, n);
  if (i < 0) i = find_name(kKeyboardNames, chars, n);
  if (i >= 0) return byte_of_index(i);
  int v = atoi_low_byte(chars, n);
  return v == 0 ? kNoAsciiByte : v;
}

int ascii_to_display_text(const uint8_t* bytes, int count, char16_t* out, int out_capacity, int table) {
  if (out == nullptr || out_capacity <= 0) return 0;
  std::memset(out, 0, sizeof(char16_t) * static_cast<size_t>(out_capacity));
  if (bytes == nullptr) return 0;
  const char16_t* const* names = table == 1 ? kSerialNames : kKeyboardNames;
  int written = 0;
  char16_t token[16];
  for (int k = 0; k < count; ++k) {
    uint8_t b = bytes[k];
    int idx = name_index(b);
    int len = 0;
    if (idx >= 0 && lookup_ascii_name(names[idx], name_length(names[idx])) == b) {
      // A name that reads back as its own byte.
      token[len++] = u'[';
      for (const char16_t* p = names[idx]; *p != 0; ++p) token[len++] = *p;
      token[len++] = u']';
    } else if (idx >= 0 || b >= 0x80) {
      // Bytes above 0x7F, and names that another table claims first (the
      // keyboard's ESC is serial ESC 0x1B when read back).
      char digits[4];
      int nd = 0;
      for (unsigned v = b; v != 0 || nd == 0; v /= 10) digits[nd++] = static_cast<char>('0' + v % 10);
      token[len++] = u'[';
      while (nd > 0) token[len++] = static_cast<char16_t>(digits[--nd]);
      token[len++] = u']';
    } else {
      token[len++] = static_cast<char16_t>(b);
    }
    if (written + len > out_capacity) break;
    std::memcpy(out + written, token, sizeof(char16_t) * len);
    written += len;
    if (written == out_capacity) break;
  }
  return written;
}

int display_text_to_ascii(const char16_t* text, int length, uint8_t* out, int out_capacity) {
  if (text == nullptr || out == nullptr || out_capacity <= 0) return 0;
  int written = 0;
  int i = 0;
  while (i < length && written < out_capacity) {
    char16_t c = text[i];
    if (c == u']') {
      ++i;
      continue;
    }
    if (c != u'[') {
      out[written++] = static_cast<uint8_t>(c & 0xFF);
      ++i;
      continue;
    }
    ++i;
    // "[[]" holds the token "[", "[[CR]" the token "CR".
    while (i + 1 < length && text[i] == u'[' && text[i + 1] != u']') ++i;
    int start = i;
    int close = start;
    while (close < length && text[close] != u']') ++close;
    if (close >= length) break;  // no closing bracket: the rest is dropped
    // "[]]" holds the token "]": the last ']' of a run closes it.
    while (close + 1 < length && text[close + 1] == u']') ++close;
    int n = close - start;
    if (n < 10) {
      int v = lookup_ascii_name(text + start, n);
      if (v != kNoAsciiByte) out[written++] = static_cast<uint8_t>(v);
    }
    i = close + 1;
  }
  return written;
}

}  // namespace kv::ui
