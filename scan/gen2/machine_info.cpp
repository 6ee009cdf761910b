// The information text of the connected scanner (get_MachineInfo).
#include <cstdlib>
#include <string>

#include <platform/text.h>

#include "scan/config_selection.h"
#include "scan/global_connection.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"

using namespace kv::scan;

namespace {

void write_info(char16_t* out, const std::string& a, const std::string& b, const std::string& c) {
  std::string text = a + " " + b + " " + c;
  // The joined text is converted from ANSI and copied into out, limited to kInfoTextChars.
  copy_text(out, kInfoTextChars, kv::text::from_ansi(text));
}

}  // namespace

namespace kv::scan {

int FormatMachineInfo(char16_t* out) {
  ScannerIdentity s = scanner_identity();
  // An empty module name means no identity has been read.
  if (!s.module[0]) return kPlainNoScanner;
  // A null buffer only tests that a scanner identity is known.
  if (!out) return kPlainOk;
  std::string version = s.version;
  size_t d1 = version.find('-');
  // The firmware is the field after the second '-': a version "x-y-1.00.02-z" gives "1.00.02";
  // with fewer than two dashes the connection is closed and kPlainMismatch returned.
  size_t d2 = d1 == std::string::npos ? d1 : version.find('-', d1 + 1);
  if (d2 == std::string::npos) {
    DisconnectGlobal();
    return kPlainMismatch;
  }
  std::string firmware = version.substr(d2 + 1);
  firmware = firmware.substr(0, firmware.find('-'));
  write_info(out, s.module, s.host, firmware);
  // Host boards A334 with firmware 1.00.00 to 1.00.03 are not supported.
  if (std::string(s.host) == "A334" && firmware.find("1.00.0") != std::string::npos &&
      std::atoi(firmware.c_str() + 6) < 4) {
    // The digits from position 6 decide: "1.00.03" gives 3 and is refused, "1.00.04" gives 4 and
    // passes; the info text has already been written to out.
    DisconnectGlobal();
    return kPlainHostFirmware;
  }
  // Even a supported scanner counts as absent when the host link no longer answers.
  if (IsHostLinkAlive()) return kPlainOk;
  DisconnectGlobal();
  return kPlainNoScanner;
}

}  // namespace kv::scan
