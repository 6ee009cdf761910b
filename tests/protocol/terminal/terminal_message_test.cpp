// Terminal messages: the frame with its 32-bit length, the image element
// replaced by the converted picture, and the markup sent unchanged whenever
// the picture cannot be had.
#include <cstring>
#include <string>

#include "image_fixtures.h"
#include "protocol/trace.h"
#include "terminal_fixture.h"

namespace kv::proto {
// The test below shows that it answers 0 whenever one string is a case-blind prefix of the other,
// and otherwise -1 or 1 by order: "DIB" against "JPG" is -1.
int StrEqualNoCase(const char* a, const char* b);
}

namespace termtest {
namespace {

namespace img = kv::test::image;

using TermMessageTest = SimTest;

// Each char becomes one UTF-16 unit, so the markup and paths passed in are kept ASCII.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Colours change with position, so pictures vary from pixel to pixel, and the products wrap within
// uint8_t.
img::Bgr gradient(int x, int y) {
  return {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x + y)};
}

// The terminal frames the library sent since the last clear.
std::vector<TermFrame> term_frames(kv::test::SimProcess& sim, size_t n) {
  // Waits up to 3000 ms of real time for n host frames, then keeps only those that decode as
  // terminal frames, so the result can be shorter than n.
  sim.wait_host_frames(n, 3000);
  std::vector<TermFrame> out;
  for (const auto& w : sim.host_frames())
    if (auto t = decode_term_frame(w)) out.push_back(*t);
  return out;
}

// Narrows each unit back to char before widening it to bytes, so only ASCII text comes back
// unchanged.
Bytes bytes_of(const std::u16string& s) { return u16bytes(std::string(s.begin(), s.end())); }

TEST(StrEqualNoCaseTest, PrefixCountsAsEqual) {
  // A prefix counts as equal: "JP" against "JPG" and the empty string against "BMP" both give 0.
  EXPECT_EQ(kv::proto::StrEqualNoCase("JP", "JPG"), 0);
  EXPECT_EQ(kv::proto::StrEqualNoCase("jpe", "JPEG"), 0);
  EXPECT_EQ(kv::proto::StrEqualNoCase("", "BMP"), 0);
  EXPECT_EQ(kv::proto::StrEqualNoCase("b", "A"), 1);
  EXPECT_EQ(kv::proto::StrEqualNoCase("PNG", "bmp"), 1);
  EXPECT_EQ(kv::proto::StrEqualNoCase("DIB", "JPG"), -1);
}

TEST_F(TermMessageTest, PlainMarkupGoesOutInItsOwnFrame) {
  EXPECT_EQ(SendSTermData(h, u"A", 2), 0);
  const auto w = wire_after(1);
  ASSERT_EQ(w.size(), 1u);
  // The head is 80 80 00 00, the length is 00 00 00 02, then come the unit 41 00 and the check
  // byte 43.
  EXPECT_EQ(to_hex(w[0]), "7E 80 80 00 00 00 00 00 02 41 00 43 7E");
  EXPECT_EQ(value("sterm-show", "text"), "A");
  // A null text with a nonzero byte count is refused with 2, while a null text with count 0 is
  // sent, as a later test shows.
  EXPECT_EQ(SendSTermData(h, nullptr, 2), 2);
  EXPECT_EQ(SendSTermData(-1, u"A", 2), 10);
}

TEST_F(TermMessageTest, BitmapElementBecomesThePicture) {
  img::TempDir dir;
  const std::string path = dir.write("pic.bmp", img::make_bmp24(100, 50, gradient));
  // Only the first image element is converted; the second one, in tail, goes out as text.
  const std::string head = "<T>x</T><I W=\"100\" H=\"50\">";
  const std::string tail = "</I><b>y</b><I W=\"1\" H=\"1\">" + path + "</I>";
  const std::u16string markup = u16(head + path + tail);
  ASSERT_EQ(SendSTermData(h, markup.c_str(), static_cast<uint32_t>(markup.size() * 2)), 0);

  // The converter's own output for the same file is what goes out.
  const img::Converted want = img::convert(path, kv::proto::kImageKindBitmap, 100, 50);
  ASSERT_EQ(want.rc, 0);
  // 6078 bytes are 1078 of 8-bit BMP headers and palette (14 + 40 + 1024) plus 100 × 50 one-byte
  // pixels. Rows need no padding because 100 is a multiple of 4.
  ASSERT_EQ(want.length, 1078u + 5000u);
  // A negative stored height means the rows are stored top-down.
  EXPECT_EQ(want.stored_height(), -50);

  const auto t = term_frames(*sim, 1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0].check_ok);
  // The opening tag gains L with the picture's length and B with its bit depth. The path is
  // replaced by the picture bytes, and the closing </I> stays.
  Bytes expect = bytes_of(u16("<T>x</T><I W=\"100\" H=\"50\" L=\"6078\" B=\"8\">"));
  expect.insert(expect.end(), want.buffer.begin(), want.buffer.begin() + want.length);
  const Bytes tail_bytes = bytes_of(u16(tail));  // the second element stays text
  expect.insert(expect.end(), tail_bytes.begin(), tail_bytes.end());
  EXPECT_EQ(t[0].message.size(), expect.size());
  EXPECT_TRUE(t[0].message == expect);
  // The simulator found the same picture.
  EXPECT_EQ(value("sterm-show", "image-length"), "6078");
  EXPECT_EQ(value("sterm-show", "image-size"), "100 -50");
}

