#include "launcher_core/launcher.h"

#include <sys/wait.h>

#include <cerrno>

#include "platform/thread.h"
#include "scriptpkg/runner.h"

namespace kv::launcher {

ProgramPaths ProgramsIn(const std::string& own_folder) {
  return {own_folder + "/Editor", own_folder + "/Packager", own_folder + "/Downloader"};
}

int StartProgram(const std::string& path) {
  const pid_t pid = StartProcess({path}, false);
  if (pid < 0) return -1;
  // Nobody watches the child; it is only reaped, so it leaves no zombie.
  spawn_detached([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  return 0;
}

}  // namespace kv::launcher
