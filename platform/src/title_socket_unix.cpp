// Window-title sockets: Unix datagram sockets in a private per-user folder.
// Same-user senders are checked with SCM_CREDENTIALS on every datagram, which
// the kernel fills in for a receiver that asks for them (SO_PASSCRED).
#include "platform/title_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/private_folder.h"
#include "stop_hook.h"

namespace kv::title_socket {

namespace {

std::string file_name_of(std::string_view title) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < title.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(title[i]);
    if (c == '/' || c == '%' || c == 0 || (i == 0 && c == '.')) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The folder part of a socket address reached through a descriptor of the
// folder: "/proc/self/fd/<n>/", n at most ten digits.
constexpr size_t kFdPrefixMax = sizeof "/proc/self/fd/2147483647/" - 1;

// A title's socket is addressed by its path when that fits a socket address;
// in a folder whose path is too long (a long home folder) by the folder's
// descriptor, which leaves room for this many bytes of file name.
bool addressable(const std::string& folder, const std::string& name) {
  return folder.size() + name.size() < sizeof(sockaddr_un::sun_path) ||
         name.size() < sizeof(sockaddr_un::sun_path) - kFdPrefixMax;
}

struct Place {
  std::string folder;  // with a trailing '/'
  std::string name;
  std::string path() const { return folder + name; }
};

enum class PlaceError { None, Folder, Name };

std::optional<Place> place_of(std::string_view title, bool create, PlaceError* error) {
  *error = PlaceError::None;
  auto dir = private_folder::get(create);
  if (!dir) {
    *error = PlaceError::Folder;
    return std::nullopt;
  }
  Place p{*dir, file_name_of(title)};
  if (title.empty() || !addressable(p.folder, p.name)) {
    *error = PlaceError::Name;
    return std::nullopt;
  }
  return p;
}

// A socket address for a place, holding the folder's descriptor open while
// the address is in use when the path is too long to be the address.
class Address {
 public:
  explicit Address(const Place& place) {
    a_.sun_family = AF_UNIX;
    std::string text = place.path();
    if (text.size() >= sizeof a_.sun_path) {
      folder_fd_ = ::open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_fd_ < 0) return;
      text = "/proc/self/fd/" + std::to_string(folder_fd_) + "/" + place.name;
    }
    if (text.size() >= sizeof a_.sun_path) return;
    std::memcpy(a_.sun_path, text.data(), text.size());
    valid_ = true;
  }
  ~Address() {
    if (folder_fd_ >= 0) ::close(folder_fd_);
  }
  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;
  bool valid() const { return valid_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&a_); }
  socklen_t size() const { return sizeof a_; }

 private:
  sockaddr_un a_{};
  int folder_fd_ = -1;
  bool valid_ = false;
};

int dgram_socket() { return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// True when a program is bound to the socket file of `place`.
bool live_listener(const Place& place) {
  const int fd = dgram_socket();
  if (fd < 0) return false;
  const Address a(place);
  const bool live = a.valid() && ::connect(fd, a.get(), a.size()) == 0;
  ::close(fd);
  return live;
}

}  // namespace

void encode(const Datagram& d, uint8_t out[8]) {
  const uint32_t id = static_cast<uint32_t>(d.id), value = static_cast<uint32_t>(d.value);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(id >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

Datagram decode(const uint8_t in[8]) {
  uint32_t id = 0, value = 0;
  for (int i = 0; i < 4; ++i) {
    id |= static_cast<uint32_t>(in[i]) << (8 * i);
    value |= static_cast<uint32_t>(in[4 + i]) << (8 * i);
  }
  return {static_cast<int32_t>(id), static_cast<int32_t>(value)};
}

std::optional<std::string> folder() { return private_folder::get(true); }

std::optional<std::string> path_for(std::string_view title) {
  PlaceError error;
  auto place = place_of(title, true, &error);
  if (!place) return std::nullopt;
  return place->path();
}

struct Listener::Impl : detail::Waker {
  int fd = -1;
  int wake_fd = -1;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  std::atomic<uint64_t> dropped{0};

  void wake() override {
    uint64_t one = 1;
    ssize_t r = ::write(wake_fd, &one, sizeof one);
    (void)r;
  }

  // One queued datagram: 1 accepted, 0 dropped, -1 none queued.
  int read_one(Datagram* out) {
    uint8_t buf[16];
    iovec iov{buf, sizeof buf};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
      n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    bool same_user = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred cred;
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        same_user = cred.uid == ::getuid();
      }
    }
    if (n != 8 || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !same_user) {
      dropped.fetch_add(1);
      return 0;
    }
    *out = decode(buf);
    return 1;
  }
};

