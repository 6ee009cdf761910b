// The plain layer's one global connection, for the engine's own code (the
// transfer, upgrade and file workers). Exports are in plain_api.h.
#pragma once
#include <cstdint>
#include <string>

namespace kv::scan {

// The HConnect of the global connection; 0 or -1 when none.
int32_t global_connection();
// True when the global connection holds a handle (neither 0 nor -1),
// whether or not the search has finished.
bool has_connection_handle();
// Disconnect and set the global connection to 0; the ready marker stays.
// Returns Disconnect's result (0 when there was no handle).
int32_t DisconnectGlobal();
// 1 when CheckHostLink on the global connection answers 0, else 0.
int IsHostLinkAlive();
// The error code of the last NAK on the global connection (GetNakLastErr).
int32_t GetNakCode();
// Before connection `h` closes: why its port stopped working, if it did,
// becomes the port failure (plain_state.h), kept until the next search.
void KeepPortFailure(int32_t h);
// What GetPortErrorText answers: the port failure, else why the global
// connection's port stopped working (empty while it works).
std::string GlobalPortFailure();

}  // namespace kv::scan
