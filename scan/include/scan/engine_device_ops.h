// Device operations of the engine on the global connection that nothing in
// the suite calls: the other internal blocks, the clock, the download flag,
// the raw tunnel and the two flash-data sequences. Each hands the protocol
// library's ResultCode on (17 without a connection).
#pragma once
#include <cstdint>

#include <protocol/api_device.h>

namespace kv::scan {

// Internal block 3, 4 or 6 at a caller's offset and length (2 for another block).
int32_t ReadInternalBlock(uint32_t block, uint32_t offset, uint8_t* out, uint32_t length);
// Block 4 at offset 0.
int32_t WriteInternalBlock4(const uint8_t* data, uint32_t length);
// Block 5 at offset 0 or 8192 (2 for another offset).
int32_t WriteInternalBlock5(uint32_t offset, const uint8_t* data, uint32_t length);
// Block 6 at a caller's offset.
int32_t WriteInternalBlock6(uint32_t offset, const uint8_t* data, uint32_t length);
// SetSysDateTime with the 8-byte record.
int32_t SetScannerSysDateTime(const SysDateTime* when);
// SetDownloadFlag with one byte.
int32_t SetScannerDownloadFlag(uint8_t flag);
// Switches the raw tunnel off.
int32_t SwitchTunnelOff();
// Download flag 2, OperateFlashData 0x80000001 (waits for the answer) then 2,
// tunnel on; the result of the first OperateFlashData.
int32_t StartFlashDataSequence1();
// Download flag 1, OperateFlashData 0x80000003 then 4, tunnel on; likewise.
int32_t StartFlashDataSequence3();

}  // namespace kv::scan
