// The scanner's decode terminator: the output-settings read with field mask
// 0x10, which fills the record's two terminator characters.
#include "decode_state.h"
#include "protocol/api_settings.h"
#include "setting_group_engine.h"

namespace kv::proto {

int32_t ReadTerminator(ConnectionSlot& s, uint8_t* out) {
  if (!out) return KV_ERR_ARGUMENT;
  TransmissionSettings record = {};
  const int32_t rc = settings::get_transmission(s, reinterpret_cast<uint8_t*>(&record), 0x10);
  if (rc == KV_OK) {
    out[0] = record.terminator[0];
    out[1] = record.terminator[1];
  }
  return rc;
}

}  // namespace kv::proto
