// POSIX ACLs put on a test's files and folders as the kernel keeps them (the
// extended attributes system.posix_acl_access and system.posix_acl_default),
// so the tests need neither setfacl nor libacl.
#pragma once
#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/little_endian.h"

namespace kv::test {

struct AclEntry {
  enum Tag : uint16_t { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
  Tag tag;
  uint16_t perm;        // r 4, w 2, x 1
  uint32_t id = ~0u;    // the uid or gid of a User or Group entry
};

enum class AclKind { Access, Default };

// Gives `path` the ACL of `entries`, which are in the kernel's order (the
// owner, named users, the owning group, named groups, the mask, others). An
// access ACL sets the mode's bits as chmod would. False with errno set:
// ENOTSUP where the file system keeps no ACLs.
inline bool set_acl(const std::filesystem::path& path, const std::vector<AclEntry>& entries,
                    AclKind kind = AclKind::Access) {
  std::vector<uint8_t> bytes(4 + 8 * entries.size());
  kv::little_endian::put32(bytes.data(), 2);  // the format's version
  uint8_t* p = bytes.data() + 4;
  for (const AclEntry& e : entries) {
    kv::little_endian::put16(p, e.tag);
    kv::little_endian::put16(p + 2, e.perm);
    kv::little_endian::put32(p + 4, e.id);
    p += 8;
  }
  const char* name = kind == AclKind::Access ? "system.posix_acl_access" : "system.posix_acl_default";
  return ::setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) == 0;
}

// The access ACL of `path` (not followed) as getfacl lists it, ids as
// numbers, one entry after another: "user::rw- user:54321:rw- group::---
// mask::rw- other::---"; "none" without one, else why it cannot be read.
inline std::string access_acl_text(const std::filesystem::path& path) {
  uint8_t raw[4 + 8 * 32];
  const ssize_t n = ::lgetxattr(path.c_str(), "system.posix_acl_access", raw, sizeof raw);
  if (n < 0) return errno == ENODATA ? "none" : "unreadable, errno " + std::to_string(errno);
  std::string text;
  for (ssize_t i = 4; i + 8 <= n; i += 8) {
    const uint16_t tag = kv::little_endian::get16(raw + i), perm = kv::little_endian::get16(raw + i + 2);
    const bool named = tag == AclEntry::User || tag == AclEntry::Group;
    text += tag == AclEntry::UserObj || tag == AclEntry::User    ? "user:"
            : tag == AclEntry::GroupObj || tag == AclEntry::Group ? "group:"
            : tag == AclEntry::Mask                               ? "mask:"
            : tag == AclEntry::Other                              ? "other:"
                                                                  : "tag" + std::to_string(tag) + ":";
    if (named) text += std::to_string(kv::little_endian::get32(raw + i + 4));
    text += std::string(":") + (perm & 4 ? 'r' : '-') + (perm & 2 ? 'w' : '-') + (perm & 1 ? 'x' : '-');
    if (i + 8 < n) text += ' ';
  }
  return text;
}

// Whether the file system of the folder `dir`, one of the test's own, keeps
// ACLs (tmpfs and ext4 on Debian 12 do): its mode given again as an ACL is
// taken.
inline bool acls_kept(const std::filesystem::path& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return false;
  const auto bits = [&](int shift) { return static_cast<uint16_t>(st.st_mode >> shift & 7); };
  return set_acl(dir, {{AclEntry::UserObj, bits(6)}, {AclEntry::GroupObj, bits(3)}, {AclEntry::Other, bits(0)}});
}

}  // namespace kv::test
