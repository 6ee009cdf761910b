/*
 * Runs a simulated serial device on a pseudo-terminal. A single ppoll loop reads host bytes from
 * the master and paces them through in_. It parses them into frames, lets handlers answer, and
 * writes the replies back through out_ at the same pace. Pending faults can delay, split, corrupt,
 * refuse or swallow the next answer. Control lines from startup options, a Unix socket or stdin go
 * through one command table, and wait-host-frames holds a client until enough host frames are
 * logged. Timers fire after virtual milliseconds scaled by clock_scale, and setup() must succeed
 * before loop() runs.
 */
#include "simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "handler.h"
#include "hex.h"

namespace kvsim {

// Both directions take the same baud. A pace_baud of 0 leaves them unpaced, so bytes pass as fast
// as the descriptors allow.
Simulator::Simulator(Options opt) : opt_(std::move(opt)) {
  state_.set_default_identity();
  out_.set_pace(opt_.pace_baud);
  in_.set_pace(opt_.pace_baud);
}

// The stdin client uses descriptors 0 and 1, which belong to the process and stay open. A socket
// client has one descriptor for both directions, so closing in_fd is enough.
Simulator::~Simulator() {
  for (auto& c : clients_) {
    if (!c->is_stdin && c->in_fd >= 0) ::close(c->in_fd);
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(opt_.control_path.c_str());
  }
  if (signal_fd_ >= 0) ::close(signal_fd_);
  pty_.unlink();
}

// Scales below 1 count as 1, so virtual time never runs slower than real time. Rounding up keeps
// waits from ending early: 5 ms at scale 3 is 5e6 / 3 = 1666666.67, which gives 1666667 ns.
uint64_t Simulator::real_ns(uint32_t virtual_ms) const {
  const double scale = opt_.clock_scale >= 1.0 ? opt_.clock_scale : 1.0;
  return static_cast<uint64_t>(std::ceil(static_cast<double>(virtual_ms) * 1e6 / scale));
}

// ---------------------------------------------------------------- output

void Simulator::enqueue(std::vector<uint8_t> bytes, std::vector<std::pair<std::string, std::vector<uint8_t>>> log,
                        uint64_t due_ns, uint64_t pause_ns) {
  // Only queues the chunk; callers pump afterwards. A due_ns of 0 sets no earliest time, and
  // pause_ns counts from when the previous chunk has left the line.
  OutputQueue::Chunk c;
  c.bytes = std::move(bytes);
  c.due_ns = due_ns;
  c.pause_before_ns = pause_ns;
  c.log = std::move(log);
  out_.push(std::move(c));
}

void Simulator::send_frame(const wire::Frame& f, bool corrupt_check) {
  auto bytes = wire::encode(f, {corrupt_check});
  // The log needs its own copy because the bytes move into the chunk. The S entry is written when
  // the first byte goes out, not now.
  auto copy = bytes;
  enqueue(std::move(bytes), {{"S", std::move(copy)}}, 0, 0);
  pump_output();
}

void Simulator::send_bytes(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  enqueue(bytes, {{"s", bytes}}, 0, 0);
  pump_output();
}

// A null tag queues the bytes without any log entry.
void Simulator::send_bytes(const std::vector<uint8_t>& bytes, const char* tag) {
  if (bytes.empty()) return;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> log;
  if (tag) log.emplace_back(tag, bytes);
  enqueue(bytes, std::move(log), 0, 0);
  pump_output();
}

// Order on the line: bytes held for before the next answer, then the replies (whole or in two
// parts), then bytes held for after it. Each fault's take() is asked once per answer.
void Simulator::answer(const std::vector<wire::Frame>& replies) {
  const uint64_t now = monotonic_ns();
  uint64_t due = now;
  // Only chunks given `due` wait for the delay. Later chunks have due 0 but still follow them,
  // since the queue is sent strictly in order.
  if (faults_.delay.take()) due = now + real_ns(faults_.delay.value);
  // Unsolicited frames and plain bytes waiting for "the next answer" go first.
  for (auto& p : faults_.before_next_reply) {
    auto copy = p.bytes;
    enqueue(std::move(p.bytes), {{p.is_frame ? "S" : "s", std::move(copy)}}, due, 0);
  }
  faults_.before_next_reply.clear();
  const bool bad = faults_.badcheck.take();
  const bool split = faults_.split.take();
  std::vector<uint8_t> wire_bytes;
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& f : replies) {
    // The bad-check fault applies to every frame of this answer.
    auto b = wire::encode(f, {bad});
    wire_bytes.insert(wire_bytes.end(), b.begin(), b.end());
    frames.push_back(std::move(b));
  }
  // A split needs at least two bytes so that both parts are non-empty.
  if (!split || wire_bytes.size() < 2) {
    for (auto& b : frames) {
      auto copy = b;
      enqueue(std::move(b), {{"S", std::move(copy)}}, due, 0);
    }
  } else {
    // Log each frame whole (when the first part goes out), but write the answer in two parts.
    const size_t cut = std::min<size_t>(std::max<uint32_t>(faults_.split.value, 1), wire_bytes.size() - 1);
    // The cut is split.value clamped to 1..size-1. With 10 bytes, a value of 0 cuts after byte 1
    // and a value of 50 cuts after byte 9.
    std::vector<uint8_t> first(wire_bytes.begin(), wire_bytes.begin() + static_cast<long>(cut));
    std::vector<uint8_t> second(wire_bytes.begin() + static_cast<long>(cut), wire_bytes.end());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> log;
    // All frame log entries ride on the first part, so the log shows whole frames although the
    // line carries them in two writes.
    for (auto& b : frames) log.emplace_back("S", std::move(b));
    enqueue(std::move(first), std::move(log), due, 0);
    // The second part has no due time; it waits this pause after the first part ends. A pause of 0
    // means 20 virtual ms.
    const uint64_t pause = real_ns(faults_.split.pause ? faults_.split.pause : 20);
    enqueue(std::move(second), {}, 0, pause);
  }
  // Bytes waiting for "after the next answer" follow it on the line.
  for (auto& p : faults_.after_next_reply) {
    auto copy = p.bytes;
    enqueue(std::move(p.bytes), {{p.is_frame ? "S" : "s", std::move(copy)}}, 0, 0);
  }
  faults_.after_next_reply.clear();
  pump_output();
}

