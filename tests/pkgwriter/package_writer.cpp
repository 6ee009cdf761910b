/*
 * Builds a firmware package in memory: a zeroed header with a four-byte magic and the flag word,
 * an optional info section with a scrambled version block, an optional config section, and a
 * pseudo-random payload. The section offsets and sizes go into the header once the sections are in
 * place. Then every byte from kPackageBase on is scrambled with a key drawn from the seed, the key
 * is stored, and the CRC at byte 4 is computed last. set_header_word and refresh_crc let tests
 * alter a built package and keep it consistent.
 */
#include "package_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "crc32.h"
#include "firmware_package.h"
#include "package_scramble.h"

namespace kv::test {

namespace {

// Stores v as four little-endian bytes, e.g. 0x11223344 becomes 44 33 22 11.
void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t next(uint32_t& s) {
  // xorshift32: quick, deterministic, never 0 for a non-zero seed.
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Copies at most max bytes and writes no terminator; when s is shorter, the zeroed buffer behind
// it ends the text.
void put_text(uint8_t* at, const std::string& s, size_t max) {
  std::memcpy(at, s.data(), std::min(s.size(), max));
}

}  // namespace

std::vector<uint8_t> pseudo_random_bytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  // A zero seed would keep xorshift at 0 forever, so it is replaced by a fixed non-zero one.
  uint32_t s = seed ? seed : 0x9E3779B9u;
  for (size_t i = 0; i < count; i += 4) {
    uint32_t v = next(s);
    // Each 32-bit draw fills four bytes, low byte first, and the last draw is cut short; e.g.
    // count 6 uses two draws and two bytes of the second.
    for (size_t k = 0; k < 4 && i + k < count; ++k) out[i + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  return out;
}

std::vector<uint8_t> build_package(const PackageRecipe& recipe, PackageLayout* layout) {
  PackageLayout L;
  std::vector<uint8_t> f(kPackageHeaderEnd, 0);
  std::memcpy(f.data(), "GKPC", 4);
  put32(f.data() + kPkgInfoFlag, recipe.info_flag);

  if (recipe.info_section) {
    L.info_offset = f.size();
    L.info_size = kInfoHeaderSize + recipe.info_data_size;
    std::vector<uint8_t> sec(L.info_size, 0);
    std::memcpy(sec.data(), recipe.info_tags.data(), std::min<size_t>(8, recipe.info_tags.size()));
    put32(sec.data() + 8, static_cast<uint32_t>(L.info_size));
    // The version block is written only when the data area is large enough to hold it; a smaller
    // section stays all zero after its header.
    if (recipe.info_data_size >= kInfoDataMin) {
      uint8_t* block = sec.data() + kInfoHeaderSize + kVersionBlockAt;
      put_text(block, recipe.vendor, 47);
      put_text(block + 48, recipe.model, 47);
      put_text(block + 96, recipe.version, 31);
      std::string code = recipe.check_code.empty() ? default_check_code() : recipe.check_code;
      // The code is cut or padded with '0' to exactly kCheckCodeChars characters, whatever length
      // the recipe gave.
      code.resize(kCheckCodeChars, '0');
      if (!ScrambleVersionBlock(block, code.c_str())) {
        // A spoiled code on purpose: the block is scrambled as with a good
        // code, and the bad characters are stored behind it.
        ScrambleVersionBlock(block, default_check_code());
        std::memcpy(block + kVersionBlockSize, code.data(), kCheckCodeChars);
      }
    }
    f.insert(f.end(), sec.begin(), sec.end());
  }
  if (!recipe.config.empty()) {
    L.config_offset = f.size();
    L.config_size = recipe.config.size();
    f.insert(f.end(), recipe.config.begin(), recipe.config.end());
  }
  // Header words are written only after the sections, so they hold the final offsets; a missing
  // section keeps offset and size 0.
  put32(f.data() + kPkgInfoOffset, static_cast<uint32_t>(L.info_offset));
  put32(f.data() + kPkgInfoSize, static_cast<uint32_t>(L.info_size));
  put32(f.data() + kPkgConfigOffset, static_cast<uint32_t>(L.config_offset));
  put32(f.data() + kPkgConfigSize, static_cast<uint32_t>(L.config_size));

  size_t payload = recipe.payload_size;
  // total_size can only grow the payload: with 2300 bytes before it, payload_size 0 and total_size
  // 4096 give 1796 payload bytes, while a smaller total_size changes nothing.
  if (recipe.total_size > f.size() + payload) payload = recipe.total_size - f.size();
  L.payload_offset = f.size();
  L.payload_size = payload;
  // Payload and key draw from two different seeds derived from recipe.seed, so the same seed
  // rebuilds the same package.
  auto body = pseudo_random_bytes(payload, recipe.seed * 2654435761u + 7);
  f.insert(f.end(), body.begin(), body.end());

  PackageKey key;
  auto kb = pseudo_random_bytes(16, recipe.seed + 0x51ED);
  std::memcpy(key.b, kb.data(), 16);
  // Scrambling starts at kPackageBase and is given that file offset, leaving the bytes before it
  // untouched. The CRC follows the key placement so that it matches the final bytes.
  scramble_package_bytes(f.data() + kPackageBase, f.size() - kPackageBase, kPackageBase, key);
  place_package_key(f.data(), key);
  refresh_crc(f);
  if (layout) *layout = L;
  return f;
}

void set_header_word(std::vector<uint8_t>& pkg, size_t file_offset, uint32_t value) {
  // Only a whole word inside the scrambled header range is rewritten; any other offset, or a
  // package shorter than the header, leaves pkg unchanged.
  if (pkg.size() < kPackageHeaderEnd || file_offset < kPackageBase || file_offset + 4 > kPackageHeaderEnd) return;
  PackageKey key = gather_package_key(pkg.data());
  uint8_t w[4];
  put32(w, value);
  // The word is scrambled alone with the package's own key and its file offset, so it ends up as
  // it would at that place in the file.
  scramble_package_bytes(w, 4, file_offset, key);
  std::memcpy(pkg.data() + file_offset, w, 4);
  refresh_crc(pkg);
}

void refresh_crc(std::vector<uint8_t>& pkg) {
  if (pkg.size() < kPackageBase) return;
  // The CRC covers every byte from kPackageBase to the end, so any change there needs this call
  // afterwards.
  put32(pkg.data() + 4, Crc32(pkg.data() + kPackageBase, pkg.size() - kPackageBase));
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty file has no data pointer to hand to fwrite.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked as well, because buffered data may fail to reach the file only on close.
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

}  // namespace kv::test
