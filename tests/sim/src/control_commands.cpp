// The simulator's own control commands: faults, injected bytes, the log.
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// Parses "[pause MS] [times N]" from argument `from` on.
bool parse_options(const ControlRequest& r, size_t from, int& times, uint32_t* pause, std::string& err) {
  // Walks the arguments as name/value pairs, so each option uses two entries. For example, "fault
  // split 10 pause 50 times 3" read from index 3 gives pause 50 and times 3. A pause is accepted
  // only when the caller passes a non-null pointer; otherwise "pause" falls through to the
  // bad-option error.
  for (size_t i = from; i < r.args.size(); i += 2) {
    // A trailing name with no value fails here instead of reading past the end of args.
    if (i + 1 >= r.args.size()) {
      err = "missing value after '" + r.args[i] + "'";
      return false;
    }
    long long v = 0;
    // "times all" sets -1, which means the switch stays on until it is switched off. A numeric
    // count is parsed with the bounds 1..1000000000.
    if (r.args[i] == "times" && r.args[i + 1] == "all") {
      times = -1;
    } else if (r.args[i] == "times" && parse_number(r.args[i + 1], 1, 1000000000, v)) {
      times = static_cast<int>(v);
    } else if (pause && r.args[i] == "pause" && parse_number(r.args[i + 1], 0, 600000, v)) {
      *pause = static_cast<uint32_t>(v);
    } else {
      err = "bad option '" + r.args[i] + " " + r.args[i + 1] + "'";
      return false;
    }
  }
  return true;
}

// The words "clear" and "show" are handled before the switch lookup, so both ignore any further
// arguments.
ControlResult cmd_fault(Simulator& sim, const ControlRequest& r) {
  Faults& f = sim.faults();
  if (r.args.size() < 2) return ControlResult::error("usage: fault NAME ... (see --help)");
  const std::string& name = r.args[1];
  if (name == "clear") {
    f.clear();
    return ControlResult::success();
  }
  if (name == "show") {
    ControlResult res;
    res.data_lines = f.describe();
    return res;
  }
  FaultSwitch* sw = name == "silence"    ? &f.silence
                    : name == "delay"    ? &f.delay
                    : name == "nak"      ? &f.nak
                    : name == "split"    ? &f.split
                    : name == "badcheck" ? &f.badcheck
                                         : nullptr;
  if (!sw) return ControlResult::error("unknown fault '" + name + "'");
  const std::string arg = r.args.size() > 2 ? r.args[2] : "";
  // "off" resets any switch to its defaults. For delay, a value of 0 also counts as off, so "fault
  // delay 0" does not leave a zero-ms delay switched on.
  if (arg == "off" || ((name == "delay") && arg == "0")) {
    sw->off();
    return ControlResult::success();
  }
  // By default times is -1 (on until switched off) and pause is 0. v stays 0 for silence and
  // badcheck, which carry no value.
  int times = -1;
  uint32_t pause = 0;
  std::string err;
  long long v = 0;
  // Options normally start at index 3, after NAME and its value.
  size_t opts_from = 3;
  // silence and badcheck take an optional "on", so the options may follow the name directly.
  // "fault silence times 2" reads options from index 2; "fault silence on times 2" reads them from
  // index 3.
  if (name == "silence" || name == "badcheck") {
    if (arg.empty() || arg == "on") {
      opts_from = arg.empty() ? 2 : 3;
    } else if (arg == "times") {
      opts_from = 2;
    } else {
      return ControlResult::error("usage: fault " + name + " [on|off] [times N]");
    }
  } else if (name == "delay") {
    if (!parse_number(arg, 0, 600000, v)) return ControlResult::error("usage: fault delay MS [times N]");
  } else if (name == "nak") {
    if (!parse_number(arg, 0, 255, v)) return ControlResult::error("usage: fault nak CODE|off [times N]");
  } else if (name == "split") {
    if (!parse_number(arg, 1, 1000000, v)) return ControlResult::error("usage: fault split BYTES [pause MS] [times N]");
  }
  // Only split is given a pause pointer. For every other switch, "pause" is reported as a bad
  // option.
  if (!parse_options(r, opts_from, times, name == "split" ? &pause : nullptr, err)) return ControlResult::error(err);
  // The pause is written after set and is 0 unless given. Setting split again without "pause"
  // therefore drops an earlier pause.
  sw->set(static_cast<uint32_t>(v), times);
  sw->pause = pause;
  return ControlResult::success();
}

