// First-generation firmware files ("BIN" files): a 1024-byte header, the main
// image, then the data of the header's sections. The reader and the writer
// share this file, so both sides agree on the field layout by construction.
//
// Header (little-endian words):
//   0    4   magic "BIN" and a zero byte
//   4   32   not read (the writer leaves zeros)
//   36   -   four scrambled text fields, one after the other: vendor (at most
//            47 characters), model (31), an identifier (31), version (15)
//   next 7   check code of the image key
//   next 4   main-image length L; 0xFFFFFFFF: no separately staged main image
//   512 512  section table: up to 32 entries of four words (type, length,
//            address, size); a type of 0xFFFFFFFF ends it
//
// A scrambled text field is stored as
//   7 characters  check code of the field's key
//   7 characters  check code of the hexadecimal letters' key
//   1 byte        the text's length n
//   n bytes       the text, each byte XORed with the field's running key
// A hexadecimal letter ("ABCDEFabcdef") is not stored as itself: its place
// holds a marker 1..12 (before the running key), which the letters' key turns
// into the letter: letter index = (marker - 1 + letters' key) mod 12.
//
// The image key descrambles the 4096-byte parameter block of the image: each
// 128-byte chunk is XORed with the running key started at the image key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

constexpr size_t kFirmwareHeaderSize = 1024;
constexpr size_t kFirmwareFieldsAt = 36;
constexpr size_t kFirmwareSectionsAt = 512;
constexpr size_t kFirmwareSectionMax = 32;
constexpr uint32_t kFirmwareNoMainImage = 0xFFFFFFFFu;
constexpr uint32_t kFirmwareSectionEnd = 0xFFFFFFFFu;
constexpr size_t kFirmwareParamBlockSize = 4096;
constexpr size_t kFirmwareParamChunk = 128;
// Longest texts of the four fields.
constexpr size_t kFirmwareVendorMax = 47;
constexpr size_t kFirmwareModelMax = 31;
constexpr size_t kFirmwareIdentifierMax = 31;
constexpr size_t kFirmwareVersionMax = 15;
// The longest firmware file read: its image goes to flash addressed in 32
// bits, and its main image's length is a 32-bit word; no file reaches 4 GiB.
constexpr uint64_t kFirmwareFileMax = UINT32_MAX;

// Reader results besides 0: the header's own faults. A magic other than "BIN"
// gives the comparison's non-zero result instead.
constexpr int kFirmwareNoFile = 4;       // no path, or the file does not open
constexpr int kFirmwareBadHeader = 5;    // short or too long file, or a field over its limit or outside the header
constexpr int kFirmwareBadCode = -1;     // a check code that is not valid

struct FirmwareSection {
  uint32_t type = kFirmwareSectionEnd;
  uint32_t length = 0;
  uint32_t address = 0;
  uint32_t size = 0;
};

struct FirmwareHeader {
  std::string vendor, model, identifier, version;
  uint8_t image_key = 0;
  char image_code[7] = {};
  uint32_t main_length = kFirmwareNoMainImage;
  std::vector<FirmwareSection> sections;  // up to the end mark; empty: no table
};

// Parses a 1024-byte header: 0, kFirmwareBadHeader, kFirmwareBadCode, or the
// magic comparison's non-zero result.
int ParseFirmwareHeader(const uint8_t* header, FirmwareHeader* out);
// Reads and parses the header of the file at `path` (UTF-8): as above, or
// kFirmwareNoFile; fewer than 1024 bytes, or a file longer than
// kFirmwareFileMax, give kFirmwareBadHeader.
int ReadFirmwareHeaderFile(const std::string& path, FirmwareHeader* out);
// Reads the 4096-byte parameter block at `offset` of the file and
// descrambles it with the header's image key: 0, kFirmwareNoFile or
// kFirmwareBadHeader (fewer than 4096 bytes there, or a file too long).
int ReadFirmwareParamBlock(const std::string& path, size_t offset, uint8_t image_key, uint8_t* out);
// The running-key scrambling of a parameter block in 128-byte chunks (self-inverse).
void ScrambleFirmwareParamBlock(uint8_t* block, size_t length, uint8_t image_key);

// ---- writer ---------------------------------------------------------------------
struct FirmwareFileRecipe {
  std::string vendor, model, identifier, version;
  std::string image_code = "ABEQ7MG";   // 7 characters of a valid check code
  std::string field_code = "ABEQ7MG";   // the fields' key
  std::string letter_code = "KMOP5AH";  // the hexadecimal letters' key
  // The main image (file offset 1024 on). A parameter block, when given,
  // is scrambled with the image key and placed at `param_offset` (>= 1024).
  std::vector<uint8_t> main_image;
  std::vector<uint8_t> param_block;
  size_t param_offset = kFirmwareHeaderSize;
  bool staged_main = true;  // false: L is 0xFFFFFFFF
  std::vector<FirmwareSection> sections;
  std::vector<uint8_t> section_data;  // appended after the main image
};
// The whole file; empty when a text is over its limit or a code is not valid.
std::vector<uint8_t> BuildFirmwareFile(const FirmwareFileRecipe& recipe);

}  // namespace kv
