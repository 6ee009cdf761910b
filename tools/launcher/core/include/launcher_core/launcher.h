// What the launcher does below its window: the three programs in its own
// folder and starting one of them.
#pragma once
#include <string>

namespace kv::launcher {

constexpr char kCannotOpen[] = "Cann't open application.";

struct ProgramPaths {
  std::string editor, packager, downloader;
};

// The programs in `own_folder` (no trailing '/').
ProgramPaths ProgramsIn(const std::string& own_folder);

// Starts the program with the argument vector {path} alone, the launcher's
// environment and current folder, in a session of its own; does not wait
// for it. The child is reaped when it ends. 0 when it started, else non-zero.
int StartProgram(const std::string& path);

}  // namespace kv::launcher
