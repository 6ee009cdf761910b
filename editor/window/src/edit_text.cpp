// Edit text <-> ANSI bytes. Single-byte code pages go through a table built
// once per code page, so every byte converts and converts back (a byte the
// code page leaves undefined maps to the character of the same number, as the
// system's own conversion does); multi-byte code pages go through platform/text.
#include "editor_window/edit_text.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text.h"

namespace kv::edit_text {

namespace {

// to_char gives the character for each byte; to_byte is indexed by any UTF-16 unit and holds byte
// + 1, so 0 means the code page has no byte for it. Both are filled only for single-byte code
// pages.
struct ByteTable {
  std::string codepage;
  bool single_byte = false;
  char16_t to_char[256] = {};
  std::vector<uint16_t> to_byte;  // character -> byte + 1, 0 for none
};

// These code page numbers, and 0, take the platform/text path instead of a per-byte table.
bool multi_byte(int number) {
  switch (number) {
    case 0: case 932: case 936: case 949: case 950: case 1361:
    case 20932: case 51949: case 54936: case 65001:
      return true;
    default:
      return false;
  }
}

// Rebuilds the table under the mutex whenever the ANSI code page name changes. Replaced tables go
// into kept and are never freed, so references returned earlier stay valid.
const ByteTable& table() {
  static std::mutex m;
  static std::shared_ptr<const ByteTable> current;
  const std::string& cp = kv::text::ansi_codepage();
  std::lock_guard<std::mutex> lock(m);
  if (current && current->codepage == cp) return *current;
  auto t = std::make_shared<ByteTable>();
  t->codepage = cp;
  t->single_byte = !multi_byte(kv::text::ansi_codepage_number());
  if (t->single_byte) {
    t->to_byte.assign(0x10000, 0);
    // A conversion giving other than exactly one character, or '?' for a byte that is not '?',
    // counts as undefined, and the byte keeps the character of its own number.
    for (int b = 255; b >= 0; --b) {
      const char c = static_cast<char>(b);
      std::u16string s = kv::text::from_ansi(std::string_view(&c, 1));
      char16_t ch = static_cast<char16_t>(b);
      if (s.size() == 1 && (s[0] != u'?' || b == '?')) ch = s[0];
      t->to_char[b] = ch;
      // Going from 255 down, the first byte found for a character claims it; a lower byte replaces
      // it only when that byte maps to the character of its own number.
      if (t->to_byte[ch] == 0 || ch == static_cast<char16_t>(b)) t->to_byte[ch] = static_cast<uint16_t>(b + 1);
    }
  }
  // Older tables stay alive: callers may still hold a reference.
  static std::vector<std::shared_ptr<const ByteTable>> kept;
  if (current) kept.push_back(current);
  current = std::move(t);
  return *current;
}

bool is_break(char16_t c) { return c == u'\n' || c == u'\u2029' || c == u'\u2028'; }

}  // namespace

// For example, "A\r\nB\rC" becomes A, '\n', B, U+240D, C. On multi-byte pages the bytes between
// line breaks are converted as one run, so a character of several bytes is never split.
std::u16string ToDisplay(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  const ByteTable& t = table();
  std::u16string out;
  out.reserve(bytes.size());
  size_t run = 0;  // start of the bytes not yet converted (multi-byte pages)
  auto flush = [&](size_t end) {
    if (!t.single_byte && end > run) out += kv::text::from_ansi(bytes.substr(run, end - run));
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' || b == '\n') {
      flush(i);
      // A CR as the last byte has no LF after it and becomes the lone-CR placeholder.
      if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        out += u'\n';
        ++i;
      } else {
        out += b == '\r' ? kLoneCr : kLoneLf;
      }
      run = i + 1;
    } else if (t.single_byte) {
      out += t.to_char[b];
    }
  }
  flush(bytes.size());
  return out;
}

// The extra sixteenth reserved allows for line breaks growing from one character to two bytes. A
// '\r' followed by '\n' gives one CR LF. A lone '\r', '\n', U+2028 or U+2029 each gives CR LF;
// only the placeholders give a single CR or LF.
std::string FromDisplay(std::u16string_view text) {
  const ByteTable& t = table();
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t run = 0;
  auto flush = [&](size_t end) {
    if (!t.single_byte && end > run) out += kv::text::to_ansi(text.substr(run, end - run));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool special = is_break(c) || c == u'\r' || c == kLoneCr || c == kLoneLf;
    if (special) {
      flush(i);
      if (c == kLoneCr) {
        out += '\r';
      } else if (c == kLoneLf) {
        out += '\n';
      } else {
        out += "\r\n";
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      }
      run = i + 1;
    } else if (t.single_byte) {
      // A char16_t always fits the 0x10000-entry table; a character with no byte becomes '?'.
      const uint16_t b = t.to_byte[c];
      out += b ? static_cast<char>(b - 1) : '?';
    }
  }
  flush(text.size());
  return out;
}

// On single-byte pages every character is one byte and every break two, so the count needs no
// conversion. Multi-byte pages convert in full and take the size.
size_t ByteLength(std::u16string_view text) {
  if (!table().single_byte) return FromDisplay(text).size();
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (is_break(c)) {
      n += 2;
    } else if (c == u'\r') {
      n += 2;
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      n += 1;
    }
  }
  return n;
}

size_t ByteOffsetOf(std::u16string_view text, size_t position) {
  return ByteLength(text.substr(0, std::min(position, text.size())));
}

// Returns the first position whose bytes reach past the offset, so an offset inside a character
// maps to its start. For "\nA", offsets 0 and 1 give 0, offset 2 gives 1, and offsets past the end
// give the text size.
size_t PositionOfByteOffset(std::u16string_view text, size_t offset) {
  size_t bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t next = bytes + ByteLength(text.substr(i, 1));
    if (next > offset) return i;
    bytes = next;
  }
  return text.size();
}

}  // namespace kv::edit_text
