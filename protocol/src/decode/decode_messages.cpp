// Decode bytes as window messages: WM_DECODE_BYTE posted for every byte
// while messages are on.
#include "decode_state.h"
#include "platform/messages.h"

namespace kv::proto {

void SetDecodeMessage(ConnectionSlot& s, HWindow wnd, bool on) {
  DecodeSlot& d = decode_slot(s);
  std::lock_guard<std::mutex> rx(s.csRx);
  if (on) {
    d.hDecodeWnd = wnd;
    s.dwFlags |= kFlagDecodeMessage;
  } else {
    s.dwFlags &= ~kFlagDecodeMessage;
    d.hDecodeWnd = -1;
  }
}

void PostDecodeByte(ConnectionSlot& s, uint8_t byte) {
  const HWindow wnd = decode_slot(s).hDecodeWnd.load();
  if (wnd == 0 || wnd == -1) return;
  // Posted, never waited for: the reader thread must not block on the window.
  kv::messages::post_message(wnd, kv::messages::WM_DECODE_BYTE, byte, 0);
}

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t EnableDecodeMessage(HConnect h, HWindow wnd, int32_t on) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    SetDecodeMessage(*s, wnd, on != 0);
    return s->store(KV_OK);
  });
}
