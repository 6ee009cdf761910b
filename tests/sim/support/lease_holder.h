// Another program's lease on a file, as a file server holds one for its
// clients: taken in a child as `uid` (the file's owner, or the test's own
// uid), which lets it go as soon as the kernel asks (the lease-break signal)
// and ends with 0; 1 when it could take none. A read lease (F_RDLCK) is
// broken by an open for writing, a write lease (F_WRLCK) by any open.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "other_user.h"

namespace kv::test {

inline std::unique_ptr<OtherUser> lease_held(const std::filesystem::path& p, uid_t uid, int kind = F_RDLCK) {
  auto holder = std::make_unique<OtherUser>(uid, [&](const OtherUser::Child& child) {
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    ::sigprocmask(SIG_BLOCK, &io, nullptr);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fcntl(fd, F_SETLEASE, kind) != 0) return 1;
    child.ready();
    siginfo_t info;
    while (::sigwaitinfo(&io, &info) < 0) {
    }
    return ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0 ? 0 : 2;
  });
  EXPECT_TRUE(holder->wait_ready()) << "no lease taken on " << p;
  return holder;
}

}  // namespace kv::test