// On a hard write error the whole queue is dropped, so later passes do not retry it. `blocked`
// tells the loop to poll the master for POLLOUT instead of waking on due times.
void Simulator::pump_output() {
  if (out_.empty()) return;
  bool blocked = false;
  const bool ok = out_.pump(
      pty_.master_fd(), monotonic_ns(),
      [this](const std::string& tag, const std::vector<uint8_t>& b) { log_.add(tag.c_str(), b.data(), b.size()); },
      blocked);
  if (!ok) {
    std::perror("scanner-sim: write");
    out_.clear();
  }
  output_blocked_ = blocked;
}

// ---------------------------------------------------------------- input

uint32_t Simulator::line_rate() const {
  // Reads the speed the host set through our own slave descriptor. A failed tcgetattr, or any
  // speed not listed, gives 0.
  termios tio;
  if (tcgetattr(pty_.slave_fd(), &tio) != 0) return 0;
  switch (cfgetispeed(&tio)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
  }
}

void Simulator::set_raw_hook(RawHook hook) { raw_hook_ = std::move(hook); }

// reader_ is reset as well, so framing starts afresh when normal delivery resumes.
void Simulator::clear_raw_hook() {
  raw_hook_ = nullptr;
  reader_.reset();
}

// Drains the master until read stops returning data. Each block is stamped with its arrival time,
// and whatever is due is delivered at once.
void Simulator::on_master_readable() {
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(pty_.master_fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN: drained. EIO cannot happen while our own slave descriptor is open.
      break;
    }
    if (n == 0) break;
    in_.push(buf, static_cast<size_t>(n), monotonic_ns());
    deliver_input();
  }
}

// With a raw hook, every queued byte goes to the hook immediately, pacing ignored. Otherwise only
// bytes that have arrived by now are parsed, and the rest wait for the loop.
void Simulator::deliver_input() {
  std::vector<uint8_t> bytes;
  if (raw_hook_) {
    in_.take_all(bytes);
    if (bytes.empty()) return;
    log_.add("h", bytes.data(), bytes.size());
    auto hook = raw_hook_;  // the hook may clear itself
    hook(*this, bytes.data(), bytes.size());
    return;
  }
  in_.take(monotonic_ns(), bytes);
  if (bytes.empty()) return;
  std::vector<wire::ReadItem> items;
  reader_.feed(bytes.data(), bytes.size(), items);
  for (const auto& it : items) {
    switch (it.kind) {
      case wire::ReadItem::Kind::Bytes:
        log_.add("h", it.wire.data(), it.wire.size());
        break;
      case wire::ReadItem::Kind::BadFrame:
        log_.add("H!", it.wire.data(), it.wire.size());
        break;
      case wire::ReadItem::Kind::Frame:
        log_.add("H", it.wire.data(), it.wire.size());
        on_host_frame(it.frame);
        break;
    }
  }
  // A frame may have set a raw hook: the bytes behind it are the hook's.
  if (raw_hook_ && !in_.empty()) deliver_input();
}

