// Upgrade: the checks on the caller's thread, the switch of the scanner into
// its boot loader, and the wait for a USB virtual COM port that goes away
// and comes back when the scanner restarts.
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/export.h"
#include "platform/named_file.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/text_helpers.h"
#include "scanvira/boot_identity.h"
#include "scanvira/boot_upgrade.h"
#include "scanvira/connection.h"
#include "scanvira/firmware_reader.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"
#include "scanvira/upgrade_progress.h"
#include "scanvira/usb_ports.h"

namespace kv::scanvira {

namespace {

using kv::scan::kPlainNoScanner;
using kv::scan::kPlainNotUpgradeMode;
using kv::scan::kPlainOk;

constexpr uint32_t kGoneWaitMs = 5000, kGoneLimitMs = 6000;
constexpr uint32_t kBackWaitMs = 3000, kBackLimitMs = 60000;
constexpr uint32_t kPollPauseMs = 300;
constexpr uint32_t kOpenPauseMs = 1000;
constexpr int kOpenTries = 3;
constexpr uint32_t kLoaderStartMs = 1000;

// The stored port's name: its text before the ":".
std::u16string stored_port_name() {
  const std::u16string text = kv::scan::stored_port_text();
  return text.substr(0, text.find(u':'));
}

int open_stored_port() {
  return SerialOpen(stored_port_name().c_str(), static_cast<uint32_t>(LastGoodRate())) == 0 ? kPlainOk
                                                                                             : kPlainNoScanner;
}

// The file's size, or -1 when it does not open.
int64_t file_size(const std::string& path) {
  std::FILE* f = kv::named_file::fopen_read(path.c_str(), kv::kFirmwareFileMax);
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

}  // namespace

int UsbCom() {
  if (kv::scan::stored_port_text().empty()) return kPlainNoScanner;
  const std::u16string name = stored_port_name();
  const uint64_t start = clock::now_ms();
  while (kv::scan::PortPresent(name) != 1 && clock::now_ms() - start < kBackLimitMs) {
    kv::scan::WaitForComChange(kBackWaitMs);
    if (kv::scan::PortPresent(name) == 1) break;
    clock::sleep(kPollPauseMs);
  }
  for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
    clock::sleep(kOpenPauseMs);
    if (open_stored_port() == kPlainOk) {
      trace_text("after  InitComm success\r\n");
      return kPlainOk;
    }
    trace_text("USBCOM after  InitComm fail\r\n");
    tracef("UsbCom() bTryReOpenCom %d \r\n", attempt);
  }
  return kPlainNoScanner;
}

int ReopenAfterUpgrade() {
  SerialClose();
  clock::sleep(kOpenPauseMs);
  return open_stored_port();
}

namespace {

// Waits for the port to go away (or the limit to pass); false when someone
// else connected meanwhile.
bool wait_port_gone(const std::u16string& name) {
  const uint64_t start = clock::now_ms();
  for (;;) {
    if (Connected()) return false;
    kv::scan::WaitForComChange(kGoneWaitMs);
    if (kv::scan::PortPresent(name) != 1 || clock::now_ms() - start > kGoneLimitMs) return true;
    clock::sleep(kPollPauseMs);
  }
}

// The waiting thread's work under `held`, which it releases before the
// upgrade thread takes the port.
void wait_usb_then_upgrade(const std::u16string& path, ExchangeLock& held, bool idle) {
  const std::u16string name = stored_port_name();
  bool gone = false;
  if (idle)
    // Only the wait is idle work: the port's reader and the upgrade that
    // this thread starts next would inherit its priority.
    kv::run_at_idle_priority([&] { gone = wait_port_gone(name); });
  else
    gone = wait_port_gone(name);
  // Someone else connected meanwhile: nothing to upgrade here.
  if (!gone) return;
  const int r = UsbCom();
  if (r != kPlainOk) {
    kv::scan::set_plain_error(r);
    return;
  }
  held.unlock();
  StartUpgradeThread(path.c_str());
}

}  // namespace

void WaitUsbPortThenUpgrade(const std::u16string& path) {
  ExchangeLock lock = LockExchange();
  wait_usb_then_upgrade(path, lock, false);
}

}  // namespace kv::scanvira

using namespace kv::scanvira;

KV_EXPORT int Upgrade(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainBadFile, [&]() -> int {
    using namespace kv::scan;
    if (!path) return kPlainNoFile;
    const std::u16string p(path);
    const std::string file = kv::text::to_utf8(p);
    const bool script = EndsWithNoCase(file, ".scp");
    if (!script && !EndsWithNoCase(file, ".pkg") && !EndsWithNoCase(file, ".bin")) return kPlainBadFile;
    ExchangeLock lock = LockExchange();
    // A script package that does not open is the thread's to report (4).
    const int64_t size = file_size(file);
    if (!script && size >= 0 && size < kFirmwareMinBytes) {
      set_plain_error(kPlainBadFile);
      SerialClose();
      SetConnectionMarker(-1);
      return kPlainBadFile;
    }
    char vendor[128] = {}, model[128] = {}, version[128] = {};
    if (!script && ReadFirmwareInfo(file, vendor, model, version) != 0) return kPlainBadFile;
    // From here on an upgrade runs: the last one's end (99999999) must not
    // read as this one's while its thread starts or a USB port comes back.
    const auto started = [] { SetProgressCounter(0); };
    if (g_plain.direct_upgrade.load() == 0) {
      const std::u16string port = kv::scan::stored_port_text().substr(0, kv::scan::stored_port_text().find(u':'));
      int usb;
      do usb = kv::scanvira::IsUsbCommPort(port.c_str());
      while (usb == -1);
      if (!script) {
        const int r = IsFirmwareCompatible(vendor, model, version);
        if (r != kPlainOk) return r;
      }
      if (WriteBlock("UPGRAD", 0) < 0) return kPlainNotUpgradeMode;
      tracef("Upgrade bUSBCOM %d\r\n", usb);
      started();
      if (usb == 1) {
        // The scanner restarts into its loader and its port goes away meanwhile.
        SerialClose();
        SetConnectionMarker(-1);
        lock.unlock();
        SpawnHoldingExchange([p](ExchangeLock& held) { wait_usb_then_upgrade(p, held, true); });
        return kPlainOk;
      }
      kv::clock::sleep(kLoaderStartMs);
      SerialFlush();
    }
    started();
    lock.unlock();
    StartUpgradeThread(p.c_str());
    return kPlainOk;
  });
}
