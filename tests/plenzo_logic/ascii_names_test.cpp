// Bytes to display text and back, with both name tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ascii/ascii_names.h"
#include "logic_support.h"

using kv::ui::ascii_to_display_text;
using kv::ui::display_text_to_ascii;
using kv::ui::lookup_ascii_name;
using namespace kv::test;

namespace {

// Fills the buffer with '#' so that untouched places show up, and always allocates at least one
// place so that a capacity of zero or less still has a valid pointer. The string keeps only the n
// characters the converter reports, so a terminator or a leftover '#' never shows in the result.
std::u16string display(const std::vector<uint8_t>& b, int table, int capacity = 256) {
  std::vector<char16_t> out(static_cast<size_t>(std::max(capacity, 1)), u'#');
  int n = ascii_to_display_text(b.data(), static_cast<int>(b.size()), out.data(), capacity, table);
  return std::u16string(out.data(), static_cast<size_t>(n));
}

// The buffer is always 64 bytes of 0xEE whatever capacity is passed; the capacity only limits the
// conversion, and just the n bytes written are turned into hex.
std::string back(const std::u16string& text, int capacity = 64) {
  std::vector<uint8_t> out(64, 0xEE);
  int n = display_text_to_ascii(text.data(), static_cast<int>(text.size()), out.data(), capacity);
  return hex_of(out.data(), static_cast<size_t>(n));
}

}  // namespace

// Indices 0 to 32 are compared one by one with the Python list, and index 33 holds the text "127".
// The keyboard table gets only three spot checks.
TEST(AsciiNames, SerialNamesAreTheAsciiControlNames) {
  // curses.ascii.controlnames of Python, then 127, '[' and ']'.
  const char* python[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                          "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                          "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};
  for (int i = 0; i <= 32; ++i) EXPECT_EQ(u8(kv::ui::kSerialNames[i]), python[i]) << i;
  EXPECT_EQ(u8(kv::ui::kSerialNames[33]), "127");
  EXPECT_EQ(u8(kv::ui::kKeyboardNames[13]), "ENTER");
  EXPECT_EQ(u8(kv::ui::kKeyboardNames[6]), "ESC");
  EXPECT_EQ(u8(kv::ui::kKeyboardNames[35]), "]");
}

// Table 1 uses the serial names and table 0 the keyboard names. 0x80 and 0x7F are written as
// decimal numbers in brackets in both, and '[' itself is written as "[[]" so that it cannot start
// a token.
TEST(AsciiNames, BytesToDisplayTextByTable) {
  const std::vector<uint8_t> b = {0x0D, 0x0A, 0x41, 0x80, 0x5B, 0x7F};
  EXPECT_EQ(u8(display(b, 1)), "[CR][LF]A[128][[][127]");
  EXPECT_EQ(u8(display(b, 0)), "[ENTER][F2]A[128][[][127]");
  EXPECT_EQ(u8(display({0x5D, 0x20, 0x00, 0xFF}, 1)), "[]][SP][NUL][255]");
  // The keyboard's ESC would read back as serial ESC (0x1B): 0x06 is written
  // as its number there, and reads back as itself.
  EXPECT_EQ(u8(display({0x06}, 0)), "[6]");
  // The round trip turns "[6]" back into byte 06 rather than into the serial ESC byte.
  EXPECT_EQ(back(display({0x06}, 0)), "06");
  EXPECT_EQ(u8(display({0x06, 0x1B}, 1)), "[ACK][ESC]");
  EXPECT_EQ(u8(display({0x1B}, 0)), "[PGDN]");
}

// For each table, all 256 byte values go to text through a 4096-place buffer and back again.
// Exactly 256 bytes must come back in order, which holds only if every token reads back to the one
// byte it came from.
TEST(AsciiNames, EveryByteReadsBackThroughEitherTable) {
  for (int table : {0, 1}) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::u16string text = display(all, table, 4096);
    std::vector<uint8_t> out(300);
    int n = display_text_to_ascii(text.data(), static_cast<int>(text.size()), out.data(), 300);
    ASSERT_EQ(n, 256) << table;
    out.resize(256);
    EXPECT_EQ(out, all) << table;
  }
}

