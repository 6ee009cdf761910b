// Window-title sockets: Unix datagram sockets in a private per-user folder.
// Same-user senders are checked with SCM_CREDENTIALS on every datagram, which
// the kernel fills in for a receiver that asks for them (SO_PASSCRED).
#include "platform/title_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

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

// A datagram socket bound at `place` that takes senders' credentials; a
// socket file left by an ended program is replaced. -1 and the reason when
// it cannot be bound.
int bind_at(const Place& place, BindError* error) {
  const int fd = dgram_socket();
  auto fail = [&](BindError e) {
    if (fd >= 0) ::close(fd);
    *error = e;
    return -1;
  };
  const int on = 1;
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return fail(BindError::System);
  const std::string path = place.path();
  for (int attempt = 0;; ++attempt) {
    const Address a(place);
    if (!a.valid()) return fail(BindError::System);
    if (::bind(fd, a.get(), a.size()) == 0) break;
    if (errno != EADDRINUSE || attempt > 0) return fail(BindError::System);
    if (live_listener(place)) return fail(BindError::InUse);
    struct stat st;
    // A leftover of an ended program; anything but a socket is not ours to remove.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return fail(BindError::System);
    ::unlink(path.c_str());
  }
  *error = BindError::None;
  return fd;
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
  int fd = -1;        // the bound socket
  int wake_fd = -1;
  int watch_fd = -1;  // inotify on the socket's folder and the folder it is in
  int ready_fd = -1;  // epoll over fd and watch_fd: what a caller watches
  std::string title;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  std::atomic<uint64_t> dropped{0};

  ~Impl() {
    for (int f : {fd, wake_fd, watch_fd, ready_fd})
      if (f >= 0) ::close(f);
  }

  void wake() override {
    uint64_t one = 1;
    ssize_t r = ::write(wake_fd, &one, sizeof one);
    (void)r;
  }

  // The socket file is still the one bound here.
  bool still_there() const {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
  }

  void take(int bound, const Place& place) {
    if (fd >= 0) {
      ::epoll_ctl(ready_fd, EPOLL_CTL_DEL, fd, nullptr);
      ::close(fd);
    }
    fd = bound;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ::epoll_ctl(ready_fd, EPOLL_CTL_ADD, fd, &ev);
    path = place.path();
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
      dev = st.st_dev;
      ino = st.st_ino;
    }
    // Removing or moving the folder, the folder it is in, or the socket file
    // is heard of; what was watched before goes (a watch on a removed folder
    // is gone already).
    if (watch_fd < 0) return;
    for (int wd : watches) ::inotify_rm_watch(watch_fd, wd);
    watches.clear();
    std::string folder = place.folder;
    folder.pop_back();
    constexpr uint32_t kGoes = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    const int in_folder =
        ::inotify_add_watch(watch_fd, folder.c_str(), kGoes | IN_DELETE | IN_MOVED_FROM | IN_DONT_FOLLOW);
    const std::string above = folder.substr(0, std::max<size_t>(folder.rfind('/'), 1));
    const int of_folder = ::inotify_add_watch(watch_fd, above.c_str(), kGoes);
    for (int wd : {in_folder, of_folder})
      if (wd >= 0) watches.push_back(wd);
  }

  // After a change was heard of: when the socket file is no longer there
  // (the folder removed by a cache cleaner, say), the folder is made again
  // and the title bound again. True when it was.
  bool renew() {
    if (watch_fd < 0) return false;
    alignas(inotify_event) char buf[4096];
    bool heard = false;
    while (::read(watch_fd, buf, sizeof buf) > 0) heard = true;
    if (!heard || still_there()) return false;
    PlaceError place_error;
    auto place = place_of(title, true, &place_error);
    if (!place) return false;
    BindError error;
    const int bound = bind_at(*place, &error);
    if (bound < 0) return false;  // another listener took the title meanwhile: it is theirs
    take(bound, *place);
    return true;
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

 private:
  std::vector<int> watches;
};

Listener::Listener(std::unique_ptr<Impl> impl) : p_(std::move(impl)) {}

Listener::~Listener() {
  // Remove the file only while it is still ours (a later listener may have replaced it).
  if (p_ && p_->still_there()) ::unlink(p_->path.c_str());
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
  auto impl = std::make_unique<Impl>();
  impl->title = std::string(title);
  impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl->ready_fd = ::epoll_create1(EPOLL_CLOEXEC);
  if (impl->wake_fd < 0 || impl->ready_fd < 0) return fail(BindError::System);
  BindError bind_error;
  const int bound = bind_at(*place, &bind_error);
  if (bound < 0) return fail(bind_error);
  // Without inotify (its limit reached) the listener works, but is not bound
  // again when its folder goes.
  impl->watch_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (impl->watch_fd >= 0) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ::epoll_ctl(impl->ready_fd, EPOLL_CTL_ADD, impl->watch_fd, &ev);
  }
  impl->take(bound, *place);
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

int Listener::fd() const { return p_->ready_fd; }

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
    if (p_->renew()) continue;  // bound again: read the new socket
    if (hook.stopped() || timeout_ms == 0) return std::nullopt;
    int ms = -1;
    if (!infinite) {
      auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      ms = static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30));
    }
    pollfd fds[3] = {{p_->fd, POLLIN, 0}, {p_->watch_fd, POLLIN, 0}, {p_->wake_fd, POLLIN, 0}};
    if (::poll(fds, 3, ms) < 0 && errno != EINTR) return std::nullopt;
    if (fds[2].revents) {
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
