// Firmware and script upgrades through Upgrav: the file checks of Upgrade
// and the upgrade thread, which blocks in start_upgrade, maps its result to
// a plain error and then makes the scanner leave host link.
#include <algorithm>
#include <cctype>
#include <string>

#include <platform/clock.h>
#include <platform/text.h>
#include <platform/thread.h>

#include "firmware_package.h"
#include "scan/global_connection.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"
#include "scan/upgrav_binding.h"

namespace kv::scan {
namespace {

constexpr size_t kPathChars = 255;
constexpr int64_t kFirmwareMinBytes = 20480;

std::string lower_suffix(const std::u16string& path) {
  if (path.size() < 4) return {};
  std::string s;
  for (char16_t c : path.substr(path.size() - 4))
    s.push_back(c < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?');
  return s;
}

}  // namespace

int32_t MapUpgradeResult(int result) {
  switch (result) {
    case 0: return kPlainOk;
    case -1: return kPlainNoFile;
    case -2: return kPlainNoScanner;
    case -3:
    case -4: return kPlainMismatch;
    case -5: return kPlainOsRefused;
    case -6: return kPlainVersion;
    default: return kPlainUpgradeFailed;
  }
}

void UpgradeThread(const char16_t* path) {
  // Nothing would ever report the end of this upgrade: say that it failed.
  if (!path || !upgrav::loaded()) {
    set_worker_result(kPlainUpgradeFailed);
    return;
  }
  std::string ansi = kv::text::to_ansi(std::u16string_view(path, kv::text::u16len(path)));
  std::optional<int> result = upgrav::start_upgrade(ansi.c_str());
  int32_t mapped = result ? MapUpgradeResult(*result) : kPlainUpgradeFailed;
  set_worker_result(mapped);
  if (mapped == kPlainOk) {
    // The scanner restarts with the new firmware before it can answer again.
    kv::clock::sleep(kUpgradeSettleMs);
    upgrav::set_progress(kUpgradeDone);
    tracef("after ui_progress tick : %d  \n\r", static_cast<int>(kv::clock::tick()));
  }
  ReopenAfterUpgrade();
  ExitHostLinkMode();
}

void StartUpgradeThread(const char16_t* path) {
  std::u16string copy(path, std::min(kv::text::u16len(path), kPathChars));
  kv::spawn_detached([copy] { UpgradeThread(copy.c_str()); });
}

}  // namespace kv::scan

KV_EXPORT int Upgrade(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainBadFile, [&]() -> int {
    using namespace kv::scan;
    if (!path) return kPlainNoFile;
    std::u16string p(path, kv::text::u16len(path));
    std::string suffix = lower_suffix(p);
    const bool firmware = suffix == ".pkg" || suffix == ".bin";
    if (!firmware && suffix != ".scp") return kPlainBadFile;
    if (firmware) {
      // A file that cannot be opened skips the size test; the version read below fails for it.
      int64_t size = kv::GetFileLength(kv::text::to_utf8(p).c_str());
      if (size >= 0 && size < kFirmwareMinBytes) {
        set_plain_error(kPlainBadFile);
        DisconnectGlobal();
        return kPlainBadFile;
      }
      if (kv::ReadPackageVersion(path, nullptr, nullptr, nullptr) < 0) return kPlainBadFile;
    }
    StartUpgradeThread(path);
    return 0;
  });
}
