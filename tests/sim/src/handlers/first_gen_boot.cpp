// The boot loader of a first-generation scanner, entered after "UPGRAD" or
// with the boot prompt on. It shows the prompt "\r\nBoot>" and takes text
// commands typed one character at a time: every typed character is echoed
// (the executing "\r" is not); a bare "\r" gives exactly the prompt; each
// command's output ends with the prompt.
//   ver                      a version text, with "QUORVANEX" on the newer loader
//   address, addressex       32 hexadecimal digits (four words) from the settings
//   whoru                    the identity record (scan/firmware's writer)
//   C....#...                getid: accepted when its key is the image key set
//   erase A N, eraseex A N   a mark per unit, then "^_^"
//   upload A, uploadex A     XMODEM reception (NAK / 'C'), kept per address
//   unlzma D S N             '.' marks, then "0"
//   go A                     back to named blocks
// Each command line is recorded. With the USB switch on, the COMn link goes
// away after "UPGRAD" and comes back later, as a re-enumerating USB device's.
// Control command: "boot ...".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control.h"
#include "device_id_record.h"
#include "handlers/first_gen.h"
#include "handlers/ymodem_receiver.h"
#include "hex.h"
#include "package_scramble.h"
#include "simulator.h"

namespace kvsim {
namespace {

namespace fs = std::filesystem;

// The loader's prompt, 7 bytes; the "address-length" fault subtracts these 7 so that its N counts
// the prompt as well.
const Bytes kPrompt = {'\r', '\n', 'B', 'o', 'o', 't', '>'};
// Upper bound on the marks an erase prints, whatever count it is given: "erase A 2000" parses
// 0x2000 = 8192 and prints 4096 marks.
constexpr size_t kMaxMarks = 4096;

// What the first bare "\r" after a finished upload produces: the usual prompt (Normal), nothing
// (None), or "\r\nBoot?" (Wrong).
enum class GoPrompt { Normal, None, Wrong };

// One entry per finished reception, for the "uploads" control listing, whether or not it
// succeeded.
struct Upload {
  uint32_t address = 0;
  std::string outcome;
  size_t size = 0;
};

// All loader settings, faults and state in one object; settings and faults survive "boot reset"
// and loader entries, while the state fields below are cleared by boot_loader_enter or by reset.
struct Loader {
  // Settings.
  bool newer = true;
  // Only the text for the loader variant currently selected by `newer` is replaced by "boot ver".
  std::string ver_newer = "QUORVANEX Boot 2.10";
  std::string ver_older = "Boot 1.05";
  // Printed by "address" as four 8-digit words, giving "08005000080050000000080008004000" with
  // these defaults.
  uint32_t address[4] = {0x08005000, 0x08005000, 0x800, 0x08004000};
  uint32_t addressex[4] = {0x08000000, 0x20000, 0x20004000, 0};
  int key = -1;  // the image key getid must carry; -1: any valid code
  kv::DeviceIdTexts whoru;  // empty texts take the identity's
  // Per field (vendor, module, further, software), true once "boot whoru" has set that text;
  // otherwise whoru_record uses the identity's text, or "" for further.
  bool whoru_set[4] = {};
  // Virtual milliseconds before each mark, and before the tail that follows the last one.
  uint32_t mark_ms = 2;
  int unlzma_marks = 4;
  // The USB switch.
  bool usb = false;
  uint32_t gone_ms = 300;
  // Delay after the link is removed before it is recreated.
  long long back_ms = 1500;  // -1: never
  // Faults.
  bool no_prompt = false;
  uint64_t echo_wrong_at = 0;  // the k-th character typed from now on
  // One-shot: the next "address" output is cut to this many digits or padded with '0', then it
  // returns to 32.
  int address_digits = 32;
  bool addressex_short = false;
  bool whoru_bad_sum = false;
  bool no_smile = false;
  bool unlzma_fail = false;
  GoPrompt go_prompt = GoPrompt::Normal;  // the first bare "\r" after an upload
  // State.
  std::string line;
  uint64_t typed = 0;
  // While set, boot_loader_bytes drops incoming bytes instead of echoing or buffering them.
  bool busy = false;  // a command's output or a reception still runs
  bool after_upload = false;
  uint64_t run = 0;   // bumps on every entry, so old timers fall silent
  std::vector<std::string> commands;
  // Data of each successful reception, keyed by its upload address; a later upload to the same
  // address replaces it.
  std::map<uint32_t, Bytes> stored;
  std::vector<Upload> uploads;
  std::string link_target;
};

// Single loader instance shared by the handlers, the control command and the exported functions
// below.
Loader g;

void prompt(Simulator& sim) { sim.send_bytes(kPrompt, "S"); }

void send_text(Simulator& sim, const std::string& text) {
  sim.send_bytes(Bytes(text.begin(), text.end()), "S");
}

// Joins four words into 32 uppercase hex digits; 40 bytes leave room for the terminator.
std::string hex_words(const uint32_t* w) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
  return buf;
}

uint32_t parse_hex_word(const std::string& s) {
  // Reads base-16 text; text that does not start with a hex digit yields 0, so "erase A zz" prints
  // no marks.
  return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}

// Splits on spaces and skips runs of them, so "erase  1000 10" gives {"erase","1000","10"};
// trailing spaces add no empty word.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t j = line.find(' ', i);
    if (i < line.size()) w.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
    i = j == std::string::npos ? line.size() : j;
  }
  return w;
}

