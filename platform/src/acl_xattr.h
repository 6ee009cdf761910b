// POSIX ACLs as the kernel keeps them, in the extended attributes below;
// read raw by the check of the user's own folders and by the routine that
// replaces files, which also writes them.
#pragma once
#include <errno.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/little_endian.h"

namespace kv::detail {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// The kernel's form: a 4-byte version (2), then 8-byte entries {tag, perm,
// id}, little-endian, sorted by tag and then id.
constexpr uint32_t kAclVersion = 2;
constexpr size_t kAclHeader = 4, kAclEntry = 8;
enum AclTag : uint16_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };
constexpr uint32_t kNoAclId = UINT32_MAX;  // the id of the entries that name no one

struct AclEntry {
  uint16_t tag, perm;
  uint32_t id;
};

// The entries of the ACL `bytes` in the kernel's form; none for none.
// nullopt for a form not known.
inline std::optional<std::vector<AclEntry>> acl_entries(std::string_view bytes) {
  std::vector<AclEntry> entries;
  if (bytes.empty()) return entries;
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < kAclHeader || (bytes.size() - kAclHeader) % kAclEntry != 0 ||
      little_endian::get32(raw) != kAclVersion)
    return std::nullopt;
  for (size_t i = kAclHeader; i < bytes.size(); i += kAclEntry)
    entries.push_back({little_endian::get16(&raw[i]), little_endian::get16(&raw[i + 2]),
                       little_endian::get32(&raw[i + 4])});
  return entries;
}

// `entries` in the kernel's form, in its order.
inline std::string acl_bytes(std::vector<AclEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const AclEntry& a, const AclEntry& b) { return std::tie(a.tag, a.id) < std::tie(b.tag, b.id); });
  std::string bytes(kAclHeader + kAclEntry * entries.size(), '\0');
  auto* raw = reinterpret_cast<uint8_t*>(bytes.data());
  little_endian::put32(raw, kAclVersion);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* at = raw + kAclHeader + kAclEntry * i;
    little_endian::put16(at, entries[i].tag);
    little_endian::put16(at + 2, entries[i].perm);
    little_endian::put32(at + 4, entries[i].id);
  }
  return bytes;
}

// The bytes of an ACL that get(buffer, size) reads as getxattr(2) does into
// *out: none when there is no such ACL or the file system keeps none. False
// with errno set when it cannot be read.
template <class Get>
bool read_acl(Get get, std::string* out) {
  for (;;) {
    ssize_t n = get(nullptr, 0);
    if (n > 0) {
      out->resize(static_cast<size_t>(n));
      n = get(out->data(), out->size());
    }
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return true;
    }
    if (errno == ENODATA || errno == ENOTSUP) {
      out->clear();
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew in between
  }
}

// The access ACL of the file open as `fd` (any descriptor, O_PATH too) into
// *acl: none when it has none. False with errno set when it cannot be read. A
// descriptor that only names its file reads no attribute itself; its entry
// under /proc, which reaches that same file, does.
inline bool access_acl_of(int fd, std::string* acl) {
  const std::string at = "/proc/self/fd/" + std::to_string(fd);
  return read_acl([&](void* buf, size_t size) { return ::getxattr(at.c_str(), kAccessAcl, buf, size); }, acl);
}

}  // namespace kv::detail