// Handlers are tried in order until one returns true. The replies of one that declines are
// dropped, so the next starts empty. If none accepts, refuse() supplies the reply.
void Simulator::on_host_frame(const wire::Frame& f) {
  const auto handlers = find_handlers(f);
  // Silence and NAK faults apply only to frames that will be answered. An unhandled frame counts
  // as answered, since it gets refused.
  const bool replies = handlers.empty() || handlers.front()->replies;
  if (replies) {
    // The frame is swallowed: no handler runs and nothing is sent.
    if (faults_.silence.take()) return;
    if (faults_.nak.take()) {
      // Handlers do not run here, so device state stays unchanged.
      answer({make_nak(static_cast<uint8_t>(faults_.nak.value))});
      return;
    }
  }
  Request req{f, state_, *this, {}};
  bool handled = false;
  for (const HandlerEntry* h : handlers) {
    if (h->fn(req)) {
      handled = true;
      break;
    }
    req.replies.clear();
  }
  if (!handled) req.refuse();
  // An empty reply list sends nothing and consumes none of answer()'s faults.
  if (!req.replies.empty()) answer(req.replies);
}

// ---------------------------------------------------------------- timers

uint64_t Simulator::add_timer(uint32_t virtual_ms, TimerFn fn) {
  // Ids only increase, so a fired or cancelled id is not handed out again. The deadline is in real
  // time.
  const uint64_t id = next_timer_id_++;
  timers_[id] = {monotonic_ns() + real_ns(virtual_ms), std::move(fn)};
  return id;
}

void Simulator::cancel_timer(uint64_t id) { timers_.erase(id); }

// Due ids are collected first, because a callback may add or cancel timers while the map is being
// walked.
void Simulator::run_timers() {
  const uint64_t now = monotonic_ns();
  std::vector<uint64_t> due;
  for (const auto& [id, t] : timers_)
    if (t.first <= now) due.push_back(id);
  for (uint64_t id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled by an earlier timer
    // The entry is erased before the call, so a callback may cancel its own id or add new timers.
    TimerFn fn = std::move(it->second.second);
    timers_.erase(it);
    fn(*this);
  }
}

// ---------------------------------------------------------------- control

void Simulator::run_control_line(const std::string& line, std::vector<std::string>& out) {
  // Blank lines and lines starting with # answer a plain ok. Every other result ends with one ok
  // or error line after any data lines; for example, unknown foo gives "error unknown command
  // 'foo'".
  const ControlRequest req = parse_control_line(line);
  if (req.args.empty() || req.args[0][0] == '#') {
    out.push_back("ok");
    return;
  }
  const ControlEntry* entry = find_control(req.args[0]);
  ControlResult r = entry ? entry->fn(*this, req) : ControlResult::error("unknown command '" + req.args[0] + "'");
  for (auto& l : r.data_lines) out.push_back(std::move(l));
  std::string last = r.ok ? "ok" : "error";
  if (!r.text.empty()) last += " " + r.text;
  out.push_back(std::move(last));
}

// Writes as much buffered output as the descriptor takes without blocking. MSG_NOSIGNAL keeps a
// closed peer from raising SIGPIPE. stdout is not a socket, so send fails with ENOTSOCK and plain
// write takes over.
void Simulator::flush_client(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.out_fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(c.out_fd, c.out.data(), c.out.size());
      if (w <= 0) break;
      c.out.erase(0, static_cast<size_t>(w));
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any error other than would-block marks the client closed, and the loop removes it.
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.closed = true;
      break;
    }
    c.out.erase(0, static_cast<size_t>(n));
  }
}

