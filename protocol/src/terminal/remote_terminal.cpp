// The scanner as a remote terminal: paging, indications, messages, lock,
// remote programming and the host's replies to data the scanner sent.
#include <cstring>

#include "connection.h"
#include "protocol/api_terminal.h"
#include "text_packing.h"

using namespace kv::proto;

namespace {

constexpr size_t kMessageData = 512;
constexpr size_t kIndicationData = 64;
constexpr uint32_t kShortWait = 3000;
constexpr uint32_t kMessageWait = 9000;

// Function codes of the function byte.
constexpr uint8_t kFnLock = 5;
constexpr uint8_t kFnUnlock = 6;
constexpr uint8_t kFnIndication = 7;
constexpr uint8_t kFnClear = 8;
constexpr uint8_t kFnEnterProgramming = 1;
constexpr uint8_t kFnLeaveProgramming = 0;

// The caller's fields of one message form, whatever record they came in.
struct MessageFields {
  uint16_t code_page = 0;
  uint8_t mode = 0;
  bool has_number = false;  // RemoteMessage and the host replies carry a message number
  uint8_t number = 0;
  uint8_t function = 0;     // the fixed function code of the other forms
  uint8_t a_flag = 0, a_code = 0, b_level = 0, b_value = 0;
  bool has_option = false;
  uint8_t option_code = 0, option_flag = 0;
  uint16_t length = 0;
  const void* text = nullptr;
};

// Mode 0 adds 0x80 and mode 2 adds 0x40; other modes than 0..2 are refused.
bool mode_bits(uint8_t mode, uint8_t& bits) {
  switch (mode) {
    case 0: bits = 0x80; return true;
    case 1: bits = 0x00; return true;
    case 2: bits = 0x40; return true;
    default: return false;
  }
}

// Builds the message at `data + head` (the head is 0, or 4 for a host reply's
// value) into a 512-byte area. False when any field is refused.
bool build_message(const MessageFields& f, uint8_t* data, size_t head) {
  uint8_t* m = data + head;
  const uint16_t cp = ResolveCodePage(f.code_page);
  m[0] = static_cast<uint8_t>(cp);
  m[1] = static_cast<uint8_t>(cp >> 8);
  m[2] = 0;
  if (f.has_option) {
    m[2] = PackMessageOption(f.option_flag, f.option_code);
    if (m[2] == kPackRefused) return false;
  }
  uint8_t function = f.function;
  if (f.has_number) {
    if (f.number > 4) return false;
    function = f.number;
  }
  uint8_t bits = 0;
  if (!mode_bits(f.mode, bits)) return false;
  m[3] = static_cast<uint8_t>(function | bits);
  m[4] = PackIndicationA(f.a_flag, f.a_code);
  m[5] = PackIndicationB(f.b_level, f.b_value);
  if (m[4] == kPackRefused || m[5] == kPackRefused) return false;
  uint8_t record[kMaxTextRecord + 8];
  const uint16_t n = PackText(cp, f.text, f.length, record);
  // The record must fit the data area after the head (502 bytes after a
  // host reply's 10, 506 after the others' 6).
  if (n == kTextRefused || head + 6 + n > kMessageData) return false;
  std::memcpy(m + 6, record, n);
  return true;
}

int32_t send_and_wait(ConnectionSlot& s, const char* row, const uint8_t* data, size_t len, uint32_t wait) {
  CommandDescriptor cmd = command(row, data, len);
  CommandDescriptor rep = reply("DTH_ACK");
  return s.store(to_result_code(SendCommandAndWait(s, cmd, &rep, wait)));
}

// Queued without waiting for the scanner's answer: 0, or 5.
int32_t send_no_reply(ConnectionSlot& s, const char* row, const uint8_t* data, size_t len) {
  CommandDescriptor cmd = command(row, data, len);
  return s.store(to_result_code(SendCommandAndWait(s, cmd, nullptr, 0)));
}

// A 512-byte WC_SENDMSG with only a function code.
int32_t send_function(HConnect h, uint8_t function) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  uint8_t data[kMessageData] = {0, 0, 0, function};
  return send_and_wait(*s, "WC_SENDMSG", data, sizeof data, kShortWait);
}

int32_t send_message_form(HConnect h, const MessageFields* f, const char* row, uint32_t wait) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  if (!f) return s->store(KV_ERR_ARGUMENT);
  uint8_t data[kMessageData] = {};
  if (!build_message(*f, data, 0)) return s->store(KV_ERR_ARGUMENT);
  return send_and_wait(*s, row, data, sizeof data, wait);
}

int32_t host_reply(HConnect h, const char* row, uint32_t value) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return send_no_reply(*s, row, data, sizeof data);
}

