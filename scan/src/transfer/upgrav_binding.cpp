// Binding to the firmware upgrade library.
#include <platform/dynlib.h>
#include <platform/text.h>

#include "scan/library_state.h"
#include "scan/upgrav_binding.h"

namespace kv::scan::upgrav {
namespace {

using IntFn = int (*)();
using IntArgFn = int (*)(int);
using PathFn = int (*)(const char*);
using VoidFn = void (*)();

// The symbol is looked up again on every call. When the library cannot be loaded the result is
// nullptr, and each wrapper falls back to its own default.
template <typename Fn>
Fn function(const char* name) {
  void* h = library_state().upgrav.handle();
  return h ? reinterpret_cast<Fn>(kv::dynlib::symbol(h, name)) : nullptr;
}

}  // namespace

// Asking whether the library is loaded also triggers the load through handle().
bool loaded() { return library_state().upgrav.handle() != nullptr; }

int check_if_2d() {
  auto fn = function<IntFn>("CheckIf2D");
  return fn ? fn() : 0;
}

// This returns false only when the function is missing. setcom's own return value is dropped.
bool setcom(int port) {
  auto fn = function<IntArgFn>("setcom");
  if (!fn) return false;
  fn(port);
  return true;
}

// nullopt tells a missing function apart from any result that start_upgrade itself returns.
std::optional<int> start_upgrade(const char* path) {
  auto fn = function<PathFn>("start_upgrade");
  if (!fn) return std::nullopt;
  return fn(path);
}

// A missing function gives 0, the same as a real progress of 0.
int get_progress() {
  auto fn = function<IntFn>("get_upg_progress");
  return fn ? fn() : 0;
}

void set_progress(int value) {
  if (auto fn = function<IntArgFn>("set_upg_progress")) fn(value);
}

void reset_progress() {
  if (auto fn = function<VoidFn>("reset_upg_progress")) fn();
}

}  // namespace kv::scan::upgrav

namespace kv::scan {

// The load runs under the lock, so two threads never load the library twice, and a failed load is
// tried again on the next call. With no folder set, the folder of the module holding
// upgrav::loaded is used.
void* UpgravLibrary::handle() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!handle_) {
    // Beside libscan.so (the programs' folder), never the system search path.
    std::string dir = dir_.empty() ? kv::dynlib::module_dir(reinterpret_cast<const void*>(&upgrav::loaded)) : dir_;
    handle_ = kv::dynlib::load("Upgrav.dll", dir);
  }
  return handle_;
}

}  // namespace kv::scan
