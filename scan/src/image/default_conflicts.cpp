// Default-value conflicts of a download, and the merge that follows: a
// configured byte where the scanner's defaults and the configuration's
// defaults differ. They are logged to conflict.log in the user's data folder
// and decided by the conflict choice; without a remembered choice the
// download waits for the caller's answer (worker result 36).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <platform/clock.h>
#include <platform/no_follow.h>
#include <platform/user_folders.h>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/generation.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/transfer.h"

namespace kv::scan {
namespace {

constexpr const char* kConflictLog = "conflict.log";
constexpr uint8_t kTakeConfiguration = 0x01;  // choice bit 0: the configuration's value wins
constexpr uint8_t kRemembered = 0x80;         // choice bit 7: never ask again
constexpr uint32_t kWaitStepMs = 50;

bool conflicts(const uint8_t* scanner, const uint8_t* defaults, const uint8_t* mask, size_t i) {
  return mask[i] != 0 && scanner[i] != defaults[i];
}

// The log of this check, emptied: it holds the last check's conflicts only.
// Written as the suite's other logs (no link followed at the name), in the
// folder checked; nullptr when it cannot be, and the check goes on without it.
FILE* open_conflict_log() {
  const auto folder = kv::user_folders::make_data();
  return folder ? kv::no_follow::fopen_write_at(folder->fd(), kConflictLog, "w+") : nullptr;
}

}  // namespace

void MergeConfigImage(uint8_t* scanner, const uint8_t* defaults, const uint8_t* mask, size_t n) {
  uint8_t* image = parameter_image();
  n = std::min(n, kImageSize);
  for (size_t i = 0; i < n; ++i)
    if (mask[i] != 0 && image[i] != defaults[i]) scanner[i] = image[i];
  std::memcpy(image, scanner, n);
}

int ParamIndexOfOffset(int offset) {
  const int32_t* list = current_offset_list();
  if (!list) return 0;
  // Index 0 holds offset 0; a later 0 ends the list.
  for (int i = 0; i < kOffsetListEntries; ++i) {
    if (list[i] == offset) return i;
    if (i > 0 && list[i] == 0) break;
  }
  return 0;
}

int LogDefaultConflict(const uint8_t* scanner, const uint8_t* defaults, uint8_t* mask) {
  const uint8_t choice = g_plain.conflict_choice.load();
  FILE* log = nullptr;
  bool any = false;
  for (size_t i = 0; i < kImageSize; ++i) {
    if (!conflicts(scanner, defaults, mask, i)) continue;
    if (!any) log = open_conflict_log();
    any = true;
    if (log) {
      int offset = static_cast<int>(i);
      std::fprintf(log,
                   "config file defult value conflict ! offset 0x%x(%d) ParamIdx:%d scanner def: 0x%x %s def: "
                   "0x%x\n\r",
                   static_cast<unsigned>(offset), offset, ParamIndexOfOffset(offset), scanner[i],
                   generation().conflict_default_tag, defaults[i]);
    }
    if ((choice & kTakeConfiguration) == 0) mask[i] = 0;  // the scanner's value stays
  }
  if (log) std::fclose(log);
  return any && (choice & kRemembered) == 0 ? kPlainConflictWait : kPlainOk;
}

void RedecideConflicts(const uint8_t* scanner, const uint8_t* defaults, const uint8_t* full_mask, uint8_t* mask) {
  const bool take = (g_plain.conflict_choice.load() & kTakeConfiguration) != 0;
  for (size_t i = 0; i < kImageSize; ++i)
    if (conflicts(scanner, defaults, full_mask, i)) mask[i] = take ? full_mask[i] : 0;
}

int WaitForConflictChoice() {
  for (;;) {
    if (g_plain.worker_result.load() != kPlainConflictWait) return kPlainOk;
    // Nobody can answer for a scanner that is gone: end instead of waiting on.
    if (!generation().connected()) {
      int32_t waiting = kPlainConflictWait;
      if (g_plain.worker_result.compare_exchange_strong(waiting, kPlainNoScanner)) return kPlainNoScanner;
      return kPlainOk;
    }
    kv::clock::sleep(kWaitStepMs);
  }
}

}  // namespace kv::scan

KV_EXPORT void SetParamConflictChoice(int choice) {
  kv::guarded([&] {
    const uint8_t value = static_cast<uint8_t>(choice & 0xFF);
    kv::scan::g_plain.conflict_choice = value;
    kv::scan::set_worker_result(kv::scan::kPlainOk);
    if (value & kv::scan::kRemembered) kv::scan::WriteConflictChoice(value);
  });
}
