/*
 * Keeps upgrade progress in the shared upload_progress counter, turning block numbers into a value
 * scaled by the unit. Also keeps the last failure text. Separate mutexes guard the step totals and
 * the text.
 */
#include "scanvira/upgrade_progress.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "scan/plain_state.h"

namespace kv::scanvira {

namespace {

// The bytes per step, 128 until SetProgressUnit changes it.
std::atomic<uint32_t> g_unit{128};

struct Steps {
  std::mutex lock;
  int64_t total = 0;
  int last = 0;
};
Steps g_steps;

std::mutex g_text_lock;
char g_failure_text[256];

}  // namespace

int GetProgressCounter() { return kv::scan::g_plain.upload_progress.load(); }

void SetProgressCounter(int value) { kv::scan::g_plain.upload_progress.store(value); }

void SetProgressUnit(uint32_t bytes) { g_unit = bytes; }

uint32_t ProgressUnit() { return g_unit; }

void UpgradeProgressStep(int n) {
  std::lock_guard lk(g_steps.lock);
  if (n < 0) {
    g_steps.total = 0;
    g_steps.last = 0;
    return;
  }
  // A number below the last one means the count restarted, so the finished run's last number is
  // kept in the total: with last 257 and then n 3, the total becomes 257.
  if (n < g_steps.last) g_steps.total += g_steps.last;
  g_steps.last = n;
  // 64-bit, so long transfers in large units cannot overflow; C++ division
  // truncates toward zero.
  const int64_t value = (g_steps.total + n - 2) * static_cast<int64_t>(g_unit.load()) / 1024;
  kv::scan::g_plain.upload_progress.store(static_cast<int>(value));
}

std::string LastFailureText() {
  std::lock_guard lk(g_text_lock);
  return g_failure_text;
}

void SetLastFailureText(const char* text) {
  std::lock_guard lk(g_text_lock);
  // A null text is stored as empty, and text longer than 255 characters is cut off.
  std::snprintf(g_failure_text, sizeof g_failure_text, "%s", text ? text : "");
}

}  // namespace kv::scanvira
