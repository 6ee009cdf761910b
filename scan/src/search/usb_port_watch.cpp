// The port list's changes and presence, which a USB virtual COM port shows
// when the scanner re-enumerates.
#include <cctype>
#include <string>

#include <platform/ports.h>
#include <platform/text.h>

#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/trace_log.h"

namespace kv::scan {
namespace {

constexpr int kWaitTimeout = 258;  // the system's "wait timed out" code, as traced

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int WaitForComChange(uint32_t ms) {
  g_plain.com_change = 0;
  kv::PortWatcher watcher;
  int result = watcher.wait_change(ms) ? 0 : kWaitTimeout;
  if (result != kWaitTimeout) g_plain.com_change = 1;
  tracef("WaitForComChange lErrorCode %d WAIT_TIMEOUT %d g_bComChange %d\r\n", result, kWaitTimeout,
         g_plain.com_change.load());
  return result;
}

int PortPresent(const std::u16string& port_name) {
  std::string wanted = upper(kv::text::to_utf8(port_name));
  for (const kv::PortInfo& p : kv::list_serial_ports())
    if (upper(p.name) == wanted) return 1;
  return 0;
}

}  // namespace kv::scan