// A number keeps its low 8 bits: "[300]" is 300 - 256 = 44 = 0x2C, "[-1]" is FF, and U+0141 gives
// 0x41. A bracket left open, a lower-case name, an over-long name and the numbers 0, 256 and 36
// all produce no byte. A stray ']' outside a token is dropped.
TEST(AsciiNames, DisplayTextToBytes) {
  struct Case {
    const char16_t* text;
    const char* bytes;
  } cases[] = {
      {u"[300]", "2C"},         {u"[[]", "5B"},          {u"[]]", "5D"},       {u"[CR]x]", "0D 78"},
      {u"ab[CR", "61 62"},      {u"[0]", ""},            {u"[256]", ""},       {u"[36]", ""},
      {u"[cr]", ""},            {u"[ABCDEFGHIJ]", ""},   {u"[ESC]", "1B"},     {u"[ENTER][F2]", "0D 0A"},
      {u"[[CR]", "0D"},         {u"[65]", "41"},         {u"[]", ""},          {u"a]b", "61 62"},
      {u"[ABCDEFGHI]", ""},     {u"[-1]", "FF"},         {u"[127]", "7F"},     {u"\u0141", "41"},
  };
  for (const Case& c : cases) EXPECT_EQ(back(c.text), c.bytes) << u8(c.text);
  // The capacity ends the conversion.
  EXPECT_EQ(back(u"ABCDEF", 4), "41 42 43 44");
  // A capacity of 0 converts nothing at all, even though the buffer has room.
  EXPECT_EQ(back(u"ABC", 0), "");
}

// "ESC" gives 0x1B, which is the serial value, even though the keyboard table also holds ESC, at
// index 6. Only the first n characters are read, and leading spaces are skipped. Here "512" and
// unknown names give kNoAsciiByte, unlike "[300]" above.
TEST(AsciiNames, LookupPrefersSerialNamesAndReadsNumbers) {
  EXPECT_EQ(lookup_ascii_name(u"ESC", 3), 0x1B);
  EXPECT_EQ(lookup_ascii_name(u"TAB", 3), 0x09);
  EXPECT_EQ(lookup_ascii_name(u"ENTERx", 5), 0x0D);  // only n characters count
  EXPECT_EQ(lookup_ascii_name(u"127", 3), 0x7F);
  EXPECT_EQ(lookup_ascii_name(u"[", 1), 0x5B);
  EXPECT_EQ(lookup_ascii_name(u" 65", 3), 0x41);  // as atoi reads it
  EXPECT_EQ(lookup_ascii_name(u"512", 3), kv::ui::kNoAsciiByte);
  EXPECT_EQ(lookup_ascii_name(u"x", 1), kv::ui::kNoAsciiByte);
  // Past the range of int the answer is still the number's low 8 bits.
  EXPECT_EQ(lookup_ascii_name(u"99999999999999999999", 20), 0xFF);
}

// b displays as "A[CR]B", six characters. A token is written whole or not at all, so a capacity of
// 4 stops after "A" rather than writing part of "[CR]".
TEST(AsciiNames, OutputCapacityCutsAtWholeTokens) {
  const std::vector<uint8_t> b = {0x41, 0x0D, 0x42};
  EXPECT_EQ(u8(display(b, 1, 5)), "A[CR]");    // exactly full: "B" does not fit
  EXPECT_EQ(u8(display(b, 1, 6)), "A[CR]B");   // exactly full, not terminated
  EXPECT_EQ(u8(display(b, 1, 4)), "A");        // "[CR]" does not fit
  std::vector<char16_t> out(9, u'#');
  // With capacity 8 the six characters fit with room left, so a terminator goes at out[6] and
  // out[7], out[8] stay untouched.
  EXPECT_EQ(ascii_to_display_text(b.data(), 3, out.data(), 8, 1), 6);
  EXPECT_EQ(out[6], u'\0');
  EXPECT_EQ(out[8], u'#');  // nothing written past the capacity
  EXPECT_EQ(ascii_to_display_text(b.data(), 3, out.data(), 0, 1), 0);
  EXPECT_EQ(ascii_to_display_text(b.data(), 3, out.data(), -5, 1), 0);
  // out[0] still holds the 'A' from the capacity 8 call, which shows the two calls with capacity 0
  // and -5 wrote nothing.
  EXPECT_EQ(out[0], u'A');  // capacity 0 or less writes nothing
}
