// Port list changes through inotify on the port directory, /dev and /dev/pts
// (a pseudo-terminal behind a link goes away there). A change of a COMn link
// counts at once; device nodes come and go for many reasons, so a change
// there counts only when the port list really differs.
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/ports.h"
#include "platform/settings.h"
#include "stop_hook.h"

namespace kv {

namespace {

enum class Dir { Ports, Dev, Pts };

bool starts_with_nocase(const char* s, const char* prefix) {
  return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

bool relevant(Dir dir, const char* name) {
  switch (dir) {
    case Dir::Ports: return starts_with_nocase(name, "COM");
    case Dir::Dev: return std::strncmp(name, "tty", 3) == 0;
    case Dir::Pts: return true;
  }
  return false;
}

}  // namespace

struct PortWatcher::Impl final : detail::Waker {
  int ino = -1;
  int wake_fd = -1;
  std::map<int, Dir> watches;
  std::vector<PortInfo> seen;  // the list as of the last report

  static bool same(const std::vector<PortInfo>& a, const std::vector<PortInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PortInfo& x, const PortInfo& y) {
      return x.number == y.number && x.device == y.device;
    });
  }

  void wake() override {
    uint64_t one = 1;
    ssize_t r = ::write(wake_fd, &one, sizeof one);
    (void)r;
  }

  void watch(const std::string& path, Dir dir) {
    int wd = inotify_add_watch(ino, path.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR);
    if (wd >= 0) watches[wd] = dir;
  }

  // Reads every queued event; true when the port list changed.
  bool drain() {
    bool changed = false;
    bool devices = false;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = ::read(ino, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        if (ev->mask & IN_Q_OVERFLOW) changed = true;
        auto it = watches.find(ev->wd);
        if (it != watches.end()) {
          if (ev->len == 0 || relevant(it->second, ev->name)) {
            if (it->second == Dir::Ports) {
              changed = true;
            } else {
              devices = true;
            }
          }
          if (ev->mask & IN_IGNORED) watches.erase(it);  // the directory itself went away
        }
        p += sizeof(inotify_event) + ev->len;
      }
    }
    if (!changed && !devices) return false;
    std::vector<PortInfo> now = list_serial_ports();
    if (!changed && same(now, seen)) return false;
    seen = std::move(now);
    return true;
  }
};

PortWatcher::PortWatcher() : p_(std::make_unique<Impl>()) {
  p_->ino = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  p_->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (p_->ino < 0) return;
  p_->seen = list_serial_ports();
  std::string dir = settings::get_or("KESTRAVON_PORT_DIR", "");
  if (!dir.empty()) p_->watch(dir, Dir::Ports);
  p_->watch("/dev", Dir::Dev);
  p_->watch("/dev/pts", Dir::Pts);
}

PortWatcher::~PortWatcher() {
  if (p_->ino >= 0) ::close(p_->ino);
  if (p_->wake_fd >= 0) ::close(p_->wake_fd);
}

bool PortWatcher::wait_change(uint32_t timeout_ms) {
  if (p_->ino < 0 || p_->wake_fd < 0) {
    clock::sleep(timeout_ms);  // nothing to watch: behave as a quiet time-out
    return false;
  }
  detail::StopHook hook(p_.get());
  const bool infinite = timeout_ms == kInfinite;
  const auto until = clock::deadline(timeout_ms);
  for (;;) {
    if (hook.stopped()) break;
    if (p_->drain()) return true;
    int ms = -1;
    if (!infinite) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      ms = static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30));
    }
    pollfd fds[2] = {{p_->ino, POLLIN, 0}, {p_->wake_fd, POLLIN, 0}};
    int r = ::poll(fds, 2, ms);
    if (r < 0 && errno != EINTR) break;
    if (fds[1].revents) {
      uint64_t v;
      ssize_t n = ::read(p_->wake_fd, &v, sizeof v);
      (void)n;
    }
  }
  return false;
}

}  // namespace kv
