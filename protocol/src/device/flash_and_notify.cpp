// The download flag, flash-data operations and the host program's short
// notifications to the scanner.
#include <cstring>

#include "connection.h"
#include "device_command.h"
#include "protocol/api_device.h"

using namespace kv::proto;

namespace {

constexpr uint32_t kTimeout = 4000;
// Passed to RunDeviceCommand as its wait; flash operations that expect an acknowledgement get this
// longer wait instead of kTimeout.
constexpr uint32_t kFlashWait = 50000;
// Bounds the stack buffer in SetDownloadFlag; a larger count is refused before anything is written
// to it.
constexpr uint32_t kMaxFlagBytes = 256;
constexpr uint32_t kMaxNotify = 1024;

// Pairs the value written to the frame head's sub2 with the number of data bytes that frame
// carries.
struct NotifySize {
  uint8_t sub2;
  uint32_t size;
};

// Notification frames come in six sizes; the data are padded with zeros.
constexpr NotifySize kGuiNotifySizeTable[] = {
    {0x32, 4}, {0x33, 64}, {0x34, 128}, {0x35, 256}, {0x36, 512}, {0x37, 1024},
};

// The smallest size class above `length`; exactly 1024 bytes fill the largest.
const NotifySize& size_class(uint32_t length) {
  // The rows run in ascending size and the first row strictly larger wins: a length of 3 takes the
  // 4-byte class, and a length of 64 takes the 128-byte class, not the 64-byte one.
  for (const auto& row : kGuiNotifySizeTable)
    if (row.size > length) return row;
  return kGuiNotifySizeTable[5];
}

}  // namespace

KV_PROTO_API int32_t SetDownloadFlag(HConnect h, uint32_t value, uint32_t count) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (count > kMaxFlagBytes) return s->store(KV_ERR_ARGUMENT);
    uint8_t data[kMaxFlagBytes];
    // Every payload byte carries the low byte of value, so value 0x1234 with count 3 sends three
    // bytes of 0x34.
    std::memset(data, static_cast<uint8_t>(value), count);
    CommandDescriptor cmd = command("SYS_SET_DOWNLOAD_FLAG", data, count);
    CommandDescriptor rep = reply("DTH_ACK");
    return RunDeviceCommand(*s, cmd, &rep, kTimeout);
  });
}

KV_PROTO_API int32_t OperateFlashData(HConnect h, int32_t operation) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    const uint8_t byte = static_cast<uint8_t>(operation);
    CommandDescriptor cmd = command("SYS_OPER_FLASH_DATA", &byte, 1);
    // The byte is the low 8 bits of operation, so -1 goes out as 0xFF; only negative operations
    // wait for an acknowledgement, using kFlashWait.
    if (operation < 0) {
      CommandDescriptor rep = reply("DTH_ACK");
      return RunDeviceCommand(*s, cmd, &rep, kFlashWait);
    }
    // Sent without awaiting an answer: 0 once queued, 5 when the port is closed.
    return RunDeviceCommand(*s, cmd, nullptr, 0);
  });
}

KV_PROTO_API int32_t GUI_Notify(HConnect h, const uint8_t* data, uint32_t length) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!data || length == 0 || length > kMaxNotify) return s->store(KV_ERR_ARGUMENT);
    const NotifySize& cls = size_class(length);
    // Zeroed so that the bytes between length and the class size go out as zeros.
    uint8_t frame_data[kMaxNotify] = {};
    std::memcpy(frame_data, data, length);
    const CommandRow* row = find_command_row("GUI_NOTITY");
    if (!row) return s->store(KV_ERR_FAILED);
    FrameHead head = row->head;
    // The table row's head is copied before sub2 is changed, so the shared table stays as it was
    // for later calls.
    head.sub2 = cls.sub2;
    // The class size sets the frame length: 100 bytes of data go out as a 128-byte block.
    CommandDescriptor cmd = command(head, frame_data, cls.size);
    CommandDescriptor rep = reply("DTH_ACK");
    return RunDeviceCommand(*s, cmd, &rep, kTimeout);
  });
}
