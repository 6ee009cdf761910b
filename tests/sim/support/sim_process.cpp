/*
 * Runs scanner-sim as a child and talks to it over a socket pair that serves as the child's
 * standard input and output. start waits for a line beginning "ready", and command sends one line,
 * then gathers reply lines until one begins with "ok" or "error". The simulator logs frames to a
 * file in a private work folder; frames parses that file, and host_frames and sim_frames filter
 * the result. The constructor points KESTRAVON_PORT_DIR at the port folder before starting, and
 * the destructor stops the child, removes what the object made and restores the variable.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "temp_folder.h"

namespace kv::test {

namespace {

// Ten seconds for the ready line and for each command's final reply, on the monotonic clock of
// now_ms.
constexpr uint32_t kStartTimeoutMs = 10000;
constexpr uint32_t kCommandTimeoutMs = 10000;

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The value of one hexadecimal digit in either case; -1 for any other character, which hex treats
// as a separator or rejects.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Waits for the child to end, up to timeout_ms; true when it was reaped.
bool reap(pid_t pid, uint32_t timeout_ms, int* status) {
  // With a pidfd, poll waits until the child ends or the time-out passes, so the waitpid below
  // finds it already ended; without one, waitpid uses WNOHANG and reaps only a child that has
  // already ended.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, static_cast<int>(timeout_ms));
    } while (r < 0 && errno == EINTR);
    ::close(pidfd);
    // A time-out leaves the child unreaped, so the caller can escalate.
    if (r == 0) return false;
  }
  pid_t w;
  do {
    w = ::waitpid(pid, status, pidfd >= 0 ? 0 : WNOHANG);
  } while (w < 0 && errno == EINTR);
  return w == pid;
}


}  // namespace

// State behind the public methods; SimProcess::stop and command take mu, so the lines of one reply
// and a stop never interleave.
struct SimProcess::Impl {
  int port = 7;
  std::string work_dir;  // private: the log, and the port folder unless one was given
  // The folder passed as --port-dir; only when own_port_dir is set does the destructor remove it.
  std::string port_dir;
  bool own_port_dir = false;
  std::string log_path;
  // KESTRAVON_PORT_DIR as it was before the constructor set it; had_old_env tells unset from
  // empty.
  std::string old_env;
  bool had_old_env = false;
  pid_t pid = -1;
  int ctl = -1;  // our end of the control channel
  // Bytes received but not yet returned as a line, including a partial line between reads.
  std::string in;
  std::mutex mu;
  // Set at fork; cleared when recv sees end of file or an error, when start gets no ready line,
  // and by stop.
  bool alive = false;

  // Returns the next complete line without its newline, reading only when the buffer holds none;
  // deadline is absolute in now_ms milliseconds, and a line still partial at the deadline stays
  // buffered.
  bool read_line(std::string& line, uint64_t deadline) {
    for (;;) {
      const size_t nl = in.find('\n');
      if (nl != std::string::npos) {
        line = in.substr(0, nl);
        in.erase(0, nl + 1);
        return true;
      }
      const uint64_t now = now_ms();
      if (now >= deadline) return false;
      pollfd p{ctl, POLLIN, 0};
      // Waits only for the time left, so many short reads cannot run past the deadline.
      const int r = ::poll(&p, 1, static_cast<int>(deadline - now));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      char buf[4096];
      const ssize_t n = ::recv(ctl, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      // The simulator is gone, so later commands fail at once.
      if (n <= 0) {
        alive = false;
        return false;
      }
      in.append(buf, static_cast<size_t>(n));
    }
  }

  // MSG_NOSIGNAL makes a send to an ended simulator return an error instead of raising SIGPIPE; a
  // partial send continues from off.
  bool send_line(const std::string& line) {
    std::string out = line + "\n";
    size_t off = 0;
    while (off < out.size()) {
      const ssize_t n = ::send(ctl, out.data() + off, out.size() - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  bool start(const std::string& launcher, const std::vector<std::string>& args) {
    int sv[2];
    // sv[0] stays with the test and sv[1] becomes the child's stdin and stdout; dup2 gives copies
    // without close-on-exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    std::vector<std::string> argv_s = {std::string(KV_TEST_BIN_DIR) + "/scanner-sim",
                                       "--port-dir",
                                       port_dir,
                                       "--port",
                                       std::to_string(port),
                                       "--log",
                                       log_path,
                                       "--control-stdin"};
    if (launcher.empty()) {
      // All FF, as the tests' blocks have always started (each sets what it
      // needs); a --defaults in `args` comes later and wins.
      argv_s.insert(argv_s.end(), {"--defaults", "none"});
    } else {
      // The launcher is what gets exec'd, with scanner-sim's path and options as its arguments,
      // and no --defaults none is added.
      argv_s.insert(argv_s.begin(), launcher);
    }
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid < 0) {
      ::close(sv[0]);
      ::close(sv[1]);
      return false;
    }
    if (pid == 0) {
      // Child: only async-signal-safe calls until exec.
      ::dup2(sv[1], 0);
      ::dup2(sv[1], 1);
      // Nothing else of the test process leaks into the simulator: an
      // inherited port descriptor would keep its lock alive.
      ::syscall(SYS_close_range, 3u, ~0u, 0u);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(sv[1]);
    ctl = sv[0];
    alive = true;
    std::string line;
    // A child whose exec fails exits and closes the socket, so read_line fails at once; pid stays
    // set, so stop still reaps it.
    if (!read_line(line, now_ms() + kStartTimeoutMs) || line.rfind("ready", 0) != 0) {
      alive = false;
      return false;
    }
    return true;
  }

  // After the channel closes the child gets 5 s, then SIGTERM and 2 s, then SIGKILL; true only for
  // exit status 0 within the first 5 s.
  bool stop() {
    if (pid <= 0) return true;
    if (ctl >= 0) {
      ::close(ctl);  // the simulator ends when its control channel closes
      ctl = -1;
    }
    int status = 0;
    bool clean = reap(pid, 5000, &status);
    if (!clean) {
      ::kill(pid, SIGTERM);
      if (!reap(pid, 2000, &status)) {
        ::kill(pid, SIGKILL);
        reap(pid, 5000, &status);
      }
    }
    pid = -1;
    alive = false;
    return clean && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

SimProcess::SimProcess(std::vector<std::string> args, int port) : SimProcess(std::move(args), port, std::string()) {}

SimProcess::SimProcess(std::vector<std::string> args, int port, const std::string& port_dir)
    : SimProcess(std::string(), std::move(args), port, port_dir) {}

// A launched simulator always gets a port folder of its own.
std::unique_ptr<SimProcess> SimProcess::launched_by(const std::string& launcher, std::vector<std::string> args,
                                                    int port) {
  return std::unique_ptr<SimProcess>(new SimProcess(launcher, std::move(args), port, std::string()));
}

SimProcess::SimProcess(const std::string& launcher, std::vector<std::string> args, int port,
                       const std::string& port_dir)
    : p_(new Impl) {
  p_->port = port;
  // An empty path means the work folder could not be made.
  p_->work_dir = make_temp_folder("kvsim-");
  if (p_->work_dir.empty()) throw std::runtime_error(std::string("SimProcess: mkdtemp: ") + std::strerror(errno));
  p_->log_path = p_->work_dir + "/frames.log";
  if (port_dir.empty()) {
    p_->port_dir = p_->work_dir + "/ports";
    p_->own_port_dir = true;
    if (::mkdir(p_->port_dir.c_str(), 0755) != 0)
      throw std::runtime_error(std::string("SimProcess: mkdir: ") + std::strerror(errno));
  } else {
    p_->port_dir = port_dir;
  }
  if (const char* old = std::getenv("KESTRAVON_PORT_DIR")) {
    p_->had_old_env = true;
    p_->old_env = old;
  }
  ::setenv("KESTRAVON_PORT_DIR", p_->port_dir.c_str(), 1);
  // A failed start does not throw: running() is false, command() returns false, and the destructor
  // still cleans up.
  if (!p_->start(launcher, args))
    std::fprintf(stderr, "SimProcess: scanner-sim did not start (args given: %zu)\n", args.size());
}

SimProcess::~SimProcess() {
  p_->stop();
  ::unlink(p_->log_path.c_str());
  // The port entry is named as port_name gives; a folder the caller gave is left untouched.
  const std::string link = p_->port_dir + "/COM" + std::to_string(p_->port);
  if (p_->own_port_dir) {
    ::unlink(link.c_str());  // normally gone already: the simulator removes it
    ::rmdir(p_->port_dir.c_str());
  }
  ::rmdir(p_->work_dir.c_str());
  const char* cur = std::getenv("KESTRAVON_PORT_DIR");
  // Restores only while the variable still holds this object's folder, so a value set since then
  // is kept.
  if (cur && p_->port_dir == cur) {
    if (p_->had_old_env)
      ::setenv("KESTRAVON_PORT_DIR", p_->old_env.c_str(), 1);
    else
      ::unsetenv("KESTRAVON_PORT_DIR");
  }
  delete p_;
}

// False as soon as a read sees the channel closed, even before stop reaps the child.
bool SimProcess::running() const { return p_->alive && p_->pid > 0; }
int SimProcess::pid() const { return p_->pid; }
int SimProcess::port() const { return p_->port; }
std::string SimProcess::port_name() const { return "COM" + std::to_string(p_->port); }
const std::string& SimProcess::port_dir() const { return p_->port_dir; }
const std::string& SimProcess::log_path() const { return p_->log_path; }

bool SimProcess::stop() {
  std::lock_guard<std::mutex> lock(p_->mu);
  return p_->stop();
}

// reply gets every line read, the final ok or error line included; a line with a newline would
// become two commands and is refused.
bool SimProcess::command(const std::string& line, std::vector<std::string>& reply) {
  reply.clear();
  std::lock_guard<std::mutex> lock(p_->mu);
  if (!p_->alive || line.find('\n') != std::string::npos) return false;
  if (!p_->send_line(line)) return false;
  uint64_t deadline = now_ms() + kCommandTimeoutMs;
  // A wait-host-frames answers after its own time-out.
  if (line.rfind("wait-host-frames", 0) == 0) {
    const size_t sp = line.find_last_of(' ');
    // The last word is the time-out: for "wait-host-frames 3 500" the deadline is now + 10000 +
    // 500 ms.
    deadline += std::strtoull(line.c_str() + sp + 1, nullptr, 10);
  }
  std::string l;
  // Running out of time or of channel returns false, with whatever arrived left in reply.
  while (p_->read_line(l, deadline)) {
    reply.push_back(l);
    if (l.rfind("ok", 0) == 0) return true;
    if (l.rfind("error", 0) == 0) return false;
  }
  return false;
}

bool SimProcess::command(const std::string& line) {
  std::vector<std::string> reply;
  return command(line, reply);
}

// Reads the whole log again at each call; a line is "<ms> <tag> <hex bytes>", tags beginning H or
// h are from the host, H or S are framed, and "H!" fails the check.
std::vector<LoggedFrame> SimProcess::frames() {
  std::vector<LoggedFrame> out;
  std::ifstream in(p_->log_path);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line still being written has no newline yet
    const size_t sp1 = line.find(' ');
    // A line without a space has no tag and is skipped.
    if (sp1 == std::string::npos) continue;
    const size_t sp2 = line.find(' ', sp1 + 1);
    const std::string tag = line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
    LoggedFrame f;
    // strtoull stops at the first space, so ms is the leading number.
    f.ms = std::strtoull(line.c_str(), nullptr, 10);
    f.from_host = !tag.empty() && (tag[0] == 'H' || tag[0] == 'h');
    f.framed = !tag.empty() && (tag[0] == 'H' || tag[0] == 'S');
    f.check_ok = tag != "H!";
    // hex throws std::invalid_argument on a malformed byte field, and frames lets it through.
    if (sp2 != std::string::npos) f.bytes = hex(line.substr(sp2 + 1));
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::vector<uint8_t>> SimProcess::host_frames() {
  std::vector<std::vector<uint8_t>> out;
  for (auto& f : frames())
    if (f.from_host && f.framed) out.push_back(std::move(f.bytes));
  return out;
}

std::vector<std::vector<uint8_t>> SimProcess::sim_frames() {
  std::vector<std::vector<uint8_t>> out;
  for (auto& f : frames())
    if (!f.from_host && f.framed) out.push_back(std::move(f.bytes));
  return out;
}

bool SimProcess::wait_host_frames(size_t n, uint32_t timeout_ms) {
  // true only when the simulator answers ok; command adds timeout_ms to its usual 10 s so the
  // simulator's own wait can finish.
  return command("wait-host-frames " + std::to_string(n) + " " + std::to_string(timeout_ms));
}

// The reply is not checked.
void SimProcess::clear_log() { command("clear-log"); }

// Two digits make a byte, high digit first; space, colon, comma, tab and dash are skipped
// anywhere, even inside a byte: "0A:1-b" gives {0x0A, 0x1B}.
std::vector<uint8_t> hex(const std::string& spaced_hex) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : spaced_hex) {
    const int d = hex_digit(c);
    if (d < 0) {
      if (c == ' ' || c == ':' || c == ',' || c == '\t' || c == '-') continue;
      throw std::invalid_argument("hex: bad character in '" + spaced_hex + "'");
    }
    if (hi < 0) {
      hi = d;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + d));
      hi = -1;
    }
  }
  if (hi >= 0) throw std::invalid_argument("hex: odd digit count in '" + spaced_hex + "'");
  return out;
}

// Upper-case pairs separated by single spaces, {0x0A, 0xFF} giving "0A FF", which hex reads back.
std::string to_hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s.push_back(' ');
    s.push_back(kDigits[bytes[i] >> 4]);
    s.push_back(kDigits[bytes[i] & 15]);
  }
  return s;
}

// Each line is area, page, then bytes; the remainder goes through hex, so a bad byte throws.
std::vector<PageWrite> parse_page_writes(const std::vector<std::string>& lines) {
  std::vector<PageWrite> out;
  for (const auto& line : lines) {
    std::istringstream in(line);
    PageWrite w;
    in >> w.area >> w.page;
    std::string rest;
    std::getline(in, rest);
    w.data = hex(rest);
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace kv::test
