// Serial ports over termios. Every blocking call polls the device together
// with one eventfd per port; cancel() and a stop request of the calling
// kv::Thread write to that eventfd, so nothing blocks without a way out and
// nothing spins.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/serial.h"
#include "stop_hook.h"
#include "termios_mode.h"

namespace kv {

namespace {

using steady = std::chrono::steady_clock;

}  // namespace

struct SerialPort::Impl {
  // One blocking call in progress. It is "cancelled" by cancel(), close() or
  // a stop request, and acknowledges that before it ends; the eventfd is
  // drained once every cancelled call has acknowledged.
  struct Op : detail::Waker {
    Impl* p = nullptr;
    bool cancelled = false;
    bool acked = false;
    void wake() override {
      std::lock_guard<std::mutex> lock(p->m);
      p->cancel_locked(this);
    }
  };

  int fd = -1;
  int wake_fd = -1;
  SerialMode mode;
  int number = 0;
  std::string device;

  std::mutex m;
  std::condition_variable idle;
  bool closing = false;
  bool cancel_pending = false;  // cancel() with no call in progress hits the next one
  std::vector<Op*> ops;
  int unacked = 0;
  int error = 0;  // the last failure of read or write, errno style
  std::string error_message;

  // Records why a read or write fails; returns its -1.
  int fail(int code, const char* what) {
    std::lock_guard<std::mutex> lock(m);
    error = code;
    error_message = std::string(what) + ": " + strerror(code);
    return -1;
  }
  // What a read or write refused by OpScope returns.
  int refused(int result) { return result < 0 ? fail(EBADF, "port closed") : result; }

  void cancel_locked(Op* op) {
    if (op->cancelled) return;
    op->cancelled = true;
    ++unacked;
    uint64_t one = 1;
    ssize_t r = ::write(wake_fd, &one, sizeof one);
    (void)r;
  }

  bool is_cancelled(Op* op) {
    std::lock_guard<std::mutex> lock(m);
    return op->cancelled;
  }

  // Registers a blocking call with its port for its whole duration.
  class OpScope {
   public:
    explicit OpScope(Impl& p) : p_(p) {
      op_.p = &p;
      std::lock_guard<std::mutex> lock(p.m);
      if (p.closing || p.fd < 0) {
        result_ = -1;
        return;
      }
      if (p.cancel_pending) {
        p.cancel_pending = false;
        result_ = 0;
        return;
      }
      p.ops.push_back(&op_);
      active_ = true;
    }
    ~OpScope() {
      if (!active_) return;
      std::lock_guard<std::mutex> lock(p_.m);
      p_.ops.erase(std::find(p_.ops.begin(), p_.ops.end(), &op_));
      if (op_.cancelled && !op_.acked) {
        op_.acked = true;
        if (--p_.unacked == 0) {
          uint64_t v;
          ssize_t r = ::read(p_.wake_fd, &v, sizeof v);
          (void)r;
        }
      }
      if (p_.ops.empty()) p_.idle.notify_all();
    }
    // -1 or 0 when the call must return at once with that value.
    bool refused() const { return !active_; }
    int result() const { return result_; }
    Op* op() { return &op_; }

   private:
    Impl& p_;
    Op op_;
    bool active_ = false;
    int result_ = 0;
  };

  bool set_line(int line, bool on) {
    std::lock_guard<std::mutex> lock(m);
    if (fd < 0) return false;
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
  }

  // 1 when the device has an event for `events` (or a hang-up/error, which
  // the caller finds by trying the call), 0 on time-out or cancel, -1 on error
  // with errno set.
  int wait_fd(short events, steady::time_point until, bool infinite, Op* op, short* revents) {
    bool others_pending = false;
    for (;;) {
      int ms = -1;
      if (!infinite) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - steady::now()).count();
        if (left <= 0) return 0;
        ms = static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30));
      }
      pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
      // While another call's cancellation is still unacknowledged the eventfd
      // stays readable; look at the device alone for a moment instead of spinning.
      nfds_t n = 2;
      if (others_pending) {
        n = 1;
        ms = (ms < 0 || ms > 1) ? 1 : ms;
        others_pending = false;
      }
      int r = ::poll(fds, n, ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 2 && fds[1].revents) {
        if (is_cancelled(op)) return 0;
        others_pending = true;
      }
      if (fds[0].revents & POLLNVAL) {
        errno = EBADF;
        return -1;
      }
      if (fds[0].revents) {
        *revents = fds[0].revents;
        return 1;
      }
    }
  }
};

namespace {

bool apply_mode(int fd, const SerialMode& mode) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return false;
  if (!detail::make_raw_termios(mode, t)) return false;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

SerialPort::SerialPort() : p_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() { close(); }

std::unique_ptr<SerialPort> SerialPort::open(std::string_view port_text, SerialError* err) {
  auto fail = [err](SerialError e) {
    if (err) *err = e;
    return nullptr;
  };
  SerialMode mode;
  int n = -1;
  size_t colon = port_text.find(':');
  if (parse_port_number(port_text.substr(0, colon)) < 0) return fail(SerialError::BadName);
  if (!parse_port_text(port_text, n, mode)) return fail(SerialError::BadMode);
  if (detail::speed_constant(mode.baud) == 0) return fail(SerialError::BadMode);

  std::string device = port_device_path(n);
  if (device.empty()) return fail(SerialError::NotFound);
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case ENOTDIR: return fail(SerialError::NotFound);
      case EBUSY: return fail(SerialError::Busy);
      default: return fail(SerialError::Io);
    }
  }
  auto close_fail = [&](SerialError e) {
    ::close(fd);
    return fail(e);
  };
  if (!isatty(fd)) return close_fail(SerialError::NotFound);
  // TIOCEXCL keeps other users out but not root; the lock covers that.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return close_fail(errno == EWOULDBLOCK ? SerialError::Busy : SerialError::Io);
  }
  if (ioctl(fd, TIOCEXCL) != 0) return close_fail(SerialError::Io);
  if (!apply_mode(fd, mode)) return close_fail(SerialError::BadMode);
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return close_fail(SerialError::Io);

  std::unique_ptr<SerialPort> port(new SerialPort());
  port->p_->fd = fd;
  port->p_->wake_fd = wake;
  port->p_->mode = mode;
  port->p_->number = n;
  port->p_->device = device;
  if (err) *err = SerialError::None;
  return port;
}

