/*
 * Linux test helpers for a serial-like line. PtyPair opens a raw pseudo-terminal, links its slave
 * as COMn in a fresh temporary folder and points KESTRAVON_PORT_DIR there until it is destroyed,
 * while the test reads and writes the master. PacedBridge joins two masters on its own thread and
 * holds one direction to a baud rate. start_on_tty runs a program on a terminal, and wait_child
 * collects its status within a time limit.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace kv::test {

std::string make_temp_dir(const char* tag) {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, which is why the string's own buffer is
  // passed. An unset or empty TMPDIR falls back to /tmp. On failure the result is an empty string,
  // which remove_tree ignores.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-" + tag + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

void remove_tree(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

bool open_raw_pty(int& master, int& slave) {
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    master = slave = -1;
    return false;
  }
  // cfmakeraw turns off echo, line editing and byte translation, so bytes pass through unchanged
  // in both directions.
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  return true;
}

namespace {
void write_all(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}
}  // namespace

// This is 10 bits a byte in nanoseconds: at 115200 baud, 10e9 / 115200 = 86805 ns per byte.
PacedBridge::PacedBridge(int a, int b, uint32_t baud) : a_(a), b_(b), byte_ns_(10ull * 1000000000ull / baud) {
  t_ = std::thread([this] { run(); });
}

PacedBridge::~PacedBridge() {
  stop_ = true;
  t_.join();
}

void PacedBridge::run() {
  using clk = std::chrono::steady_clock;
  auto line_free = clk::now();
  uint8_t buf[256];
  while (!stop_) {
    pollfd p[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
    // poll waits at most 50 ms, so the loop sees stop_ within about that time after the destructor
    // sets it.
    if (::poll(p, 2, 50) <= 0) continue;
    if (p[1].revents & POLLIN) {
      ssize_t n = ::read(b_, buf, sizeof buf);
      if (n > 0) write_all(a_, buf, static_cast<size_t>(n));
    }
    if (p[0].revents & POLLIN) {
      // At most 64 bytes are taken at a time, so each chunk waits only for its own transmit time,
      // about 5.6 ms at 115200 baud. line_free restarts from now after an idle line, so quiet time
      // is never saved up for a faster burst later.
      ssize_t n = ::read(a_, buf, 64);
      if (n <= 0) continue;
      line_free = std::max(line_free, clk::now()) + std::chrono::nanoseconds(byte_ns_ * static_cast<uint64_t>(n));
      std::this_thread::sleep_until(line_free);
      write_all(b_, buf, static_cast<size_t>(n));
    }
  }
}

pid_t start_on_tty(int tty, const std::string& dir, const std::vector<std::string>& argv, const char* log_name) {
  if (argv.empty()) return -1;
  // The argument array is built before fork, so the child only changes folder, redirects its
  // streams and calls exec.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  // log_name is opened after chdir, so the log is created inside dir. Exit codes 126 and 127 let a
  // caller tell a failed chdir from a failed exec.
  int log = ::open(log_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(tty, 0);
  ::dup2(tty, 1);
  if (log >= 0) ::dup2(log, 2);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

int wait_child(pid_t pid, uint32_t timeout_ms) {
  for (uint32_t waited = 0;; waited += 50) {
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    // The child is polled every 50 ms, and one ended by a signal gives 128 + its number, for
    // example 143 for SIGTERM. After the time limit the child is sent SIGTERM and reaped, and the
    // result is -1.
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (waited >= timeout_ms) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &st, 0);
      return -1;
    }
    ::usleep(50000);
  }
}

PtyPair::PtyPair(int port) : port_(port) {
  if (!open_raw_pty(master_, slave_)) return;
  dir_ = make_temp_dir("pty");
  const std::string link = dir_ + "/COM" + std::to_string(port_);
  std::error_code ec;
  std::filesystem::create_symlink(::ttyname(slave_), link, ec);
  // Any earlier KESTRAVON_PORT_DIR is remembered, so the destructor restores it instead of
  // unsetting it.
  if (const char* old = std::getenv("KESTRAVON_PORT_DIR")) {
    had_env_ = true;
    old_env_ = old;
  }
  ::setenv("KESTRAVON_PORT_DIR", dir_.c_str(), 1);
}

PtyPair::~PtyPair() {
  if (had_env_) ::setenv("KESTRAVON_PORT_DIR", old_env_.c_str(), 1);
  else ::unsetenv("KESTRAVON_PORT_DIR");
  remove_tree(dir_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

bool PtyPair::write(const std::vector<uint8_t>& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> PtyPair::read(size_t count, uint32_t timeout_ms) {
  std::vector<uint8_t> out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    uint8_t buf[4096];
    // A read never asks for more than the bytes still wanted, so any extra bytes stay queued for
    // the next call. On time-out or error the bytes gathered so far are returned.
    ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

}  // namespace kv::test
