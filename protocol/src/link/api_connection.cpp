// Connections and handles: the exported open, close, option and status calls.
#include <atomic>
#include <string>

#include "connection.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/api_connection.h"
#include "protocol/port_failure.h"

using namespace kv::proto;

namespace {

std::atomic<bool> g_handshake{true};     // opening identifies the device
// Set by SetSearchComWithoutCheckScanner and consumed by the next search_com through exchange, so
// identification is skipped for one open only, whichever thread makes it.
std::atomic<bool> g_skip_check_once{false};

#if KV_SCAN_BUILD
constexpr uint32_t kWakeupPauseMs = 500;
#else
constexpr uint32_t kWakeupPauseMs = 1000;
#endif

// Longer port text is cut to this many UTF-16 units before the prefix check and slot allocation;
// for example, a 70-unit text becomes its first 63.
constexpr size_t kMaxPortText = 63;

// Case-insensitive check for a leading "COM"; up maps only a-z, so "com3" passes and "CO" fails on
// length.
bool begins_with_com(std::u16string_view t) {
  if (t.size() < 3) return false;
  auto up = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
  return up(t[0]) == u'C' && up(t[1]) == u'O' && up(t[2]) == u'M';
}

// Accepts byte_size 5..8, parity 0..4 (cast straight to kv::Parity), and stop_bits 0 for one bit
// or 2 for two. Any other value or a zero baud returns false before m is written.
bool to_mode(uint32_t baud, uint32_t byte_size, uint32_t parity, uint32_t stop_bits, kv::SerialMode& m) {
  if (baud == 0 || byte_size < 5 || byte_size > 8 || parity > 4) return false;
  if (stop_bits != 0 && stop_bits != 2) return false;  // one and a half stop bits has no termios form
  m.baud = baud;
  m.data_bits = static_cast<uint8_t>(byte_size);
  m.parity = static_cast<kv::Parity>(parity);
  m.stop_bits = stop_bits == 0 ? 1 : 2;
  return true;
}

// 0, or -1 when the port is closed or refuses the state. Writes only on a change.
int SetPortState(ConnectionSlot& s, const kv::SerialMode& want) {
  if (!s.port_open() || !s.hComm) return -1;
  const kv::SerialMode& cur = s.hComm->mode();
  if (cur.baud == want.baud && cur.data_bits == want.data_bits && cur.parity == want.parity &&
      cur.stop_bits == want.stop_bits)
    return 0;
  return s.hComm->set_mode(want) ? 0 : -1;
}

}  // namespace

// Any nonzero enable turns identification on for later opens only; connections already open are
// not touched.
KV_PROTO_API int32_t ConnectionHandshaking(int32_t enable) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    g_handshake = enable != 0;
    set_global_last_error(KV_OK);
    return 0;
  });
}

KV_PROTO_API void SetSearchComWithoutCheckScanner(void) { g_skip_check_once = true; }

namespace kv::proto {

// Wakes the engine, pauses kWakeupPauseMs, then identifies the device unless that is skipped.
// Returns the slot's handle, or KV_INVALID_HCONNECT with the global last error set. why holds
// InitComm's open failure or the port failure seen during identification.
HConnect search_com(const char16_t* port, std::string& why) {
  why.clear();
  if (!port) {
    set_global_last_error(KV_ERR_ARGUMENT);
    return KV_INVALID_HCONNECT;
  }
  std::u16string_view text(port, std::min(kv::text::u16len(port), kMaxPortText));
  if (!begins_with_com(text)) {
    set_global_last_error(KV_ERR_ARGUMENT);
    return KV_INVALID_HCONNECT;
  }
  ConnectionSlot* s = InitComm(text, &why);
  if (!s) {
    set_global_last_error(KV_ERR_FAILED);
    return KV_INVALID_HCONNECT;
  }
  WakeupEngine(*s);
  kv::clock::sleep(kWakeupPauseMs);
  // exchange reads and clears the one-shot flag together, so it is used up even when handshaking
  // is off.
  if (g_skip_check_once.exchange(false)) {
    // identified by the caller's word
  } else if (g_handshake.load()) {
    // Either identification answering is enough; only when both fail is the connection closed
    // again.
    if (!IdentifyDevice(*s) && !IdentifyBluetoothBase(*s)) {
      // A port that went away meanwhile says so; silence alone says nothing.
      why = s->port_failure();
      CloseConnection(*s, true);
      set_global_last_error(KV_ERR_NO_DEVICE);
      return KV_INVALID_HCONNECT;
    }
  }
  set_global_last_error(KV_OK);
  return s->handle();
}

// Converts the ANSI text to UTF-16 and cuts it to the same 63 units; the wide overload then
// repeats the null and prefix checks.
HConnect search_com(const char* port, std::string& why) {
  why.clear();
  if (!port) {
    set_global_last_error(KV_ERR_ARGUMENT);
    return KV_INVALID_HCONNECT;
  }
  std::u16string wide = kv::text::from_ansi(port);
  if (wide.size() > kMaxPortText) wide.resize(kMaxPortText);
  return search_com(wide.c_str(), why);
}

}  // namespace kv::proto