// Header bytes and data -> a frame.
bool parse_frame(const std::string& text, wire::Frame& f, std::string& err) {
  // The first four bytes become the header fields in order and the rest become the data. "01 02 03
  // 04" gives empty data; fewer than four bytes fail.
  std::vector<uint8_t> b;
  if (!parse_hex(text, b) || b.size() < 4) {
    err = "want hex: CMD SUB SUB2 PAD [DATA...]";
    return false;
  }
  f = wire::Frame{b[0], b[1], b[2], b[3], std::vector<uint8_t>(b.begin() + 4, b.end())};
  return true;
}

// When injected bytes go out: at once, right before the next answer, or
// right after it.
enum class When { kNow, kNext, kAfter };

// Splits a trailing "now" / "next" / "after" off the hex text.
std::string strip_when(const ControlRequest& r, When& when, When default_when) {
  // The text starts as everything after the command name. The last argument selects the timing
  // only when at least one argument follows the name.
  when = default_when;
  std::string text = r.rest(1);
  if (r.args.size() >= 2) {
    const std::string& last = r.args.back();
    if (last == "now" || last == "next" || last == "after") {
      when = last == "now" ? When::kNow : last == "next" ? When::kNext : When::kAfter;
      // Cutting by the word's length works because rest(1) ends at the end of the trimmed line,
      // which is that last word. Any blanks before the word stay in the text passed to parse_hex.
      text = text.substr(0, text.size() - last.size());
    }
  }
  return text;
}

void inject(Simulator& sim, std::vector<uint8_t> bytes, bool is_frame, When when) {
  // For next and after, the bytes are queued in Faults along with is_frame, which later picks the
  // "unsolicited" or "plain" tag.
  if (when == When::kNext) {
    sim.faults().before_next_reply.push_back({std::move(bytes), is_frame});
  } else if (when == When::kAfter) {
    sim.faults().after_next_reply.push_back({std::move(bytes), is_frame});
  } else {
    sim.send_bytes(bytes);  // plain bytes at once; frames at once go through send_frame
  }
}

// Unsolicited frames default to the next answer, while plain bytes default to now. A frame sent at
// once goes through send_frame. A queued frame is encoded here with wire::encode, so the queue
// holds finished wire bytes.
ControlResult cmd_unsolicited(Simulator& sim, const ControlRequest& r) {
  When when;
  const std::string text = strip_when(r, when, When::kNext);
  wire::Frame f;
  std::string err;
  if (!parse_frame(text, f, err)) return ControlResult::error(err);
  if (when == When::kNow) {
    sim.send_frame(f);
  } else {
    inject(sim, wire::encode(f), true, when);
  }
  return ControlResult::success();
}

ControlResult cmd_frame(Simulator& sim, const ControlRequest& r) {
  wire::Frame f;
  std::string err;
  bool bad = false;
  std::string text = r.rest(1);
  // A leading "badcheck" moves the hex to argument 2 and makes send_frame spoil the frame's check.
  if (r.args.size() > 1 && r.args[1] == "badcheck") {
    bad = true;
    text = r.rest(2);
  }
  if (!parse_frame(text, f, err)) return ControlResult::error(err);
  sim.send_frame(f, bad);
  return ControlResult::success();
}

ControlResult cmd_plain(Simulator& sim, const ControlRequest& r) {
  When when;
  const std::string text = strip_when(r, when, When::kNow);
  std::vector<uint8_t> b;
  // Empty hex is refused, so a bare "plain" or "plain next" sends nothing.
  if (!parse_hex(text, b) || b.empty()) return ControlResult::error("want hex bytes");
  inject(sim, std::move(b), false, when);
  return ControlResult::success();
}

