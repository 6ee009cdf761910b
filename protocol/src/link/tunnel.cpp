// The tunnel: in tunnel mode every received byte bypasses the frame parser
// and goes raw into a 4096-byte ring that ReadTunnelByte drains.
#include "connection.h"

namespace kv::proto {

void SetTunnelMode(ConnectionSlot& s, uint32_t on) {
  std::lock_guard<std::mutex> tn(s.csTunnel);
  s.dwTunnelMode = on;
}

int ReadTunnelByte(ConnectionSlot& s, uint32_t timeout_ms) {
  if (!s.dwTunnelMode.load() || !s.hTunnelEvent) return -1;
  if (s.hTunnelEvent->wait(timeout_ms) != 0) return -1;
  std::lock_guard<std::mutex> tn(s.csTunnel);
  if (!s.pTunnelBuf || s.dwTunnelIn == s.dwTunnelOut) {
    s.hTunnelEvent->reset();
    return -1;
  }
  int b = s.pTunnelBuf[s.dwTunnelOut];
  s.dwTunnelOut = (s.dwTunnelOut + 1) % s.dwTunnelSize;
  if (s.dwTunnelIn == s.dwTunnelOut) s.hTunnelEvent->reset();
  return b;
}

void PurgePort(ConnectionSlot& s) {
  std::lock_guard<std::mutex> tn(s.csTunnel);
  if (s.hComm && s.commOpen.load()) s.hComm->purge(true, true);
  s.dwTunnelIn = s.dwTunnelOut = 0;
  if (s.hTunnelEvent) s.hTunnelEvent->reset();
}

}  // namespace kv::proto
