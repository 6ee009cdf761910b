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

  // A failure of this port's `call`.
  PortResult failed(SerialError error, const char* call, int code) const {
    return PortResult::failure(error, call, code).on("COM" + std::to_string(number), device);
  }
  // A read or write that failed with `code`: a device that hung up or
  // vanished is gone.
  PortResult io_failed(const char* call, int code) const {
    const bool gone = code == EIO || code == ENXIO || code == ENODEV;
    return failed(gone ? SerialError::Gone : SerialError::Io, call, code);
  }
  // What a read or write refused by OpScope answers.
  PortResult refused(const char* call, int result) const {
    return result < 0 ? failed(SerialError::Closed, call, 0) : PortResult::moved(static_cast<size_t>(result));
  }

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

  PortResult set_line(const char* call, int line, bool on) {
    std::lock_guard<std::mutex> lock(m);
    if (fd < 0) return failed(SerialError::Closed, call, 0);
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) != 0) return failed(SerialError::Io, call, errno);
    return {};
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

// 0, or the errno value of the refusal (EINVAL for a mode termios cannot express).
int apply_mode(int fd, const SerialMode& mode) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return errno;
  if (!detail::make_raw_termios(mode, t)) return EINVAL;
  return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : errno;
}

// The kind of a failed open of the device.
SerialError open_error(int code) {
  switch (code) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR: return SerialError::NotFound;
    case EISDIR: return SerialError::NotSerial;
    case EBUSY:
    case EWOULDBLOCK: return SerialError::Busy;
    case EACCES:
    case EPERM: return SerialError::Denied;
    default: return SerialError::Io;
  }
}

}  // namespace

SerialPort::SerialPort() : p_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() { close(); }

std::unique_ptr<SerialPort> SerialPort::open(std::string_view port_text, PortResult* result) {
  std::string port(port_text.substr(0, port_text.find(':')));
  std::string device;
  auto fail = [&](SerialError e, int code) {
    if (result) *result = PortResult::failure(e, "open", code).on(port, device);
    return nullptr;
  };
  SerialMode mode;
  int n = -1;
  if (parse_port_number(port) < 0) return fail(SerialError::BadName, 0);
  if (!parse_port_text(port_text, n, mode)) return fail(SerialError::BadMode, 0);
  port = "COM" + std::to_string(n);
  if (detail::speed_constant(mode.baud) == 0) return fail(SerialError::BadMode, 0);

  device = port_device_path(n);
  if (device.empty()) return fail(SerialError::NotFound, 0);
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(open_error(errno), errno);
  auto close_fail = [&](SerialError e, int code) {
    ::close(fd);
    return fail(e, code);
  };
  // A regular file, /dev/null or a fifo opens like a device but is no port.
  if (!isatty(fd)) return close_fail(SerialError::NotSerial, ENOTTY);
  // TIOCEXCL keeps other users out but not root; the lock covers that.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return close_fail(open_error(errno), errno);
  if (ioctl(fd, TIOCEXCL) != 0) return close_fail(SerialError::Io, errno);
  if (const int code = apply_mode(fd, mode); code != 0) return close_fail(SerialError::BadMode, code);
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return close_fail(SerialError::Io, errno);

  std::unique_ptr<SerialPort> opened(new SerialPort());
  opened->p_->fd = fd;
  opened->p_->wake_fd = wake;
  opened->p_->mode = mode;
  opened->p_->number = n;
  opened->p_->device = device;
  if (result) *result = PortResult().on(port, device);
  return opened;
}

PortResult SerialPort::set_mode(const SerialMode& mode) {
  std::lock_guard<std::mutex> lock(p_->m);
  if (p_->fd < 0 || p_->closing) return p_->failed(SerialError::Closed, "set_mode", 0);
  if (const int code = apply_mode(p_->fd, mode); code != 0) return p_->failed(SerialError::BadMode, "set_mode", code);
  p_->mode = mode;
  return {};
}

const SerialMode& SerialPort::mode() const { return p_->mode; }
int SerialPort::number() const { return p_->number; }
const std::string& SerialPort::device() const { return p_->device; }

PortResult SerialPort::read(uint8_t* buf, size_t cap, uint32_t timeout_ms) {
  Impl::OpScope op(*p_);
  if (op.refused()) return p_->refused("read", op.result());
  detail::StopHook hook(op.op());
  if (hook.stopped() || cap == 0) return {};
  const bool infinite = timeout_ms == kInfinite;
  const auto until = clock::deadline(timeout_ms);
  bool hangup = false;
  for (;;) {
    ssize_t n = ::read(p_->fd, buf, cap);
    if (n > 0) return PortResult::moved(static_cast<size_t>(n));
    if (n == 0) return p_->io_failed("read", EIO);  // hang-up: the device is gone
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return p_->io_failed("read", errno);  // EIO, ENXIO, ...
    if (hangup) return p_->io_failed("read", EIO);
    short revents = 0;
    int r = p_->wait_fd(POLLIN, until, infinite, op.op(), &revents);
    if (r < 0) return p_->io_failed("read", errno);
    if (r == 0) return {};
    hangup = (revents & (POLLHUP | POLLERR)) != 0;
  }
}

PortResult SerialPort::write(const uint8_t* buf, size_t len, uint32_t deadline_ms) {
  Impl::OpScope op(*p_);
  if (op.refused()) return p_->refused("write", op.result());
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
    if (n < 0 && errno != EAGAIN) return p_->io_failed("write", errno);
    if (hangup) return p_->io_failed("write", EIO);
    short revents = 0;
    int r = p_->wait_fd(POLLOUT, until, infinite, op.op(), &revents);
    if (r < 0) return p_->io_failed("write", errno);
    if (r == 0) break;
    hangup = (revents & (POLLHUP | POLLERR)) != 0;
  }
  return PortResult::moved(done);
}

PortResult SerialPort::wait_writable(uint32_t timeout_ms) {
  Impl::OpScope op(*p_);
  if (op.refused()) return p_->refused("wait_writable", op.result());
  detail::StopHook hook(op.op());
  if (hook.stopped()) return {};
  short revents = 0;
  int r = p_->wait_fd(POLLOUT, clock::deadline(timeout_ms), timeout_ms == kInfinite, op.op(), &revents);
  if (r < 0) return p_->io_failed("wait_writable", errno);
  if (r == 0) return {};
  // A hang-up or error: the device is gone.
  if (revents & (POLLHUP | POLLERR)) return p_->io_failed("wait_writable", EIO);
  return PortResult::moved(1);
}

PortResult SerialPort::purge(bool input, bool output) {
  std::lock_guard<std::mutex> lock(p_->m);
  if (p_->fd < 0) return p_->failed(SerialError::Closed, "purge", 0);
  if (!input && !output) return {};
  if (tcflush(p_->fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) != 0)
    return p_->io_failed("purge", errno);
  return {};
}

PortResult SerialPort::set_dtr(bool on) { return p_->set_line("set_dtr", TIOCM_DTR, on); }
PortResult SerialPort::set_rts(bool on) { return p_->set_line("set_rts", TIOCM_RTS, on); }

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

}  // namespace kv
