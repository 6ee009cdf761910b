// scan's exports around the upgrade library: the second-generation probe,
// the port for the upgrade, and Upgrav's own progress.
#include <cstdio>

#include <platform/text.h>

#include "scan/plain_state.h"
#include "scan/upgrav_binding.h"

KV_EXPORT int Check2DScanner() {
  return kv::guarded(0, [&] { return kv::scan::upgrav::check_if_2d(); });
}

KV_EXPORT int SetUpgradeCom(int port) {
  return kv::guarded(0, [&] {
    kv::scan::upgrav::setcom(port);
    char text[kv::scan::kPortTextChars];
    int n = std::snprintf(text, sizeof text, "COM%d:%d", port, kv::scan::kSearchRate);
    kv::scan::set_stored_port_text(kv::text::from_utf8(text));
    return n;
  });
}

KV_EXPORT int GetUpgradeProgress() {
  return kv::guarded(0, [&] { return kv::scan::upgrav::get_progress(); });
}

KV_EXPORT int ResetUpgradeProgress() {
  return kv::guarded(0, [&] {
    kv::scan::upgrav::reset_progress();
    return 0;
  });
}
