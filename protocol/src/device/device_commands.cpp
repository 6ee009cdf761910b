// Single-purpose device commands: indicators, beeper, light, storing and
// restoring the configuration, host link, test and upgrade modes, the host
// interface, the device clock and the status query.
//
// Each one checks the handle, then its arguments (a bad one stores 2 and
// sends nothing), sends one frame and maps the transaction's outcome.
// Indicator, state, mode, interface and on arguments are tested on their
// low byte only.
#include <cstring>

#include "connection.h"
#include "device_command.h"
#include "protocol/api_device.h"

using namespace kv::proto;

namespace {

// Every command in this file waits this long for its reply, except Beeping.
constexpr uint32_t kTimeout = 4000;
// Only Beeping waits this long.
constexpr uint32_t kBeepTimeout = 13000;
constexpr uint32_t kSettlePause = 500;  // after restoring defaults or switching the interface

constexpr uint8_t kBeepEnd = 0xFF;
// The caller's pattern is read as 63 entries and sent as 64 bytes, so even with 63 tones the last
// byte is left for the end mark.
constexpr size_t kBeepEntries = 63;
constexpr size_t kBeepData = 64;

// A command of row `row` with `len` bytes, acknowledged by DTH_ACK.
int32_t AckedCommand(ConnectionSlot& s, std::string_view row, const uint8_t* data, size_t len,
                     uint32_t timeout_ms = kTimeout, uint32_t pause_ms = 0) {
  CommandDescriptor cmd = command(row, data, len);
  CommandDescriptor rep = reply("DTH_ACK");
  return RunDeviceCommand(s, cmd, &rep, timeout_ms, pause_ms);
}

// The handle's slot, or nullptr after setting the global last error to 10.
ConnectionSlot* checked(HConnect h) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) invalid_handle();
  return s;
}

// Gregorian rule: 2000 and 2024 are leap years, 1900 and 2100 are not.
bool is_leap(unsigned year) { return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0); }

// Only years 1900 to 2099 pass the century test: 2100 gives century 21 and is refused. February
// gets 29 days only in a leap year.
bool valid_date_time(const SysDateTime& t) {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned century = t.year / 100u;
  if (century != 19 && century != 20) return false;
  if (t.month < 1 || t.month > 12) return false;
  // The month has been checked as 1..12 just above, so this index stays inside kDays.
  unsigned days = kDays[t.month - 1];
  if (t.month == 2 && is_leap(t.year)) days = 29;
  if (t.day < 1 || t.day > days) return false;
  return t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

}  // namespace

KV_PROTO_API int32_t IndicatorControl(HConnect h, uint32_t indicator, uint32_t state) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    const uint8_t data[2] = {static_cast<uint8_t>(indicator), static_cast<uint8_t>(state)};
    // Only low bytes are tested: indicator 0x101 passes as 1, indicator 4 is refused, and state
    // 0x102 passes as 2.
    if (data[0] < 1 || data[0] > 3 || data[1] > 2) return s->store(KV_ERR_ARGUMENT);
    return AckedCommand(*s, "LED_CTRL", data, sizeof data);
  });
}

KV_PROTO_API int32_t Beeping(HConnect h, const uint8_t* pattern) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    if (!pattern) return s->store(KV_ERR_ARGUMENT);
    size_t tones = 0;
    // All 63 entries are read, whatever end marks come before, so `pattern` must point at 63
    // readable bytes. A pattern that is nothing but end marks is refused before anything is sent.
    for (size_t i = 0; i < kBeepEntries; ++i) tones += pattern[i] != kBeepEnd;
    if (tones == 0) return s->store(KV_ERR_ARGUMENT);

    // The entries up to the first end mark, then the end mark, then zeros.
    uint8_t data[kBeepData] = {};
    size_t n = 0;
    // Tones above 16 are refused. Entries after the first end mark are never checked or sent.
    for (; n < kBeepEntries; ++n) {
      const uint8_t v = pattern[n];
      if (v == kBeepEnd) break;
      if (v > 16) return s->store(KV_ERR_ARGUMENT);
      data[n] = v;
    }
    // n is at most 63 here, so the end mark always lands inside the 64-byte frame.
    data[n] = kBeepEnd;
    // The row's own length is not used: the pattern always travels as 64 bytes.
    return AckedCommand(*s, "BEEP", data, sizeof data, kBeepTimeout);
  });
}

