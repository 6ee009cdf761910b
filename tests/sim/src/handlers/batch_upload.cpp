// Batch records: the records a scanner stores while off-line. The host asks
// for their number (D6 00 03 00, answered 17 00 03 00 with two bytes, high
// first), deletes them (80 11 00 00) or asks for an upload (80 11 01 00). An
// upload is the head frame 01 02 00 00, the records as plain bytes with a
// pause before each, then the end frame 01 02 01 00 (or silence).
// The fault switches "silence" and "nak" apply to the upload request; the
// upload itself goes out on the simulator's own timers.
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

bool on_count(Request& r) {
  const long n = r.state.batch_count >= 0 ? r.state.batch_count : static_cast<long>(r.state.batch_records.size());
  r.reply(0x17, 0x00, 0x03, {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  return true;
}

bool on_delete(Request& r) {
  r.state.batch_records.clear();
  ++r.state.batch_deletes;
  r.ack();
  return true;
}

bool on_upload(Request& r) {
  ++r.state.batch_uploads;
  Simulator& sim = r.sim;
  uint32_t at = r.state.batch_head_delay_ms;
  if (at == 0)
    sim.send_frame(wire::Frame{0x01, 0x02, 0x00, 0x00, {}});
  else
    sim.add_timer(at, [](Simulator& s) { s.send_frame(wire::Frame{0x01, 0x02, 0x00, 0x00, {}}); });
  const uint32_t gap = r.state.batch_gap_ms;
  for (const Bytes& rec : r.state.batch_records) {
    at += gap;
    sim.add_timer(at, [rec](Simulator& s) { s.send_bytes(rec); });
  }
  if (r.state.batch_end_frame) {
    at += gap;
    sim.add_timer(at, [](Simulator& s) { s.send_frame(wire::Frame{0x01, 0x02, 0x01, 0x00, {}}); });
  }
  return true;  // the head frame is the answer
}

ControlResult cmd_batch(Simulator& sim, const ControlRequest& r) {
  DeviceState& st = sim.state();
  const std::string what = r.args.size() > 1 ? r.args[1] : "";
  long long v = 0;
  if (what == "add" && r.args.size() > 2) {
    Bytes rec;
    if (!parse_hex(r.rest(2), rec) || rec.empty()) return ControlResult::error("usage: batch add HEX");
    st.batch_records.push_back(std::move(rec));
  } else if (what == "clear" && r.args.size() == 2) {
    st.batch_records.clear();
  } else if (what == "gap" && r.args.size() == 3 && parse_number(r.args[2], 0, 600000, v)) {
    st.batch_gap_ms = static_cast<uint32_t>(v);
  } else if (what == "head-delay" && r.args.size() == 3 && parse_number(r.args[2], 0, 600000, v)) {
    st.batch_head_delay_ms = static_cast<uint32_t>(v);
  } else if (what == "end" && r.args.size() == 3 && (r.args[2] == "on" || r.args[2] == "off")) {
    st.batch_end_frame = r.args[2] == "on";
  } else if (what == "count" && r.args.size() == 3 && r.args[2] == "off") {
    st.batch_count = -1;
  } else if (what == "count" && r.args.size() == 3 && parse_number(r.args[2], 0, 65535, v)) {
    st.batch_count = static_cast<long>(v);
  } else if (what == "show" && r.args.size() == 2) {
    return ControlResult::success("records " + std::to_string(st.batch_records.size()) + " uploads " +
                                  std::to_string(st.batch_uploads) + " deletes " + std::to_string(st.batch_deletes));
  } else {
    return ControlResult::error(
        "usage: batch add HEX | clear | gap MS | head-delay MS | end on|off | count N|off | show");
  }
  return ControlResult::success();
}

const RegisterHandler reg_count({"batch-count", 0xD6, 0xFF, 0x00, 0x03, true, on_count});
const RegisterHandler reg_delete({"batch-delete", 0x80, 0xFF, 0x11, 0x00, true, on_delete});
const RegisterHandler reg_upload({"batch-upload", 0x80, 0xFF, 0x11, 0x01, true, on_upload});

const RegisterControl reg_batch({"batch",
                                 "batch add HEX | clear | gap MS | head-delay MS | end on|off | count N|off | show",
                                 "stored batch records: add one record, drop them all, the pause before each record "
                                 "of an upload (default 20 ms), a delay of its head frame (default 0), whether the "
                                 "upload ends with the end frame (default "
                                 "on) or falls silent, a record count answered instead of the real one; 'show' "
                                 "answers 'ok records N uploads U deletes D'",
                                 cmd_batch});

}  // namespace
}  // namespace kvsim