KV_PROTO_API HConnect SearchCOMW(const char16_t* port) {
  return kv::guarded(KV_INVALID_HCONNECT, [&] {
    std::string why;
    return search_com(port, why);
  });
}

KV_PROTO_API HConnect SearchCOMA(const char* port) {
  return kv::guarded(KV_INVALID_HCONNECT, [&] {
    std::string why;
    return search_com(port, why);
  });
}

// Returns the handle it closed, or 0 for an invalid handle; KV_OK is recorded in the slot after
// the close.
KV_PROTO_API HConnect Disconnect(HConnect h) {
  return kv::guarded(0, [&]() -> HConnect {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return 0;
    }
    CloseConnection(*s, true);
    s->store(KV_OK);
    return h;
  });
}

KV_PROTO_API int32_t SetCommOption(HConnect h, const CommOption* option, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    // Mask bits outside these three are ignored, and a mask naming none of them succeeds without
    // reading option, so option may then be null. With only KV_COMMOPT_CMD_PAUSE set, the reply
    // time-out and NAK pause keep their values.
    const uint32_t used = mask & (KV_COMMOPT_REPLY_TIMEOUT | KV_COMMOPT_CMD_PAUSE | KV_COMMOPT_NAK_PAUSE);
    if (used == 0) return s->store(KV_OK);
    if (!option) return s->store(KV_ERR_ARGUMENT);
    if (used & KV_COMMOPT_REPLY_TIMEOUT) s->nReplyTimeout = option->nReplyTimeout;
    if (used & KV_COMMOPT_CMD_PAUSE) s->dwCmdPause = option->dwCmdPause;
    if (used & KV_COMMOPT_NAK_PAUSE) s->dwNakPause = option->dwNakPause;
    return s->store(KV_OK);
  });
}

// For an invalid handle this reads the global last error, which is where invalid_handle and
// search_com record their results.
KV_PROTO_API int32_t GetLastErrorCode(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return global_last_error();
    return s->nLastResult.load();
  });
}

KV_PROTO_API const char* KVN_GetLibVersion(void) {
  static const char kVersion[] = "0.91.02";
  return kVersion;
}

// Returns the port number only while the port is open; it returns -1 for a closed slot or an
// invalid handle.
KV_PROTO_API int32_t GetHCOMFromHConnect(HConnect h) {
  return kv::guarded(-1, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return -1;
    }
    return s->port_open() ? static_cast<int32_t>(s->dwPort.load()) : -1;
  });
}

// Only the fully open state reads 1; a slot that is merely allocated reads 0.
KV_PROTO_API int32_t IfConnected(HConnect h) {
  return kv::guarded(0, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return 0;
    }
    return s->nState.load() == kSlotOpen ? 1 : 0;
  });
}

KV_PROTO_API int32_t SetCurrentCommSpeed(HConnect h, uint32_t baud) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    // Keeps the current data bits, parity and stop bits and changes only the baud. A closed port,
    // a zero baud or a refused set_mode all store KV_ERR_ARGUMENT.
    if (!s->port_open() || !s->hComm || baud == 0) return s->store(KV_ERR_ARGUMENT);
    kv::SerialMode m = s->hComm->mode();
    m.baud = baud;
    return s->store(SetPortState(*s, m) == 0 ? KV_OK : KV_ERR_ARGUMENT);
  });
}

// All four settings are validated before the port is looked at; on a closed port SetPortState
// returns -1, which is stored as KV_ERR_ARGUMENT.
KV_PROTO_API int32_t SetCurrentCommState(HConnect h, uint32_t baud, uint32_t byte_size, uint32_t parity,
                                         uint32_t stop_bits) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    kv::SerialMode m;
    if (!to_mode(baud, byte_size, parity, stop_bits, m)) return s->store(KV_ERR_ARGUMENT);
    return s->store(SetPortState(*s, m) == 0 ? KV_OK : KV_ERR_ARGUMENT);
  });
}

KV_PROTO_API HConnect SetWakeupCallback(HConnect h, WakeupCallback callback, uint32_t user) {
  return kv::guarded(0, [&]() -> HConnect {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return 0;
    }
    s->pfnWakeup = callback;
    s->dwWakeUser = user;
    s->store(KV_OK);
    return h;
  });
}

// Returns 1 after waking the engine and 0 for an invalid handle, not the result codes the other
// calls return.
KV_PROTO_API int32_t WakeupScanEngine(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return 0;
    }
    WakeupEngine(*s);
    s->store(KV_OK);
    return 1;
  });
}
