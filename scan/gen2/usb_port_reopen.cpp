// Reopening the stored port after an upgrade, and waiting for a USB virtual
// COM port to come back after the scanner re-enumerates (scan's
// connection through the protocol library).
#include <string>

#include <platform/clock.h>
#include <protocol/api_device.h>
#include <protocol/kestravon.h>

#include "scan/global_connection.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/trace_log.h"

namespace kv::scan {
namespace {

// The port name of the stored port text: everything before its ":".
std::u16string stored_port_name() {
  std::u16string text = stored_port_text();
  // With no ':' the whole text is the name: "COM5:115200" gives "COM5", "COM5" stays "COM5".
  return text.substr(0, text.find(u':'));
}

}  // namespace

int ReopenAfterUpgrade() {
  DisconnectGlobal();
  // The old connection is closed and given a second before the port is reopened.
  kv::clock::sleep(1000);
  // Opens without scanner identification, the same mode the port search uses for a scanner in its
  // boot loader.
  SetSearchComWithoutCheckScanner();
  std::u16string text = stored_port_text();
  HConnect h = OpenScannerPort(text);
  g_plain.connection = h;
  // A failed reopen leaves KV_INVALID_HCONNECT in the global connection.
  if (h == KV_INVALID_HCONNECT) {
    tracef("Reopen USBCOM after  InitComm fail\r\n");
    return kPlainNoScanner;
  }
  tracef("Reopen com after  InitComm success\r\n");
  return 0;
}

int UsbCom() {
  std::u16string text = stored_port_text();
  // Without a stored port text there is no port to wait for.
  if (text.empty()) return kPlainNoScanner;
  std::u16string name = stored_port_name();
  WaitForComChange(1000);
  uint64_t start = kv::clock::now_ms();
  // Polls up to 60 seconds for the port to reappear, 300 ms plus a COM-change wait per round; when
  // the time runs out the opens are tried anyway.
  while (PortPresent(name) != 1 && kv::clock::now_ms() - start < 60000) {
    kv::clock::sleep(300);
    WaitForComChange(3000);
  }
  // Three opens, each after a one-second pause; left counts 2, 1, 0, and kPlainNoScanner follows
  // the third failure.
  for (int left = 2; left >= 0; --left) {
    kv::clock::sleep(1000);
    SetSearchComWithoutCheckScanner();
    HConnect h = OpenScannerPort(text);
    g_plain.connection = h;
    if (h != KV_INVALID_HCONNECT) {
      tracef("after  InitComm success\r\n");
      return 0;
    }
    tracef("USBCOM after  InitComm fail\r\n");
    if (left > 0) tracef("UsbCom() bTryReOpenCom %d \r\n", left);
  }
  return kPlainNoScanner;
}

int WaitUsbPortThenUpgrade(const char16_t* package_path, void (*start_upgrade)(const char16_t*)) {
  std::u16string name = stored_port_name();
  uint64_t start = kv::clock::now_ms();
  // Runs until a search marks a connection ready; the body breaks after its first UsbCom call, so
  // it repeats only while the port stays present within the first six seconds.
  while (g_plain.ready.load() == -1) {
    WaitForComChange(1000);
    if (PortPresent(name) == 1 && kv::clock::now_ms() - start <= 6000) {
      kv::clock::sleep(300);
      continue;
    }
    // Reached once the port is gone or six seconds have passed with it present.
    int r = UsbCom();
    if (r != 0) {
      // The failure is left in plain_error and start_upgrade is not called.
      g_plain.plain_error = r;
    } else if (start_upgrade) {
      start_upgrade(package_path);
    }
    break;
  }
  // Always 1, whatever UsbCom reported.
  return 1;
}

}  // namespace kv::scan
