// A first-generation scanner in host-link mode. It speaks named blocks on the
// raw byte stream: 6 name letters and 2 length bytes, each echoed at once;
// then, for a read (length 0 on "SYSINF", "SYSPRM", "SYSDEF" or "FERQIL"),
// the device answers length, data and a 16-bit sum from its preset; for a
// write it takes the data and sum unechoed and answers 06 ("SYSPRM",
// "FERQIL") or a reply block 00 00 00 00 ("SYSSND", "SYSLED", "UPGRAD",
// "DFTMAS"). "--ENDHL" and its zero byte are echoed too. A byte that does not
// continue a known header (nor start one) is dropped unanswered, so frames
// and the boot prompt's CRs meet silence. Each exchange goes to the frame log
// as one "H" line (the host's header, data and sum) and one "S" line (the
// answer). "DFTMAS" also makes "SYSDEF" the new "SYSPRM". With a rate set,
// bytes that arrive while the host has set its line to another rate go
// unanswered (the device hears noise). After "UPGRAD", or with the boot
// prompt on, the device sits in its boot loader (first_gen_boot.cpp) until
// its "go". Control command: "gen1 ...".
#include "handlers/first_gen.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "control.h"
#include "hex.h"
#include "package_scramble.h"
#include "sysinf_block.h"
#include "simulator.h"