Listener::Listener(std::unique_ptr<Impl> impl) : p_(std::move(impl)) {}

Listener::~Listener() {
  if (!p_) return;
  // Remove the file only while it is still ours (a later listener may have replaced it).
  struct stat st;
  if (!p_->path.empty() && ::lstat(p_->path.c_str(), &st) == 0 && st.st_dev == p_->dev && st.st_ino == p_->ino)
    ::unlink(p_->path.c_str());
  if (p_->fd >= 0) ::close(p_->fd);
  if (p_->wake_fd >= 0) ::close(p_->wake_fd);
}

std::unique_ptr<Listener> Listener::bind(std::string_view title, BindError* error) {
  auto fail = [error](BindError e) -> std::unique_ptr<Listener> {
    if (error) *error = e;
    return nullptr;
  };
  if (error) *error = BindError::None;
  PlaceError place_error;
  auto place = place_of(title, true, &place_error);
  if (!place) return fail(place_error == PlaceError::Folder ? BindError::Folder : BindError::Name);
  const std::string path = place->path();
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->fd = dgram_socket();
  impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->fd < 0 || impl->wake_fd < 0) return fail(BindError::System);
  const int on = 1;
  if (::setsockopt(impl->fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return fail(BindError::System);
  for (int attempt = 0;; ++attempt) {
    const Address a(*place);
    if (!a.valid()) return fail(BindError::System);
    if (::bind(impl->fd, a.get(), a.size()) == 0) break;
    if (errno != EADDRINUSE || attempt > 0) return fail(BindError::System);
    if (live_listener(*place)) return fail(BindError::InUse);
    struct stat st;
    // A leftover of an ended program; anything but a socket is not ours to remove.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return fail(BindError::System);
    ::unlink(path.c_str());
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    impl->dev = st.st_dev;
    impl->ino = st.st_ino;
  }
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

int Listener::fd() const { return p_->fd; }

const std::string& Listener::path() const { return p_->path; }

uint64_t Listener::dropped() const { return p_->dropped.load(); }

std::optional<Datagram> Listener::receive(uint32_t timeout_ms) {
  detail::StopHook hook(p_.get());
  const bool infinite = timeout_ms == kInfinite;
  const auto until = clock::deadline(infinite ? 0 : timeout_ms);
  for (;;) {
    Datagram d;
    int r;
    while ((r = p_->read_one(&d)) == 0) {
    }
    if (r == 1) return d;
    if (hook.stopped() || timeout_ms == 0) return std::nullopt;
    int ms = -1;
    if (!infinite) {
      auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      ms = static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30));
    }
    pollfd fds[2] = {{p_->fd, POLLIN, 0}, {p_->wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, ms) < 0 && errno != EINTR) return std::nullopt;
    if (fds[1].revents) {
      uint64_t v;
      ssize_t n = ::read(p_->wake_fd, &v, sizeof v);
      (void)n;
    }
  }
}

SendResult send(std::string_view title, Datagram d) {
  // Never create the folder for a send: without it there is no listener.
  PlaceError place_error;
  auto place = place_of(title, false, &place_error);
  if (!place) return place_error == PlaceError::Folder ? SendResult::NoListener : SendResult::Failed;
  const Address a(*place);
  if (!a.valid()) return SendResult::Failed;
  const int fd = dgram_socket();
  if (fd < 0) return SendResult::Failed;
  uint8_t buf[8];
  encode(d, buf);
  ssize_t n;
  do {
    n = ::sendto(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_NOSIGNAL, a.get(), a.size());
  } while (n < 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  if (n == static_cast<ssize_t>(sizeof buf)) return SendResult::Sent;
  return (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR) ? SendResult::NoListener : SendResult::Failed;
}

}  // namespace kv::title_socket