TEST_F(TermMessageTest, AcceptedExtensionsIgnoreCase) {
  img::TempDir dir;
  const img::Bytes bmp = img::make_bmp24(8, 4, gradient);
  const img::Bytes jpg = img::make_jpeg(8, 4, gradient);
  const struct {
    const char* name;
    bool jpeg;
  } files[] = {{"a.Bmp", false}, {"b.dIB", false}, {"c.jpe", true}, {"d.JFIF", true},
               {"e.jpeg", true}, {"f.JPG", true},  {"g.", false}};  // an empty extension is a bitmap
  // All seven files must be accepted, whatever the case of their extension and whether they hold a
  // JPEG or a bitmap.
  for (const auto& f : files) {
    const std::string path = dir.write(f.name, f.jpeg ? jpg : bmp);
    const std::u16string m = u16("<I W=\"8\" H=\"4\">" + path + "</I>");
    EXPECT_EQ(SendSTermData(h, m.c_str(), static_cast<uint32_t>(m.size() * 2)), 0) << f.name;
  }
  const auto t = term_frames(*sim, 7);
  ASSERT_EQ(t.size(), 7u);
  // An 8 × 4 picture is 1078 + 32 = 1110 bytes. The tag text costs two bytes per unit, and the
  // path no longer appears in the message.
  for (const auto& f : t) EXPECT_EQ(f.message.size(), 2 * std::string("<I W=\"8\" H=\"4\" L=\"1110\" B=\"8\"></I>").size() + 1110);
}