// Builds each text from the "boot whoru" setting when set, else from first_gen_identity, then
// writes the record with the identity's code and the loader variant.
Bytes whoru_record() {
  const FirstGenIdentity id = first_gen_identity();
  kv::DeviceIdTexts t;
  t.vendor = g.whoru_set[0] ? g.whoru.vendor : id.hardware;
  t.module = g.whoru_set[1] ? g.whoru.module : id.host;
  t.further = g.whoru_set[2] ? g.whoru.further : "";
  t.software = g.whoru_set[3] ? g.whoru.software : id.firmware;
  Bytes r = kv::WriteDeviceIdRecord(t, id.code.c_str(), g.newer);
  // The "whoru-sum" fault raises the byte third from the end by one, for this one record only.
  if (g.whoru_bad_sum && r.size() >= 3) {
    r[r.size() - 3] = static_cast<uint8_t>(r[r.size() - 3] + 1);
    g.whoru_bad_sum = false;
  }
  return r;
}

// One mark every `mark_ms`, `left` more to come, then `tail` and the
// prompt. A new entry into the loader silences the rest.
void mark_step(Simulator& sim, uint64_t run, uint8_t mark, size_t left, const std::string& tail) {
  // A timer from before the last loader entry finds run changed and stops without output.
  if (g.run != run) return;
  if (left > 0) {
    sim.send_bytes({mark}, nullptr);
    // Each mark schedules the next, so with count 3 and mark_ms 2 the marks fall at 2, 4 and 6 ms
    // and the tail with the prompt at 8 ms.
    sim.add_timer(g.mark_ms, [run, mark, left, tail](Simulator& s) { mark_step(s, run, mark, left - 1, tail); });
    return;
  }
  send_text(sim, tail);
  prompt(sim);
  g.busy = false;
}

// Sets busy first, so typed bytes are dropped until mark_step sends the prompt; a count of 0 still
// waits one mark_ms before the tail.
void marks_then(Simulator& sim, uint8_t mark, size_t count, const std::string& tail) {
  g.busy = true;
  const uint64_t run = g.run;
  sim.add_timer(g.mark_ms, [run, mark, count, tail](Simulator& s) { mark_step(s, run, mark, count, tail); });
}

// `crc` selects the 'C' start (uploadex) instead of NAK (upload); the faults set by "xmodem fault"
// apply to this reception.
void start_upload(Simulator& sim, uint32_t address, bool crc) {
  g.busy = true;
  const uint64_t run = g.run;
  xmodem_start(sim, crc, xmodem_next_faults(), [address, run](Simulator& s, bool ok) {
    const YmodemReport& rep = ymodem_report();
    // Every reception is logged with its outcome and size, but only successful ones keep their
    // data.
    g.uploads.push_back({address, rep.outcome, rep.data.size()});
    if (ok) g.stored[address] = rep.data;
    // Back to the prompt, unless "go" or a new entry came meanwhile.
    first_gen_resume(s);
    if (g.run != run) return;
    g.busy = false;
    g.after_upload = true;
    prompt(s);
  });
}

