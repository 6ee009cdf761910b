#include "firmware_package.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "crc32.h"
#include "package_scramble.h"
#include "platform/little_endian.h"
#include "platform/named_file.h"
#include "platform/text.h"

namespace kv {

namespace {

using kv::little_endian::get32;

struct LoadedPackage {
  std::vector<uint8_t> buf;  // the whole file, header descrambled
  PackageKey key{};
  bool loaded = false;
};

std::recursive_mutex g_lock;
LoadedPackage g_pkg;

// Pieces in which the readers pass a package through its CRC.
constexpr size_t kStreamPiece = 64 * 1024;

// Offset and size of a section from the descrambled header; false when absent
// or when it does not lie wholly inside the file past the header.
bool section_bounds(const uint8_t* header, uint64_t file_length, size_t off_field, size_t size_field,
                    uint64_t& off, uint64_t& size) {
  off = get32(header + off_field);
  size = get32(header + size_field);
  if (off == 0) return false;
  if (off < kPackageBase) return false;
  return off + size <= file_length;
}

void copy_text(const uint8_t* from, size_t slot, char* out) {
  if (!out) return;
  size_t n = strnlen(reinterpret_cast<const char*>(from), slot);
  std::memcpy(out, from, n);
  out[n] = '\0';
}

// Opens the package and measures it: its length, or -1 (null path) or a
// negative errno, with `f` open only on success.
int64_t open_package(const char* path, std::FILE*& f) {
  f = nullptr;
  if (!path) return -1;
  f = kv::named_file::fopen_read(path, kPackageFileMax);
  if (!f) {
    int e = errno ? errno : EIO;
    std::printf("Open %s fail: %d\n", path, e);
    return -e;
  }
  int64_t len = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
  if (len < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    int e = errno ? errno : EIO;
    std::printf("fstat %s fail: %d %d\n", path, -1, e);
    std::fclose(f);
    f = nullptr;
    return -e;
  }
  return len;
}

// Reads `count` bytes, or prints the failure and gives its negative errno.
int64_t read_part(std::FILE* f, const char* path, uint8_t* to, size_t count) {
  int64_t r = count ? full_read(f, to, count) : 0;
  if (r < 0) std::printf("full_read %s fail: %d\n", path, static_cast<int>(r));
  return r;
}

// Reads the first min(len, 180) bytes into `head` and tells a package from
// anything else by them alone, so that a foreign file is refused before the
// rest of it is read or memory is taken for it: 0, a read error or
// kPackageBadMagic.
int64_t read_head(std::FILE* f, const char* path, int64_t len, uint8_t* head) {
  const size_t n = static_cast<size_t>(std::min<int64_t>(len, kPackageHeaderEnd));
  if (int64_t r = read_part(f, path, head, n); r < 0) return r;
  // Too short for the header is treated like a foreign file.
  if (n < 4 || std::memcmp(head, "GKPC", 4) != 0) {
    std::printf("MAGIC of pkg=0x%x, wrong\n", n >= 4 ? get32(head) : 0u);
    return kPackageBadMagic;
  }
  if (n < kPackageHeaderEnd) {
    std::printf("MAGIC of pkg=0x%x, wrong\n", get32(head));
    return kPackageBadMagic;
  }
  return 0;
}

int64_t crc_mismatch(uint32_t stored) {
  std::printf("chksum of pkg=0x%x, wrong\n", stored);
  return kPackageBadCrc;
}

// What a reader keeps of a package it does not load: the descrambled header
// and, descrambled, the first bytes of one section.
struct PackageGlance {
  uint8_t header[kPackageHeaderEnd];
  bool has_section = false;
  uint64_t off = 0, size = 0;
  std::vector<uint8_t> section;  // at most `most` bytes from `off`
};

// Checks the package as LoadPackage does, with the same results, but passes
// the file through the CRC piece by piece and keeps only the header and up to
// `most` bytes of the section whose offset and size lie at `off_field` and
// `size_field`: describing a package takes no memory for the file itself.
int64_t glance_package(const char* path, size_t off_field, size_t size_field, uint64_t most, PackageGlance& g) {
  std::FILE* f = nullptr;
  const int64_t len = open_package(path, f);
  if (len < 0) return len;
  uint8_t head[kPackageHeaderEnd];  // as stored: the key and the CRC are taken from it
  int64_t r = read_head(f, path, len, head);
  if (r < 0) {
    std::fclose(f);
    return r;
  }
  const PackageKey key = gather_package_key(head);
  std::memcpy(g.header, head, sizeof head);
  descramble_package_bytes(g.header + kPackageBase, kPackageHeaderEnd - kPackageBase, kPackageBase, key);
  g.has_section = section_bounds(g.header, static_cast<uint64_t>(len), off_field, size_field, g.off, g.size);
  const uint64_t keep = g.has_section ? std::min(g.size, most) : 0;
  std::vector<uint8_t> piece;
  try {
    g.section.assign(static_cast<size_t>(keep), 0);
    piece.resize(kStreamPiece);
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    return kPackageNoMemory;
  }
  // Copies the part of [at, at + n) of the file that lies in the kept bytes.
  auto keep_from = [&](const uint8_t* bytes, uint64_t at, uint64_t n) {
    const uint64_t from = std::max(at, g.off), to = std::min(at + n, g.off + keep);
    if (from < to) std::memcpy(g.section.data() + (from - g.off), bytes + (from - at), static_cast<size_t>(to - from));
  };
  keep_from(head, 0, kPackageHeaderEnd);
  uint32_t crc = crc32_update(0, head + kPackageBase, kPackageHeaderEnd - kPackageBase);
  for (uint64_t at = kPackageHeaderEnd; at < static_cast<uint64_t>(len);) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kStreamPiece, static_cast<uint64_t>(len) - at));
    r = read_part(f, path, piece.data(), n);
    if (r < 0) {
      std::fclose(f);
      return r;
    }
    crc = crc32_update(crc, piece.data(), n);
    keep_from(piece.data(), at, n);
    at += n;
  }
  std::fclose(f);
  if (crc != get32(head + 4)) return crc_mismatch(get32(head + 4));
  // Every byte from 12 on descrambles by its file position alone.
  if (keep) descramble_package_bytes(g.section.data(), g.section.size(), g.off, key);
  return len;
}

}  // namespace