bool SerialPort::set_mode(const SerialMode& mode) {
  std::lock_guard<std::mutex> lock(p_->m);
  if (p_->fd < 0 || p_->closing || !apply_mode(p_->fd, mode)) return false;
  p_->mode = mode;
  return true;
}

const SerialMode& SerialPort::mode() const { return p_->mode; }
int SerialPort::number() const { return p_->number; }
const std::string& SerialPort::device() const { return p_->device; }

int SerialPort::read(uint8_t* buf, size_t cap, uint32_t timeout_ms) {
  Impl::OpScope op(*p_);
  if (op.refused()) return p_->refused(op.result());
  detail::StopHook hook(op.op());
  if (hook.stopped() || cap == 0) return 0;
  const bool infinite = timeout_ms == kInfinite;
  const auto until = clock::deadline(timeout_ms);
  bool hangup = false;
  for (;;) {
    ssize_t n = ::read(p_->fd, buf, cap);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return p_->fail(EIO, "read: hang-up");  // the device is gone
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return p_->fail(errno, "read");  // EIO, ENXIO, ...
    if (hangup) return p_->fail(EIO, "read: hang-up");
    short revents = 0;
    int r = p_->wait_fd(POLLIN, until, infinite, op.op(), &revents);
    if (r < 0) return p_->fail(errno, "read: poll");
    if (r == 0) return 0;
    hangup = (revents & (POLLHUP | POLLERR)) != 0;
  }
}

int SerialPort::write(const uint8_t* buf, size_t len, uint32_t deadline_ms) {
  Impl::OpScope op(*p_);
  if (op.refused()) return p_->refused(op.result());
  detail::StopHook hook(op.op());
  const bool infinite = deadline_ms == kInfinite;
  const auto until = clock::deadline(deadline_ms);
  size_t done = 0;
  bool hangup = false;
  while (done < len && !hook.stopped()) {
    ssize_t n = ::write(p_->fd, buf + done, len - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return p_->fail(errno, "write");
    if (hangup) return p_->fail(EIO, "write: hang-up");
    short revents = 0;
    int r = p_->wait_fd(POLLOUT, until, infinite, op.op(), &revents);
    if (r < 0) return p_->fail(errno, "write: poll");
    if (r == 0) break;
    hangup = (revents & (POLLHUP | POLLERR)) != 0;
  }
  return static_cast<int>(done);
}

bool SerialPort::wait_writable(uint32_t timeout_ms) {
  Impl::OpScope op(*p_);
  if (op.refused()) return false;
  detail::StopHook hook(op.op());
  if (hook.stopped()) return false;
  short revents = 0;
  int r = p_->wait_fd(POLLOUT, clock::deadline(timeout_ms), timeout_ms == kInfinite, op.op(), &revents);
  return r == 1 && (revents & POLLOUT) && !(revents & (POLLHUP | POLLERR));
}

void SerialPort::purge(bool input, bool output) {
  std::lock_guard<std::mutex> lock(p_->m);
  if (p_->fd < 0 || (!input && !output)) return;
  tcflush(p_->fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH);
}

bool SerialPort::set_dtr(bool on) { return p_->set_line(TIOCM_DTR, on); }
bool SerialPort::set_rts(bool on) { return p_->set_line(TIOCM_RTS, on); }

void SerialPort::cancel() {
  std::lock_guard<std::mutex> lock(p_->m);
  if (p_->fd < 0) return;
  if (p_->ops.empty()) {
    p_->cancel_pending = true;
    return;
  }
  for (Impl::Op* op : p_->ops) p_->cancel_locked(op);
}

void SerialPort::close() {
  std::unique_lock<std::mutex> lock(p_->m);
  if (p_->fd < 0) return;
  if (p_->closing) {  // another thread is closing it
    p_->idle.wait(lock, [this] { return p_->fd < 0; });
    return;
  }
  p_->closing = true;
  for (Impl::Op* op : p_->ops) p_->cancel_locked(op);
  p_->idle.wait(lock, [this] { return p_->ops.empty(); });
  // A pseudo-terminal slave keeps the exclusive flag past our close; clear
  // it, or the next non-root open fails.
  (void)ioctl(p_->fd, TIOCNXCL);
  flock(p_->fd, LOCK_UN);
  ::close(p_->fd);
  ::close(p_->wake_fd);
  p_->fd = -1;
  p_->wake_fd = -1;
  p_->idle.notify_all();
}

bool SerialPort::is_open() const {
  std::lock_guard<std::mutex> lock(p_->m);
  return p_->fd >= 0 && !p_->closing;
}

int SerialPort::last_error() const {
  std::lock_guard<std::mutex> lock(p_->m);
  return p_->error;
}

std::string SerialPort::last_error_message() const {
  std::lock_guard<std::mutex> lock(p_->m);
  return p_->error_message;
}

}  // namespace kv
