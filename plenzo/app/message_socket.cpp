// The viewer's option commands arrive as datagrams on the socket named by
// the window title (a second plenzo's on one of its own); SIGTERM ends the
// loop as a closed window does, whether or not a socket could be bound. One
// thread waits on both and hands each to the window thread as a record.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sheets/nulvo_sheet.h"
#include "sheets/sheet_options.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/title_socket.h"
#include "plenzo/shell/services.h"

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
    // A descriptor of -1 (no socket, SIGTERM not blocked) is left out by poll.
    const int listener_fd = s->listener ? s->listener->fd() : -1;
    pollfd fds[3] = {{s->stop_fd, POLLIN, 0}, {s->signal_fd, POLLIN, 0}, {listener_fd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      // Anything else fails again at once: say so and end, not spin.
      std::fprintf(stderr, "plenzo: the viewer's options and SIGTERM no longer reach this window: poll failed (%s)\n",
                   std::strerror(errno));
      return;
    }
    if (fds[0].revents) return;
    if (fds[1].revents) {
      signalfd_siginfo info;
      if (::read(s->signal_fd, &info, sizeof info) == sizeof info)
        if (s->host) s->host->post_record({kEventEnd, 0, 0});
    }
    if (fds[2].revents)
      while (auto d = s->listener->receive(0))
        if (s->host) s->host->post_record({kEventCommand, d->id, d->value});
  }
}

const char* why(kv::title_socket::BindError error) {
  using kv::title_socket::BindError;
  switch (error) {
    case BindError::Folder: return "there is no private folder";
    case BindError::Name: return "the name is too long for a socket";
    case BindError::InUse: return "another program has it";
    default: return "the system refused it";
  }
}

// The title's socket; when another plenzo has the title, one of this
// process's own ("<title>.<pid>"). The name bound goes into `name`.
std::unique_ptr<kv::title_socket::Listener> bind_socket(const std::string& title, std::string* name, bool* second) {
  using kv::title_socket::BindError;
  *name = title;
  *second = false;
  BindError error = BindError::None;
  auto listener = kv::title_socket::Listener::bind(title, &error);
  if (!listener && error == BindError::InUse) {
    *second = true;
    *name = title + "." + std::to_string(::getpid());
    listener = kv::title_socket::Listener::bind(*name, &error);
  }
  if (!listener)
    std::fprintf(stderr,
                 "plenzo: the viewer's options cannot reach this window: the socket \"%s\" cannot be bound (%s)\n",
                 name->c_str(), why(error));
  return listener;
}

}  // namespace

bool start_message_socket(const std::u16string& title) {
  if (socket_state()) return true;
  auto s = std::make_unique<MessageSocket>();
  std::string name;
  bool second = false;
  s->listener = bind_socket(kv::text::to_utf8(title), &name, &second);
  if (!s->listener && second) return false;  // its viewer would post to the other plenzo
  // SIGTERM is taken here only when the program blocked it for that purpose.
  sigset_t blocked, term;
  sigemptyset(&blocked);
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  const bool take_term = pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTERM) == 1;
  s->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s->stop_fd < 0) {
    // A thread nothing could wake would hold up the end for good: none is
    // started. SIGTERM, blocked for it, gets its default back and still ends
    // the program.
    std::fprintf(stderr,
                 "plenzo: the viewer's options cannot reach this window: no event descriptor for its thread (%s)\n",
                 std::strerror(errno));
    s->listener.reset();
    if (ProgramSystem* system = current_program_system()) system->set_window_socket(std::string());
    if (take_term) pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    return !second;  // a second one's viewer would post to the other plenzo
  }
  if (ProgramSystem* system = current_program_system()) system->set_window_socket(s->listener ? name : std::string());
  if (take_term) s->signal_fd = ::signalfd(-1, &term, SFD_CLOEXEC | SFD_NONBLOCK);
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