// While a client waits, its later lines stay in c.in, so commands after a wait run only once the
// wait has ended.
void Simulator::process_client_lines(Client& c) {
  size_t nl;
  while (!c.waiting && (nl = c.in.find('\n')) != std::string::npos) {
    const std::string line = c.in.substr(0, nl);
    c.in.erase(0, nl + 1);
    const ControlRequest req = parse_control_line(line);
    if (!req.args.empty() && req.args[0] == "wait-host-frames") {
      long long count = 0, timeout = 0;
      if (req.args.size() != 3 || !parse_number(req.args[1], 0, 1ll << 40, count) ||
          !parse_number(req.args[2], 0, 3600000, timeout)) {
        c.out += "error usage: wait-host-frames N TIMEOUT_MS\n";
        continue;
      }
      c.waiting = true;
      c.wait_count = static_cast<uint64_t>(count);
      // The timeout is in real milliseconds, not scaled like timers: 2000 sets the deadline 2e9 ns
      // from now.
      c.wait_deadline_ns = monotonic_ns() + static_cast<uint64_t>(timeout) * 1000000ull;  // real time
      // Checked at once, so a count already reached answers without a pass of the loop.
      check_waiters();
      continue;
    }
    std::vector<std::string> out;
    run_control_line(line, out);
    for (const auto& l : out) c.out += l + "\n";
  }
  flush_client(c);
}

// A `now` of 0 means read the clock. A finished wait answers with the current host frame count,
// and then the client's held lines run.
void Simulator::check_waiters(uint64_t now) {
  if (now == 0) now = monotonic_ns();
  for (auto& cp : clients_) {
    Client& c = *cp;
    if (!c.waiting) continue;
    if (log_.host_frames() >= c.wait_count) {
      c.out += "ok " + std::to_string(log_.host_frames()) + "\n";
    } else if (now >= c.wait_deadline_ns) {
      c.out += "error timeout " + std::to_string(log_.host_frames()) + "\n";
    } else {
      continue;
    }
    c.waiting = false;
    process_client_lines(c);
  }
}

// Stops after a short read instead of reading again until EAGAIN. After EOF or an error, lines
// already buffered still run.
void Simulator::read_client(Client& c) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(c.in_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      c.closed = true;
      break;
    }
    c.in.append(buf, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buf) break;
  }
  process_client_lines(c);
}

void Simulator::accept_client() {
  // A failed accept is ignored, and the loop polls again.
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  auto c = std::make_unique<Client>();
  c->in_fd = c->out_fd = fd;
  clients_.push_back(std::move(c));
}

// ---------------------------------------------------------------- set-up and loop

bool Simulator::setup(std::string& error) {
  // Signals are blocked and read through signalfd, so ppoll sees them as a readable descriptor.
  // SIGPIPE is ignored so that writing to a vanished client fails instead of ending the process.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGHUP);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal_fd_ = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd_ < 0) {
    error = std::string("signalfd: ") + std::strerror(errno);
    return false;
  }
  if (!opt_.log_path.empty() && !log_.open_file(opt_.log_path)) {
    error = "cannot open log " + opt_.log_path + ": " + std::strerror(errno);
    return false;
  }
  for (const auto& line : opt_.startup_commands) {
    std::vector<std::string> out;
    run_control_line(line, out);
    // run_control_line always ends with a result line, so back() exists. The first failing startup
    // command aborts setup.
    if (out.back().rfind("error", 0) == 0) {
      error = "'" + line + "': " + out.back();
      return false;
    }
  }
  if (!opt_.control_path.empty()) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly its size is refused.
    if (opt_.control_path.size() >= sizeof addr.sun_path) {
      error = "control socket path too long";
      return false;
    }
    std::strcpy(addr.sun_path, opt_.control_path.c_str());
    ::unlink(opt_.control_path.c_str());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 8) != 0) {
      error = "control socket " + opt_.control_path + ": " + std::strerror(errno);
      return false;
    }
  }
  if (opt_.control_stdin) {
    auto c = std::make_unique<Client>();
    c->in_fd = 0;
    c->out_fd = 1;
    c->is_stdin = true;
    // Made non-blocking so read_client stops on EAGAIN instead of stalling the loop.
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    clients_.push_back(std::move(c));
  }
  if (!pty_.open(error)) return false;
  // The link appears last: once it exists the simulator answers.
  if (!pty_.link(opt_.port_dir, opt_.port, error)) return false;
  return true;
}

