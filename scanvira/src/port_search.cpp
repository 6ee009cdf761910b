// The search thread: opens the given port, or each listed port, at the last
// good rate and then the other one; looks for the boot prompt when an upgrade
// follows; reads the identity and checks it against the custom-ID text.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scanvira/connection.h"
#include "scanvira/identity_block.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_file.h"
#include "scanvira/trace_hook.h"

namespace kv::scanvira {

namespace {

using kv::scan::g_plain;

constexpr uint32_t kOpenSettleMs = 1000;
constexpr uint32_t kRateSwitchPauseMs = 3000;
constexpr uint32_t kProbeQuietMs = 500;
constexpr uint32_t kProbeByteMs = 500;
constexpr uint32_t kProbeRetryMs = 200;
constexpr uint32_t kProbeGiveUpMs = 800;
constexpr int kPromptProbes = 3;
const char kPrompt[] = "\r\nBoot>";
constexpr int kPromptLength = 7;

// What a probe on an open port gave.
enum class Probe { kConnected, kRefused, kNoIdentity };

int other_rate(int rate) { return rate == kRateFirst ? kRateSecond : kRateFirst; }

void set_testing(const std::string& port, int rate) {
  kv::scan::set_testing_port(text::from_utf8(port), rate);
}

// The port becomes the stored port and the rate the last good one.
void keep_port(const std::string& port, int rate) {
  SetLastGoodRate(rate);
  kv::scan::set_stored_port_text(text::from_utf8(port));
}

// The boot loader's prompt, up to three probes. True when it answered.
bool find_boot_prompt(const std::string& port, int rate) {
  for (int probe = 1; probe <= kPromptProbes; ++probe) {
    if (probe == 1) trace_text("detect if user upgrad mode \r\n");
    SerialDrain(kProbeQuietMs);
    const uint8_t cr = '\r';
    for (int i = 0; i < 8; ++i) {
      writeToComm(&cr, 1);
      clock::sleep(5);
    }
    char got[kPromptLength];
    int n = 0;
    bool timed_out = false;
    while (n < kPromptLength) {
      const int c = ReadCommData(kProbeByteMs);
      // A byte above 0x7F is line noise of a wrong rate: a time-out.
      if (c < 0 || c > 0x7F) {
        timed_out = true;
        break;
      }
      got[n++] = static_cast<char>(c);
    }
    if (!timed_out && std::string(got, kPromptLength) == kPrompt) {
      trace_text("Is user upgrad mode \r\n");
      g_plain.plain_error = kv::scan::kPlainOk;
      keep_port(port, rate);
      SetConnectionMarker(parse_port_number(port));
      g_plain.direct_upgrade = 1;
      return true;
    }
    if (probe == kPromptProbes) break;
    if (!timed_out) {
      SerialDrain(kProbeQuietMs);
      SerialFlush();
    }
    clock::sleep(kProbeRetryMs);
  }
  clock::sleep(kProbeGiveUpMs);
  return false;
}

// Steps after an open: the boot probe (with the upgrade flag), then the identity.
Probe probe_port(const std::string& port, int rate, int upgrade_flag) {
  if (upgrade_flag && find_boot_prompt(port, rate)) return Probe::kConnected;
  trace_text("before SYSINF\r\n");
  const int r = ReadBlock("SYSINF", 256);
  if (r < 0) {
    tracef("get SYSINF fail:err %d\r\n", r);
    SerialClose();
    SetConnectionMarker(-1);
    return Probe::kNoIdentity;
  }
  trace_text("after SYSINF success\r\n");
  keep_port(port, rate);
  KeepIdentity(BlockBuffer());
  if (trace_on()) {
    const IdentityTexts id = IdentityRecord();
    tracef("%s %s %s\r\n", FieldText(id.hardware_code).c_str(), FieldText(id.host_text).c_str(),
           FieldText(id.firmware_version).c_str());
  }
  const std::string custom_id = CustomIdText();
  const std::string hardware = HardwareCode();
  if (custom_id.find(hardware) == std::string::npos) {
    LeaveHostLink();
    g_plain.plain_error = kv::scan::kPlainMismatch;
    tracef("ERR_FW_MODUL2 g_szCustomID %s sziHWCode %s\n\r", custom_id.c_str(), hardware.c_str());
    return Probe::kRefused;
  }
  g_plain.plain_error = kv::scan::kPlainOk;
  SetConnectionMarker(parse_port_number(port));
  tracef("connect success lastbaudrate=%d\r\n", LastGoodRate());
  return Probe::kConnected;
}

// Nothing answered: 17, no stored port, and the search starts at 115200 again.
void give_up() {
  SerialClose();
  SetConnectionMarker(-1);
  g_plain.plain_error = kv::scan::kPlainNoScanner;
  kv::scan::set_stored_port_text(u"");
  SetLastGoodRate(kRateFirst);
}

bool open_port(const std::string& port, int rate) {
  set_testing(port, rate);
  return SerialOpen(port.c_str(), static_cast<uint32_t>(rate)) == 0;
}

void search_one(const std::string& port, int upgrade_flag) {
  int rate = LastGoodRate();
  for (;;) {
    tracef("before %s %d\n\r", port.c_str(), rate);
    if (!open_port(port, rate)) {
      tracef("after %s %d fail \n\r", port.c_str(), rate);
      if (rate != LastGoodRate()) return give_up();
      rate = other_rate(rate);
      tracef("before %s %d\n\r", port.c_str(), rate);
      if (!open_port(port, rate)) {
        tracef("after %s %d fail \n\r", port.c_str(), rate);
        return give_up();
      }
    }
    clock::sleep(kOpenSettleMs);
    if (probe_port(port, rate, upgrade_flag) != Probe::kNoIdentity) return;
    if (rate != LastGoodRate()) return give_up();
    rate = other_rate(rate);
    clock::sleep(kRateSwitchPauseMs);
  }
}

void search_all(const std::vector<std::string>& ports, int upgrade_flag) {
  int rate = LastGoodRate();
  for (;;) {
    bool identity_failed = false;
    for (const std::string& port : ports) {
      if (!open_port(port, rate)) continue;
      const Probe p = probe_port(port, rate, upgrade_flag);
      if (p != Probe::kNoIdentity) return;
      identity_failed = true;
    }
    if (rate != LastGoodRate()) return give_up();
    rate = other_rate(rate);
    if (identity_failed) clock::sleep(kRateSwitchPauseMs);
  }
}

// Every listed port in number order.
std::vector<std::string> listed_ports() {
  std::vector<std::string> ports;
  char16_t name[kEnumPortChars];
  for (int i = 0; EnumSerialPort(i, name) > 0; ++i) ports.push_back(text::to_utf8(name));
  return ports;
}

}  // namespace

void openComPort(std::u16string port_text, int upgrade_flag) {
  ExchangeLock lock = LockExchange();
  trace_text("openComPort\n");
  if (kv::scan::g_plain.trace_on.load()) OpenTraceStream(port_text);
  const std::string port = text::to_utf8(port_text);
  if (SerialIsOpen()) {
    // The connection's port: straight to the probes with the testing port and rate.
    const kv::scan::TestingPort t = kv::scan::testing_port();
    const std::string testing = text::to_utf8(t.name);
    if (probe_port(testing, t.rate, upgrade_flag) != Probe::kNoIdentity) return;
    // The port closed: a search as from no connection.
  }
  g_plain.direct_upgrade = 0;
  SetConnectionMarker(-1);
  g_plain.plain_error = kv::scan::kPlainOk;
  if (!port.empty()) return search_one(port, upgrade_flag);
  const std::vector<std::string> ports = listed_ports();
  if (ports.empty()) return give_up();
  search_all(ports, upgrade_flag);
}

void StartSearch(std::u16string port_text, int upgrade_flag) {
  spawn_detached([port_text, upgrade_flag] { openComPort(port_text, upgrade_flag); });
}

}  // namespace kv::scanvira
