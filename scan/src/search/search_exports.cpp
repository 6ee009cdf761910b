// The search exports and the connected scanner's information text; the
// generation's search thread and identity do the work.
#include <algorithm>
#include <string>

#include <platform/text.h>

#include "scan/generation.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"

// This clears the error code and the failure text, hands the search to the generation layer and
// returns 0 at once. A null port name becomes an empty name.
KV_EXPORT int SearchComPort(const char16_t* port_name, int flag) {
  return kv::guarded(kv::scan::kPlainNoScanner, [&] {
    kv::scan::set_plain_error(kv::scan::kPlainOk);
    kv::scan::set_port_failure({});
    std::u16string name = port_name ? std::u16string(port_name, kv::text::u16len(port_name)) : std::u16string();
    kv::scan::generation().start_port_search(std::move(name), flag);
    return 0;
  });
}

KV_EXPORT int IfDirectUpgMode() { return kv::scan::g_plain.direct_upgrade.load(); }

KV_EXPORT int get_MachineInfo(char16_t* out) {
  // No capacity is passed, so the size of out is whatever machine_info expects.
  return kv::guarded(kv::scan::kPlainNoScanner, [&] { return kv::scan::generation().machine_info(out); });
}

// The full text length is returned whatever the capacity. With capacity 5 and an 8-character text,
// 4 characters and a terminator are written and 8 is returned. A null buffer or a capacity of 0 or
// less writes nothing.
KV_EXPORT int GetPortErrorText(char16_t* out, int capacity) {
  return kv::guarded(0, [&] {
    const std::u16string text = kv::text::from_utf8(kv::scan::generation().port_failure());
    if (out && capacity > 0) {
      const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
      std::copy_n(text.begin(), n, out);
      out[n] = 0;
    }
    return static_cast<int>(text.size());
  });
}
