// Stand-in for libUpgrav.so with scripted answers, for scan's binding tests.
// Built twice: the full stand-in, and a bare one (UPGRAV_STUB_BARE) that
// lacks CheckIf2D, start_upgrade and the progress functions.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_check2d{1};
std::atomic<int> g_setcom_port{-1};
std::atomic<int> g_setcom_calls{0};
std::atomic<int> g_upgrade_result{0};
std::atomic<int> g_upgrade_calls{0};
std::atomic<int> g_progress{0};
std::mutex g_path_lock;
std::string g_last_path;
}  // namespace

// Scripting and inspection for tests. Keys: "check2d", "upgrade_result",
// "progress" (set/get); "setcom_port", "setcom_calls", "upgrade_calls" (get).
STUB_EXPORT void upgrav_stub_set(const char* key, int value) {
  std::string k = key;
  if (k == "check2d") g_check2d = value;
  if (k == "upgrade_result") g_upgrade_result = value;
  if (k == "progress") g_progress = value;
  if (k == "reset") {
    g_check2d = 1, g_setcom_port = -1, g_setcom_calls = 0;
    g_upgrade_result = 0, g_upgrade_calls = 0, g_progress = 0;
  }
}

STUB_EXPORT int upgrav_stub_get(const char* key) {
  std::string k = key;
  if (k == "check2d") return g_check2d;
  if (k == "setcom_port") return g_setcom_port;
  if (k == "setcom_calls") return g_setcom_calls;
  if (k == "upgrade_result") return g_upgrade_result;
  if (k == "upgrade_calls") return g_upgrade_calls;
  if (k == "progress") return g_progress;
  return -999;
}

// Copies the path last given to start_upgrade into out (cap bytes).
STUB_EXPORT void upgrav_stub_last_path(char* out, int cap) {
  std::lock_guard<std::mutex> lock(g_path_lock);
  std::strncpy(out, g_last_path.c_str(), static_cast<size_t>(cap) - 1);
  out[cap - 1] = 0;
}

STUB_EXPORT int setcom(int port) {
  g_setcom_port = port;
  ++g_setcom_calls;
  return static_cast<int>(std::to_string(port).size()) + 7;  // "\\.\COM" + n
}

#ifndef UPGRAV_STUB_BARE
STUB_EXPORT int CheckIf2D() { return g_check2d; }

STUB_EXPORT int start_upgrade(const char* path) {
  ++g_upgrade_calls;
  {
    std::lock_guard<std::mutex> lock(g_path_lock);
    g_last_path = path ? path : "";
  }
  if (!path) return -1;
  if (g_upgrade_result == 0) g_progress = 100;
  return g_upgrade_result;
}

STUB_EXPORT int get_upg_progress() { return g_progress; }
STUB_EXPORT int set_upg_progress(int v) { return g_progress = v; }
STUB_EXPORT void reset_upg_progress() { g_progress = 0; }
#endif
