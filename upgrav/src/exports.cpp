// The library's C interface.
#include <cstdio>

#include "platform/export.h"
#include "upgrav/serial_link.h"
#include "upgrav/upgrade_progress.h"
#include "upgrav/upgrade_run.h"

using namespace kv::upg;

// Exported data; nothing reads or changes it.
extern "C" {
__attribute__((visibility("default"))) int nUpgrav = 0;
}

namespace {

// Runs an export that opens the port; a failure on the way answers `failure`
// and closes the port, which must not stay held.
template <class Body>
int closing_port_on_failure(int failure, Body body) {
  bool done = false;
  const int r = kv::guarded(failure, [&] {
    const int v = body();
    done = true;
    return v;
  });
  if (!done) kv::guarded([] { upg_close_port(); });
  return r;
}

}  // namespace

KV_EXPORT int start_upgrade(const char* path) {
  return closing_port_on_failure(kUpgTransferFailed, [&] { return upg_run(path); });
}

KV_EXPORT int setcom(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "\\\\.\\COM%d", n);
  upg_set_port_text(text);
  return static_cast<int>(std::char_traits<char>::length(upg_port_text()));
}

KV_EXPORT int CheckIf2D() {
  return closing_port_on_failure(0, [] {
    if (upg_open_named_port(upg_port_text()) != 0) return -2;
    int r = upg_probe_2d();
    upg_close_port();
    return r;
  });
}

KV_EXPORT int get_upg_progress() { return upg_get_progress(); }

KV_EXPORT int set_upg_progress(int value) {
  upg_set_progress(value);
  return value;
}

KV_EXPORT void reset_upg_progress() { upg_set_progress(0); }