TEST_F(TermMessageTest, FailuresSendTheMarkupUnchanged) {
  img::TempDir dir;
  const std::string bmp = dir.write("ok.bmp", img::make_bmp24(30, 20, gradient));
  const std::string wide = dir.write("wide.bmp", img::make_bmp24(21845, 1, gradient));
  const std::string junk = dir.write("junk.bmp", img::Bytes(200, 0x42));
  // This is a bitmap saved under a .png name, and the case below expects 9 before any loading, so
  // the extension alone decides.
  dir.write("real.png", img::make_bmp24(4, 4, gradient));
  const struct {
    const char* what;
    std::string markup;
    int32_t rc;
  } cases[] = {
      {"no > after <I", "<I W=\"1\" H=\"1\"", 11},
      {"no </I>", "<I W=\"30\" H=\"20\">" + bmp, 11},
      {"no width", "<I H=\"20\">" + bmp + "</I>", 11},
      {"width without a number", "<I W=\"x\" H=\"20\">" + bmp + "</I>", 11},
      {"no dot in the path", "<I W=\"30\" H=\"20\">/no_such_folder/noext</I>", 11},
      {"png, before any loading", "<I W=\"4\" H=\"4\">" + dir.file("real.png") + "</I>", 9},
      {"missing file", "<I W=\"30\" H=\"20\">" + dir.file("none.bmp") + "</I>", 11},
      {"not a bitmap", "<I W=\"30\" H=\"20\">" + junk + "</I>", 12},
      {"width 0 with rescaling", "<I W=\"0\" H=\"20\">" + bmp + "</I>", 9},
      {"width 241", "<I W=\"241\" H=\"20\">" + bmp + "</I>", 9},
      {"height 321", "<I W=\"30\" H=\"321\">" + bmp + "</I>", 9},
      {"negative height", "<I W=\"30\" H=\"-5\">" + bmp + "</I>", 9},
      {"24-bit source wider than 21844", "<I W=\"100\" H=\"1\">" + wide + "</I>", 9},
      {"path longer than 259", "<I W=\"30\" H=\"20\">" + std::string(300, 'p') + ".bmp</I>", 11},
  };
  size_t sent_count = 0;
  for (const auto& c : cases) {
    // Clearing the log for each case lets term_frames see only that case's frame.
    sim->clear_log();
    // The " end" after the element checks that text past it also goes out as given.
    const std::u16string m = u16(c.markup + " end");
    // The codes seen are 11 for markup that cannot be parsed or a path that cannot be read, 12 for
    // a file that is not a bitmap, and 9 for sizes out of range or a type not taken.
    EXPECT_EQ(SendSTermData(h, m.c_str(), static_cast<uint32_t>(m.size() * 2)), c.rc) << c.what;
    EXPECT_EQ(GetLastErrorCode(h), c.rc) << c.what;
    const auto t = term_frames(*sim, 1);
    ASSERT_EQ(t.size(), 1u) << c.what;
    EXPECT_TRUE(t[0].check_ok) << c.what;
    // Whatever the failure, the frame carries the caller's markup byte for byte.
    EXPECT_TRUE(t[0].message == bytes_of(m)) << c.what;
    ++sent_count;
  }
  EXPECT_EQ(sent_count, std::size(cases));
}

// The element is looked for only in the text that is sent: before the first
// terminator and within the caller's byte count; all those bytes go out as given.
TEST_F(TermMessageTest, TheElementCountsOnlyInsideTheSentText) {
  img::TempDir dir;
  const std::string bmp = dir.write("ok.bmp", img::make_bmp24(30, 20, gradient));
  // Cutting 10 bytes drops </I> (8 bytes) and one path unit, so the element has no end and gives
  // 11. Cutting 7 bytes ends inside a unit and also gives 11.
  const std::string element = "<I W=\"30\" H=\"20\">" + bmp + "</I>";
  const std::u16string after_nul = u16("ab") + u'\0' + u16(element);
  const std::u16string whole = u16(element + " end");
  const struct {
    const char* what;
    const char16_t* markup;
    uint32_t bytes;
    int32_t rc;
  } cases[] = {
      {"no markup at all", nullptr, 0, 0},
      {"element after the terminator", after_nul.c_str(), static_cast<uint32_t>(after_nul.size() * 2), 0},
      {"length ending inside the path", whole.c_str(), static_cast<uint32_t>(element.size() * 2 - 10), 11},
      {"length ending inside a unit", whole.c_str(), static_cast<uint32_t>(element.size() * 2 - 7), 11},
  };
  for (const auto& c : cases) {
    sim->clear_log();
    // A null markup with count 0 answers 0 and still sends a frame with an empty message.
    EXPECT_EQ(SendSTermData(h, c.markup, c.bytes), c.rc) << c.what;
    const auto t = term_frames(*sim, 1);
    ASSERT_EQ(t.size(), 1u) << c.what;
    EXPECT_TRUE(t[0].check_ok) << c.what;
    // The expected message is exactly c.bytes of the caller's bytes, even when an odd count ends
    // inside a unit.
    const auto* sent = reinterpret_cast<const uint8_t*>(c.markup);
    EXPECT_TRUE(t[0].message == Bytes(sent, sent + c.bytes)) << c.what;
  }
}

