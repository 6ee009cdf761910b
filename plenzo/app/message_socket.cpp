// The viewer's option commands arrive as datagrams on the socket named by
// the window title; SIGTERM ends the loop as a closed window does. One
// thread waits on both and hands each to the window thread as a record.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "sheets/nulvo_sheet.h"
#include "sheets/sheet_options.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/title_socket.h"

namespace plenzo {

using namespace kv::host;

namespace {

struct MessageSocket {
  std::unique_ptr<kv::title_socket::Listener> listener;
  int stop_fd = -1;
  int signal_fd = -1;
  Host* host = nullptr;  // taken on the window thread at the start: the installed context is read there only
  kv::Thread thread;
};

void stop(std::unique_ptr<MessageSocket>& s);

// Stopped at the latest when the process ends: the thread waits in poll and
// only the stop descriptor wakes it.
struct SocketHolder {
  std::unique_ptr<MessageSocket> socket;
  ~SocketHolder() { stop(socket); }
};

std::unique_ptr<MessageSocket>& socket_state() {
  static SocketHolder holder;
  return holder.socket;
}

void stop(std::unique_ptr<MessageSocket>& s) {
  if (!s) return;
  const uint64_t one = 1;
  if (::write(s->stop_fd, &one, sizeof one) < 0) std::perror("plenzo: stop the message socket");
  s->thread.join();
  ::close(s->stop_fd);
  if (s->signal_fd >= 0) ::close(s->signal_fd);
  s.reset();  // closes and removes the socket file
}

void watch(MessageSocket* s) {
  for (;;) {
    pollfd fds[3] = {{s->listener->fd(), POLLIN, 0}, {s->stop_fd, POLLIN, 0}, {s->signal_fd, POLLIN, 0}};
    const int n = ::poll(fds, s->signal_fd >= 0 ? 3 : 2, -1);
    if (n < 0) continue;
    if (fds[1].revents) return;
    if (s->signal_fd >= 0 && fds[2].revents) {
      signalfd_siginfo info;
      if (::read(s->signal_fd, &info, sizeof info) == sizeof info)
        if (s->host) s->host->post_record({kEventEnd, 0, 0});
    }
    if (fds[0].revents)
      while (auto d = s->listener->receive(0))
        if (s->host) s->host->post_record({kEventCommand, d->id, d->value});
  }
}

}  // namespace

bool start_message_socket(const std::u16string& title) {
  if (socket_state()) return true;
  auto s = std::make_unique<MessageSocket>();
  kv::title_socket::BindError error = kv::title_socket::BindError::None;
  s->listener = kv::title_socket::Listener::bind(kv::text::to_utf8(title), &error);
  if (!s->listener) {
    std::fprintf(stderr, "plenzo: the message socket cannot be bound (%d)\n", static_cast<int>(error));
    return false;
  }
  s->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // SIGTERM is taken here only when the program blocked it for that purpose.
  sigset_t blocked;
  sigemptyset(&blocked);
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTERM) == 1) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    s->signal_fd = ::signalfd(-1, &term, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  s->host = host();
  MessageSocket* raw = s.get();
  s->thread.start([raw] { watch(raw); });
  socket_state() = std::move(s);
  return true;
}

void stop_message_socket() { stop(socket_state()); }

void on_sheet_command(int32_t id, int32_t value) {
  // Without a window there is no configuration to build a sheet of: the
  // option is kept for the next build.
  if (WindowState* w = current_window_state())
    w->configuration.sheet_flow.on_sheet_option_command(id, value);
  else
    kv::sheet::apply_sheet_option(id, value);
}

}  // namespace plenzo