// A getid line is exactly 9 characters with 'C' first and '#' sixth; it is tested before
// erase/upload, so such a line never reaches those branches.
bool is_getid(const std::string& line) { return line.size() == 9 && line[0] == 'C' && line[5] == '#'; }

// Logs every executed line, including unknown ones; recognised commands need their exact word
// count, and "address"/"addressex" exist only on the newer loader, so anything else falls through
// to "Unknown command".
void execute(Simulator& sim, const std::string& line) {
  g.commands.push_back(line);
  const std::vector<std::string> w = words(line);
  const std::string cmd = w.empty() ? "" : w[0];
  if (cmd == "ver") {
    send_text(sim, "\r\n" + (g.newer ? g.ver_newer : g.ver_older));
    prompt(sim);
  } else if (cmd == "address" && w.size() == 1 && g.newer) {
    std::string digits = hex_words(g.address);
    // With address-length N = 20 this gives 13 digits; with N = 100, 32 digits plus 61 zeros.
    if (g.address_digits < 32) digits.resize(static_cast<size_t>(g.address_digits));
    else digits.append(static_cast<size_t>(g.address_digits - 32), '0');
    g.address_digits = 32;
    send_text(sim, digits);
    prompt(sim);
  } else if (cmd == "addressex" && w.size() == 1 && g.newer) {
    std::string digits = hex_words(g.addressex);
    if (g.addressex_short) digits.resize(16);
    g.addressex_short = false;
    send_text(sim, digits);
    prompt(sim);
  } else if (cmd == "whoru" && w.size() == 1) {
    sim.send_bytes(whoru_record(), "S");
    prompt(sim);
  } else if (is_getid(line)) {
    const int key = kv::CheckCodeToKey(line.c_str());
    // A negative key means CheckCodeToKey rejected the code; with g.key -1 any accepted code
    // passes, otherwise only the set key.
    if (key >= 0 && (g.key < 0 || key == g.key)) {
      send_text(sim, "\r\nOK");
      prompt(sim);
    } else {
      // busy stays clear, so the host can keep typing and a bare "\r" brings back the prompt.
      send_text(sim, "\r\nID ERROR");  // and no prompt
    }
  } else if ((cmd == "erase" || cmd == "eraseex") && w.size() == 3) {
    // The third word is read as hex: "erase 8000000 10" prints 16 '#' marks, then "^_^" unless the
    // no-smile fault is on.
    const size_t count = std::min<size_t>(parse_hex_word(w[2]), kMaxMarks);
    const bool smile = !g.no_smile;
    marks_then(sim, '#', count, smile ? "^_^" : "");
  } else if ((cmd == "upload" || cmd == "uploadex") && w.size() == 2) {
    start_upload(sim, parse_hex_word(w[1]), cmd == "uploadex");
  } else if (cmd == "unlzma" && w.size() == 4) {
    // The unlzma fault keeps the marks but replaces the final "0" with nothing; its arguments are
    // not read.
    marks_then(sim, '.', static_cast<size_t>(g.unlzma_marks), g.unlzma_fail ? "" : "0");
  } else if (cmd == "go" && w.size() == 2) {
    // Leaving goes through the first-generation mode, which decides where later bytes go; no
    // prompt is sent here.
    first_gen_leave_boot(sim);
  } else {
    send_text(sim, "\r\nUnknown command");
    prompt(sim);
  }
}

// The line is copied and cleared before executing, so output or a nested command sees an empty
// buffer.
void on_return(Simulator& sim) {
  const std::string line = g.line;
  g.line.clear();
  if (!line.empty()) return execute(sim, line);
  // The no-prompt fault mutes only bare "\r"; typed commands still execute and answer.
  if (g.no_prompt) return;
  // The go-prompt fault fires once, on the first bare "\r" after an upload, and is then reset to
  // Normal; with Normal, after_upload simply stays set until the next entry.
  if (g.after_upload && g.go_prompt != GoPrompt::Normal) {
    const GoPrompt f = g.go_prompt;
    g.go_prompt = GoPrompt::Normal;
    g.after_upload = false;
    if (f == GoPrompt::Wrong) send_text(sim, "\r\nBoot?");
    return;
  }
  prompt(sim);
}