int64_t GetFileLength(const char* path) {
  if (!path) return -1;
  std::error_code ec;
  auto n = std::filesystem::file_size(std::filesystem::path(path), ec);
  if (ec) return -(ec.value() ? ec.value() : EIO);
  return static_cast<int64_t>(n);
}

int64_t full_read(std::FILE* f, void* buf, size_t count) {
  size_t got = std::fread(buf, 1, count, f);
  if (got != count) return std::ferror(f) ? -(errno ? errno : EIO) : -EIO;
  return static_cast<int64_t>(count);
}

int64_t LoadPackage(const char* path) {
  std::lock_guard lk(g_lock);
  FreePackage();
  std::FILE* f = nullptr;
  const int64_t len = open_package(path, f);
  if (len < 0) return len;
  uint8_t head[kPackageHeaderEnd];
  if (int64_t r = read_head(f, path, len, head); r < 0) {
    std::fclose(f);
    return r;
  }
  std::vector<uint8_t> buf;
  try {
    buf.resize(static_cast<size_t>(len));
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    return kPackageNoMemory;
  } catch (const std::length_error&) {
    std::fclose(f);
    return kPackageNoMemory;
  }
  std::memcpy(buf.data(), head, sizeof head);
  int64_t r = read_part(f, path, buf.data() + sizeof head, buf.size() - sizeof head);
  std::fclose(f);
  if (r < 0) return r;
  uint32_t stored = get32(buf.data() + 4);
  if (Crc32(buf.data() + kPackageBase, buf.size() - kPackageBase) != stored) return crc_mismatch(stored);
  g_pkg.key = gather_package_key(buf.data());
  descramble_package_bytes(buf.data() + kPackageBase, kPackageHeaderEnd - kPackageBase, kPackageBase, g_pkg.key);
  g_pkg.buf = std::move(buf);
  g_pkg.loaded = true;
  return len;
}

void FreePackage() {
  std::lock_guard lk(g_lock);
  g_pkg.buf = {};
  g_pkg.buf.shrink_to_fit();
  g_pkg.loaded = false;
}

