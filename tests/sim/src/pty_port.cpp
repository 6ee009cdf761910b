/*
 * Opens a pseudo-terminal pair, keeps both ends open, makes the slave raw and the master
 * non-blocking, then publishes the slave under a COMn symlink. open() must run before link(),
 * because link() points the symlink at slave_path_. unlink() and the destructor remove only a link
 * that still points at this slave.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvsim {

PtyPort::~PtyPort() {
  unlink();
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool PtyPort::open(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // On failure the descriptor stays in master_, and the destructor closes it.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("posix_openpt: ") + std::strerror(errno);
    return false;
  }
  char name[PATH_MAX];
  // ptsname_r writes the slave name into our own buffer instead of a shared static one.
  if (ptsname_r(master_, name, sizeof name) != 0) {
    error = std::string("ptsname: ") + std::strerror(errno);
    return false;
  }
  slave_path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave_ < 0) {
    error = std::string("open ") + name + ": " + std::strerror(errno);
    return false;
  }
  // Raw before anyone else can open it: no echo of what the host sends, no
  // line editing, no CR/LF translation.
  termios tio;
  if (tcgetattr(slave_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
  }
  // The master is made non-blocking so that reads and writes end with EAGAIN instead of stalling
  // the poll loop.
  const int fl = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, fl | O_NONBLOCK);
  return true;
}

bool PtyPort::link(const std::string& dir, int n, std::string& error) {
  std::string path = dir + "/COM" + std::to_string(n);
  ::unlink(path.c_str());
  if (::symlink(slave_path_.c_str(), path.c_str()) != 0) {
    error = "symlink " + path + ": " + std::strerror(errno);
    return false;
  }
  link_path_ = path;
  return true;
}

void PtyPort::unlink() {
  if (link_path_.empty()) return;
  char target[PATH_MAX];
  // readlink does not terminate the name, so one byte is kept free for the NUL.
  const ssize_t n = ::readlink(link_path_.c_str(), target, sizeof target - 1);
  if (n > 0) {
    target[n] = '\0';
    // Another process may have replaced the link since; a link that now points elsewhere is left
    // alone.
    if (slave_path_ == target) ::unlink(link_path_.c_str());
  }
  link_path_.clear();
}

}  // namespace kvsim