// The COMn link lives in the configured port directory, named by the port number.
std::string link_path(Simulator& sim) {
  return sim.options().port_dir + "/COM" + std::to_string(sim.options().port);
}

// Runs only after "UPGRAD" with the USB switch on; if the link is missing or not a symlink,
// read_symlink fails and nothing is removed or restored.
void usb_switch(Simulator& sim) {
  sim.add_timer(g.gone_ms, [](Simulator& s) {
    std::error_code ec;
    const std::string link = link_path(s);
    // The target is remembered before removal, so the link can be recreated pointing to the same
    // place.
    g.link_target = fs::read_symlink(link, ec).string();
    if (ec) return;
    fs::remove(link, ec);
    if (g.back_ms < 0) return;
    s.add_timer(static_cast<uint32_t>(g.back_ms), [](Simulator& s2) {
      std::error_code ec2;
      if (!g.link_target.empty()) fs::create_symlink(g.link_target, link_path(s2), ec2);
    });
  });
}

// Expects exactly four words after index `from`, each read as hex up to 0xFFFFFFFF; `out` changes
// only when all four parse, and on failure the caller's else-if chain moves on to the error
// branch.
bool set_words(const ControlRequest& r, size_t from, uint32_t* out) {
  if (r.args.size() != from + 4) return false;
  uint32_t w[4];
  for (size_t i = 0; i < 4; ++i) {
    long long v = 0;
    if (!parse_number("0x" + r.args[from + i], 0, 0xFFFFFFFFLL, v)) return false;
    w[i] = static_cast<uint32_t>(v);
  }
  std::copy(w, w + 4, out);
  return true;
}

