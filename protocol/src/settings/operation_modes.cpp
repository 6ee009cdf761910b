// The one-byte operation-mode commands. SE, FS and G70 share the command
// bytes 80 08 04 00 and differ only in the modes they accept.
#include "connection.h"
#include "protocol/api_operation.h"
#include "setting_group_engine.h"

using namespace kv::proto;
using kv::proto::settings::Accept;
using kv::proto::settings::one_of;
using kv::proto::settings::range;

namespace {

// One operation-mode command: its command row, the modes it accepts, and a model span [model_lo,
// model_hi] on which the modes in `refused` give 9. The default span 0..-1 holds no model, so such
// a command refuses nothing.
struct ModeCommand {
  const char* row;
  Accept accept;
  int model_lo = 0, model_hi = -1;  // models that refuse `refused` with 9
  Accept refused = {};
};

constexpr uint16_t kTsRefused[] = {1, 5, 7, 8};
constexpr uint16_t kModeOne[] = {1};
constexpr uint16_t kLsModes[] = {0, 2, 4, 9};
constexpr uint16_t kBtModes[] = {0, 2};
constexpr uint16_t kFsModes[] = {0, 1, 2, 4, 6};
constexpr uint16_t kSeModes[] = {0, 1, 2, 4, 6, 9};

// On model 14, mode 5 gives 9 and mode 3 is sent; on model 20, mode 5 is sent, since only the
// range 0..9 applies there.
constexpr ModeCommand kTsMode{"TS_OPERATION_SET", range(0, 9), 13, 16, one_of(kTsRefused)};
constexpr ModeCommand kLsMode{"LS_OPERATION_SET", one_of(kLsModes)};
constexpr ModeCommand kBtMode{"BT_OPERATION_SET", one_of(kBtModes)};
constexpr ModeCommand kFsMode{"FS_OPERATION_SET", one_of(kFsModes)};
// SE sends the EN row; mode 1 is in its accepted list but gives 9 on models 27 and 28.
constexpr ModeCommand kSeMode{"EN_OPERATION_SET", one_of(kSeModes), 27, 28, one_of(kModeOne)};

// Both tests and the one-byte command use only the low byte of `mode`; an unknown handle returns
// before any test.
int32_t send_mode(const ModeCommand& m, HConnect h, uint32_t mode) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  const uint8_t value = static_cast<uint8_t>(mode);
  const int model = s->nModel.load();
  // The refusal is tested before the accepted values, so a refused mode gives 9 even when it would
  // also be out of range.
  if (model >= m.model_lo && model <= m.model_hi && m.refused(value)) return s->store(KV_ERR_NOT_AVAILABLE);
  if (!m.accept(value)) return s->store(KV_ERR_ARGUMENT);
  CommandDescriptor cmd = command(m.row, &value, 1);
  CommandDescriptor rep = reply("DTH_ACK");
  // Waits up to 4000 ms for a DTH_ACK; this outcome, like each earlier error code, becomes the
  // connection's last result.
  return s->store(to_result_code(SendCommandAndWait(*s, cmd, &rep, 4000)));
}

#if !KV_SCAN_BUILD
constexpr uint16_t kG70Modes[] = {0, 1, 2, 4, 5, 6, 7, 9, 13};
// G70 reuses the FS command row with its own mode list and exists only outside the scan build.
constexpr ModeCommand kG70Mode{"FS_OPERATION_SET", one_of(kG70Modes)};
#endif

}  // namespace

KV_PROTO_API int32_t TS_OperationMode(HConnect h, uint32_t mode) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_mode(kTsMode, h, mode); });
}
KV_PROTO_API int32_t LS_OperationMode(HConnect h, uint32_t mode) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_mode(kLsMode, h, mode); });
}
KV_PROTO_API int32_t BT_OperationMode(HConnect h, uint32_t mode) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_mode(kBtMode, h, mode); });
}
KV_PROTO_API int32_t FS_OperationMode(HConnect h, uint32_t mode) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_mode(kFsMode, h, mode); });
}
KV_PROTO_API int32_t SE_OperationMode(HConnect h, uint32_t mode) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_mode(kSeMode, h, mode); });
}
#if !KV_SCAN_BUILD
KV_PROTO_API int32_t G70_OperationMode(HConnect h, uint32_t mode) {
  return kv::guarded(KV_ERR_FAILED, [&] { return send_mode(kG70Mode, h, mode); });
}
#endif
