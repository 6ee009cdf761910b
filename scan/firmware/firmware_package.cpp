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

// Offset and size of a section from the descrambled header; false when absent
// or when it does not lie wholly inside the file past the header.
bool section_bounds(size_t off_field, size_t size_field, uint64_t& off, uint64_t& size) {
  off = get32(g_pkg.buf.data() + off_field);
  size = get32(g_pkg.buf.data() + size_field);
  if (off == 0) return false;
  if (off < kPackageBase) return false;
  return off + size <= g_pkg.buf.size();
}

void copy_text(const uint8_t* from, size_t slot, char* out) {
  if (!out) return;
  size_t n = strnlen(reinterpret_cast<const char*>(from), slot);
  std::memcpy(out, from, n);
  out[n] = '\0';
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
  if (!path) return -1;
  std::FILE* f = kv::named_file::fopen_read(path, kPackageFileMax);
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
    return -e;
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
  int64_t r = len ? full_read(f, buf.data(), buf.size()) : 0;
  std::fclose(f);
  if (r < 0) {
    std::printf("full_read %s fail: %d\n", path, static_cast<int>(r));
    return r;
  }
  // Too short for the header is treated like a foreign file.
  if (buf.size() < 4 || std::memcmp(buf.data(), "GKPC", 4) != 0) {
    std::printf("MAGIC of pkg=0x%x, wrong\n", buf.size() >= 4 ? get32(buf.data()) : 0u);
    return kPackageBadMagic;
  }
  if (buf.size() < kPackageHeaderEnd) {
    std::printf("MAGIC of pkg=0x%x, wrong\n", get32(buf.data()));
    return kPackageBadMagic;
  }
  uint32_t stored = get32(buf.data() + 4);
  if (Crc32(buf.data() + kPackageBase, buf.size() - kPackageBase) != stored) {
    std::printf("chksum of pkg=0x%x, wrong\n", stored);
    return kPackageBadCrc;
  }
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
  int64_t r = LoadPackage(path);
  if (r < 0) return static_cast<int>(r);
  int result = -1;
  uint64_t off = 0, size = 0;
  uint8_t head[kInfoHeaderSize];
  if (section_bounds(kPkgInfoOffset, kPkgInfoSize, off, size) && size >= kInfoHeaderSize &&
      ReadPackageSection(head, static_cast<int64_t>(off), kInfoHeaderSize) == kInfoHeaderSize &&
      std::memcmp(head, "X06F", 4) == 0 && std::memcmp(head + 4, "DRTN", 4) == 0) {
    uint64_t length = get32(head + 8);
    if (length >= kInfoHeaderSize && out && capacity >= 0) {
      uint64_t n = length - kInfoHeaderSize;
      n = std::min<uint64_t>(n, size - kInfoHeaderSize);  // never past the section
      n = std::min<uint64_t>(n, static_cast<uint64_t>(capacity));
      if (ReadPackageSection(out, static_cast<int64_t>(off + kInfoHeaderSize), static_cast<int64_t>(n)) >= 0)
        result = static_cast<int>(n);
    }
    if (result >= 0 && flag) *flag = get32(g_pkg.buf.data() + kPkgInfoFlag) != 0 ? 1 : 0;
  }
  FreePackage();
  return result;
}

int ReadPackageConfig(const char* path, uint8_t* out, int capacity) {
  std::lock_guard lk(g_lock);
  int64_t r = LoadPackage(path);
  if (r < 0) return static_cast<int>(r);
  int result = -1;
  uint64_t off = 0, size = 0;
  if (section_bounds(kPkgConfigOffset, kPkgConfigSize, off, size) && out && capacity >= 0) {
    uint64_t n = std::min<uint64_t>(size, static_cast<uint64_t>(capacity));
    if (ReadPackageSection(out, static_cast<int64_t>(off), static_cast<int64_t>(n)) >= 0)
      result = static_cast<int>(n);
  }
  FreePackage();
  return result;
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