// args[1] selects the sub-command; each branch checks its own argument count, and any mismatch
// ends in the final usage error.
ControlResult cmd_boot(Simulator& sim, const ControlRequest& r) {
  const std::string what = r.args.size() > 1 ? r.args[1] : "";
  long long n = 0;
  if (what == "loader" && r.args.size() == 3 && (r.args[2] == "newer" || r.args[2] == "older")) {
    g.newer = r.args[2] == "newer";
  } else if (what == "ver" && r.args.size() >= 3) {
    (g.newer ? g.ver_newer : g.ver_older) = r.rest(2);
  } else if (what == "address" && set_words(r, 2, g.address)) {
  } else if (what == "addressex" && set_words(r, 2, g.addressex)) {
  } else if (what == "key" && r.args.size() == 3 && (r.args[2] == "any" || parse_number(r.args[2], 0, 255, n))) {
    // "any" stores -1, which execute treats as accepting every valid code.
    g.key = r.args[2] == "any" ? -1 : static_cast<int>(n);
  } else if (what == "whoru" && r.args.size() >= 3) {
    // The control name "field" sets the record's further text.
    static const char* const kFields[4] = {"vendor", "module", "field", "software"};
    std::string* texts[4] = {&g.whoru.vendor, &g.whoru.module, &g.whoru.further, &g.whoru.software};
    bool found = false;
    for (int i = 0; i < 4; ++i) {
      if (r.args[2] != kFields[i]) continue;
      *texts[i] = r.rest(3);
      g.whoru_set[i] = true;
      found = true;
    }
    if (!found) return ControlResult::error("usage: boot whoru vendor|module|field|software TEXT");
  } else if (what == "marks" && r.args.size() == 3 && parse_number(r.args[2], 0, 600000, n)) {
    g.mark_ms = static_cast<uint32_t>(n);
  } else if (what == "unlzma-marks" && r.args.size() == 3 && parse_number(r.args[2], 0, 500, n)) {
    g.unlzma_marks = static_cast<int>(n);
  } else if (what == "usb" && r.args.size() >= 3 && (r.args[2] == "on" || r.args[2] == "off")) {
    g.usb = r.args[2] == "on";
    // Options come in name/value pairs after on|off; an unknown name or bad value returns a usage
    // error, with `usb` already changed.
    for (size_t i = 3; i + 1 < r.args.size(); i += 2) {
      if (r.args[i] == "gone" && parse_number(r.args[i + 1], 0, 600000, n)) g.gone_ms = static_cast<uint32_t>(n);
      else if (r.args[i] == "back" && r.args[i + 1] == "never") g.back_ms = -1;
      else if (r.args[i] == "back" && parse_number(r.args[i + 1], 0, 600000, n)) g.back_ms = n;
      else return ControlResult::error("usage: boot usb on|off [gone MS] [back MS|never]");
    }
  } else if (what == "fault" && r.args.size() >= 3) {
    const std::string f = r.args[2];
    if (f == "none" && r.args.size() == 3) {
      // Clears every fault, including the one-shot ones that have not fired yet.
      g.no_prompt = g.addressex_short = g.whoru_bad_sum = g.no_smile = g.unlzma_fail = false;
      g.echo_wrong_at = 0;
      g.address_digits = 32;
      g.go_prompt = GoPrompt::Normal;
    } else if (f == "no-prompt" && r.args.size() == 4 && (r.args[3] == "on" || r.args[3] == "off")) {
      g.no_prompt = r.args[3] == "on";
    } else if (f == "echo-wrong" && r.args.size() == 4 && parse_number(r.args[3], 1, 1000000, n)) {
      // Counted from the characters typed so far: K = 1 garbles the very next typed character.
      g.echo_wrong_at = g.typed + static_cast<uint64_t>(n);
    } else if (f == "address-length" && r.args.size() == 4 && parse_number(r.args[3], 7, 200, n)) {
      // N counts the 7 prompt bytes, so N = 7 gives an empty address and N = 39 the normal 32
      // digits.
      g.address_digits = static_cast<int>(n) - 7;
    } else if (f == "addressex-short" && r.args.size() == 3) {
      g.addressex_short = true;
    } else if (f == "whoru-sum" && r.args.size() == 3) {
      g.whoru_bad_sum = true;
    } else if (f == "no-smile" && r.args.size() == 3) {
      g.no_smile = true;
    } else if (f == "unlzma" && r.args.size() == 3) {
      g.unlzma_fail = true;
    } else if (f == "go-prompt" && r.args.size() == 4 && (r.args[3] == "none" || r.args[3] == "wrong")) {
      g.go_prompt = r.args[3] == "none" ? GoPrompt::None : GoPrompt::Wrong;
    } else {
      return ControlResult::error(
          "usage: boot fault none|no-prompt on|off|echo-wrong K|address-length N|addressex-short|whoru-sum|"
          "no-smile|unlzma|go-prompt none|wrong");
    }
  } else if (what == "commands" && r.args.size() == 2) {
    ControlResult res;
    res.data_lines = g.commands;
    return res;
  } else if (what == "uploads" && r.args.size() == 2) {
    ControlResult res;
    for (const Upload& u : g.uploads) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%X %zu %s", u.address, u.size, u.outcome.c_str());
      res.data_lines.emplace_back(buf);
    }
    return res;
  } else if (what == "save" && r.args.size() == 4) {
    const auto it = g.stored.find(parse_hex_word(r.args[2]));
    if (it == g.stored.end()) return ControlResult::error("nothing stored at " + r.args[2]);
    std::FILE* f = std::fopen(r.args[3].c_str(), "wb");
    if (!f) return ControlResult::error("cannot write " + r.args[3]);
    // An empty stored image writes an empty file without calling fwrite; a failed write or close
    // gives the same error.
    const bool ok = it->second.empty() || std::fwrite(it->second.data(), 1, it->second.size(), f) == it->second.size();
    if (std::fclose(f) != 0 || !ok) return ControlResult::error("cannot write " + r.args[3]);
  } else if (what == "status" && r.args.size() == 2) {
    ControlResult res;
    res.data_lines = {std::string("loader ") + (first_gen_boot_on() ? "on" : "off") + (g.newer ? " newer" : " older"),
                      "commands " + std::to_string(g.commands.size()),
                      "uploads " + std::to_string(g.uploads.size()), std::string("busy ") + (g.busy ? "1" : "0")};
    return res;
  } else if (what == "reset" && r.args.size() == 2) {
    // A fresh prompt line; output still running falls silent, and a reception
    // still waiting for its sender ends (it would take the next bytes).
    if (ymodem_running()) {
      // Aborting comes first, since a reception still waiting would take the next bytes; resuming
      // then hands the stream back to the named-block machine.
      ymodem_abort(sim);
      first_gen_resume(sim);
    }
    // Bumps run so pending marks and upload callbacks fall silent; settings and faults are kept,
    // only records and stored data go.
    boot_loader_enter();
    g.commands.clear();
    g.stored.clear();
    g.uploads.clear();
  } else {
    return ControlResult::error("unknown or malformed boot command (see --help)");
  }
  (void)sim;
  return ControlResult::success();
}

