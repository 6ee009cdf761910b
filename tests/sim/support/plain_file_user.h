// A thread that works on files as a user without root's rights while the
// process stays root: for tests of what such a user's saves do.
#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kv::test {

// For the scope, this thread opens and creates files as a user without
// root's rights: as root, without the capabilities that pass the checks of
// file permissions (the files it works on are then root's own, as a user's
// are the user's); otherwise nothing changes. It stays this process's user,
// so the user's own folders (the data folder) are the ones it finds. Other
// threads keep their rights.
class PlainFileUser {
 public:
  PlainFileUser() {
    if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct fewer[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_FSETID, CAP_LINUX_IMMUTABLE,
                    CAP_MKNOD})
      fewer[cap / 32].effective &= ~(1u << (cap % 32));
    switched_ = ::syscall(SYS_capset, &header_, fewer) == 0;
  }
  ~PlainFileUser() {
    if (switched_) ::syscall(SYS_capset, &header_, saved_);
  }
  PlainFileUser(const PlainFileUser&) = delete;
  PlainFileUser& operator=(const PlainFileUser&) = delete;
  // The owner to give the files such a user works on.
  static uid_t uid() { return ::geteuid(); }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool switched_ = false;
};

}  // namespace kv::test
