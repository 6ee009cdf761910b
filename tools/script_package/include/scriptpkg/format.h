// Script package (.scp) layout: the 24-byte header, the 44-byte entries, the
// 256-byte description blocks and the payload behind them. All integers are
// little-endian; texts are ANSI.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

constexpr uint32_t kPackageMagic = 0x20130712;
constexpr uint16_t kPackageVersion = 1;
constexpr size_t kPackageHeaderSize = 24;
constexpr size_t kPackageEntrySize = 44;
constexpr size_t kDescriptionSize = 256;
// Entry plus description: what each script adds in front of the payload.
constexpr size_t kPackageIndexPerScript = kPackageEntrySize + kDescriptionSize;
constexpr size_t kEntryNameSize = 32;
// Zero bytes that close the first stage.
constexpr size_t kFirstStageTail = 8;
constexpr uint8_t kPlatform1D = 0;
constexpr uint8_t kPlatform2D = 1;
constexpr uint8_t kV2Flag = 2;
constexpr uint32_t kScriptTypeData = 0;
constexpr uint32_t kScriptTypeSecurity = 1;
// The longest package, or first stage, read: at most 17 scripts whose bodies
// fit in 128 KiB, and a scanner takes no payload over 256 KiB; a longer file
// is no package and is refused unread.
constexpr uint64_t kScriptPackageFileMax = 1u << 20;

struct PackageHeader {
  uint32_t magic = kPackageMagic;
  uint16_t version = kPackageVersion;
  uint16_t count = 0;
  uint32_t payload_offset = 0;
  uint8_t platform = 0;
  uint8_t v2 = 0;
  std::array<uint8_t, 10> reserved{};
};

struct PackageEntry {
  uint32_t body_offset = 0;  // within the first stage, not the .scp file
  uint32_t body_size = 0;
  uint32_t type = kScriptTypeData;
  std::array<char, kEntryNameSize> name{};  // NUL-terminated when written by us
};

void EncodeHeader(const PackageHeader& h, uint8_t* out24);
PackageHeader DecodeHeader(const uint8_t* in24);
void EncodeEntry(const PackageEntry& e, uint8_t* out44);
PackageEntry DecodeEntry(const uint8_t* in44);

// 24 + 300 x count: where the payload starts in the .scp file.
inline uint32_t PayloadOffsetFor(uint32_t count) {
  return static_cast<uint32_t>(kPackageHeaderSize + kPackageIndexPerScript * count);
}
// 24 + 44 x count + bodies + 8: length of the first stage.
inline uint64_t FirstStageLength(uint32_t count, uint64_t body_sum) {
  return kPackageHeaderSize + uint64_t{kPackageEntrySize} * count + body_sum + kFirstStageTail;
}

// Name of an entry as readers take it: up to the NUL, at most 31 bytes.
size_t EntryNameLength(const PackageEntry& e);

enum class PackageStatus {
  kOk,
  kShort,      // not even a header
  kUnknown,    // wrong magic or no entries
  kTruncated,  // shorter than its entries and descriptions
};

// A package read from memory. Every read stays inside [data, data + size).
struct PackageView {
  PackageHeader header;
  std::vector<PackageEntry> entries;
  std::vector<std::array<char, kDescriptionSize>> descriptions;  // as stored
  // The payload is [payload_offset, file end); absent when the header's
  // offset lies before the descriptions' end or beyond the file.
  bool has_payload = false;
  uint64_t payload_offset = 0;
  uint64_t payload_size = 0;
};

PackageStatus ParsePackage(const uint8_t* data, size_t size, PackageView* out);

// What the downloader sends: the bytes from the header's payload offset to
// the end of the file. False when the file has no valid header or the offset
// lies inside the header or beyond the end.
bool CutPayload(const uint8_t* data, size_t size, const uint8_t** payload, size_t* payload_size);

}  // namespace kv
