// Device functions of the scan build alone: buzzer volume, date and time
// without checks, and the capability block. (GetDeviceInfo2 lives with the
// other identity reads in device_info.cpp.)
#if KV_SCAN_BUILD
#include <cstring>

#include "connection.h"
#include "device_command.h"
#include "protocol/api_device.h"

using namespace kv::proto;

namespace {
// Acknowledgement wait for the buzzer and date-time commands; the capability read uses 4000
// instead.
constexpr uint32_t kSlowAck = 13000;
// The number of bytes copied to the caller's buffer, which must hold at least this many; a shorter
// reply is refused.
constexpr size_t kCapSize = 16;
}  // namespace

KV_PROTO_API int32_t SetBuzzerVolume(HConnect h, uint32_t volume) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    // Only the low byte of volume is sent, and no range is checked here, so 0x105 goes out as
    // 0x05.
    const uint8_t byte = static_cast<uint8_t>(volume);
    CommandDescriptor cmd = command("BUZ_VOLUME", &byte, 1);
    CommandDescriptor rep = reply("DTH_ACK");
    return RunDeviceCommand(*s, cmd, &rep, kSlowAck);
  });
}

KV_PROTO_API int32_t SetDateTime(HConnect h, const SysDateTime* when) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!when) return s->store(KV_ERR_ARGUMENT);
    // The year is split into hundreds and the rest, so year 1234 becomes the bytes 12 and 34; the
    // other fields are sent as given.
    const uint8_t data[7] = {static_cast<uint8_t>(when->year / 100), static_cast<uint8_t>(when->year % 100),
                             when->month, when->day, when->hour, when->minute, when->second};
    CommandDescriptor cmd = command("SET_DATETIME", data, sizeof data);
    CommandDescriptor rep = reply("DTH_ACK");
    return RunDeviceCommand(*s, cmd, &rep, kSlowAck);
  });
}

// The third argument is ignored.
KV_PROTO_API int32_t GetDeviceCap(HConnect h, uint8_t* out, uint32_t /*unused*/) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!out) return s->store(KV_ERR_ARGUMENT);
    // The buffer is larger than kCapSize, so a longer reply is still accepted and only its first
    // 16 bytes are used.
    uint8_t reply_data[64] = {};
    CommandDescriptor cmd = command("CAP_GET");
    CommandDescriptor rep = reply("CAP_GET_REPLY", reply_data, sizeof reply_data);
    const int32_t rc = RunDeviceCommand(*s, cmd, &rep, 4000);
    if (rc != KV_OK) return rc;
    // A short reply leaves out untouched.
    if (rep.length < kCapSize) return s->store(KV_ERR_BAD_REPLY);
    std::memcpy(out, reply_data, kCapSize);
    return KV_OK;
  });
}
#endif
