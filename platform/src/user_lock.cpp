// The user lock: flock on <private folder>/<name>, and a stream socket bound
// to the user's abstract name of the lock. Who has bound the name is read
// from the kernel's socket diagnostics, which need no connection: the bound
// socket does not listen, every connect to it is refused, and no number of
// probes fills a queue that a later taker's answer depends on. Only where
// the diagnostics cannot show the holder's socket with its owner does the
// holder listen, and a taker reads the listener's credentials (SO_PEERCRED).
// The file stays; removing it would let a second holder lock a new file of
// the same name.
#include "platform/user_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "open_retrying.h"
#include "platform/private_folder.h"

namespace kv::user_lock {

namespace {

enum class FileLock { Held, Busy, None };

FileLock lock_file(std::string_view name, int* fd) {
  *fd = -1;
  const auto dir = private_folder::get(true);
  if (!dir) return FileLock::None;
  const std::string path = *dir + std::string(name);
  const int f = detail::open_retrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (f < 0) return FileLock::None;
  struct stat st;
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(f);
    return FileLock::None;
  }
  int r;
  do {
    r = ::flock(f, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(f);
    return err == EWOULDBLOCK ? FileLock::Busy : FileLock::None;
  }
  *fd = f;
  return FileLock::Held;
}

struct AbstractAddress {
  sockaddr_un addr{};
  socklen_t size = 0;
  explicit AbstractAddress(std::string_view name) {
    const std::string text = private_folder::abstract_name(name);
    addr.sun_family = AF_UNIX;
    const size_t n = std::min(text.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, text.data(), n);  // sun_path[0] == 0: the abstract namespace
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

int stream_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

struct BoundSocket {
  uid_t uid;
  uint32_t inode;
};

// NLMSG_OK, whose comparison of the unsigned length field with a signed
// count the compilers warn about: whether a whole message is left.
bool message_fits(const nlmsghdr* h, int left) {
  return left >= static_cast<int>(sizeof *h) && h->nlmsg_len >= sizeof *h && h->nlmsg_len <= static_cast<unsigned>(left);
}

// The stream sockets bound to the name (listening or not) with their owners,
// as the kernel's socket diagnostics list them; nullopt when the list cannot
// be read or lacks the owners (a kernel without unix_diag, or older than its
// uid). Connected sockets that carry the name (a listener's accepted ones)
// are not bound to it and are left out.
std::optional<std::vector<BoundSocket>> bound_sockets(const AbstractAddress& a) {
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return std::nullopt;
  constexpr uint32_t kSequence = 1;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.header.nlmsg_seq = kSequence;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = (1u << TCP_CLOSE) | (1u << TCP_LISTEN);
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  // Connected to the kernel: no other process can put a message in its queue.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::connect(nl, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) != 0) {
    ::close(nl);
    return std::nullopt;
  }
  ssize_t sent;
  do {
    sent = ::send(nl, &ask, sizeof ask, 0);
  } while (sent < 0 && errno == EINTR);
  const std::string_view wanted(a.addr.sun_path, a.size - offsetof(sockaddr_un, sun_path));
  std::vector<BoundSocket> found;
  bool done = false, failed = sent != static_cast<ssize_t>(sizeof ask);
  // A dump's parts fit this buffer; a part cut short fails the whole list.
  std::vector<char> buffer(32768);
  while (!done && !failed) {
    sockaddr_nl from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = ::recvfrom(nl, buffer.data(), buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || static_cast<size_t>(got) > buffer.size() || from.nl_pid != 0) {
      failed = true;
      break;
    }
    int left = static_cast<int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); !done && !failed && message_fits(h, left);
         h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != kSequence || h->nlmsg_type == NLMSG_ERROR) {
        failed = true;
      } else if (h->nlmsg_type == NLMSG_DONE) {
        done = true;
      } else if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(unix_diag_msg))) {
        const auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
        int size = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *m));
        std::optional<std::string_view> name;
        std::optional<uid_t> uid;
        for (auto* at = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(at, size); at = RTA_NEXT(at, size)) {
          if (at->rta_type == UNIX_DIAG_NAME)
            name.emplace(static_cast<const char*>(RTA_DATA(at)), RTA_PAYLOAD(at));
          else if (at->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(at) >= sizeof(uint32_t))
            uid = *static_cast<const uint32_t*>(RTA_DATA(at));  // rtattr data is 4-byte aligned
        }
        if (!uid) failed = true;  // the kernel does not tell owners
        else if (name == wanted && m->udiag_type == SOCK_STREAM) found.push_back({*uid, m->udiag_ino});
      }
    }
  }
  ::close(nl);
  if (failed) return std::nullopt;
  return found;
}

// True when the diagnostics list socket `s` as bound to the name and this
// user's, so takers can tell it without connecting.
bool seen_as_ours(const AbstractAddress& a, int s) {
  struct stat st;
  if (::fstat(s, &st) != 0) return false;
  const auto bound = bound_sockets(a);
  return bound && std::any_of(bound->begin(), bound->end(), [&](const BoundSocket& b) {
           return b.inode == static_cast<uint32_t>(st.st_ino) && b.uid == ::getuid();
         });
}

// The name bound; -1 with errno when it cannot be. It listens only where the
// diagnostics do not show it.
int bind_name(const AbstractAddress& a) {
  const int s = stream_socket();
  if (s < 0) return -1;
  if (::bind(s, a.get(), a.size) != 0 || (!seen_as_ours(a, s) && ::listen(s, SOMAXCONN) != 0)) {
    const int err = errno;
    ::close(s);
    errno = err;
    return -1;
  }
  return s;
}

// True when a process of this user listens on the name. Anything else (the
// name bound by another user, not listening, or a listener whose queue is
// full) cannot be told to be ours.
bool listener_of_this_user(const AbstractAddress& a) {
  const int c = stream_socket();
  if (c < 0) return false;
  bool ours = false;
  int r;
  do {
    r = ::connect(c, a.get(), a.size);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    ours = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
  }
  ::close(c);
  return ours;
}

// True when the socket bound to the name is this user's.
bool held_by_this_user(const AbstractAddress& a) {
  if (const auto bound = bound_sockets(a))
    return std::any_of(bound->begin(), bound->end(), [](const BoundSocket& b) { return b.uid == ::getuid(); });
  return listener_of_this_user(a);
}

}  // namespace

Hold::Hold(Hold&& other) noexcept
    : file_(std::exchange(other.file_, -1)), name_(std::exchange(other.name_, -1)) {}

Hold& Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    file_ = std::exchange(other.file_, -1);
    name_ = std::exchange(other.name_, -1);
  }
  return *this;
}

void Hold::release() {
  if (file_ >= 0) ::close(file_);
  if (name_ >= 0) ::close(name_);
  file_ = name_ = -1;
}

Take try_take(std::string_view name, Hold* hold) {
  hold->release();
  if (name.empty() || name.find('/') != std::string_view::npos) return Take::Unavailable;
  int file = -1;
  switch (lock_file(name, &file)) {
    case FileLock::Busy: return Take::Busy;
    case FileLock::Held:
    case FileLock::None: break;
  }
  const AbstractAddress address(name);
  const int bound = bind_name(address);
  if (bound < 0 && errno == EADDRINUSE && held_by_this_user(address)) {
    // A holder whose folder was removed, or one without a folder.
    if (file >= 0) ::close(file);
    return Take::Busy;
  }
  if (file < 0 && bound < 0) return Take::Unavailable;
  hold->file_ = file;
  hold->name_ = bound;
  return Take::Held;
}

}  // namespace kv::user_lock
