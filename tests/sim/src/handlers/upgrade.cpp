// The device's upgrade side: the block-size proposal (also the 2D probe), the
// sub-commands that announce a firmware package, another file or a script
// package, the file transfer (ymodem_receiver.cpp) and the final answer once
// the device has "programmed" the file. Control command: "upgrade ...".
#include <cstdio>
#include <string>

#include "control.h"
#include "handler.h"
#include "handlers/ymodem_receiver.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// How the device side answers a sub-command or the end of a transfer: Silent records the request
// but sends nothing.
enum class Answer { Ack, Nak, Silent };

// All the settings the "upgrade" control command changes, together with what the device side has
// seen. There is one global instance, u, and "upgrade reset" restores every default.
struct UpgradeSide {
  // Proposals: "128" takes the first (128 KB, 64-bit), "4" only the second
  // (4 KB, 32-bit), "none" neither.
  std::string accept = "128";
  // NAK code sent when a block-size proposal is not taken.
  uint8_t proposal_nak = 0xB0;
  Answer subcmd = Answer::Ack;
  uint8_t subcmd_nak = 0x21;
  Answer final_answer = Answer::Ack;
  uint8_t final_nak = 0x31;
  uint32_t final_delay_ms = 200;
  // On a refused proposal these fall back to 1024 and 16. They are passed to ymodem_start when a
  // sub-command is acknowledged, so the last proposal decides the transfer's block size.
  uint32_t block = 1024;  // what the last proposal fixed
  int bits = 16;
  // Stays -1 until a sub-command 0, 1 or 3 arrives.
  int last_subcommand = -1;
  uint32_t announced = 0;  // script package size from sub-command 3
  int proposals = 0;
  YmodemFaults faults;
  bool chatty = false;
  uint8_t chatty_byte = 0x55;
  uint32_t chatty_every_ms = 50;
  // Each "chatty on" increments this value. A timer from an older chain sees a different
  // generation and stops, so only the newest chain keeps sending.
  uint64_t chatty_gen = 0;
  // Each sub-command resets this to "none", and the final-answer timer sets it when it fires.
  std::string final_sent = "none";
};

UpgradeSide u;

// Completion callback given to ymodem_start. On a failed transfer nothing is sent. The timer reads
// u only when it fires, so an "upgrade final" issued during the delay still takes effect.
void send_final(Simulator& sim, bool ok) {
  if (!ok) return;
  sim.add_timer(u.final_delay_ms, [](Simulator& s) {
    if (u.final_answer == Answer::Ack) {
      s.send_frame(make_ack());
      u.final_sent = "ack";
    } else if (u.final_answer == Answer::Nak) {
      s.send_frame(make_nak(u.final_nak));
      u.final_sent = "nak";
    } else {
      u.final_sent = "silent";
    }
  });
}

// sub2 2 is the block-size proposal and sub2 0, 1 and 3 are the sub-commands. For example,
// proposal data 00 80 40 gives kb 128 and bits 64, which is taken only while accept is "128".
bool on_upgrade(Request& r) {
  const auto& d = r.frame.data;
  const uint8_t sub = r.frame.sub2;
  if (sub == 2) {
    if (d.size() != 3) {
      r.refuse();
      return true;
    }
    ++u.proposals;
    // The size in KB is big-endian in the first two bytes.
    const uint32_t kb = static_cast<uint32_t>(d[0]) << 8 | d[1];
    const int bits = d[2];
    const bool take = (u.accept == "128" && kb == 128 && bits == 64) || (u.accept == "4" && kb == 4 && bits == 32);
    if (take) {
      u.block = kb * 1024;
      u.bits = bits;
      r.ack();
    } else {
      // Resetting the size here keeps a later transfer from reusing a size that an earlier
      // proposal fixed.
      u.block = 1024;
      u.bits = 16;
      r.nak(u.proposal_nak);
    }
    return true;
  }
  // Returning false leaves any other sub2 unhandled by this handler.
  if (sub > 3) return false;
  // Sub-command 3 carries a 4-byte package size. Sub-commands 0 and 1 carry two bytes that are
  // only length-checked.
  const size_t want = sub == 3 ? 4 : 2;
  if (d.size() != want) {
    r.refuse();
    return true;
  }
  u.last_subcommand = sub;
  // Big-endian: 00 01 00 00 gives 65536. For sub-commands 0 and 1 the announced size is 0.
  u.announced = sub == 3 ? (static_cast<uint32_t>(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3]) : 0;
  u.final_sent = "none";
  // Silent and Nak both record the sub-command without starting a transfer.
  if (u.subcmd == Answer::Silent) return true;
  if (u.subcmd == Answer::Nak) {
    r.nak(u.subcmd_nak);
    return true;
  }
  r.ack();
  // The receiver starts only after the ACK has been queued, so the peer sees the ACK before the
  // transfer begins.
  ymodem_start(r.sim, u.block, u.bits, u.faults, send_final);
  return true;
}