// Registered during static initialisation; the help text describes every sub-command handled by
// cmd_boot.
const RegisterControl reg_boot_loader(
    {"boot",
     "boot loader newer|older | ver TEXT | address W0 W1 W2 W3 | addressex W0 W1 W2 W3 | key K|any | "
     "whoru vendor|module|field|software TEXT | marks MS | unlzma-marks N | usb on|off [gone MS] [back MS|never] | "
     "fault none|no-prompt on|off|echo-wrong K|address-length N|addressex-short|whoru-sum|no-smile|unlzma|"
     "go-prompt none|wrong | commands | uploads | save ADDR PATH | status | reset",
     "the first-generation boot loader (after UPGRAD, or 'gen1 boot-prompt on'): typed characters echoed, a bare "
     "CR gives the prompt, commands ver, address, addressex (hexadecimal words), whoru (the identity record from the "
     "gen1 identity unless set here), the getid code (accepted when its key is K), erase/eraseex (a mark per unit "
     "every MS virtual ms, then ^_^), upload/uploadex (XMODEM reception by NAK / 'C', with the xmodem faults), "
     "unlzma (N '.' marks, then 0) and go (back to named blocks). usb: after UPGRAD the COMn link goes away after "
     "MS and comes back after MS more. Faults: bare CRs unanswered, the K-th typed character echoed wrong, an "
     "address output of N bytes with the prompt, a 16-digit addressex, a whoru sum off by one, no ^_^, no 0 after "
     "unlzma, nothing or a wrong prompt for the first bare CR after an upload. commands: the command lines run; "
     "uploads: address, bytes and outcome of each reception; save: the bytes received at an address",
     cmd_boot});

}  // namespace

// Each entry invalidates older timers through run, drops a half-typed line and lifts busy, so the
// next byte is treated as fresh input.
void boot_loader_enter() {
  ++g.run;
  g.line.clear();
  g.busy = false;
  g.after_upload = false;
}

// Entry after "UPGRAD" is the only one that triggers the USB link removal; entries through the
// boot prompt do not.
void boot_loader_after_upgrade(Simulator& sim) {
  boot_loader_enter();
  if (g.usb) usb_switch(sim);
}

void boot_loader_bytes(Simulator& sim, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    // While busy, bytes are discarded, not queued: a "\r" typed during marks is lost.
    if (g.busy) continue;  // the loader is printing or receiving
    // "\r" is neither echoed nor counted in `typed`, so echo-wrong counts only other characters.
    if (b == '\r') {
      on_return(sim);
      continue;
    }
    ++g.typed;
    g.line.push_back(static_cast<char>(b));
    // The fault is one-shot: once it fires at the K-th typed character, echo_wrong_at returns to
    // 0.
    const bool wrong = g.echo_wrong_at != 0 && g.typed == g.echo_wrong_at;
    if (wrong) g.echo_wrong_at = 0;
    // The wrong echo flips bit 0x20, so 'a' is echoed as 'A'; the line itself keeps the real
    // character.
    sim.send_bytes({static_cast<uint8_t>(wrong ? b ^ 0x20 : b)}, nullptr);
  }
}

}  // namespace kvsim
