// plenzo's start-up, step by step, to the first 822 x 610 frame on the
// headless host over the program folder (build/bin): the scan library's
// load and binding, InitDLLConfig, fonts (render_init), the skins
// (character.def and the fourteen control skins), the rest of the main
// window, and the first frame. Each run is a fresh process (the library
// initialises once per process); the figures are medians of the runs.
// Then the real program: offscreen, from its start until its message socket
// is bound, ended with SIGTERM.
//   bench_plenzo_start [runs]        (default 10)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/app/app.h"
#include "plenzo/app/main_window.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/shell/shell.h"
#include "platform/dynlib.h"
#include "private_root.h"
#include "bench_report.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

const char* const kSteps[] = {"load scan (dlopen)", "bind + InitDLLConfig", "fonts (render_init)", "skins",
                              "main window", "first frame", "total"};

// One start-up in this process; prints "step ms" lines.
int run_once() {
  using namespace plenzo;
  using namespace kv::host;
  HeadlessHost host(HeadlessHost::Clock::System);
  kv::ui::Context context({.host = &host});
  kv::ui::ContextScope current(context);
  Shell shell(kv::ui::library_entry_points(), application_entry_points());
  const Clock::time_point start = Clock::now();
  double t[7];
  Clock::time_point s = Clock::now();
  void* lib = kv::dynlib::load("scan.dll", kv::dynlib::program_dir());
  t[0] = ms_since(s);
  s = Clock::now();
  if (!lib || plenzo::load_scan_library() != plenzo::LoadOutcome::kBound) return 1;
  t[1] = ms_since(s);
  build_key_table();
  create_main_window(host);
  shell.ui().create_back_buffer(&host);
  s = Clock::now();
  if (shell.ui().render_init() < 0) return 1;
  shell.ui().stage_init();
  t[2] = ms_since(s);
  s = Clock::now();
  load_window_skins();
  t[3] = ms_since(s);
  s = Clock::now();
  build_window_content();
  t[4] = ms_since(s);
  s = Clock::now();
  host.show();
  EventRecord r{kEventPaint, 0, 0};
  dispatch_event(r);
  render_frame();
  t[5] = ms_since(s);
  t[6] = ms_since(start);
  if (host.presented().empty()) return 1;
  for (int i = 0; i < 7; ++i) std::printf("%d %.3f\n", i, t[i]);
  std::fflush(stdout);
  _exit(0);  // the libraries' threads may run; as the program's Exit does
}

// Runs argv with its output read back; the output.
std::string run_capture(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The real program offscreen, with `root` for its private folder: ms from
// its start until its socket is bound.
double program_start(const std::string& plenzo, const std::string& root) {
  const std::string run_dir = kv::test::make_runtime_folder(root).string();
  const std::string socket = run_dir + "/kestravon/Kestravon Dravelkit";
  const std::string root_variable = std::string(kv::test::kPrivateRootVariable) + "=";
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind(root_variable, 0) == 0)
      continue;
    env_strings.push_back(v);
  }
  env_strings.push_back(root_variable + root);
  env_strings.push_back("XDG_RUNTIME_DIR=" + run_dir);
  env_strings.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& v : env_strings) envp.push_back(v.data());
  envp.push_back(nullptr);
  char* args[] = {const_cast<char*>(plenzo.c_str()), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const Clock::time_point start = Clock::now();
  const int rc = posix_spawn(&pid, plenzo.c_str(), &fa, nullptr, args, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  double ms = -1;
  struct stat st;
  while (ms_since(start) < 10000) {
    if (stat(socket.c_str(), &st) == 0) {
      ms = ms_since(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--once") == 0) return run_once();
  const bool short_run = kv::bench::short_mode(argc, argv);
  const int runs = short_run ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  // This very program (its folder may stand for the installed layout's).
  const std::string self = "/proc/self/exe";
  std::map<int, std::vector<double>> steps;
  for (int i = 0; i < runs; ++i) {
    const std::string out = run_capture({self, "--once"});
    int step;
    double ms;
    for (const char* p = out.c_str(); std::sscanf(p, "%d %lf", &step, &ms) == 2;) {
      steps[step].push_back(ms);
      p = std::strchr(p, '\n');
      if (!p) break;
      ++p;
    }
  }
  std::printf("plenzo start-up on the headless host, median of %d runs (ms)\n", runs);
  for (int i = 0; i < 7; ++i) std::printf("  %-24s %8.2f\n", kSteps[i], median(steps[i]));
  if (steps.size() < 7) {
    std::printf("the start-up steps were not all timed\n");
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-bench-plenzo-XXXXXX";
  const char* dir = mkdtemp(dir_template.data());
  if (!dir) return 1;
  std::vector<double> program;
  for (int i = 0; i < runs; ++i) program.push_back(program_start(kv::dynlib::program_dir() + "/plenzo", dir));
  std::printf("plenzo offscreen, start to message socket bound: median %.1f ms, best %.1f ms (target < 300)\n",
              median(program), *std::min_element(program.begin(), program.end()));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return *std::min_element(program.begin(), program.end()) < 0 ? 1 : 0;  // -1: plenzo did not start
}