// The fields of any message record. Records with a message number
// (RemoteMessage, the host replies) send it in place of `function`; those
// with an option byte send that too.
template <class Record>
MessageFields fields_of(const Record& r, uint8_t function) {
  MessageFields f{.code_page = r.code_page,
                  .mode = r.mode,
                  .function = function,
                  .a_flag = r.a_flag,
                  .a_code = r.a_code,
                  .b_level = r.b_level,
                  .b_value = r.b_value,
                  .length = r.length,
                  .text = r.text};
  if constexpr (requires { r.message; }) {
    f.has_number = true;
    f.number = r.message;
  }
  if constexpr (requires { r.option_code; }) {
    f.has_option = true;
    f.option_code = r.option_code;
    f.option_flag = r.option_flag;
  }
  return f;
}

// Sends a record as a message form; a null record is refused.
template <class Record>
int32_t send_record(HConnect h, const Record* r, uint8_t function, const char* row, uint32_t wait) {
  if (!r) return send_message_form(h, nullptr, row, wait);
  const MessageFields f = fields_of(*r, function);
  return send_message_form(h, &f, row, wait);
}

int32_t host_reply_ex(HConnect h, const char* row, const HostReplyRecord* r) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  if (!r) return s->store(KV_ERR_ARGUMENT);
  uint8_t data[kMessageData] = {static_cast<uint8_t>(r->value), static_cast<uint8_t>(r->value >> 8),
                                static_cast<uint8_t>(r->value >> 16), static_cast<uint8_t>(r->value >> 24)};
  if (!build_message(fields_of(*r, 0), data, 4)) return s->store(KV_ERR_ARGUMENT);
  return send_no_reply(*s, row, data, sizeof data);
}

}  // namespace

KV_PROTO_API int32_t Paging(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    return send_and_wait(*s, "WC_PAGING", nullptr, 0, kShortWait);
  });
}

KV_PROTO_API int32_t RemoteIndication(HConnect h, const IndicationRecord* r, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    uint8_t data[kIndicationData] = {0, 0, 0, kFnIndication, 0x00, 0x10};
    if ((mask & (KV_INDICATION_A | KV_INDICATION_B)) && !r) return s->store(KV_ERR_ARGUMENT);
    if (mask & KV_INDICATION_A) {
      // Code 4 is accepted here, unlike in the message forms.
      const bool code_ok = r->a_code <= 5 || r->a_code == 8 || r->a_code == 10;
      if (r->a_flag > 1 || !code_ok) return s->store(KV_ERR_ARGUMENT);
      data[4] = static_cast<uint8_t>(r->a_flag << 4 | r->a_code);
    }
    if (mask & KV_INDICATION_B) {
      if (r->b_level < 1 || r->b_level > 5 || r->b_value > 5) return s->store(KV_ERR_ARGUMENT);
      data[5] = static_cast<uint8_t>(r->b_level << 4 | r->b_value);
    }
    return send_and_wait(*s, "WC_SENDMSG", data, sizeof data, kShortWait);
  });
}

KV_PROTO_API int32_t RemoteMessage(HConnect h, const RemoteMessageRecord* r) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_record(h, r, 0, "WC_SENDMSG", kMessageWait); });
}

KV_PROTO_API int32_t RemoteClear(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_function(h, kFnClear); });
}

KV_PROTO_API int32_t RemoteUnlock(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_function(h, kFnUnlock); });
}

KV_PROTO_API int32_t RemoteLock(HConnect h, const RemoteTextRecord* r) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_record(h, r, kFnLock, "WC_SENDMSG", kShortWait); });
}

KV_PROTO_API int32_t EnterRemoteProgramming(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    const uint8_t on = 1;
    return send_and_wait(*s, "ENTER_EXIT_RP", &on, 1, kShortWait);
  });
}

KV_PROTO_API int32_t ExitRemoteProgramming(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    const uint8_t off = 0;
    return send_and_wait(*s, "ENTER_EXIT_RP", &off, 1, kShortWait);
  });
}

KV_PROTO_API int32_t EnterRemoteProgrammingEx(HConnect h, const RemoteTextRecord* r) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    return send_record(h, r, kFnEnterProgramming, "ENTER_EXIT_RP", kShortWait);
  });
}

KV_PROTO_API int32_t ExitRemoteProgrammingEx(HConnect h, const RemoteExitRecord* r) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    return send_record(h, r, kFnLeaveProgramming, "ENTER_EXIT_RP", kShortWait);
  });
}

KV_PROTO_API int32_t HostAck(HConnect h, uint32_t value) {
  return kv::guarded(KV_ERR_FAILED, [&] { return host_reply(h, "HOST_ACK", value); });
}

KV_PROTO_API int32_t HostNak(HConnect h, uint32_t value) {
  return kv::guarded(KV_ERR_FAILED, [&] { return host_reply(h, "HOST_NAK", value); });
}

KV_PROTO_API int32_t HostAckEx(HConnect h, const HostReplyRecord* r) {
  return kv::guarded(KV_ERR_FAILED, [&] { return host_reply_ex(h, "HTD_ACK_EX", r); });
}

KV_PROTO_API int32_t HostNakEx(HConnect h, const HostReplyRecord* r) {
  return kv::guarded(KV_ERR_FAILED, [&] { return host_reply_ex(h, "HTD_NAK_EX", r); });
}
