// Image capture mode of the tool build: the receive parser's hooks.
#include "connection.h"

namespace kv::proto {

#if !KV_SCAN_BUILD
void TakeImageData(ConnectionSlot& s) {
  // Until capture mode takes image frames, they answer the reply search.
  s.hReplyEvent->set();
}

void StopImageMode(ConnectionSlot& s) { s.dwFlags &= ~(kFlagImageMode | kFlagImagePending); }
#endif

}  // namespace kv::proto
