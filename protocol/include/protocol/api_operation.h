// Operation-mode setting groups: TS, LS, BT, FS, SE (both builds) and G70
// (tool build only), with their one-byte mode commands.
//
// Every record is an array of one-byte fields; FieldMask bit n (1u << n)
// selects field n. A Set sends the items of the selected fields and reads
// nothing first, except where an item holds several fields (FS always reads
// with the caller's mask; G70 when such an item is selected; the tool
// build's TS Set reads too). Values a model does not support give 9, any
// other refused value 2; nothing is sent then.
#pragma once
#include <cstdint>

#include "protocol/types.h"

// 28 fields in the tool build; the scan build lacks fields 25 to 27.
struct TS_OperationSettings {
#if KV_SCAN_BUILD
  uint8_t field[25];
#else
  uint8_t field[28];
#endif
};
struct LS_OperationSettings {
  uint8_t field[27];
};
struct BT_OperationSettings {
  uint8_t field[31];
};
// Fields 1 to 3 travel as one item; field 22 is the count of the block
// bytes that go with it (0..15).
struct FS_OperationSettings {
  uint8_t field[23];
  uint8_t block[15];
};
struct SE_OperationSettings {
  uint8_t field[19];
};

KV_PROTO_API int32_t SetTS_Operation(HConnect h, const TS_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetTS_Operation(HConnect h, TS_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t SetLS_Operation(HConnect h, const LS_OperationSettings* rec, uint32_t mask);
// Returns 0 whenever the reply arrived, even a short one.
KV_PROTO_API int32_t GetLS_Operation(HConnect h, LS_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t SetBT_Operation(HConnect h, const BT_OperationSettings* rec, uint32_t mask);
// Waits up to 5000 ms for its reply (the others 4000 ms).
KV_PROTO_API int32_t GetBT_Operation(HConnect h, BT_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t SetFS_Operation(HConnect h, const FS_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetFS_Operation(HConnect h, FS_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t SetSE_Operation(HConnect h, const SE_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetSE_Operation(HConnect h, SE_OperationSettings* rec, uint32_t mask);

// Mode commands: only the low byte of `mode` is tested and sent.
KV_PROTO_API int32_t TS_OperationMode(HConnect h, uint32_t mode);
KV_PROTO_API int32_t LS_OperationMode(HConnect h, uint32_t mode);
KV_PROTO_API int32_t BT_OperationMode(HConnect h, uint32_t mode);
KV_PROTO_API int32_t FS_OperationMode(HConnect h, uint32_t mode);
KV_PROTO_API int32_t SE_OperationMode(HConnect h, uint32_t mode);

#if !KV_SCAN_BUILD
// Fields 1 and 2 travel packed into one byte, fields 7 and 8 as one item.
struct G70_OperationSettings {
  uint8_t field[11];
};
KV_PROTO_API int32_t SetG70_Operation(HConnect h, const G70_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetG70_Operation(HConnect h, G70_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t G70_OperationMode(HConnect h, uint32_t mode);
#endif
