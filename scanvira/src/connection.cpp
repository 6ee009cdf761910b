// The connection marker, the exchange lock, the identity read and the
// connection exports.
#include "scanvira/connection.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

#include "platform/clock.h"
#include "platform/export.h"
#include "platform/serial.h"
#include "platform/thread.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scanvira/identity_block.h"
#include "scanvira/lookups.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"
#include "scanvira/simple_frame.h"
#include "scanvira/trace_hook.h"

namespace kv::scanvira {

namespace {

// -1 means no connection. Connected() needs a value above zero, so 0 also counts as not connected.
std::atomic<int> g_marker{-1};
std::atomic<int> g_last_good_rate{kRateFirst};
// The mutex is recursive, so a thread already holding it can lock it again. For example,
// IsConneted holds the lock, then ReadSysInf calls LeaveHostLink, which locks again.
std::recursive_mutex g_exchange;

// All eight bytes go out, the trailing zero included.
const char kEndHostLink[8] = {'-', '-', 'E', 'N', 'D', 'H', 'L', 0};
constexpr uint32_t kEndAnswerMs = 3000;
constexpr uint32_t kOldHostPauseMs = 500;
constexpr uint32_t kActivateSettleMs = 1000;

}  // namespace

int ConnectionMarker() { return g_marker; }
void SetConnectionMarker(int marker) { g_marker = marker; }
bool Connected() { return g_marker > 0; }
int LastGoodRate() { return g_last_good_rate; }
void SetLastGoodRate(int rate) { g_last_good_rate = rate; }

ExchangeLock LockExchange() { return ExchangeLock(g_exchange); }
ExchangeLock TryLockExchange() { return ExchangeLock(g_exchange, std::try_to_lock); }

// Returns only once the new thread holds the exchange lock, so no exchange from the caller can
// come between the spawn and the body. The lock is held until the body returns.
void SpawnHoldingExchange(std::function<void(ExchangeLock&)> body) {
  auto held = std::make_shared<std::promise<void>>();
  std::future<void> ready = held->get_future();
  spawn_detached([body = std::move(body), held] {
    ExchangeLock lock = LockExchange();
    held->set_value();
    body(lock);
  });
  ready.wait();
}

std::string CustomIdText() {
  std::string text = kv::scan::CustomFamilyLine();
  return text.empty() ? kv::scan::vendor_pattern() : text;
}

std::string HardwareCode() { return FieldText(IdentityRecord().hardware_code); }
std::string HostText() { return FieldText(IdentityRecord().host_text); }
std::string FirmwareVersion() { return FieldText(IdentityRecord().firmware_version); }

bool ConnectedUses(const char* list_name) {
  const IdentityTexts id = IdentityRecord();
  return ModelHasFeature(list_name, FieldText(id.host_text).c_str(), FieldText(id.firmware_version).c_str()) == 1;
}

bool SelectedUses(const char* list_name) {
  const kv::scan::SelectedConfiguration sel = kv::scan::selected_configuration();
  return ModelHasFeature(list_name, sel.module.c_str(), sel.version.c_str()) == 1;
}

// A failed SYSINF read closes the port and marks it disconnected. A read block is always kept as
// the identity. It is accepted only when its hardware code appears in the custom identity text,
// else the host link is left and kPlainMismatch is returned.
int ReadSysInf() {
  if (!SerialIsOpen()) return kv::scan::kPlainNoScanner;
  if (ReadBlock("SYSINF", 256) < 0) {
    SerialClose();
    SetConnectionMarker(-1);
    return kv::scan::kPlainNoScanner;
  }
  KeepIdentity(BlockBuffer());
  if (CustomIdText().find(HardwareCode()) != std::string::npos) return kv::scan::kPlainOk;
  LeaveHostLink();
  return kv::scan::kPlainMismatch;
}

// On a closed port only the marker is reset. Otherwise the end text is sent, one answer byte is
// awaited, the port is closed and direct-upgrade mode is cleared.
int LeaveHostLink() {
  ExchangeLock lock = LockExchange();
  if (!SerialIsOpen()) {
    SetConnectionMarker(-1);
    return 0;
  }
  // Boards in the HOST_AD_OLD list get a pause before the end text.
  if (ConnectedUses("HOST_AD_OLD")) clock::sleep(kOldHostPauseMs);
  writeToComm(reinterpret_cast<const uint8_t*>(kEndHostLink), sizeof kEndHostLink);
  ReadCommData(kEndAnswerMs);  // any one byte; the answer is not looked at
  trace_text("--ENDHL\r\n");
  SerialClose();
  SetConnectionMarker(-1);
  kv::scan::g_plain.direct_upgrade = 0;
  return 0;
}

}  // namespace kv::scanvira

using namespace kv::scanvira;

KV_EXPORT int IsConneted() {
  return kv::guarded(0, [&]() -> int {
    if (!Connected()) return 0;
    // Another operation owns the port: its exchanges must not be disturbed.
    ExchangeLock lock = TryLockExchange();
    if (!lock.owns_lock()) return Connected() ? 1 : 0;
    // In direct-upgrade mode no identity is read; holding the lock is enough to answer 1.
    if (kv::scan::g_plain.direct_upgrade.load() != 0) return 1;
    return ReadSysInf() == kv::scan::kPlainOk && Connected() ? 1 : 0;
  });
}

KV_EXPORT int ExitHostLinkMode() {
  return kv::guarded(kv::scan::kPlainNoScanner, [&] { return LeaveHostLink(); });
}

// Opens "COM<n>" at the stored rate, waits a second, then sends one frame and expects its reply.
// Failure of either gives 32, and the port is closed on both outcomes.
KV_EXPORT int ActiveHostLinkMode() {
  return kv::guarded(kv::scan::kPlainNoScanner, [&]() -> int {
    ExchangeLock lock = LockExchange();
    char port[16];
    std::snprintf(port, sizeof port, "COM%d", kv::scan::g_plain.comm.port.load());
    if (SerialOpen(port, static_cast<uint32_t>(kv::scan::g_plain.comm.rate.load())) != 0)
      return kv::scan::kPlainNoScanner;
    kv::clock::sleep(kActivateSettleMs);
    static const uint8_t kIdentity[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0};
    int result = kv::scan::kPlainOk;
    if (SendSimpleFrame(0xD6, 0x00, 0x01, kIdentity, sizeof kIdentity) < 0 ||
        ReadSimpleReply(0x80, 0x05, 0x00, nullptr, 0) < 0)
      result = 32;
    SerialClose();
    return result;
  });
}
