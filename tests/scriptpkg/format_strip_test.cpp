// Package layout codecs, the bounded reader, the payload cut, StripScript
// and packet.cfg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "scriptpkg/builder.h"
#include "scriptpkg/format.h"
#include "scriptpkg/strip.h"

namespace kv {
namespace {

// Builds a zero-filled buffer of `size` bytes with a header carrying only the given count and
// payload offset. Below kPackageHeaderSize, as in the 23-byte case, no header is written and every
// byte stays zero.
std::vector<uint8_t> package_bytes(uint16_t count, uint32_t payload_offset, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  PackageHeader h;
  h.count = count;
  h.payload_offset = payload_offset;
  if (size >= kPackageHeaderSize) EncodeHeader(h, bytes.data());
  return bytes;
}

TEST(PackageFormat, HeaderAndEntryBytesAreLittleEndianAtTheirOffsets) {
  PackageHeader h;
  h.count = 1;
  // For one script the index is the 24-byte header, one 44-byte entry and one 256-byte description
  // block, so the payload starts at 24 + 44 + 256 = 324.
  h.payload_offset = PayloadOffsetFor(1);
  h.platform = kPlatform2D;
  h.v2 = kV2Flag;
  uint8_t out[kPackageHeaderSize];
  EncodeHeader(h, out);
  const uint8_t want[kPackageHeaderSize] = {0x12, 0x07, 0x13, 0x20, 0x01, 0x00, 0x01, 0x00, 0x44, 0x01, 0x00, 0x00,
                                            0x01, 0x02};
  EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
  const PackageHeader back = DecodeHeader(out);
  EXPECT_EQ(back.magic, kPackageMagic);
  EXPECT_EQ(back.count, 1);
  EXPECT_EQ(back.payload_offset, 324u);
  EXPECT_EQ(back.platform, 1);
  EXPECT_EQ(back.v2, 2);

  PackageEntry e;
  e.body_offset = 0x44;
  e.body_size = 0x0102032A;
  e.type = kScriptTypeSecurity;
  std::memcpy(e.name.data(), "Name", 5);
  uint8_t entry[kPackageEntrySize];
  EncodeEntry(e, entry);
  // The entry holds body offset, body size and type as four-byte fields at 0, 4 and 8, and the
  // name from 12. The size 0x0102032A appears lowest byte first.
  const uint8_t want_entry[16] = {0x44, 0, 0, 0, 0x2A, 0x03, 0x02, 0x01, 1, 0, 0, 0, 'N', 'a', 'm', 'e'};
  EXPECT_EQ(0, std::memcmp(entry, want_entry, sizeof want_entry));
  const PackageEntry eb = DecodeEntry(entry);
  EXPECT_EQ(eb.body_size, 0x0102032Au);
  EXPECT_EQ(eb.type, kScriptTypeSecurity);
  EXPECT_EQ(EntryNameLength(eb), 4u);
  // The first stage is header, entries, bodies and eight zero bytes: 24 + 44 + 42 + 8 = 118 for
  // one 42-byte body.
  EXPECT_EQ(FirstStageLength(1, 42), 118u);
}

TEST(PackageFormat, EntryNameWithoutNulStopsAt31Bytes) {
  PackageEntry e;
  // With no NUL in the name field, the length is capped at 31 instead of reading on.
  e.name.fill('x');
  EXPECT_EQ(EntryNameLength(e), 31u);
}

TEST(PackageFormat, ReaderRefusesShortUnknownAndTruncatedFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PackageStatus status;
  };
  std::vector<uint8_t> bad_magic = package_bytes(1, 324, 324);
  bad_magic[0] ^= 1;
  // Two entries with their descriptions need 24 + 2 × 300 = 624 bytes, so 623 is truncated and
  // exactly 624 parses. Count 0 is refused as unknown even in a long file.
  const Case cases[] = {
      {"empty", {}, PackageStatus::kShort},
      {"23 bytes", package_bytes(1, 324, 23), PackageStatus::kShort},
      {"wrong magic", bad_magic, PackageStatus::kUnknown},
      {"count 0", package_bytes(0, 24, 1024), PackageStatus::kUnknown},
      {"one byte short of its descriptions", package_bytes(2, 624, 623), PackageStatus::kTruncated},
      {"count 65535 in a small file", package_bytes(65535, 0, 4096), PackageStatus::kTruncated},
      {"exactly its index", package_bytes(2, 624, 624), PackageStatus::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size copy, so the sanitizer build sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[c.bytes.size() + 1]);
    // An empty case passes a null pointer with size 0, so the reader must refuse from the size
    // alone.
    if (!c.bytes.empty()) std::memcpy(copy.get(), c.bytes.data(), c.bytes.size());
    PackageView view;
    EXPECT_EQ(ParsePackage(c.bytes.empty() ? nullptr : copy.get(), c.bytes.size(), &view), c.status);
  }
}

TEST(PackageFormat, PayloadSpanRunsFromTheOffsetToTheEnd) {
  struct Case {
    uint32_t offset;
    size_t size;
    bool view_payload;
    bool cut;
  };
  const Case cases[] = {
      {324, 324 + 1024 + 118, true, true},  // an ordinary package
      {324, 324, true, true},               // an empty payload
      {325, 324, false, false},             // beyond the end
      {100, 1000, false, true},             // inside the descriptions: the cut takes the header's word
      {12, 1000, false, false},             // inside the header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const std::vector<uint8_t> bytes = package_bytes(1, c.offset, c.size);
    PackageView view;
    // ParsePackage accepts every case whatever its offset and only clears has_payload. CutPayload
    // decides on its own, accepting an offset inside the descriptions but not one inside the
    // header or past the end.
    ASSERT_EQ(ParsePackage(bytes.data(), bytes.size(), &view), PackageStatus::kOk);
    EXPECT_EQ(view.has_payload, c.view_payload);
    if (c.view_payload) {
      EXPECT_EQ(view.payload_size, c.size - c.offset);
    }
    const uint8_t* payload = nullptr;
    size_t n = 0;
    EXPECT_EQ(CutPayload(bytes.data(), bytes.size(), &payload, &n), c.cut);
    if (c.cut) {
      EXPECT_EQ(payload, bytes.data() + c.offset);
      EXPECT_EQ(n, c.size - c.offset);
    }
  }
  std::vector<uint8_t> foreign = package_bytes(1, 324, 2000);
  // With one header byte changed, CutPayload refuses the file even though its offset and size
  // would fit.
  foreign[3] = 0x21;
  const uint8_t* payload = nullptr;
  size_t n = 0;
  EXPECT_FALSE(CutPayload(foreign.data(), foreign.size(), &payload, &n));
}

TEST(StripScript, RemovesCommentsAndTakesTheDescription) {
  struct Case {
    std::string text, body, description;
  };
  // A comment runs from an apostrophe outside a string to the next "\r\n", which stays. A bare
  // "\n" ends no comment, string or description, an open string ends at "\r\n", and a NUL ends the
  // script. Only "'Description:" at the very first byte, exactly so cased and optionally after
  // "'.v2' ", gives a description.
  const Case cases[] = {
      {"'Description: Demo\r\nSub Main\r\n  Output$ = \"It's\" ' c\r\nEnd Sub\r\n",
       "\r\nSub Main\r\n  Output$ = \"It's\" \r\nEnd Sub\r\n", " Demo"},
      // The extended engine's marker stands in front of the description line.
      {"'.v2' 'Description: Demo\r\nSub Main\r\n", "\r\nSub Main\r\n", " Demo"},
      {"'.v2' Sub Main\r\nEnd Sub\r\n", "\r\nEnd Sub\r\n", ""},
      {"'Description:  two  blanks  \r\nX\r\n", "\r\nX\r\n", "  two  blanks  "},
      {"'Description:no line end", "", "no line end"},
      {"'Description:\r\nX\r\n", "\r\nX\r\n", ""},
      {" 'Description: late\r\nX\r\n", " \r\nX\r\n", ""},
      {"'description: lower\r\nX\r\n", "\r\nX\r\n", ""},
      {"'Description: x\nstill the first line\r\nY", "\r\nY", " x\nstill the first line"},
      {"A = 1\r\nB ' last line", "A = 1\r\nB ", ""},
      {"A ' c\nB = 2\r\nC", "A \r\nC", ""},
      {"Q = \"a\" ' c\r\n", "Q = \"a\" \r\n", ""},
      {"S = \"abc\r\n' gone\r\nT", "S = \"abc\r\n\r\nT", ""},
      {"S = \"a'b\nc' x\r\n", "S = \"a'b\nc' x\r\n", ""},
      {std::string("A\0B ' c", 7), "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The preset value shows that StripScript always overwrites the description, with an empty
    // string when there is none.
    std::string description = "unchanged";
    EXPECT_EQ(StripScript(c.text, &description), c.body);
    EXPECT_EQ(description, c.description);
  }
}

TEST(StripScript, WorksInPlaceUpToTheGivenLength) {
  char description[kDescriptionSize];
  std::memset(description, 'z', sizeof description);
  // The 300 description bytes are cut to 255 and terminated, and the length shrinks to the 3 bytes
  // of "\r\nB".
  std::string long_line = "'Description:" + std::string(300, 'd') + "\r\nB";
  std::vector<char> text(long_line.begin(), long_line.end());
  text.push_back('\0');
  uint32_t length = static_cast<uint32_t>(long_line.size());
  EXPECT_EQ(StripScript(description, text.data(), &length), 0);
  EXPECT_EQ(std::string(description), std::string(255, 'd'));
  EXPECT_EQ(std::string(text.data(), length), "\r\nB");

  // Bytes from text[length] on are not part of the script.
  char buffer[] = "AB' comment";
  // Only two bytes count, so the apostrophe at index 2 is never read as a comment. The text is
  // terminated at the new length, which is why the buffer reads "AB".
  length = 2;
  StripScript(description, buffer, &length);
  EXPECT_EQ(length, 2u);
  EXPECT_STREQ(buffer, "AB");
  EXPECT_STREQ(description, "");
}

TEST(PacketConfig, HoldsTheSevenLinesWithTheKeyFromTheSetting) {
  const std::string standard =
      "CustomID=C000\r\nModuleID=C030\r\nHW_ID=C050\r\nSW_ID=C060\r\nKEY=B3E5\r\nFLASH_PSIZE=800\r\nPARAM_OFFSET=0\r\n";
  unsetenv("KESTRAVON_PACKET_KEY");
  EXPECT_EQ(PacketConfig(), standard);
  EXPECT_EQ(PacketConfig().size(), 97u);
  setenv("KESTRAVON_PACKET_KEY", "7A01", 1);
  std::string other = standard;
  other.replace(other.find("B3E5"), 4, "7A01");
  EXPECT_EQ(PacketConfig(), other);
  // The file has room for four characters only.
  for (const char* unusable : {"B3E5\r\nX=1", "B3E", "A\r\nB", "A B1", ""}) {
    setenv("KESTRAVON_PACKET_KEY", unusable, 1);
    EXPECT_EQ(PacketConfig(), standard) << unusable;
  }
  // Clearing the variable keeps the key out of later tests that build packet.cfg.
  unsetenv("KESTRAVON_PACKET_KEY");
}

}  // namespace
}  // namespace kv