// Re-arms itself every chatty_every_ms. It stops once chatty is off or a newer generation has
// begun.
void chatter(Simulator& sim, uint64_t gen) {
  sim.add_timer(u.chatty_every_ms, [gen](Simulator& s) {
    if (!u.chatty || u.chatty_gen != gen) return;
    s.send_bytes({u.chatty_byte});
    chatter(s, gen);
  });
}

// Reads "ack", "silent" or "nak CODE" starting at args[at]. The code is changed only for nak, and
// on failure `a` is left unchanged.
bool parse_answer(const ControlRequest& r, size_t at, Answer& a, uint8_t& code, std::string& err) {
  const std::string v = r.args.size() > at ? r.args[at] : "";
  long long n = 0;
  if (v == "ack") a = Answer::Ack;
  else if (v == "silent") a = Answer::Silent;
  else if (v == "nak" && r.args.size() > at + 1 && parse_number(r.args[at + 1], 0, 255, n)) {
    a = Answer::Nak;
    code = static_cast<uint8_t>(n);
  } else {
    err = "expected ack, silent or nak CODE";
    return false;
  }
  return true;
}

ControlResult cmd_upgrade(Simulator& sim, const ControlRequest& r) {
  const std::string what = r.args.size() > 1 ? r.args[1] : "";
  long long n = 0;
  std::string err;
  if (what == "accept" && r.args.size() == 3 && (r.args[2] == "128" || r.args[2] == "4" || r.args[2] == "none")) {
    u.accept = r.args[2];
  } else if (what == "proposal-nak" && r.args.size() == 3 && parse_number(r.args[2], 0, 255, n)) {
    u.proposal_nak = static_cast<uint8_t>(n);
  } else if (what == "subcmd") {
    if (!parse_answer(r, 2, u.subcmd, u.subcmd_nak, err)) return ControlResult::error(err);
  } else if (what == "final") {
    if (!parse_answer(r, 2, u.final_answer, u.final_nak, err)) return ControlResult::error(err);
    // The optional delay follows the answer. For "upgrade final nak 33 delay 500", i is 4, so the
    // argument count must be 4 or 6.
    size_t i = u.final_answer == Answer::Nak ? 4 : 3;
    if (r.args.size() == i + 2 && r.args[i] == "delay" && parse_number(r.args[i + 1], 0, 600000, n))
      u.final_delay_ms = static_cast<uint32_t>(n);
    else if (r.args.size() != i)
      return ControlResult::error("usage: upgrade final ack|silent|nak CODE [delay MS]");
  } else if (what == "fault") {
    const std::string f = r.args.size() > 2 ? r.args[2] : "";
    if (f == "none") {
      u.faults = YmodemFaults{};
    } else if (f == "nak-block" && r.args.size() >= 4 && parse_number(r.args[3], 0, 1000000, n)) {
      u.faults.nak_packet = static_cast<int>(n);
      // Without "times K" the chosen packet is NAKed 5 times.
      u.faults.nak_times = 5;
      if (r.args.size() == 6 && r.args[4] == "times" && parse_number(r.args[5], 1, 1000, n))
        u.faults.nak_times = static_cast<int>(n);
    } else if (f == "can-block" && r.args.size() == 4 && parse_number(r.args[3], 0, 1000000, n)) {
      u.faults.can_packet = static_cast<int>(n);
    } else if (f == "silent-after-block0") {
      u.faults.silent_after_block0 = true;
    } else if (f == "no-c") {
      u.faults.no_c = true;
    } else if (f == "no-start") {
      u.faults.no_start = true;
    } else if (f == "refuse-eot") {
      u.faults.refuse_eot = true;
    } else {
      return ControlResult::error(
          "usage: upgrade fault none|nak-block N [times K]|can-block N|silent-after-block0|no-c|no-start|refuse-eot");
    }
  } else if (what == "chatty" && r.args.size() >= 3 && (r.args[2] == "on" || r.args[2] == "off")) {
    u.chatty = r.args[2] == "on";
    // The options come in word/value pairs after on or off. Any unknown word or out-of-range value
    // rejects the command.
    for (size_t i = 3; i + 1 < r.args.size(); i += 2) {
      if (r.args[i] == "every" && parse_number(r.args[i + 1], 1, 60000, n)) u.chatty_every_ms = static_cast<uint32_t>(n);
      else if (r.args[i] == "byte" && parse_number(r.args[i + 1], 0, 255, n)) u.chatty_byte = static_cast<uint8_t>(n);
      else return ControlResult::error("usage: upgrade chatty on|off [every MS] [byte N]");
    }
    // A fresh generation makes any chain already running stop at its next tick. "off" needs no
    // call, because the running chain sees chatty false and ends.
    if (u.chatty) chatter(sim, ++u.chatty_gen);
  } else if (what == "receive" && r.args.size() == 4 && parse_number(r.args[2], 128, 262144, n)) {
    long long bits = 0;
    if (!parse_number(r.args[3], 16, 64, bits) || (bits != 16 && bits != 32 && bits != 64))
      return ControlResult::error("usage: upgrade receive BLOCK 16|32|64");
    // A hand-started receiver replaces any transfer in progress. Its null callback means no final
    // answer is sent.
    ymodem_abort(sim);
    ymodem_start(sim, static_cast<uint32_t>(n), static_cast<int>(bits), u.faults, nullptr);
  } else if (what == "reset" && r.args.size() == 2) {
    ymodem_abort(sim);
    // Also stops a running chatter chain, since chatty returns to false.
    u = UpgradeSide{};
  } else if (what == "status" && r.args.size() == 2) {
    // Combines the receiver's report with what this side recorded.
    const YmodemReport& y = ymodem_report();
    ControlResult res;
    res.data_lines = {
        "transfer " + y.outcome,
        "name " + y.name,
        "announced " + std::to_string(y.announced),
        "received " + std::to_string(y.data.size()),
        "block " + std::to_string(y.block) + " " + std::to_string(y.bits),
        "packets " + std::to_string(y.packets),
        "naks " + std::to_string(y.naks),
        "wraps " + std::to_string(y.wraps),
        "standard-end " + std::string(y.standard_end ? "yes" : "no"),
        "subcommand " + std::to_string(u.last_subcommand),
        "script-size " + std::to_string(u.announced),
        "proposals " + std::to_string(u.proposals),
        "final " + u.final_sent,
    };
    return res;
  } else if (what == "save" && r.args.size() >= 3) {
    // The path is everything from the third argument onward. On success the answer gives the
    // number of bytes written.
    const std::string path = r.rest(2);
    if (!ymodem_save(path)) return ControlResult::error("cannot write " + path);
    return ControlResult::success(std::to_string(ymodem_report().data.size()));
  } else {
    return ControlResult::error("unknown or malformed upgrade command (see --help)");
  }
  return ControlResult::success();
}

// on_upgrade itself chooses between proposal and sub-commands by sub2.
const RegisterHandler reg_upgrade({"upgrade", 0x80, 0xFF, 0x19, -1, true, on_upgrade});

const RegisterControl reg_upgrade_cmd(
    {"upgrade",
     "upgrade accept 128|4|none | proposal-nak CODE | subcmd ack|silent|nak CODE | "
     "final ack|silent|nak CODE [delay MS] | fault none|nak-block N [times K]|can-block N|"
     "silent-after-block0|no-c|no-start|refuse-eot | chatty on|off [every MS] [byte N] | "
     "receive BLOCK BITS | reset | status | save PATH",
     "the upgrade side: which block-size proposal is taken (NAK CODE otherwise, 0xB0 by default), the answer to "
     "the sub-commands 0, 1 and 3, the final answer after the transfer, transfer faults (packet 0 is block 0), "
     "a peer that keeps sending a byte, a receiver started by hand, the transfer's status, and the received "
     "file written to PATH",
     cmd_upgrade});

}  // namespace
}  // namespace kvsim
