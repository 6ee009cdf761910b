// Batch records: the records a scanner stores while off-line. The host asks
// for their number (D6 00 03 00, answered 17 00 03 00 with two bytes, high
// first), deletes them (80 11 00 00) or asks for an upload (80 11 01 00). An
// upload is the head frame 01 02 00 00, the records as plain bytes with a
// pause before each, then the end frame 01 02 01 00 (or silence).
// The fault switches "silence" and "nak" apply to the upload request; the
// upload itself goes out on the simulator's own timers. "batch cut" writes
// the head or end frame in two pieces, as a line's reads may cut it. With
// "batch queue on", a request taken while an upload is still going out is
// answered once that upload has gone out, as a scanner that finishes one
// upload before it reads the next request.
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"
#include "wire/wire_codec.h"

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

constexpr uint32_t kCutPauseMs = 30;  // between the two pieces of a cut frame

// Sends a frame, whole or cut after `cut` bytes with the rest a little
// later; `then` runs once all of it is queued.
void send_cut(Simulator& sim, const wire::Frame& f, uint32_t cut, Simulator::TimerFn then = nullptr) {
  const Bytes w = wire::encode(f);
  if (cut == 0 || cut >= w.size()) {
    sim.send_frame(f);
    if (then) then(sim);
    return;
  }
  Bytes rest(w.begin() + cut, w.end());
  sim.send_bytes(Bytes(w.begin(), w.begin() + cut), "S");
  sim.add_timer(kCutPauseMs, [rest, then](Simulator& s) {
    s.send_bytes(rest, nullptr);
    if (then) then(s);
  });
}

void start_upload(Simulator& sim);

// The upload's last bytes are queued: a request that waited for it is answered now.
void upload_sent(Simulator& sim) {
  DeviceState& st = sim.state();
  st.batch_sending = false;
  if (st.batch_waiting == 0) return;
  --st.batch_waiting;
  start_upload(sim);
}

void start_upload(Simulator& sim) {
  DeviceState& st = sim.state();
  st.batch_sending = true;
  const wire::Frame head{0x01, 0x02, 0x00, 0x00, {}}, end{0x01, 0x02, 0x01, 0x00, {}};
  const uint32_t cut_head = st.batch_cut_head, cut_end = st.batch_cut_end;
  const uint32_t gap = st.batch_gap_ms;
  const bool end_frame = st.batch_end_frame;
  const std::vector<Bytes> records = st.batch_records;
  // Each step queues its bytes and the next step: records and the end frame
  // follow the head frame's last piece in order, whatever the cuts.
  auto rest = [records, gap, end_frame, end, cut_end](Simulator& s) {
    uint32_t at = 0;
    for (const Bytes& rec : records) {
      at += gap;
      s.add_timer(at, [rec](Simulator& t) { t.send_bytes(rec); });
    }
    if (end_frame) {
      at += gap;
      s.add_timer(at, [end, cut_end](Simulator& t) { send_cut(t, end, cut_end, upload_sent); });
    } else {
      s.add_timer(at, upload_sent);
    }
  };
  // Without a pause or a cut, the whole upload goes out in one write, as a
  // small upload comes in one USB packet.
  const bool one_write = gap == 0 && cut_head == 0 && cut_end == 0;
  auto send_head = [head, cut_head, rest, one_write, records, end_frame, end](Simulator& s) {
    if (!one_write) return send_cut(s, head, cut_head, rest);
    Bytes all = wire::encode(head);
    for (const Bytes& rec : records) all.insert(all.end(), rec.begin(), rec.end());
    if (end_frame) {
      const Bytes e = wire::encode(end);
      all.insert(all.end(), e.begin(), e.end());
    }
    s.send_bytes(all, "S");
    upload_sent(s);
  };
  if (st.batch_head_delay_ms == 0)
    send_head(sim);
  else
    sim.add_timer(st.batch_head_delay_ms, send_head);
}

bool on_upload(Request& r) {
  ++r.state.batch_uploads;
  if (r.state.batch_queue && r.state.batch_sending)
    ++r.state.batch_waiting;  // answered once the upload going out is sent
  else
    start_upload(r.sim);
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
  } else if (what == "cut" && r.args.size() == 4 && parse_number(r.args[2], 0, 8, v)) {
    long long e = 0;
    if (!parse_number(r.args[3], 0, 8, e)) return ControlResult::error("usage: batch cut HEAD END (0..8)");
    st.batch_cut_head = static_cast<uint32_t>(v);
    st.batch_cut_end = static_cast<uint32_t>(e);
  } else if (what == "queue" && r.args.size() == 3 && (r.args[2] == "on" || r.args[2] == "off")) {
    st.batch_queue = r.args[2] == "on";
  } else if (what == "count" && r.args.size() == 3 && r.args[2] == "off") {
    st.batch_count = -1;
  } else if (what == "count" && r.args.size() == 3 && parse_number(r.args[2], 0, 65535, v)) {
    st.batch_count = static_cast<long>(v);
  } else if (what == "show" && r.args.size() == 2) {
    return ControlResult::success("records " + std::to_string(st.batch_records.size()) + " uploads " +
                                  std::to_string(st.batch_uploads) + " deletes " + std::to_string(st.batch_deletes) +
                                  " sending " + std::to_string(st.batch_sending ? 1 + st.batch_waiting : 0));
  } else {
    return ControlResult::error(
        "usage: batch add HEX | clear | gap MS | head-delay MS | end on|off | cut HEAD END | queue on|off | "
        "count N|off | show");
  }
  return ControlResult::success();
}

const RegisterHandler reg_count({"batch-count", 0xD6, 0xFF, 0x00, 0x03, true, on_count});
const RegisterHandler reg_delete({"batch-delete", 0x80, 0xFF, 0x11, 0x00, true, on_delete});
const RegisterHandler reg_upload({"batch-upload", 0x80, 0xFF, 0x11, 0x01, true, on_upload});

const RegisterControl reg_batch({"batch",
                                 "batch add HEX | clear | gap MS | head-delay MS | end on|off | cut HEAD END | "
                                 "queue on|off | count N|off | show",
                                 "stored batch records: add one record, drop them all, the pause before each record "
                                 "of an upload (default 20 ms; 0 with no cut sends the whole upload in one write), a delay of its head frame (default 0), whether the "
                                 "upload ends with the end frame (default "
                                 "on) or falls silent, where the head and end frames are cut in two writes 30 ms "
                                 "apart (after 1..8 bytes; 0 whole, the default), whether a request taken while an "
                                 "upload goes out is answered once it has gone out (default off: at once), a record "
                                 "count answered instead of the real one; 'show' "
                                 "answers 'ok records N uploads U deletes D sending S', S the uploads not yet "
                                 "all queued for the line",
                                 cmd_batch});

}  // namespace
}  // namespace kvsim
