// POSIX ACLs as the kernel keeps them, in the extended attributes below;
// read raw by the check of the user's own folders and by the routine that
// replaces files.
#pragma once
#include <errno.h>
#include <sys/types.h>

#include <string>

namespace kv::detail {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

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

}  // namespace kv::detail