KV_PROTO_API int32_t StoreConfiguration(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    ConnectionSlot* s = checked(h);
    return s ? AckedCommand(*s, "SAVE_CONF", nullptr, 0) : KV_ERR_INVALID_HANDLE;
  });
}

KV_PROTO_API int32_t FactoryDefault(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    ConnectionSlot* s = checked(h);
    // The 500 ms settle pause runs before the result comes back, also when the command failed.
    return s ? AckedCommand(*s, "F_DEFAULT", nullptr, 0, kTimeout, kSettlePause) : KV_ERR_INVALID_HANDLE;
  });
}

KV_PROTO_API int32_t MasterDefault(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    ConnectionSlot* s = checked(h);
    return s ? AckedCommand(*s, "M_DEFAULT", nullptr, 0) : KV_ERR_INVALID_HANDLE;
  });
}

KV_PROTO_API int32_t HostLink(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    ConnectionSlot* s = checked(h);
    return s ? AckedCommand(*s, "HOSTLINK_CMD", nullptr, 0) : KV_ERR_INVALID_HANDLE;
  });
}

KV_PROTO_API int32_t ExitHostLink(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    ConnectionSlot* s = checked(h);
    return s ? AckedCommand(*s, "EXIT_HOSTLINK_CMD", nullptr, 0) : KV_ERR_INVALID_HANDLE;
  });
}

KV_PROTO_API int32_t CheckHostLink(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    // The check is the table's second HOSTLINK_CMD row (sub2 0x02).
    CommandDescriptor cmd = nth_command("HOSTLINK_CMD", 1);
    CommandDescriptor rep = reply("DTH_ACK");
    // If the table has no second HOSTLINK_CMD row, nth_command returns an invalid descriptor and
    // this transaction fails.
    return RunDeviceCommand(*s, cmd, &rep, kTimeout);
  });
}

KV_PROTO_API int32_t GetLastNAKError(HConnect h, uint32_t* nak_code) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    // A null `nak_code` is accepted. This call reports the stored code, returns KV_OK and does not
    // store a result in the slot.
    if (nak_code) *nak_code = s->dwNakCode.load();
    return KV_OK;
  });
}

KV_PROTO_API int32_t EnterFS_TestMode(HConnect h, uint32_t mode) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    const uint8_t byte = static_cast<uint8_t>(mode);
    // Only the low byte counts: 0 and 1 are accepted, so 0x100 passes as 0.
    if (byte > 1) return s->store(KV_ERR_ARGUMENT);
    return AckedCommand(*s, "FM_TESTMODE", &byte, 1);
  });
}

KV_PROTO_API int32_t SwitchHostInterface(HConnect h, uint32_t interface_number) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    const uint8_t byte = static_cast<uint8_t>(interface_number);
    // Only the low byte is tested: 3 and 5 are refused, while 0x104 passes as 4. A successful or
    // failed switch is followed by the settle pause.
    if (byte != 0 && byte != 1 && byte != 2 && byte != 4 && byte != 6) return s->store(KV_ERR_ARGUMENT);
    return AckedCommand(*s, "CHANGE_INTERFACE", &byte, 1, kTimeout, kSettlePause);
  });
}

KV_PROTO_API int32_t LightSourceControl(HConnect h, uint32_t on) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    const uint8_t data[2] = {0x04, static_cast<uint8_t>(on)};
    // The first byte is fixed; only the on argument is checked, and only as 0 or 1.
    if (data[1] > 1) return s->store(KV_ERR_ARGUMENT);
    return AckedCommand(*s, "LIGHT_CTRL", data, sizeof data);
  });
}

