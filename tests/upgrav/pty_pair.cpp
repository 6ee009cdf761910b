#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace kv::test {

std::string make_temp_dir(const char* tag) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-" + tag + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

void remove_tree(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

PtyPair::PtyPair(int port) : port_(port) {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  termios t{};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  dir_ = make_temp_dir("pty");
  const std::string link = dir_ + "/COM" + std::to_string(port_);
  std::error_code ec;
  std::filesystem::create_symlink(::ttyname(slave_), link, ec);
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
    ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

}  // namespace kv::test
