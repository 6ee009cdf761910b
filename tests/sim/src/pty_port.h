// The device end of the simulated serial line: a pseudo-terminal master whose
// slave is linked as COMn in the port directory.
#pragma once
#include <string>

namespace kvsim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Opens the pair (slave raw at once, our own slave descriptor kept open so
  // the host may close and reopen the slave without the master seeing a
  // hang-up). False with `error` set on failure.
  bool open(std::string& error);
  // Links <dir>/COM<n> to the slave, replacing an old link.
  bool link(const std::string& dir, int n, std::string& error);
  // Removes the link if it still points at our slave.
  void unlink();

  int master_fd() const { return master_; }
  // Our own slave descriptor: its termios are the ones the host sets.
  int slave_fd() const { return slave_; }
  const std::string& slave_path() const { return slave_path_; }
  const std::string& link_path() const { return link_path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string link_path_;
};

}  // namespace kvsim
