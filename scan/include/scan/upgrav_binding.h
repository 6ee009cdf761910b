// scan's binding to the firmware upgrade library "Upgrav.dll"
// (libUpgrav.so), loaded from libscan.so's own folder on first use and kept
// for the life of the process. Missing library or function: neutral answers.
#pragma once
#include <optional>
#include <string>

#include <platform/export.h>

namespace kv::scan::upgrav {

// Loads the library when it is not loaded yet; true when it is loaded.
bool loaded();
// CheckIf2D; 0 when missing.
int check_if_2d();
// setcom(n); false when nothing was called.
bool setcom(int port);
// start_upgrade(path) (narrow ANSI path); nullopt when the library or the
// function is missing. Blocks for the whole transfer.
std::optional<int> start_upgrade(const char* path);
// get_upg_progress; 0 when missing.
int get_progress();
// set_upg_progress / reset_upg_progress; nothing when missing.
void set_progress(int value);
void reset_progress();

// Tests: load the library from `dir` instead of libscan.so's folder from the
// next call on (an empty text restores the default). The binding forgets the
// library it held; the old handle stays loaded.
void set_library_dir_for_tests(const std::string& dir);

}  // namespace kv::scan::upgrav

// Upgrav's CheckIf2D: 1 second generation, 0 other or Upgrav missing, -2 port
// cannot be opened.
KV_EXPORT int Check2DScanner();
// Passes n to Upgrav's setcom and stores "COM<n>:115200" as the port text;
// returns that text's length.
KV_EXPORT int SetUpgradeCom(int port);
