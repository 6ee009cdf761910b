// Another program's lease on a file, as a file server holds one for its
// clients: taken in a child as `uid` (the file's owner, or the test's own
// uid). A read lease (F_RDLCK) is broken by an open for writing, a write
// lease (F_WRLCK) by any open.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "other_user.h"

namespace kv::test {

// In a holder's child: the lease-break signal held back for sigwaitinfo (the
// set in `io`), and the lease taken on the file opened. Its descriptor, or -1.
inline int take_lease(const std::filesystem::path& p, int kind, sigset_t& io) {
  sigemptyset(&io);
  sigaddset(&io, SIGIO);
  ::sigprocmask(SIG_BLOCK, &io, nullptr);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 && ::fcntl(fd, F_SETLEASE, kind) == 0 ? fd : -1;
}

// A holder that lets the lease go as soon as the kernel asks (the
// lease-break signal) and ends with 0; 1 when it could take none.
inline std::unique_ptr<OtherUser> lease_held(const std::filesystem::path& p, uid_t uid, int kind = F_RDLCK) {
  auto holder = std::make_unique<OtherUser>(uid, [&](const OtherUser::Child& child) {
    sigset_t io;
    const int fd = take_lease(p, kind, io);
    if (fd < 0) return 1;
    child.ready();
    siginfo_t info;
    while (::sigwaitinfo(&io, &info) < 0) {
    }
    return ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0 ? 0 : 2;
  });
  EXPECT_TRUE(holder->wait_ready()) << "no lease taken on " << p;
  return holder;
}

// A holder that keeps the lease, asked or not, until the test's go(), as a
// file server whose client keeps the file open; the kernel takes it (a write
// lease asked for by a reader: makes it a read lease) only when its
// lease-break time runs out. Ends with 0 when at go() the lease was still
// being broken (asked for, and not yet taken by the kernel), 3 when nobody
// had asked, 2 when the kernel had taken it; 1 when it could take none.
inline std::unique_ptr<OtherUser> lease_kept(const std::filesystem::path& p, uid_t uid, int kind = F_WRLCK) {
  auto holder = std::make_unique<OtherUser>(uid, [&](const OtherUser::Child& child) {
    sigset_t io;
    const int fd = take_lease(p, kind, io);
    if (fd < 0) return 1;
    child.ready();
    child.wait_go();
    // The kernel's word on the lease: "LEASE  BREAKING" while a break waits
    // for the holder, "LEASE  ACTIVE" before one and after the kernel's time.
    char info[1024] = {};
    const std::string at = "/proc/self/fdinfo/" + std::to_string(fd);
    const int in = ::open(at.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = in < 0 ? -1 : ::read(in, info, sizeof info - 1);
    if (in >= 0) ::close(in);
    const std::string lease = n > 0 ? std::string(info, static_cast<size_t>(n)) : std::string();
    const bool breaking = lease.find("LEASE  BREAKING") != std::string::npos;
    const bool asked = !breaking && lease.find(kind == F_WRLCK ? "LEASE  ACTIVE    WRITE" : "LEASE  ACTIVE    READ") ==
                                        std::string::npos;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return breaking ? 0 : asked ? 2 : 3;
  });
  EXPECT_TRUE(holder->wait_ready()) << "no lease taken on " << p;
  return holder;
}

}  // namespace kv::test