KV_PROTO_API int32_t EnterUpgradeMode(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    const uint8_t data[2] = {0x00, 0x00};
    return AckedCommand(*s, "UPGRADE_MODE", data, sizeof data);
  });
}

KV_PROTO_API int32_t SetSysDateTime(HConnect h, const SysDateTime* when) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    if (!when || !valid_date_time(*when)) return s->store(KV_ERR_ARGUMENT);
    // The year is sent as century and year in century: 2024 becomes 20, 24. The other fields are
    // sent as given, after validation.
    const uint8_t data[7] = {static_cast<uint8_t>(when->year / 100), static_cast<uint8_t>(when->year % 100),
                             when->month, when->day, when->hour, when->minute, when->second};
    return AckedCommand(*s, "SYS_DATETIME_SET", data, sizeof data);
  });
}

KV_PROTO_API int32_t GetDeviceStatus(HConnect h, DeviceStatus* out, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = checked(h);
    if (!s) return KV_ERR_INVALID_HANDLE;
    // Two items of 4 bytes each at most, so 8 bytes are always enough.
    uint8_t request[8] = {};
    size_t request_len = 0;
    if (mask & KV_STATUS_BYTE) {
      const uint8_t item[4] = {0x00, 0x00, 0x00, 0x00};
      std::memcpy(request + request_len, item, 4);
      request_len += 4;
    }
    if (mask & KV_STATUS_INDICATORS) {
      const uint8_t item[4] = {0x00, 0x01, 0x00, 0x00};
      std::memcpy(request + request_len, item, 4);
      request_len += 4;
    }
    // Without a known mask bit, or without `out`, the call fails with an argument error and
    // nothing is sent.
    if (request_len == 0 || !out) return s->store(KV_ERR_ARGUMENT);

    uint8_t reply_data[128] = {};
    CommandDescriptor cmd = command("LED_STATUS_GET", request, request_len);
    CommandDescriptor rep = reply("LED_STATUS_REPLY", reply_data, sizeof reply_data);
    const int32_t rc = RunDeviceCommand(*s, cmd, &rep, kTimeout);
    if (rc != KV_OK) return rc;

    // Walk no further than the reply went; the caller's record is written only
    // when the whole reply made sense.
    const size_t end = rep.length;
    size_t pos = 0;
    // Working on a copy leaves fields the mask did not ask for as the caller had them. A bad reply
    // leaves *out untouched.
    DeviceStatus got = *out;
    if (mask & KV_STATUS_BYTE) {
      // The status item is a 4-byte head followed by the status byte.
      if (pos + 5 > end) return s->store(KV_ERR_BAD_REPLY);
      got.status = reply_data[pos + 4];
      pos += 5;
    }
    if (mask & KV_STATUS_INDICATORS) {
      // The indicator item has a 4-byte head, then one number/state pair per reported indicator.
      if (pos + 4 > end) return s->store(KV_ERR_BAD_REPLY);
      pos += 4;
      // SE and FM engines report indicator 3 alone.
      const int first = s->dwSeFmModel.load() ? 3 : 1;
      for (int number = first; number <= 3; ++number) {
        if (pos + 2 > end) return s->store(KV_ERR_BAD_REPLY);
        const uint8_t pair_number = reply_data[pos];
        const uint8_t pair_state = reply_data[pos + 1];
        pos += 2;
        // State 0 clears the indicator whatever number the pair carries. State 1 counts only when
        // its number is the expected one: {2,1} sets indicator 2, but {3,1} where 2 was expected,
        // or any other state, fails the whole reply.
        if (pair_state == 0)
          got.indicator[number - 1] = 0;
        else if (pair_state == 1 && pair_number == number)
          got.indicator[number - 1] = 1;
        else
          return s->store(KV_ERR_BAD_REPLY);
      }
    }
    *out = got;
    return s->store(KV_OK);
  });
}
