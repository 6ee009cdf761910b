// A fifo where a reader expects a file. A reader that opens it as a file
// waits for a writer for ever (and then for bytes); `through_fifo` runs the
// reader while a thread of its own opens the fifo for writing now and then
// (never blocking: only while someone has it open to read) and hands it
// `bytes`. Such a reader then reads them, typically a good file's bytes, and
// returns: the fault shows as a wrong answer, never as a hang. `into_fifo`
// does the same for a writer. Header only (needs kvplatform).
#pragma once
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/event.h"

namespace kv::test {

inline bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

template <class Read>
auto through_fifo(const std::string& fifo, const std::string& bytes, Read read) {
  kv::Event done(true, false);
  std::thread feeder([&] {
    // A reader that closes between our open and our write gives EPIPE, not a signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (done.wait(20) == kv::kWaitTimeout) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;  // nobody has it open to read
      (void)!::write(fd, bytes.data(), bytes.size());
      ::close(fd);
    }
  });
  struct Stop {
    kv::Event& done;
    std::thread& feeder;
    ~Stop() {
      done.set();
      feeder.join();
    }
  } stop{done, feeder};
  return read();
}

// The other way round: a fifo where a writer expects a file. `into_fifo`
// runs the writer while a thread of its own opens the fifo for reading now
// and then (never blocking), takes what is there and closes it again. A
// writer that opens the fifo as a file waits for a reader and gets one then:
// the fault shows as bytes in `received` or a failed write (SIGPIPE is held
// back on the writer's thread meanwhile), never as a hang.
template <class Write>
auto into_fifo(const std::string& fifo, std::string& received, Write write) {
  kv::Event done(true, false);
  std::thread reader([&] {
    do {
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
      ::close(fd);
    } while (done.wait(20) == kv::kWaitTimeout);
  });
  struct Stop {
    kv::Event& done;
    std::thread& reader;
    sigset_t pipe, old;
    Stop(kv::Event& d, std::thread& r) : done(d), reader(r) {
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, &old);
    }
    ~Stop() {
      done.set();
      reader.join();
      // A write into the fifo after the reader closed it raised SIGPIPE:
      // taken here, so it does not end the test once let through.
      const timespec now{0, 0};
      while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
  } stop{done, reader};
  return write();
}

}  // namespace kv::test
