/*
 * Converts the package header and entries between structs and their little-endian byte layout at
 * fixed offsets, and checks a package held in memory. ParsePackage decodes the header, then the
 * entry table and description blocks behind it, reading them only after size has been checked
 * against PayloadOffsetFor(count). CutPayload runs a lighter test that is just enough to locate
 * the payload.
 */
#include "scriptpkg/format.h"

#include <cstring>

#include "platform/little_endian.h"

namespace kv {

namespace {

using kv::little_endian::get16;
using kv::little_endian::get32;
using kv::little_endian::put16;
using kv::little_endian::put32;

}  // namespace

// Header layout: magic at 0, version at 4, count at 6, payload offset at 8, platform at 12, v2 at
// 13, reserved from 14. DecodeHeader reads the same offsets, so the two must change together.
void EncodeHeader(const PackageHeader& h, uint8_t* out) {
  put32(out, h.magic);
  put16(out + 4, h.version);
  put16(out + 6, h.count);
  put32(out + 8, h.payload_offset);
  out[12] = h.platform;
  out[13] = h.v2;
  std::memcpy(out + 14, h.reserved.data(), h.reserved.size());
}

PackageHeader DecodeHeader(const uint8_t* in) {
  PackageHeader h;
  h.magic = get32(in);
  h.version = get16(in + 4);
  h.count = get16(in + 6);
  h.payload_offset = get32(in + 8);
  h.platform = in[12];
  h.v2 = in[13];
  std::memcpy(h.reserved.data(), in + 14, h.reserved.size());
  return h;
}

// Body offset, size and type are 32-bit values at 0, 4 and 8, and the name bytes follow from 12.
// The name is copied as is, so its NUL padding comes from the caller.
void EncodeEntry(const PackageEntry& e, uint8_t* out) {
  put32(out, e.body_offset);
  put32(out + 4, e.body_size);
  put32(out + 8, e.type);
  std::memcpy(out + 12, e.name.data(), e.name.size());
}

PackageEntry DecodeEntry(const uint8_t* in) {
  PackageEntry e;
  e.body_offset = get32(in);
  e.body_size = get32(in + 4);
  e.type = get32(in + 8);
  std::memcpy(e.name.data(), in + 12, e.name.size());
  return e;
}

// Stops at the first NUL or after kEntryNameSize - 1 bytes, so a name with no NUL in it still
// gives a bounded length.
size_t EntryNameLength(const PackageEntry& e) {
  size_t n = 0;
  while (n < kEntryNameSize - 1 && e.name[n] != '\0') ++n;
  return n;
}

PackageStatus ParsePackage(const uint8_t* data, size_t size, PackageView* out) {
  *out = PackageView{};
  if (!data || size < kPackageHeaderSize) return PackageStatus::kShort;
  out->header = DecodeHeader(data);
  const PackageHeader& h = out->header;
  if (h.magic != kPackageMagic || h.count == 0) return PackageStatus::kUnknown;
  const uint64_t index_end = PayloadOffsetFor(h.count);
  // The size is checked before any entry or description is read, so the loop below stays within
  // data.
  if (size < index_end) return PackageStatus::kTruncated;
  out->entries.reserve(h.count);
  out->descriptions.resize(h.count);
  const uint8_t* entries = data + kPackageHeaderSize;
  const uint8_t* descriptions = entries + kPackageEntrySize * h.count;
  for (size_t i = 0; i < h.count; ++i) {
    out->entries.push_back(DecodeEntry(entries + kPackageEntrySize * i));
    std::memcpy(out->descriptions[i].data(), descriptions + kDescriptionSize * i, kDescriptionSize);
  }
  // An offset inside the index or past the file leaves has_payload false, yet the entries still
  // count as parsed. An offset equal to size gives an empty payload.
  if (h.payload_offset >= index_end && h.payload_offset <= size) {
    out->has_payload = true;
    out->payload_offset = h.payload_offset;
    out->payload_size = size - h.payload_offset;
  }
  return PackageStatus::kOk;
}

bool CutPayload(const uint8_t* data, size_t size, const uint8_t** payload, size_t* payload_size) {
  if (!data || size < kPackageHeaderSize) return false;
  const PackageHeader h = DecodeHeader(data);
  if (h.magic != kPackageMagic) return false;
  // Here the lower bound is only the header size, not the end of the index.
  if (h.payload_offset < kPackageHeaderSize || h.payload_offset > size) return false;
  *payload = data + h.payload_offset;
  *payload_size = size - h.payload_offset;
  return true;
}

}  // namespace kv
