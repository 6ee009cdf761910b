// Host-link and connection exports on the global connection.
#include <protocol/api_device.h>
#include <protocol/kestravon.h>
#include <protocol/port_failure.h>

#include "scan/global_connection.h"
#include "scan/plain_api.h"
#include "scan/plain_state.h"

namespace kv::scan {

// Returns the raw handle, which may be 0 or kNoHandle; pair it with has_connection_handle before
// using it.
int32_t global_connection() { return g_plain.connection.load(); }

bool has_connection_handle() {
  int32_t h = g_plain.connection.load();
  // Both 0 and kNoHandle mean no connection: 0 is left by DisconnectGlobal and ExitHostLinkMode,
  // kNoHandle by a failed port search.
  return h != 0 && h != kNoHandle;
}

// The protocol library is never handed 0 or -1: "no connection" here is not
// a handle there.
int32_t DisconnectGlobal() {
  int32_t h = g_plain.connection.load();
  int32_t r = 0;
  if (h != 0 && h != kNoHandle) {
    // The port failure text is kept before Disconnect, so GlobalPortFailure can still report it
    // after the connection is reset to 0.
    KeepPortFailure(h);
    r = Disconnect(h);
  }
  // The global is cleared even when no handle was open, so a second call returns 0.
  g_plain.connection = 0;
  return r;
}

void KeepPortFailure(int32_t h) {
  if (std::string why = kv::proto::connection_port_failure(h); !why.empty()) set_port_failure(why);
}

std::string GlobalPortFailure() {
  // A stored failure text comes first; otherwise the protocol library is asked about the current
  // connection.
  if (std::string why = port_failure(); !why.empty()) return why;
  return kv::proto::connection_port_failure(g_plain.connection.load());
}

int IsHostLinkAlive() {
  // 1 only when a handle exists and CheckHostLink answers 0; otherwise 0.
  return has_connection_handle() && CheckHostLink(g_plain.connection.load()) == 0 ? 1 : 0;
}

int32_t GetNakCode() {
  if (has_connection_handle()) {
    uint32_t code = 0;
    // The stored NAK code is refreshed only when the query succeeds; otherwise the previous value
    // is returned.
    if (GetLastNAKError(g_plain.connection.load(), &code) == 0) g_plain.last_nak = static_cast<int32_t>(code);
  }
  return g_plain.last_nak.load();
}

}  // namespace kv::scan

using kv::scan::g_plain;

KV_EXPORT int IsConneted() {
  return kv::guarded(0, [&] { return kv::scan::is_connected() ? 1 : 0; });
}

KV_EXPORT int ExitHostLinkMode() {
  return kv::guarded(KV_ERR_FAILED, [&] {
    int32_t h = g_plain.connection.load();
    int32_t r = 0;
    if (h != 0 && h != kv::scan::kNoHandle) {
      ExitHostLink(h);  // its result does not matter: the connection closes anyway
      kv::scan::KeepPortFailure(h);
      r = Disconnect(h);
    }
    g_plain.connection = 0;
    // Unlike DisconnectGlobal, this also puts the ready marker back to -1 and the direct-upgrade
    // flag to 0.
    g_plain.ready = -1;
    g_plain.direct_upgrade = 0;
    return r;
  });
}

KV_EXPORT int DisConnectWithoutExitHostlink() {
  return kv::guarded(KV_ERR_FAILED, [&] { return kv::scan::DisconnectGlobal(); });
}

// Always 0, without contacting the scanner.
KV_EXPORT int ActiveHostLinkMode() { return 0; }

KV_EXPORT int GetNakLastErr() {
  return kv::guarded(0, [&] { return kv::scan::GetNakCode(); });
}
