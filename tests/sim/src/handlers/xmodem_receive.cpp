// A bare XMODEM reception started by hand, as a boot loader's "upload"
// starts one: the receiver asks with NAK (128-byte blocks, 8-bit sum) or 'C'
// (CRC-16, 1024-byte blocks taken too), and the EOT ends the file. The
// receiver is ymodem_receiver.cpp's. Afterwards the first-generation mode, if
// on, takes the byte stream back. Control command: "xmodem ...".
#include <cstdio>
#include <string>

#include "control.h"
#include "handlers/first_gen.h"
#include "handlers/ymodem_receiver.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// Switches set by "xmodem fault" stay until changed or reset, and they pile up: setting one kind
// leaves the others as they were. Each reception copies them when it starts, so a change made
// during a transfer only affects later receptions.
YmodemFaults g_faults;

// Dispatches on the second word. Each branch checks its own exact argument count, so an extra word
// gives a usage error rather than being ignored.
ControlResult cmd_xmodem(Simulator& sim, const ControlRequest& r) {
  const std::string what = r.args.size() > 1 ? r.args[1] : "";
  long long n = 0;
  if (what == "receive" && r.args.size() >= 3 && (r.args[2] == "crc" || r.args[2] == "sum")) {
    long long delay = 50;
    // The delay is taken only with exactly five words. "xmodem receive sum delay 200" waits 200
    // ms, and "xmodem receive sum" waits 50. A bad number or four words falls through to the usage
    // error.
    if (r.args.size() == 5 && r.args[3] == "delay" && parse_number(r.args[4], 0, 600000, n)) delay = n;
    else if (r.args.size() != 3) return ControlResult::error("usage: xmodem receive crc|sum [delay MS]");
    // A running session is ended first with its done callback dropped, so only this reception's
    // callback resumes the first-generation mode.
    ymodem_abort(sim);
    // The callback ignores the outcome: first-generation mode takes the line back whether the
    // transfer succeeded or failed.
    xmodem_start(sim, r.args[2] == "crc", g_faults, [](Simulator& s, bool) { first_gen_resume(s); },
                 static_cast<uint32_t>(delay));
  } else if (what == "fault" && r.args.size() >= 3) {
    const std::string f = r.args[2];
    // The number is parsed once for every fault kind. Its range 1..1000000 cannot name block 0,
    // which a bare reception never sees; its first data block is 1.
    const bool num = r.args.size() >= 4 && parse_number(r.args[3], 1, 1000000, n);
    if (f == "none" && r.args.size() == 3) {
      g_faults = YmodemFaults{};
    } else if (f == "nak-block" && num) {
      g_faults.nak_packet = static_cast<int>(n);
      // With no "times N" one NAK is injected. "times" needs exactly six words and N must be
      // 1..1000.
      g_faults.nak_times = 1;
      if (r.args.size() == 6 && r.args[4] == "times" && parse_number(r.args[5], 1, 1000, n))
        g_faults.nak_times = static_cast<int>(n);
      else if (r.args.size() != 4)
        return ControlResult::error("usage: xmodem fault nak-block K [times N]");
    } else if (f == "silent-block" && num && r.args.size() == 4) {
      g_faults.silent_packet = static_cast<int>(n);
    } else if (f == "can-block" && num && r.args.size() == 4) {
      g_faults.can_packet = static_cast<int>(n);
    } else if (f == "ask-again-block" && num && r.args.size() == 4) {
      g_faults.ask_again_packet = static_cast<int>(n);
    } else {
      return ControlResult::error(
          "usage: xmodem fault none|nak-block K [times N]|silent-block K|can-block K|ask-again-block K");
    }
  } else if (what == "stop" && r.args.size() == 2) {
    ymodem_abort(sim);
    first_gen_resume(sim);
  } else if (what == "status" && r.args.size() == 2) {
    const YmodemReport& y = ymodem_report();
    // Zero when no byte arrived (first_ns 0) or no EOT ended the file. For example, first_ns
    // 1000000000 and end_ns 1250500000 give "250.500".
    const double ms = y.end_ns > y.first_ns && y.first_ns ? static_cast<double>(y.end_ns - y.first_ns) / 1e6 : 0;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", ms);
    ControlResult res;
    res.data_lines = {
        "transfer " + y.outcome,
        "received " + std::to_string(y.data.size()),
        "check " + std::to_string(y.bits),
        "packets " + std::to_string(y.packets),
        "naks " + std::to_string(y.naks),
        "duration-ms " + std::string(duration),
    };
    return res;
  } else {
    return ControlResult::error("unknown or malformed xmodem command (see --help)");
  }
  return ControlResult::success();
}

}  // namespace

// Returns the switches the next reception will copy, not those of a running one.
const YmodemFaults& xmodem_next_faults() { return g_faults; }

namespace {

const RegisterControl reg_xmodem(
    {"xmodem",
     "xmodem receive crc|sum [delay MS] | fault none|nak-block K [times N]|silent-block K|can-block K|"
     "ask-again-block K | stop | status",
     "a bare XMODEM reception: the first 'C' (crc) or NAK (sum) after MS (50) virtual ms, repeated every 3 s "
     "until the sender starts; faults for the next receptions (block K refused N times, no answer from block K "
     "on, CAN CAN for block K, block K answered once with the start byte again); status: outcome, bytes received (padding included), check bits, blocks taken, "
     "NAKs sent, and the real ms from the first block's first byte to the EOT (the bytes: upgrade save PATH)",
     cmd_xmodem});

}  // namespace
}  // namespace kvsim