namespace kvsim {
namespace {

constexpr const char* kNames[] = {"SYSINF", "SYSPRM", "SYSDEF", "FERQIL", "SYSSND", "SYSLED", "UPGRAD", "DFTMAS"};
const std::string kEndHostLink("--ENDHL\0", 8);
constexpr size_t kHeader = 8;
// A header or a write whose bytes stop midway is dropped after this long, less
// than the host's shortest echo wait, so the host's next exchange finds the
// device ready.
constexpr uint32_t kStallMs = 1000;
constexpr uint8_t kAck = 0x06, kNak = 0x15;

bool is_read_name(const std::string& n) { return n == "SYSINF" || n == "SYSPRM" || n == "SYSDEF" || n == "FERQIL"; }

enum class AckFault { None, Nak, Silent };

// Faults for the next exchange; each is used up once it applied.
struct Faults {
  int echo_wrong_at = 0;    // header byte k (1..8) comes back wrong
  int echo_missing_at = 0;  // header byte k gets no echo
  int short_after = -1;     // the answer stops after this many bytes
  bool bad_sum = false;     // the answer's sum is one too high
  int long_length = -1;     // the answer announces (and sends) this many data bytes
  AckFault ack = AckFault::None;  // 15 or nothing in place of 06 (nothing in place of a reply block)
};

struct Identity {
  std::string hardware = "ZEVO";
  std::string host = "KESTRAVON F384";
  std::string firmware = "1.00";
  std::string code = kv::default_check_code();
};

struct FirstGen {
  bool on = false;
  bool boot_prompt = false;
  uint32_t rate = 0;         // the one rate it answers at; 0: any
  size_t image_size = 4096;  // of the SYSPRM, SYSDEF and FERQIL presets
  std::map<uint32_t, uint64_t> ignored;  // bytes that came at another rate, by rate
  std::map<std::string, Bytes> blocks;  // what a read answers; writes store here
  std::map<std::string, Bytes> written; // last data written to the reply-block names
  Identity identity;
  Faults faults;
  Bytes pending;      // the header so far
  bool in_data = false;
  Bytes exchange;     // header, data and sum of a write in progress
  size_t want = 0;    // bytes of a write still to come
  uint64_t data_gen = 0;
  uint64_t exchanges = 0;
  uint64_t early = 0;  // header bytes that came before the previous one's echo could
  std::string last = "none";
};

FirstGen g;

// The 256-byte identity block, as the scanner's writer builds it.
Bytes identity_block(const Identity& id) {
  Bytes b(kv::kSysInfBlockSize, 0);
  kv::WriteSysInfBlock(b.data(), id.hardware, id.host, id.firmware, id.code.c_str());
  return b;
}

void reset_presets() {
  g.blocks.clear();
  g.blocks["SYSINF"] = identity_block(g.identity);
  for (const char* name : {"SYSPRM", "SYSDEF", "FERQIL"}) g.blocks[name] = Bytes(g.image_size, 0xFF);
}

void reset_link() {
  g.pending.clear();
  g.in_data = false;
  g.exchange.clear();
  g.want = 0;
  ++g.data_gen;
}

void arm_stall(Simulator& sim) {
  const uint64_t gen = ++g.data_gen;
  sim.add_timer(kStallMs, [gen](Simulator&) {
    if (g.data_gen == gen && (g.in_data || !g.pending.empty())) reset_link();
  });
}

uint16_t sum16(const uint8_t* p, size_t n) {
  uint16_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint16_t>(s + p[i]);
  return s;
}

// True when `s` can still become a header: a known name (then any two
// length bytes) or "--ENDHL" with its zero.
bool header_prefix(const Bytes& s) {
  if (s.empty() || s.size() > kHeader) return false;
  if (std::memcmp(s.data(), kEndHostLink.data(), s.size()) == 0) return true;
  const size_t name_part = std::min<size_t>(s.size(), 6);
  for (const char* n : kNames)
    if (std::memcmp(s.data(), n, name_part) == 0) return true;
  return false;
}

// A reply block: length, data and sum, with the answer faults applied.
Bytes reply_block(const Bytes& data) {
  Bytes d = data;
  if (g.faults.long_length >= 0) {
    d.resize(static_cast<size_t>(g.faults.long_length), 0);
    g.faults.long_length = -1;
  }
  uint16_t sum = sum16(d.data(), d.size());
  if (g.faults.bad_sum) sum = static_cast<uint16_t>(sum + 1);
  g.faults.bad_sum = false;
  Bytes out(d.size() + 4);
  out[0] = static_cast<uint8_t>(d.size() >> 8);
  out[1] = static_cast<uint8_t>(d.size());
  std::copy(d.begin(), d.end(), out.begin() + 2);
  out[d.size() + 2] = static_cast<uint8_t>(sum >> 8);
  out[d.size() + 3] = static_cast<uint8_t>(sum);
  return out;
}

void answer(Simulator& sim, Bytes out) {
  if (g.faults.short_after >= 0) {
    if (out.size() > static_cast<size_t>(g.faults.short_after)) out.resize(static_cast<size_t>(g.faults.short_after));
    g.faults.short_after = -1;
  }
  sim.send_bytes(out, "S");
}

void finish_exchange(Simulator& sim, const Bytes& host_bytes, const std::string& what) {
  sim.log().add("H", host_bytes.data(), host_bytes.size());
  ++g.exchanges;
  g.last = what;
  (void)sim;
}

// The ack byte of a write, or nothing, by the fault switch.
void answer_ack(Simulator& sim, bool sum_ok) {
  const AckFault f = g.faults.ack;
  g.faults.ack = AckFault::None;
  if (f == AckFault::Silent) return;
  answer(sim, {f == AckFault::Nak || !sum_ok ? kNak : kAck});
}

void on_write_complete(Simulator& sim) {
  const std::string name(g.exchange.begin(), g.exchange.begin() + 6);
  const size_t len = g.exchange.size() - kHeader - 2;
  const uint8_t* data = g.exchange.data() + kHeader;
  const uint16_t got = static_cast<uint16_t>(data[len] << 8 | data[len + 1]);
  const bool sum_ok = got == sum16(data, len);
  finish_exchange(sim, g.exchange, name + " " + std::to_string(len) + (sum_ok ? "" : " bad-sum"));
  if (is_read_name(name)) {
    if (sum_ok) g.blocks[name] = Bytes(data, data + len);
    answer_ack(sim, sum_ok);
  } else {
    g.written[name] = Bytes(data, data + len);
    // The master defaults: the default parameters become the parameters.
    if (name == "DFTMAS") g.blocks["SYSPRM"] = g.blocks["SYSDEF"];
    if (g.faults.ack != AckFault::None) {
      const bool silent = g.faults.ack == AckFault::Silent;
      g.faults.ack = AckFault::None;
      if (!silent) answer(sim, {kNak});
    } else {
      answer(sim, reply_block({}));
      // The scanner restarts into its boot loader.
      if (name == "UPGRAD") {
        g.boot_prompt = true;
        boot_loader_after_upgrade(sim);
      }
    }
  }
  reset_link();
}

void on_header(Simulator& sim) {
  const Bytes header = g.pending;
  g.pending.clear();
  if (std::memcmp(header.data(), kEndHostLink.data(), kHeader) == 0) {
    finish_exchange(sim, header, "--ENDHL");
    return;
  }
  const std::string name(header.begin(), header.begin() + 6);
  const size_t len = static_cast<size_t>(header[6]) << 8 | header[7];
  if (len == 0 && is_read_name(name)) {
    finish_exchange(sim, header, name + " read");
    if (g.faults.ack == AckFault::Silent) {
      g.faults.ack = AckFault::None;
      return;
    }
    answer(sim, reply_block(g.blocks[name]));
    return;
  }
  // A write: data and sum follow unechoed.
  g.in_data = true;
  g.exchange = header;
  g.want = len + 2;
  arm_stall(sim);
}

// Echoes a header byte (or not, or wrongly, by the fault switches).
void echo(Simulator& sim, uint8_t b, size_t position) {
  if (g.faults.echo_missing_at == static_cast<int>(position)) {
    g.faults.echo_missing_at = 0;
    return;
  }
  if (g.faults.echo_wrong_at == static_cast<int>(position)) {
    g.faults.echo_wrong_at = 0;
    b = static_cast<uint8_t>(b ^ 0xFF);
  }
  sim.send_bytes({b}, nullptr);
}

void on_bytes(Simulator& sim, const uint8_t* bytes, size_t n) {
  if (g.rate != 0) {
    const uint32_t line = sim.line_rate();
    if (line != g.rate) {
      g.ignored[line] += n;
      return;
    }
  }
  if (g.boot_prompt) return boot_loader_bytes(sim, bytes, n);
  bool header_byte_in_read = false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (g.in_data) {
      g.exchange.push_back(b);
      if (--g.want == 0) on_write_complete(sim);
      else if (g.want % 64 == 0) arm_stall(sim);  // data still coming keeps the timer away
      continue;
    }
    Bytes candidate = g.pending;
    candidate.push_back(b);
    if (!header_prefix(candidate)) {
      // Start again at the longest tail that begins a header; none: dropped.
      size_t from = 1;
      while (from < candidate.size() && !header_prefix(Bytes(candidate.begin() + static_cast<long>(from), candidate.end())))
        ++from;
      candidate.erase(candidate.begin(), candidate.begin() + static_cast<long>(from));
      if (candidate.empty()) {
        g.pending.clear();
        continue;
      }
    }
    if (header_byte_in_read && candidate.size() > 1) ++g.early;
    header_byte_in_read = true;
    g.pending = std::move(candidate);
    echo(sim, b, g.pending.size());
    if (g.pending.size() == kHeader) on_header(sim);
    else arm_stall(sim);
  }
}

void install(Simulator& sim) {
  sim.set_raw_hook([](Simulator& s, const uint8_t* b, size_t n) { on_bytes(s, b, n); });
}

bool parse_name(const std::string& s) {
  for (const char* n : kNames)
    if (s == n) return true;
  return false;
}

ControlResult cmd_gen1(Simulator& sim, const ControlRequest& r) {
  const std::string what = r.args.size() > 1 ? r.args[1] : "";
  long long n = 0, v = 0;
  if ((what == "on" || what == "off") && r.args.size() == 2) {
    g.on = what == "on";
    reset_link();
    if (g.on) install(sim);
    else sim.clear_raw_hook();
  } else if (what == "block" && r.args.size() >= 3 && is_read_name(r.args[2])) {
    Bytes data;
    if (r.args.size() == 6 && r.args[3] == "fill" && parse_number(r.args[4], 0, 65535, n) &&
        parse_number(r.args[5], 0, 255, v)) {
      data.assign(static_cast<size_t>(n), static_cast<uint8_t>(v));
    } else if (!parse_hex(r.rest(3), data) || data.size() > 65535) {
      return ControlResult::error("usage: gen1 block NAME HEX | gen1 block NAME fill COUNT BYTE");
    }
    g.blocks[r.args[2]] = std::move(data);
  } else if (what == "identity" && r.args.size() >= 4) {
    Identity id = g.identity;
    const std::string text = r.rest(3);
    if (r.args[2] == "hardware") id.hardware = text;
    else if (r.args[2] == "host") id.host = text;
    else if (r.args[2] == "firmware") id.firmware = text;
    else if (r.args[2] == "code" && text.size() == 7) {
      char code9[9];
      kv::make_check_code(reinterpret_cast<const uint8_t*>(text.data()), code9);
      if (kv::CheckCodeToKey(code9) < 0) return ControlResult::error("not a valid check code");
      id.code = text;
    } else {
      return ControlResult::error("usage: gen1 identity hardware|host|firmware TEXT | gen1 identity code CHARS7");
    }
    g.identity = id;
    g.blocks["SYSINF"] = identity_block(id);
  } else if (what == "fault" && r.args.size() >= 3) {
    const std::string f = r.args[2];
    const bool num = r.args.size() == 4 && parse_number(r.args[3], 0, 65535, n);
    if (f == "none" && r.args.size() == 3) g.faults = Faults{};
    else if (f == "echo-wrong" && num && n >= 1 && n <= 8) g.faults.echo_wrong_at = static_cast<int>(n);
    else if (f == "echo-missing" && num && n >= 1 && n <= 8) g.faults.echo_missing_at = static_cast<int>(n);
    else if (f == "short" && num) g.faults.short_after = static_cast<int>(n);
    else if (f == "bad-sum" && r.args.size() == 3) g.faults.bad_sum = true;
    else if (f == "long-length" && num) g.faults.long_length = static_cast<int>(n);
    else if (f == "ack" && r.args.size() == 4 && (r.args[3] == "nak" || r.args[3] == "silent"))
      g.faults.ack = r.args[3] == "nak" ? AckFault::Nak : AckFault::Silent;
    else
      return ControlResult::error(
          "usage: gen1 fault none|echo-wrong K|echo-missing K|short N|bad-sum|long-length N|ack nak|silent");
  } else if (what == "poke" && r.args.size() >= 5 && is_read_name(r.args[2]) &&
             parse_number(r.args[3], 0, 65535, n)) {
    Bytes data;
    if (!parse_hex(r.rest(4), data)) return ControlResult::error("usage: gen1 poke NAME OFFSET HEX");
    Bytes& b = g.blocks[r.args[2]];
    if (b.size() < static_cast<size_t>(n) + data.size()) b.resize(static_cast<size_t>(n) + data.size(), 0xFF);
    std::copy(data.begin(), data.end(), b.begin() + n);
  } else if (what == "size" && r.args.size() == 3 && (r.args[2] == "2048" || r.args[2] == "4096")) {
    g.image_size = r.args[2] == "2048" ? 2048 : 4096;
    for (const char* name : {"SYSPRM", "SYSDEF", "FERQIL"}) g.blocks[name] = Bytes(g.image_size, 0xFF);
  } else if (what == "rate" && r.args.size() == 3) {
    if (r.args[2] == "any") g.rate = 0;
    else if (parse_number(r.args[2], 1, 4000000, n)) g.rate = static_cast<uint32_t>(n);
    else return ControlResult::error("usage: gen1 rate BAUD|any");
  } else if (what == "boot-prompt" && r.args.size() == 3 && (r.args[2] == "on" || r.args[2] == "off")) {
    first_gen_boot_prompt(r.args[2] == "on");
    reset_link();
  } else if (what == "reset" && r.args.size() == 2) {
    reset_link();
    g.faults = Faults{};
    g.exchanges = g.early = 0;
    g.last = "none";
    g.written.clear();
    g.ignored.clear();
  } else if (what == "show" && r.args.size() == 3 && parse_name(r.args[2])) {
    const auto& m = is_read_name(r.args[2]) ? g.blocks : g.written;
    auto it = m.find(r.args[2]);
    return ControlResult::success(it == m.end() ? "" : to_hex(it->second));
  } else if (what == "status" && r.args.size() == 2) {
    ControlResult res;
    res.data_lines = {
        std::string("mode ") + (g.on ? "on" : "off"),
        "exchanges " + std::to_string(g.exchanges),
        "last " + g.last,
        "early " + std::to_string(g.early),
        "pending " + to_hex(g.pending),
        "rate " + (g.rate ? std::to_string(g.rate) : std::string("any")),
        std::string("boot-prompt ") + (g.boot_prompt ? "on" : "off"),
    };
    std::string ignored = "ignored";
    for (const auto& [rate, count] : g.ignored) ignored += " " + std::to_string(rate) + ":" + std::to_string(count);
    res.data_lines.push_back(ignored);
    return res;
  } else {
    return ControlResult::error("unknown or malformed gen1 command (see --help)");
  }
  return ControlResult::success();
}

const RegisterControl reg_gen1(
    {"gen1",
     "gen1 on|off | block NAME HEX | block NAME fill COUNT BYTE | poke NAME OFFSET HEX | size 2048|4096 | "
     "rate BAUD|any | boot-prompt on|off | identity hardware|host|firmware TEXT | identity code CHARS7 | "
     "fault none|echo-wrong K|echo-missing K|short N|bad-sum|long-length N|ack nak|silent | reset | show NAME | "
     "status",
     "the first-generation mode: named blocks on the raw byte stream in place of frames (H: one exchange's host "
     "bytes, S: the answer). Presets answer the reads of SYSINF, SYSPRM, SYSDEF and FERQIL (SYSINF is built from "
     "the identity texts, scrambled with the check code; images default to 4096 bytes FF); writes of those store "
     "there and get 06, writes of SYSSND, SYSLED, UPGRAD and DFTMAS get the reply block 00 00 00 00. Faults apply "
     "to the next exchange: header byte K echoed wrong or not at all, the answer cut after N bytes, a wrong sum, "
     "an answer announcing N bytes, 15 or nothing in place of 06. show: a block's data or the last data written "
     "to a name; status: mode, exchanges, the last one, header bytes that did not wait for an echo, the header "
     "so far, the rate, the boot prompt and the bytes ignored at other rates. poke: bytes into a block at an "
     "offset; size: the SYSPRM, SYSDEF and FERQIL presets become that many bytes FF; rate: the one line rate the "
     "device hears (any: every rate); boot-prompt: the device sits in its boot loader (also 'boot-prompt on|off' "
     "while the mode is on; see 'boot'), as it does after a write of UPGRAD. A write of DFTMAS makes SYSDEF the "
     "new SYSPRM",
     cmd_gen1});

// Presets exist from the start, so a mode switched on by option answers at once.
const bool g_presets = (reset_presets(), true);

}  // namespace

bool first_gen_on() { return g.on; }

void first_gen_boot_prompt(bool on) {
  if (on && !g.boot_prompt) boot_loader_enter();
  g.boot_prompt = on;
}

bool first_gen_boot_on() { return g.boot_prompt; }

void first_gen_leave_boot(Simulator& sim) {
  g.boot_prompt = false;
  reset_link();
  (void)sim;
}

FirstGenIdentity first_gen_identity() {
  return {g.identity.hardware, g.identity.host, g.identity.firmware, g.identity.code};
}

void first_gen_resume(Simulator& sim) {
  if (!g.on) return;
  reset_link();
  install(sim);
}

}  // namespace kvsim
