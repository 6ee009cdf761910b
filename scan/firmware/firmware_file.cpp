/*
 * Reads and builds first-generation firmware headers and descrambles their parameter blocks.
 * ParseFirmwareHeader checks the magic, then walks the four text fields from byte 36 with
 * read_field, each call handing the next position to the following one; then come the image check
 * code, the main-image length word and the section table at 512. BuildFirmwareFile writes the same
 * layout in the same order with write_field, then appends the main image and the section data. The
 * parameter block is scrambled by XOR with a running key, so the one routine both scrambles and
 * descrambles.
 */
#include "firmware_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "package_scramble.h"
#include "platform/little_endian.h"
#include "platform/named_file.h"

namespace kv {

namespace {

using kv::little_endian::get32;
using kv::little_endian::put32;

constexpr char kMagic[4] = {'B', 'I', 'N', 0};
constexpr char kLetters[] = "ABCDEFabcdef";
constexpr int kLetterCount = 12;
// The two check codes and the length byte that come before each field's text.
constexpr size_t kFieldOverhead = 2 * kCheckCodeChars + 1;
// Indexed in field order (vendor, model, identifier, version); the read and write loops depend on
// that order.
constexpr size_t kFieldLimits[4] = {kFirmwareVendorMax, kFirmwareModelMax, kFirmwareIdentifierMax,
                                    kFirmwareVersionMax};

// Key of 7 check-code characters, or -1.
int key_of(const uint8_t* chars7) {
  // make_check_code widens the 7 stored characters into the form CheckCodeToKey takes; a negative
  // key means the code is not valid.
  char code9[9];
  make_check_code(chars7, code9);
  return CheckCodeToKey(code9);
}

int letter_index(char c) {
  const char* p = std::strchr(kLetters, c);
  // strchr also finds the terminating zero when c is 0, so c is tested to keep a zero byte from
  // mapping to index 12.
  return c && p ? static_cast<int>(p - kLetters) : -1;
}

// Decodes the field at `pos` of the header into `out`; the position after
// it, or 0 when it is over `limit` or runs past the section table.
size_t read_field(const uint8_t* header, size_t pos, size_t limit, std::string* out, int* code_fault) {
  // Checked before the codes and the length byte are touched, so no read reaches the section
  // table.
  if (pos + kFieldOverhead > kFirmwareSectionsAt) return 0;
  const int key = key_of(header + pos);
  const int letters = key_of(header + pos + kCheckCodeChars);
  const size_t n = header[pos + 2 * kCheckCodeChars];
  pos += kFieldOverhead;
  if (n > limit || pos + n > kFirmwareSectionsAt) return 0;
  // A bad code is only noted and the field is still skipped by its length, so the later fields are
  // still checked for layout; a bad-header result wins over a bad-code one.
  if (key < 0 || letters < 0) {
    *code_fault = 1;
    return pos + n;
  }
  std::string text(reinterpret_cast<const char*>(header + pos), n);
  // Undoes the XOR first and the letter markers second, the reverse of write_field's order.
  XorRunningKey(reinterpret_cast<uint8_t*>(text.data()), n, static_cast<uint8_t>(key), version_key_step());
  for (char& c : text) {
    const int marker = static_cast<uint8_t>(c);
    // Example: marker 3 with a letters' key of 11 gives (3 - 1 + 11) mod 12 = 1, the letter 'B'.
    if (marker >= 1 && marker <= kLetterCount) c = kLetters[(marker - 1 + letters) % kLetterCount];
  }
  // A text ends at its first zero byte, as the fields are read as C texts.
  *out = text.substr(0, text.find('\0'));
  return pos + n;
}

bool write_field(std::vector<uint8_t>& h, size_t& pos, const std::string& text, size_t limit,
                 const std::string& field_code, const std::string& letter_code) {
  if (text.size() > limit || field_code.size() != kCheckCodeChars || letter_code.size() != kCheckCodeChars)
    return false;
  const int key = key_of(reinterpret_cast<const uint8_t*>(field_code.data()));
  const int letters = key_of(reinterpret_cast<const uint8_t*>(letter_code.data()));
  // All checks come before any byte is written; the builder then returns an empty file.
  if (key < 0 || letters < 0 || pos + kFieldOverhead + text.size() > kFirmwareSectionsAt) return false;
  std::memcpy(h.data() + pos, field_code.data(), kCheckCodeChars);
  std::memcpy(h.data() + pos + kCheckCodeChars, letter_code.data(), kCheckCodeChars);
  h[pos + 2 * kCheckCodeChars] = static_cast<uint8_t>(text.size());
  pos += kFieldOverhead;
  std::string stored = text;
  for (char& c : stored) {
    const int idx = letter_index(c);
    // Inverse of read_field's mapping: 'B' (index 1) with a letters' key of 11 gives (1 - 11 + 12)
    // mod 12 + 1 = 3. Taking letters mod 12 first keeps the sum non-negative.
    if (idx >= 0) c = static_cast<char>((idx - letters % kLetterCount + kLetterCount) % kLetterCount + 1);
  }
  XorRunningKey(reinterpret_cast<uint8_t*>(stored.data()), stored.size(), static_cast<uint8_t>(key),
                version_key_step());
  std::memcpy(h.data() + pos, stored.data(), stored.size());
  pos += stored.size();
  return true;
}

}  // namespace

int ParseFirmwareHeader(const uint8_t* header, FirmwareHeader* out) {
  const int magic = std::memcmp(header, kMagic, sizeof kMagic);
  if (magic != 0) return magic;
  // Filled locally so that `out` is left as it was on any failure.
  FirmwareHeader h;
  std::string* texts[4] = {&h.vendor, &h.model, &h.identifier, &h.version};
  size_t pos = kFirmwareFieldsAt;
  int code_fault = 0;
  for (int f = 0; f < 4; ++f) {
    pos = read_field(header, pos, kFieldLimits[f], texts[f], &code_fault);
    if (pos == 0) return kFirmwareBadHeader;
  }
  if (code_fault) return kFirmwareBadCode;
  // The image check code and the 4-byte length must both fit before the section table.
  if (pos + kCheckCodeChars + 4 > kFirmwareSectionsAt) return kFirmwareBadHeader;
  const int key = key_of(header + pos);
  if (key < 0) return kFirmwareBadCode;
  h.image_key = static_cast<uint8_t>(key);
  std::memcpy(h.image_code, header + pos, kCheckCodeChars);
  h.main_length = get32(header + pos + kCheckCodeChars);
  // 32 entries of 16 bytes fill bytes 512 to 1024 exactly; a full table has no end mark and is
  // read to its last entry.
  for (size_t e = 0; e < kFirmwareSectionMax; ++e) {
    const uint8_t* p = header + kFirmwareSectionsAt + 16 * e;
    FirmwareSection s{get32(p), get32(p + 4), get32(p + 8), get32(p + 12)};
    if (s.type == kFirmwareSectionEnd) break;
    h.sections.push_back(s);
  }
  if (out) *out = std::move(h);
  return 0;
}

int ReadFirmwareHeaderFile(const std::string& path, FirmwareHeader* out) {
  if (path.empty()) return kFirmwareNoFile;
  std::FILE* f = kv::named_file::fopen_read(path.c_str(), kFirmwareFileMax);
  // fopen_read's EFBIG means the file is longer than kFirmwareFileMax, which counts as a bad
  // header.
  if (!f) return errno == EFBIG ? kFirmwareBadHeader : kFirmwareNoFile;
  uint8_t header[kFirmwareHeaderSize];
  const size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  if (got < sizeof header) return kFirmwareBadHeader;
  return ParseFirmwareHeader(header, out);
}

void ScrambleFirmwareParamBlock(uint8_t* block, size_t length, uint8_t image_key) {
  // The running key restarts at the image key for each 128-byte chunk; the last chunk may be
  // shorter.
  for (size_t at = 0; at < length; at += kFirmwareParamChunk)
    XorRunningKey(block + at, std::min(kFirmwareParamChunk, length - at), image_key, version_key_step());
}

int ReadFirmwareParamBlock(const std::string& path, size_t offset, uint8_t image_key, uint8_t* out) {
  if (path.empty() || !out) return kFirmwareNoFile;
  std::FILE* f = kv::named_file::fopen_read(path.c_str(), kFirmwareFileMax);
  if (!f) return errno == EFBIG ? kFirmwareBadHeader : kFirmwareNoFile;
  uint8_t block[kFirmwareParamBlockSize];
  // A failed seek leaves got at 0, which is reported as a bad header.
  const bool placed = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
  const size_t got = placed ? std::fread(block, 1, sizeof block, f) : 0;
  std::fclose(f);
  if (got < sizeof block) return kFirmwareBadHeader;
  ScrambleFirmwareParamBlock(block, sizeof block, image_key);
  std::memcpy(out, block, sizeof block);
  return 0;
}

std::vector<uint8_t> BuildFirmwareFile(const FirmwareFileRecipe& recipe) {
  std::vector<uint8_t> h(kFirmwareHeaderSize, 0);
  std::memcpy(h.data(), kMagic, sizeof kMagic);
  size_t pos = kFirmwareFieldsAt;
  const std::string* texts[4] = {&recipe.vendor, &recipe.model, &recipe.identifier, &recipe.version};
  for (int f = 0; f < 4; ++f)
    if (!write_field(h, pos, *texts[f], kFieldLimits[f], recipe.field_code, recipe.letter_code)) return {};
  if (recipe.image_code.size() != kCheckCodeChars) return {};
  const int image_key = key_of(reinterpret_cast<const uint8_t*>(recipe.image_code.data()));
  if (image_key < 0) return {};
  std::memcpy(h.data() + pos, recipe.image_code.data(), kCheckCodeChars);
  std::vector<uint8_t> main = recipe.main_image;
  if (!recipe.param_block.empty()) {
    // param_offset is a file offset; for example, 1024 + 256 places the block at byte 256 of the
    // main image.
    if (recipe.param_offset < kFirmwareHeaderSize) return {};
    const size_t at = recipe.param_offset - kFirmwareHeaderSize;
    // A main image too short for the block is padded with 0xFF bytes.
    if (main.size() < at + recipe.param_block.size()) main.resize(at + recipe.param_block.size(), 0xFF);
    std::vector<uint8_t> block = recipe.param_block;
    ScrambleFirmwareParamBlock(block.data(), block.size(), static_cast<uint8_t>(image_key));
    std::copy(block.begin(), block.end(), main.begin() + static_cast<long>(at));
  }
  put32(h.data() + pos + kCheckCodeChars,
        recipe.staged_main ? static_cast<uint32_t>(main.size()) : kFirmwareNoMainImage);
  if (recipe.sections.size() > kFirmwareSectionMax) return {};
  // The 0xFF fill makes the entry after the last one written an end mark.
  std::fill(h.begin() + kFirmwareSectionsAt, h.end(), 0xFF);
  for (size_t e = 0; e < recipe.sections.size(); ++e) {
    uint8_t* p = h.data() + kFirmwareSectionsAt + 16 * e;
    const FirmwareSection& s = recipe.sections[e];
    put32(p, s.type);
    put32(p + 4, s.length);
    put32(p + 8, s.address);
    put32(p + 12, s.size);
  }
  h.insert(h.end(), main.begin(), main.end());
  h.insert(h.end(), recipe.section_data.begin(), recipe.section_data.end());
  return h;
}

}  // namespace kv