// No now/next/after word is stripped here, so every token after the command is given to parse_hex.
ControlResult cmd_send(Simulator& sim, const ControlRequest& r) {
  std::vector<uint8_t> b;
  if (!parse_hex(r.rest(1), b) || b.empty()) return ControlResult::error("want hex bytes");
  sim.send_bytes(b);
  return ControlResult::success();
}

ControlResult cmd_clear_log(Simulator& sim, const ControlRequest&) {
  sim.log().clear();
  return ControlResult::success();
}

// The data lines are copied from the log's memory, and their count goes on the final ok line.
ControlResult cmd_log(Simulator& sim, const ControlRequest&) {
  ControlResult res;
  res.data_lines.assign(sim.log().lines().begin(), sim.log().lines().end());
  res.text = std::to_string(res.data_lines.size());
  return res;
}

// The answer is the configured port number after "COM"; port 3 gives "ok COM3".
ControlResult cmd_ping(Simulator& sim, const ControlRequest&) {
  return ControlResult::success("COM" + std::to_string(sim.options().port));
}

// Only a stop request is made here, so the ok answer is still returned.
ControlResult cmd_quit(Simulator& sim, const ControlRequest&) {
  sim.request_stop();
  return ControlResult::success();
}

ControlResult cmd_refuse_code(Simulator& sim, const ControlRequest& r) {
  long long v = 0;
  // The command needs exactly one argument, parsed with the bounds 0..255.
  if (r.args.size() != 2 || !parse_number(r.args[1], 0, 255, v)) return ControlResult::error("usage: refuse-code CODE");
  sim.state().refuse_code = static_cast<uint8_t>(v);
  return ControlResult::success();
}

// Each RegisterControl constant adds its entry to the registry while the program's static objects
// are initialized, so these commands need no explicit setup call. The usage and help texts are
// what --help shows.
const RegisterControl reg_fault({"fault",
                                 "fault silence [on|off] [times N]\n"
                                 "  fault delay MS|off [times N]\n"
                                 "  fault nak CODE|off [times N]\n"
                                 "  fault split BYTES|off [pause MS] [times N]\n"
                                 "  fault badcheck [on|off] [times N]\n"
                                 "  fault clear | fault show",
                                 "fault switches for the answers to host frames (silence: no answer; delay: answer "
                                 "late; nak: DTH_NAK with CODE instead; split: the answer in two writes, cut after "
                                 "BYTES, 20 ms apart unless 'pause' says otherwise; badcheck: wrong check byte); "
                                 "without 'times' a switch stays on until switched off",
                                 cmd_fault});
const RegisterControl reg_unsolicited({"unsolicited", "unsolicited CMD SUB SUB2 PAD [DATA..] [now|next|after]",
                                       "a frame (length and check added) sent right before the next answer, "
                                       "right after it with 'after', or at once with 'now'",
                                       cmd_unsolicited});
const RegisterControl reg_frame({"frame", "frame [badcheck] CMD SUB SUB2 PAD [DATA..]",
                                 "sends a frame at once (pad 0x10: CRC-16 check)", cmd_frame});
const RegisterControl reg_plain({"plain", "plain HEX [now|next|after]",
                                 "plain bytes (decode data) sent at once, or right before ('next') or right after "
                                 "('after') the next answer",
                                 cmd_plain});
const RegisterControl reg_send({"send", "send HEX", "raw bytes sent at once, exactly as given", cmd_send});
const RegisterControl reg_clear_log({"clear-log", "clear-log", "empties the frame log (memory and file)",
                                     cmd_clear_log});
const RegisterControl reg_log({"log", "log", "the frame log lines, then 'ok COUNT'", cmd_log});
const RegisterControl reg_ping({"ping", "ping", "answers 'ok COMn'", cmd_ping});
const RegisterControl reg_quit({"quit", "quit", "stops the simulator", cmd_quit});
const RegisterControl reg_refuse({"refuse-code", "refuse-code CODE",
                                  "NAK code for unknown commands and identity items (default 0x21)", cmd_refuse_code});

}  // namespace
}  // namespace kvsim
