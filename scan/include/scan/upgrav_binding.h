// scan's binding to the firmware upgrade library "Upgrav.dll"
// (libUpgrav.so), loaded on first use and kept for the life of the library
// state (library_state.h): from libscan.so's own folder, or the folder the
// state was made with. Missing library or function: neutral answers.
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

}  // namespace kv::scan::upgrav

// Upgrav's CheckIf2D: 1 second generation, 0 other or Upgrav missing, -2 port
// cannot be opened.
KV_EXPORT int Check2DScanner();
// Passes n to Upgrav's setcom and stores "COM<n>:115200" as the port text;
// returns that text's length.
KV_EXPORT int SetUpgradeCom(int port);