int ReadPackageSection(uint8_t* out, int64_t position, int64_t count) {
  std::lock_guard lk(g_lock);
  if (!g_pkg.loaded || !out || position < static_cast<int64_t>(kPackageBase) || count < 0 ||
      count > INT32_MAX)
    return -1;
  uint64_t end = static_cast<uint64_t>(position) + static_cast<uint64_t>(count);
  if (end > g_pkg.buf.size()) return -1;
  std::memcpy(out, g_pkg.buf.data() + position, static_cast<size_t>(count));
  // The header is kept descrambled already; everything after it is not.
  uint64_t first = std::max<uint64_t>(static_cast<uint64_t>(position), kPackageHeaderEnd);
  if (first < end)
    descramble_package_bytes(out + (first - position), static_cast<size_t>(end - first), first, g_pkg.key);
  return static_cast<int>(count);
}

int ReadPackageInfo(const char* path, uint8_t* out, int capacity, int* flag) {
  std::lock_guard lk(g_lock);
  FreePackage();
  PackageGlance g;
  const uint64_t most = kInfoHeaderSize + static_cast<uint64_t>(std::max(capacity, 0));
  int64_t r = glance_package(path, kPkgInfoOffset, kPkgInfoSize, most, g);
  if (r < 0) return static_cast<int>(r);
  int result = -1;
  const uint8_t* head = g.section.data();
  if (g.has_section && g.size >= kInfoHeaderSize && std::memcmp(head, "X06F", 4) == 0 &&
      std::memcmp(head + 4, "DRTN", 4) == 0) {
    uint64_t length = get32(head + 8);
    if (length >= kInfoHeaderSize && out && capacity >= 0) {
      uint64_t n = length - kInfoHeaderSize;
      n = std::min<uint64_t>(n, g.size - kInfoHeaderSize);  // never past the section
      n = std::min<uint64_t>(n, static_cast<uint64_t>(capacity));
      std::memcpy(out, head + kInfoHeaderSize, static_cast<size_t>(n));
      result = static_cast<int>(n);
    }
    if (result >= 0 && flag) *flag = get32(g.header + kPkgInfoFlag) != 0 ? 1 : 0;
  }
  return result;
}

int ReadPackageConfig(const char* path, uint8_t* out, int capacity) {
  std::lock_guard lk(g_lock);
  FreePackage();
  PackageGlance g;
  int64_t r = glance_package(path, kPkgConfigOffset, kPkgConfigSize, static_cast<uint64_t>(std::max(capacity, 0)), g);
  if (r < 0) return static_cast<int>(r);
  if (!g.has_section || !out || capacity < 0) return -1;
  const uint64_t n = std::min<uint64_t>(g.size, static_cast<uint64_t>(capacity));
  if (n) std::memcpy(out, g.section.data(), static_cast<size_t>(n));
  return static_cast<int>(n);
}

bool version_texts_from_info(uint8_t* info, int count, VersionTexts& out) {
  if (!info || count < static_cast<int>(kInfoDataMin)) return false;
  uint8_t* block = info + kVersionBlockAt;
  DescrambleVersionBlock(block);
  auto text = [&](size_t at, size_t slot) {
    const char* s = reinterpret_cast<const char*>(block + at);
    return std::string(s, strnlen(s, slot));
  };
  out.vendor = text(0, 48);
  out.model = text(48, 48);
  out.version = text(96, 32);
  return true;
}

int ReadPackageVersion(const char* path, char* vendor, char* model, char* version) {
  if (!path) return -1;
  uint8_t info[kInfoReadSize] = {};
  int n = ReadPackageInfo(path, info, static_cast<int>(sizeof info), nullptr);
  if (n < static_cast<int>(kInfoDataMin)) return -1;
  DescrambleVersionBlock(info + kVersionBlockAt);
  const uint8_t* block = info + kVersionBlockAt;
  copy_text(block, 48, vendor);
  copy_text(block + 48, 48, model);
  copy_text(block + 96, 32, version);
  return 0;
}

int ReadPackageVersion(const char16_t* path, char* vendor, char* model, char* version) {
  if (!path) return -1;
  std::string p = text::to_utf8(std::u16string_view(path, text::u16len(path)));
  return ReadPackageVersion(p.c_str(), vendor, model, version);
}

}  // namespace kv
