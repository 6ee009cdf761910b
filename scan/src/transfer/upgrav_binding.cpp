// Binding to the firmware upgrade library.
#include <mutex>

#include <platform/dynlib.h>
#include <platform/text.h>

#include "scan/upgrav_binding.h"

namespace kv::scan::upgrav {
namespace {

using IntFn = int (*)();
using IntArgFn = int (*)(int);
using PathFn = int (*)(const char*);
using VoidFn = void (*)();

std::mutex g_lock;
void* g_handle = nullptr;
std::string g_dir_override;

void* handle() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_handle) {
    // Beside libscan.so (the programs' folder), never the system search path.
    std::string dir = g_dir_override.empty()
                          ? kv::dynlib::module_dir(reinterpret_cast<const void*>(&handle))
                          : g_dir_override;
    g_handle = kv::dynlib::load("Upgrav.dll", dir);
  }
  return g_handle;
}

template <typename Fn>
Fn function(const char* name) {
  void* h = handle();
  return h ? reinterpret_cast<Fn>(kv::dynlib::symbol(h, name)) : nullptr;
}

}  // namespace

bool loaded() { return handle() != nullptr; }

int check_if_2d() {
  auto fn = function<IntFn>("CheckIf2D");
  return fn ? fn() : 0;
}

bool setcom(int port) {
  auto fn = function<IntArgFn>("setcom");
  if (!fn) return false;
  fn(port);
  return true;
}

std::optional<int> start_upgrade(const char* path) {
  auto fn = function<PathFn>("start_upgrade");
  if (!fn) return std::nullopt;
  return fn(path);
}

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

void set_library_dir_for_tests(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_dir_override = dir;
  g_handle = nullptr;
}

}  // namespace kv::scan::upgrav
