// A pseudo-terminal linked as COMn in a temporary port directory, with
// KESTRAVON_PORT_DIR pointing there for the life of the object.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../sim/support/temp_folder.h"

namespace kv::test {

class PtyPort {
 public:
  explicit PtyPort(int n = 3) {
    dir_ = kv::test::make_temp_folder("kv-ports-");
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    slave_ = ptsname(master_);
    link(n);
    setenv("KESTRAVON_PORT_DIR", dir_.c_str(), 1);
  }
  ~PtyPort() {
    close_master();
    unsetenv("KESTRAVON_PORT_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void link(int n) { std::filesystem::create_symlink(slave_, dir_ + "/COM" + std::to_string(n)); }
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  int master() const { return master_; }
  const std::string& slave() const { return slave_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string slave_;
  int master_ = -1;
};

}  // namespace kv::test