int Simulator::run() {
  std::string error;
  if (!setup(error)) {
    std::fprintf(stderr, "scanner-sim: %s\n", error.c_str());
    return 1;
  }
  if (opt_.verbose)
    std::fprintf(stderr, "scanner-sim: COM%d -> %s\n", opt_.port, pty_.slave_path().c_str());
  for (auto& c : clients_) {
    if (c->is_stdin) {
      // Sent only after setup has succeeded, so a driver reading it knows the link exists.
      c->out += "ready COM" + std::to_string(opt_.port) + " " + pty_.slave_path() + "\n";
      flush_client(*c);
    }
  }
  loop();
  pty_.unlink();
  return 0;
}

// Poll entries: fds[0] is the signal descriptor and fds[1] the master. fds[2] is the listener when
// there is one, followed by two entries per client, input then output.
void Simulator::loop() {
  while (!stop_) {
    std::vector<pollfd> fds;
    fds.push_back({signal_fd_, POLLIN, 0});
    // POLLOUT on the master is asked for only while output is blocked. Otherwise due output is
    // driven by the timeout.
    fds.push_back({pty_.master_fd(), static_cast<short>(POLLIN | (output_blocked_ ? POLLOUT : 0)), 0});
    if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    const size_t first_client = fds.size();
    for (auto& c : clients_) {
      short ev = POLLIN;
      if (!c->out.empty()) ev |= POLLOUT;
      // stdin and stdout may be different descriptors: watch output on its own.
      fds.push_back({c->in_fd, POLLIN, 0});
      // An entry with no events still reports POLLHUP and POLLERR.
      fds.push_back({c->out_fd, static_cast<short>(c->out.empty() ? 0 : POLLOUT), 0});
      (void)ev;
    }

    const uint64_t now = monotonic_ns();
    uint64_t wake = 0;
    // Zero means that source has no deadline. When nothing is pending, wake stays 0 and ppoll
    // waits with no timeout.
    auto consider = [&wake](uint64_t t) {
      if (t && (!wake || t < wake)) wake = t;
    };
    // While blocked, output waits for POLLOUT, not for a time.
    if (!output_blocked_) consider(out_.next_due_ns(now));
    consider(in_.next_due_ns());
    for (const auto& [id, t] : timers_) consider(t.first);
    for (auto& c : clients_)
      if (c->waiting) consider(c->wait_deadline_ns);

    timespec ts{};
    timespec* tsp = nullptr;
    if (wake) {
      // A deadline already past gives a zero timeout, so ppoll returns at once.
      const uint64_t d = wake > now ? wake - now : 0;
      ts.tv_sec = static_cast<time_t>(d / 1000000000ull);
      ts.tv_nsec = static_cast<long>(d % 1000000000ull);
      tsp = &ts;
    }
    const int r = ppoll(fds.data(), fds.size(), tsp, nullptr);
    const uint64_t woke = monotonic_ns();
    if (r < 0 && errno != EINTR) {
      std::perror("scanner-sim: ppoll");
      return;
    }
    if (r > 0) {
      if (fds[0].revents & POLLIN) {
        signalfd_siginfo si;
        // Drains every queued signal record; any of the three signals stops the loop.
        while (::read(signal_fd_, &si, sizeof si) == sizeof si) {
        }
        stop_ = true;
        break;
      }
      if (fds[1].revents & POLLIN) on_master_readable();
      if (fds[1].revents & POLLOUT) output_blocked_ = false;
      if (listen_fd_ >= 0 && (fds[2].revents & POLLIN)) accept_client();
      // Clients accepted during this pass have no fds entries yet, so the bound on fds.size()
      // keeps the index in range.
      for (size_t i = 0; first_client + 2 * i + 1 < fds.size() && i < clients_.size(); ++i) {
        Client& c = *clients_[i];
        if (fds[first_client + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) read_client(c);
        if (fds[first_client + 2 * i + 1].revents & (POLLOUT | POLLHUP | POLLERR)) flush_client(c);
      }
    }
    // These steps run on every pass, whatever woke ppoll, because an expired timeout sets no
    // revents.
    deliver_input();
    run_timers();
    pump_output();
    // Waits are judged by the time the loop woke: whatever output was due by
    // then has gone out before a wait is told it is over.
    check_waiters(woke);
    // A closed stdin control channel ends the simulator; socket clients just go.
    for (size_t i = 0; i < clients_.size();) {
      Client& c = *clients_[i];
      // Clients are removed only here, after all handling, so the fds indices above stayed aligned
      // with clients_.
      if (c.closed) {
        if (c.is_stdin) stop_ = true;
        else ::close(c.in_fd);
        clients_.erase(clients_.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
  }
}

}  // namespace kvsim