TEST_F(TermMessageTest, MessageLengthLimit) {
  // 0x8000 units at two bytes each make the 0x10000 bytes.
  std::u16string m(0x8000, u'a');  // exactly 0x10000 bytes
  ASSERT_EQ(SendSTermData(h, m.c_str(), 0x10000), 0);
  auto t = term_frames(*sim, 1);
  ASSERT_EQ(t.size(), 1u);
  // The 32-bit length field holds 0x10000, which 16 bits could not.
  EXPECT_EQ(t[0].length, 0x10000u);
  EXPECT_TRUE(t[0].check_ok);
  EXPECT_EQ(value("sterm-show", "length"), "65536");

  sim->clear_log();
  m.push_back(u'b');
  // One unit more, 0x10001 bytes, is refused with 3.
  EXPECT_EQ(SendSTermData(h, m.c_str(), 0x10001), 3);
  // A picture that makes the message too long: nothing goes out either.
  img::TempDir dir;
  const std::string path = dir.write("big.bmp", img::make_bmp24(240, 240, gradient));
  // The 240 × 240 picture alone is 1078 + 57600 = 58678 bytes, and the 0x1000 units of c after it
  // add 8192 more, which takes the message past 0x10000.
  const std::u16string big = u16("<I W=\"240\" H=\"240\">" + path + "</I>") + std::u16string(0x1000, u'c');
  EXPECT_EQ(SendSTermData(h, big.c_str(), static_cast<uint32_t>(big.size() * 2)), 3);
  EXPECT_EQ(GetLastErrorCode(h), 3);
  EXPECT_EQ(Paging(h), 0);  // the link still works; only the paging frame was sent
  // The log was cleared before the refused sends, so a single frame here shows that neither
  // refused message reached the wire.
  const auto w = wire_after(1);
  ASSERT_EQ(w.size(), 1u);
  // Bytes 1 and 2 of the paging frame are 80 90, not the terminal head 80 80.
  EXPECT_EQ(w[0][1], 0x80);
  EXPECT_EQ(w[0][2], 0x90);
}

TEST_F(TermMessageTest, LengthBytesAreEscapedAndCheckedUnescaped) {
  // The string holds 0x7E14 bytes, of which 0x7E13 are sent, so the length field reads 00 00 7E
  // 13.
  const std::u16string m(0x7E14 / 2, u'a');
  ASSERT_EQ(SendSTermData(h, m.c_str(), 0x7E13), 0);  // an odd byte count is sent as given
  const auto w = wire_after(1);
  ASSERT_EQ(w.size(), 1u);
  // On the wire, both the 7E and the 13 of the length go out as two-byte sequences starting with
  // 5C.
  EXPECT_EQ(to_hex(Bytes(w[0].begin() + 5, w[0].begin() + 11)), "00 00 5C 00 5C 05");
  const auto t = decode_term_frame(w[0]);
  ASSERT_TRUE(t);
  // The check byte and the length match only after decode_term_frame undoes those sequences.
  EXPECT_TRUE(t->check_ok);
  EXPECT_EQ(t->length, 0x7E13u);
}

TEST_F(TermMessageTest, TraceLinesPerBuild) {
  img::TempDir dir;
  const std::string path = dir.write("t.bmp", img::make_bmp24(10, 10, gradient));
  const std::u16string m = u16("<I W=\"10\" H=\"10\">" + path + "</I>");
  const std::u16string over(0x8001, u'a');
  kv::proto::set_trace(true);
  // Stdout is captured across both sends, so the traces of a success and of a refusal are both
  // seen.
  testing::internal::CaptureStdout();
  const int32_t rc1 = SendSTermData(h, m.c_str(), static_cast<uint32_t>(m.size() * 2));
  // 0x10002 bytes is over the 0x10000 limit, which gives 3 and the insufficient-buffer line.
  const int32_t rc2 = SendSTermData(h, over.c_str(), 0x10002);
  const std::string out = testing::internal::GetCapturedStdout();
  kv::proto::set_trace(false);
  EXPECT_EQ(rc1, 0);
  EXPECT_EQ(rc2, 3);
  const bool scan = kScanBuild;
  // Only the scan build prints the entry, image length, error and exit lines.
  EXPECT_EQ(out.find("Enter SendSTermData\n") != std::string::npos, scan) << out;
  // 1198 is 1078 + 10 rows of 12 bytes, because each 10-byte 8-bit row is padded to a multiple of
  // 4.
  EXPECT_EQ(out.find("Image data length: 1198\n") != std::string::npos, scan) << out;
  EXPECT_EQ(out.find("ERR_BUFFER_INSUFFICIENT\n") != std::string::npos, scan) << out;
  EXPECT_EQ(out.find("Exit SendSTermData\n") != std::string::npos, scan) << out;
  EXPECT_NE(out.find("--"), std::string::npos) << "both builds print the trace tick";
}

}  // namespace
}  // namespace termtest
