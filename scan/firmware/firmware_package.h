// Reader of firmware packages (.pkg): magic "GKPC", CRC-32 of bytes 12 to the
// end at byte 4, a scrambled 168-byte header and scrambled sections. Shared by
// scan, Upgrav and the tests.
//
// Paths are UTF-8 file-system paths (callers holding "ANSI" text convert it
// first). Every length read from a file is checked with 64-bit arithmetic, and
// nothing is ever read outside the loaded file.
//
// A file is told to be a package or not from its first 180 bytes, before the
// rest of it is read or memory is taken for it. One package is kept at a time,
// process-wide (per library that links this), between LoadPackage and
// FreePackage. The reader functions below check a package as LoadPackage does,
// with the same results, but pass the file through the CRC piece by piece and
// keep only its header and the part of the section they hand back, so
// describing a package never holds the file; they free a loaded package. A
// mutex keeps calls from different threads from mixing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kv {

// The longest package read: its sections are found by 32-bit offsets and go
// to flash addressed in 32 bits; no package reaches 4 GiB. A longer file is
// refused as one that does not open (-EFBIG).
constexpr uint64_t kPackageFileMax = UINT32_MAX;

// Results besides the negative errno of a failed open or read.
constexpr int kPackageNoMemory = -12;
constexpr int kPackageBadMagic = -120;   // not "GKPC", or shorter than the 180-byte header
constexpr int kPackageBadCrc = -121;
constexpr int kPackageMissing = -1;      // null path, missing section, bad tags, outside the file

// Header fields (file offsets of little-endian 32-bit words, after descrambling).
constexpr size_t kPkgInfoFlag = 60;
constexpr size_t kPkgInfoOffset = 76;
constexpr size_t kPkgInfoSize = 80;
constexpr size_t kPkgConfigOffset = 164;
constexpr size_t kPkgConfigSize = 168;

// Info section: 52-byte header ("X06F", "DRTN", length with header at byte 8).
constexpr size_t kInfoHeaderSize = 52;
// The version block lies at this byte of the info data, its 7 check-code
// characters right after it; info data shorter than kInfoDataMin lack them.
constexpr size_t kVersionBlockAt = 1792;
constexpr size_t kInfoDataMin = 1927;
constexpr size_t kInfoReadSize = 2048;

// File length or a negative errno.
int64_t GetFileLength(const char* path);
// Reads exactly `count` bytes; `count` or a negative errno (-EIO at end of file).
int64_t full_read(std::FILE* f, void* buf, size_t count);

// Checks the magic and loads and checks the whole file, and descrambles its
// header. Returns the file length, or -1 (null path), a negative errno, kPackageNoMemory,
// kPackageBadMagic or kPackageBadCrc. A second load replaces the first.
int64_t LoadPackage(const char* path);
void FreePackage();
// Copies `count` descrambled bytes of the loaded package from file position
// `position` (>= 12). Returns count, or -1 without a package or output, or when
// the bytes lie outside the file.
int ReadPackageSection(uint8_t* out, int64_t position, int64_t count);

// Reads up to `capacity` bytes of the info section's data (after its header).
// Sets *flag (when given) to 1 when the header's info flag is set, else 0.
// Returns the count, a LoadPackage error, or -1 (no info section, bad tags,
// section outside the file).
int ReadPackageInfo(const char* path, uint8_t* out, int capacity, int* flag);
// Reads up to `capacity` bytes of the configuration section.
int ReadPackageConfig(const char* path, uint8_t* out, int capacity);

// The three texts of a package's version block.
struct VersionTexts {
  std::string vendor;   // block byte 0
  std::string model;    // block byte 48
  std::string version;  // block byte 96, three parts joined by hyphens
};
// Descrambles the version block inside info data read by ReadPackageInfo and
// takes its texts. False when `count` data bytes cannot hold the block and its
// check code. `info` must hold at least kInfoReadSize bytes.
bool version_texts_from_info(uint8_t* info, int count, VersionTexts& out);

// Fills the given 128-byte outputs (any may be null) with the version block's
// texts. Returns 0, or -1 for a null path or an unreadable info section or
// version block.
int ReadPackageVersion(const char* path, char* vendor, char* model, char* version);
int ReadPackageVersion(const char16_t* path, char* vendor, char* model, char* version);

}  // namespace kv
