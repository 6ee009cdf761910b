// The search thread: opens a named port, tells a scanner in its boot loader
// from one that answers the framed protocol, reads the identity and checks
// the model against the map.
#include <cstring>
#include <string>

#include <platform/clock.h>
#include <platform/text.h>
#include <platform/thread.h>
#include <protocol/api_device.h>
#include <protocol/kestravon.h>
#include <protocol/port_failure.h>

#include "scan/config_selection.h"
#include "scan/global_connection.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/trace_log.h"

namespace kv::scan {
namespace {

// Longest port name whose port text ("<name>:115200") fits the stored port text.
constexpr size_t kMaxPortName = kPortTextChars - 1 - 7;

// Sends CRs and waits for the boot loader's prompt over the raw tunnel.
bool probe_boot_prompt(HConnect h) {
  static const uint8_t kPrompt[7] = {'\r', '\n', 'B', 'o', 'o', 't', '>'};
  for (int pass = 1; pass <= 3; ++pass) {
    const uint8_t cr = '\r';
    for (int i = 0; i < 8; ++i) {
      SendData(h, &cr, 1);
      kv::clock::sleep(5);
    }
    uint8_t got[7];
    size_t n = 0;
    while (n < sizeof got) {
      int32_t c = ReadDataChar(h, 500);
      if (c < 0 || (c & 0x80)) break;
      got[n++] = static_cast<uint8_t>(c);
    }
    if (n == sizeof got && std::memcmp(got, kPrompt, sizeof got) == 0) return true;
    if (pass == 3) break;
    if (n == sizeof got) ClearCommBuffer(h);
    kv::clock::sleep(200);
  }
  kv::clock::sleep(800);
  return false;
}

// Closes a connection the search could not use and reports `error`; a port
// that went away meanwhile says so after the close.
void fail_search(HConnect h, int32_t error) {
  KeepPortFailure(h);
  EnableLowEndTunnel(h, 0);
  Disconnect(h);
  g_plain.connection = kNoHandle;
  set_plain_error(error);
}

// Cuts the host text at a "-" that is not followed by a digit ("A334-BT").
void cut_host_text(ScannerIdentity& id) {
  char* dash = std::strchr(id.host, '-');
  if (dash && !(dash[1] >= '0' && dash[1] <= '9')) *dash = 0;
}

}  // namespace

int32_t OpenScannerPort(const std::u16string& port_text) {
  std::string why;
  const HConnect h = kv::proto::search_com(port_text.c_str(), why);
  set_port_failure(why);
  return h;
}

void RunPortSearch(std::u16string port_name, int flag) {
  g_plain.ready = -1;
  if (port_name.size() > kMaxPortName) {
    set_plain_error(kPlainNoScanner);
    return;
  }
  std::u16string port_text = port_name + u":115200";
  HConnect h = OpenScannerPort(port_text);
  g_plain.connection = h;
  bool boot_prompt = false;
  if (h == KV_INVALID_HCONNECT) {
    if (flag == 0) {
      set_plain_error(kPlainNoScanner);
      return;
    }
    // Perhaps a scanner waiting in its boot loader: open without identification.
    SetSearchComWithoutCheckScanner();
    h = OpenScannerPort(port_text);
    g_plain.connection = h;
    if (h == KV_INVALID_HCONNECT) {
      set_plain_error(kPlainNoScanner);
      return;
    }
    set_stored_port_text(port_text);
    EnableLowEndTunnel(h, flag);
    tracef("detect if user upgrad mode \r\n");
    if (!probe_boot_prompt(h)) {
      fail_search(h, kPlainNoScanner);
      return;
    }
    g_plain.direct_upgrade = 1;
    boot_prompt = true;
  }
  if (!boot_prompt) {
    ReadIdentityBlock(0x800);
    if (g_plain.direct_upgrade.load() != 1) {
      if (ReadIdentityBlock(0x800) < 0) {
        fail_search(h, kPlainNoScanner);
        return;
      }
      ScannerIdentity id = scanner_identity();
      cut_host_text(id);
      set_scanner_identity(id);
      if (!module_allowed(id.module)) {
        fail_search(h, kPlainMismatch);
        return;
      }
    }
  }
  set_stored_port_text(port_text);
  set_plain_error(kPlainOk);
  // The caller may start the next operation as soon as the ready marker is
  // set, so the notification exchange must be over by then.
  const uint8_t notify[2] = {0x06, 0x00};
  GUI_Notify(h, notify, sizeof notify);
  g_plain.ready = h;
}

void StartPortSearch(std::u16string port_name, int flag) {
  // No stale connection may look ready while this search runs.
  g_plain.ready = -1;
  kv::spawn_detached([port_name, flag] { RunPortSearch(port_name, flag); });
}

}  // namespace kv::scan
