// Starting and watching the tool programs and the viewer, the sheet path,
// the click into the window after a tool ends, and the communication lock.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "platform/user_lock.h"
#include "plenzo/shell/services.h"
#include "plenzo/shell/services/living.h"

extern char** environ;

namespace plenzo {

using namespace kv::host;

namespace {

// The system that lives now: the one pointer the services' fixed callers
// (the device flow, the window's commands) reach it through.
ProgramSystem* g_current_system = nullptr;

std::u16string folder16() {
  char16_t dir[4096];
  exe_directory(dir, sizeof dir / sizeof dir[0]);
  return dir;
}

std::string utf8(const char16_t* s) { return kv::text::to_utf8(std::u16string_view(s, kv::text::u16len(s))); }

}  // namespace

ProgramSystem::ProgramSystem() : previous_(enter_living(g_current_system, this)) {}

ProgramSystem::~ProgramSystem() {
  // Not the virtual one: a derived system is already gone here.
  ProgramSystem::drop_comm_lock();
  leave_living(g_current_system, this, &ProgramSystem::previous_);
}

ProgramSystem* current_program_system() { return g_current_system; }

void ProgramSystem::reap_unwatched() {
  std::erase_if(unwatched_, [&](intptr_t pid) { return poll_process(pid) == 1; });
}

// The services work for the window: without a host nothing starts and no
// lock is taken.
void ProgramSystem::start_program(const char* subfolder, const char16_t* name, const char16_t* params) {
  if (!host() || !name) return;
  std::string file = utf8(name);
  for (char& c : file)
    if (c == '\\') c = '/';
  if (file.size() >= 4) {
    std::string ext = file.substr(file.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".exe") file.resize(file.size() - 4);
  }
  const std::string path = native_path(folder16().c_str()) + subfolder + file;
  std::vector<std::string> args;
  if (params && *params) args.push_back(utf8(params));  // one argument, never through a shell
  reap_unwatched();
  if (watched_ > 0) unwatched_.push_back(watched_);
  watched_ = start_process(path, args);
}

intptr_t ProgramSystem::start_process(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Not plenzo's blocked SIGTERM (its signalfd) nor its ignored signals.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The viewer posts its options to the socket named here: this plenzo's,
  // not another's of the same title.
  constexpr std::string_view kWindowVariable = "KESTRAVON_MAIN_WINDOW=";
  std::vector<std::string> own;
  if (!window_socket_.empty()) own.push_back(std::string(kWindowVariable) + window_socket_);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with(kWindowVariable)) envp.push_back(*e);
  for (std::string& e : own) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

int ProgramSystem::poll_process(intptr_t process) {
  if (process <= 0) return 1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == 0 ? 0 : 1;  // an unknown process counts as ended
}

int ProgramSystem::take_comm_lock() {
  if (lock_.held()) return 1;
  switch (kv::user_lock::try_take("ZevoCommLock", &lock_)) {
    case kv::user_lock::Take::Held: return 1;
    case kv::user_lock::Take::Busy: return 0;
    case kv::user_lock::Take::Unavailable: break;
  }
  // Without the lock nothing tells this plenzo from a second one: neither
  // talks to a scanner.
  if (!said_unavailable_)
    std::fprintf(stderr,
                 "plenzo: the communication lock cannot be made (no private folder, and its name is held by another "
                 "user or cannot be bound): no device operation is started\n");
  said_unavailable_ = true;
  return 0;
}

void ProgramSystem::drop_comm_lock() { lock_.release(); }

void run_companion(const char16_t* name, const char16_t* params) {
  if (ProgramSystem* s = current_program_system()) s->start_program("Ferroquill/", name, params);
}

void run_viewer(const char16_t* name, const char16_t* params) {
  if (ProgramSystem* s = current_program_system()) s->start_program("DovoverAviduvor/", name, params);
}

int ProgramSystem::poll_watched() {
  Host* h = host();
  if (h) reap_unwatched();
  if (watched_ <= 0) return 1;
  if (h && poll_process(watched_) == 0) return 0;
  watched_ = -1;
  return 1;
}

int poll_child_process() {
  ProgramSystem* s = current_program_system();
  return s ? s->poll_watched() : 1;
}

char16_t* build_sheet_path(char16_t* out, size_t capacity, const char16_t* model) {
  if (!out || capacity == 0) return out;
  std::u16string path = folder16() + u"DovoverAviduvor/";
  // The model comes from a scanner or a file: it must stay one file name.
  for (const char16_t* p = model; p && *p; ++p) path += (*p == u'/' || *p == u'\\') ? u'_' : *p;
  path += u".rtf";
  const size_t n = std::min(path.size(), capacity - 1);
  std::copy_n(path.begin(), n, out);
  out[n] = 0;
  return out;
}

void simulate_click() {
  Host* h = host();
  if (!h) return;
  // Into our own window only: activate it and queue the clicks there.
  h->activate();
  for (int i = 0; i < 10; ++i) {
    h->post_record({kEventLeftDown, 10, 10});
    h->post_record({kEventLeftUp, 10, 10});
  }
}

int acquire_comm_lock() {
  ProgramSystem* s = current_program_system();
  if (!s || s->multi_instance()) return 1;
  return host() ? s->take_comm_lock() : 1;
}

void release_comm_lock() {
  ProgramSystem* s = current_program_system();
  if (s && host()) s->drop_comm_lock();
}

}  // namespace plenzo
