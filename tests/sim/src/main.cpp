// scanner-sim: plays a second-generation scanner on a pseudo-terminal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control.h"
#include "hex.h"
#include "platform/dynlib.h"
#include "simulator.h"

namespace {

// Prints `text` indented, wrapped at about 90 columns.
void print_wrapped(const char* text, const char* indent) {
  // Words split on single spaces; runs of spaces collapse because empty words are skipped. A line
  // is printed before it would pass 84 characters, and a longer word stands alone.
  std::string line;
  std::string word;
  auto flush_word = [&]() {
    if (word.empty()) return;
    if (!line.empty() && line.size() + 1 + word.size() > 84) {
      std::printf("%s%s\n", indent, line.c_str());
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') flush_word();
    else word.push_back(*p);
  }
  flush_word();
  if (!line.empty()) std::printf("%s%s\n", indent, line.c_str());
}

void print_help() {
  std::printf(
      "Usage: scanner-sim --port N [options]\n"
      "Plays a second-generation scanner on the master side of a pseudo-terminal and links\n"
      "PORT_DIR/COMn to its slave, so the host opens it as \"COMn\".\n"
      "\n"
      "Options:\n"
      "  --port N            port number n of COMn (1..255), required\n"
      "  --port-dir DIR      where to create the COMn link (default $KESTRAVON_PORT_DIR)\n"
      "  --id TEXT           model name text (Get ID item 00 01)\n"
      "  --vendor TEXT       vendor tag text (item 00 00)\n"
      "  --firmware TEXT     firmware version text (item 00 03)\n"
      "  --id-item ITEM=TEXT any identity item (names as for the 'id' command)\n"
      "  --no-id             no identity items: Get ID is refused\n"
      "  --bt-base           answer the Bluetooth base queries (with --mac: connected scanners)\n"
      "  --mac HEX           add a connected scanner address (6 bytes); implies --bt-base\n"
      "  --paired-mac HEX    add a paired scanner address\n"
      "  --nak CODE          answer every command DTH_NAK with CODE (fault nak CODE)\n"
      "  --fault SWITCH      a fault switch at start, as after 'fault' (e.g. --fault \"delay 200\")\n"
      "  --cmd LINE          a control line run at start (repeatable)\n"
      "  --script FILE       control lines run at start, one a line ('#' starts a comment)\n"
      "  --log FILE          frame log file (also readable over the control channel)\n"
      "  --control PATH      control channel on a Unix-domain socket at PATH\n"
      "  --control-stdin     control channel on stdin/stdout; the simulator stops when stdin\n"
      "                      closes, and prints \"ready COMn SLAVE\" once it answers\n"
      "  --pace BAUD         pace the line at BAUD (10 bits a byte): the device's output, and\n"
      "                      the host's bytes on their way to the device\n"
      "  --first-gen         a first-generation scanner: named blocks in place of frames (gen1 on)\n"
      "  --gen1-hardware T, --gen1-host T, --gen1-firmware T\n"
      "                      first-generation identity texts (gen1 identity ...)\n"
      "  --gen1-rate BAUD    the one rate the first-generation device hears (gen1 rate)\n"
      "  --gen1-size N       2048 or 4096: its image blocks' size (gen1 size)\n"
      "  --clock-scale X     virtual time runs X times faster (default $KESTRAVON_CLOCK_SCALE or 1);\n"
      "                      fault delays and pauses are virtual milliseconds\n"
      "  --defaults FILE     the default image (up to 2048 bytes) the parameter and default blocks\n"
      "                      (1 and 7) start from; \"none\": all FF. Default: bin/ZEVO_2D_<last word\n"
      "                      of the model>.bin in the program folder (build/bin, the installed layout,\n"
      "                      when run from the build's tests folder); without it the simulator does\n"
      "                      not start\n"
      "  --host-link-rescan  the device takes the Host Link code again as soon as it leaves host\n"
      "                      link (host-link-rescan on)\n"
      "  --verbose           say where the port is on stderr\n"
      "  --help              this text\n"
      "\n"
      "Default identity: vendor \"ZEVO\", model \"KESTRAVON F814\", third \"SN0000000001\",\n"
      "firmware \"KV2-1.00-2.10\". Get ID answers the items asked for; a missing item is refused\n"
      "with DTH_NAK (code: refuse-code). Set and action commands (0x80..0xBF) are acknowledged\n"
      "with DTH_ACK; other unknown commands are refused. Frames with a bad check are logged, not\n"
      "answered.\n"
      "\n"
      "Control channel: one command a line; the answer is zero or more data lines, then a line\n"
      "starting with \"ok\" or \"error\". Commands:\n");
  // After the fixed text comes each registered control's usage, then its help wrapped and
  // indented.
  for (const auto& c : kvsim::all_controls()) {
    std::printf("  %s\n", c.usage);
    print_wrapped(c.help, "      ");
  }
  // This command has no entry in the control list, so its help is printed by hand.
  std::printf(
      "  wait-host-frames N TIMEOUT_MS\n"
      "      answers 'ok COUNT' once N host frames are in the log, 'error timeout COUNT' after\n"
      "      TIMEOUT_MS real milliseconds\n"
      "\n"
      "Frame log: one line per frame: \"<ms since start> <tag> <hex wire bytes>\"; tags: H host\n"
      "frame, H! host frame with a bad check or length, h loose host bytes, S device frame,\n"
      "s loose device bytes.\n");
}

// bin/ZEVO_2D_<the model's last word>.bin in the program folder, which is the
// installed layout (build/bin) when the simulator runs from the build's tests
// folder.
std::string model_default_image(const std::string& model) {
  // Takes the text after the last space. With no space, npos + 1 wraps to 0 and the whole model is
  // used. "KESTRAVON F814" gives ".../bin/ZEVO_2D_F814.bin".
  const std::string word = model.substr(model.find_last_of(' ') + 1);
  return kv::dynlib::program_dir() + "/bin/ZEVO_2D_" + word + ".bin";
}

// True when a value follows the option at i; otherwise it prints which option lacks one.
bool need(int argc, int i, const char* opt) {
  if (i + 1 < argc) return true;
  std::fprintf(stderr, "scanner-sim: %s needs a value\n", opt);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  kvsim::Options opt;
  // Environment values are defaults that the options parsed below override.
  if (const char* d = std::getenv("KESTRAVON_PORT_DIR")) opt.port_dir = d;
  if (const char* s = std::getenv("KESTRAVON_CLOCK_SCALE")) {
    const double v = std::atof(s);
    // atof gives 0 for junk, so junk and scales below 1 leave the default.
    if (v >= 1.0) opt.clock_scale = v;
  }
  // These become the startup control lines, run in this order.
  std::vector<std::string> cmds;
  std::vector<std::string> late;  // after the identity defaults
  bool bt_base = false;
  // Tracks --id, so the default image file follows the model given.
  std::string model = "KESTRAVON F814", defaults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the next argument as the value, advancing i past it.
    auto value = [&](std::string& out) {
      if (!need(argc, i, a.c_str())) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      print_help();
      return 0;
    } else if (a == "--port") {
      long long n = 0;
      if (!value(v) || !kvsim::parse_number(v, 1, 255, n)) {
        std::fprintf(stderr, "scanner-sim: --port wants 1..255\n");
        return 2;
      }
      opt.port = static_cast<int>(n);
    } else if (a == "--port-dir") {
      if (!value(opt.port_dir)) return 2;
    } else if (a == "--id") {
      if (!value(v)) return 2;
      cmds.push_back("id model " + v);
      model = v;
    } else if (a == "--vendor") {
      if (!value(v)) return 2;
      cmds.push_back("id vendor " + v);
    } else if (a == "--firmware") {
      if (!value(v)) return 2;
      cmds.push_back("id firmware " + v);
    } else if (a == "--id-item") {
      if (!value(v)) return 2;
      const size_t eq = v.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "scanner-sim: --id-item wants ITEM=TEXT\n");
        return 2;
      }
      cmds.push_back("id " + v.substr(0, eq) + " " + v.substr(eq + 1));
    } else if (a == "--no-id") {
      // Put first, so identity items given anywhere on the command line still apply after the
      // clear.
      cmds.insert(cmds.begin(), "id-clear all");
    } else if (a == "--bt-base") {
      bt_base = true;
    } else if (a == "--mac" || a == "--paired-mac") {
      if (!value(v)) return 2;
      // --mac implies the Bluetooth base; --paired-mac does not.
      bt_base = bt_base || a == "--mac";
      // Tagged by kind so the addresses can be grouped into one command per kind below.
      late.push_back(std::string(a == "--mac" ? "+connected " : "+paired ") + v);
    } else if (a == "--nak") {
      if (!value(v)) return 2;
      cmds.push_back("fault nak " + v);
    } else if (a == "--fault") {
      if (!value(v)) return 2;
      cmds.push_back("fault " + v);
    } else if (a == "--cmd") {
      if (!value(v)) return 2;
      cmds.push_back(v);
    } else if (a == "--script") {
      if (!value(v)) return 2;
      std::ifstream in(v);
      if (!in) {
        std::fprintf(stderr, "scanner-sim: cannot read script %s\n", v.c_str());
        return 2;
      }
      std::string line;
      while (std::getline(in, line)) cmds.push_back(line);
    } else if (a == "--log") {
      if (!value(opt.log_path)) return 2;
    } else if (a == "--control") {
      if (!value(opt.control_path)) return 2;
    } else if (a == "--control-stdin") {
      opt.control_stdin = true;
    } else if (a == "--pace") {
      long long n = 0;
      if (!value(v) || !kvsim::parse_number(v, 0, 100000000, n)) {
        std::fprintf(stderr, "scanner-sim: --pace wants a baud rate\n");
        return 2;
      }
      opt.pace_baud = static_cast<uint32_t>(n);
    } else if (a == "--clock-scale") {
      // Junk parses as 0 and is rejected together with scales below 1.
      if (!value(v) || std::atof(v.c_str()) < 1.0) {
        std::fprintf(stderr, "scanner-sim: --clock-scale wants a number >= 1\n");
        return 2;
      }
      opt.clock_scale = std::atof(v.c_str());
    } else if (a == "--first-gen") {
      cmds.push_back("gen1 on");
    } else if (a == "--gen1-hardware" || a == "--gen1-host" || a == "--gen1-firmware") {
      if (!value(v)) return 2;
      // substr(7) drops "--gen1-", so "--gen1-host T" becomes "gen1 identity host T".
      cmds.push_back("gen1 identity " + a.substr(7) + " " + v);
    } else if (a == "--gen1-rate" || a == "--gen1-size") {
      if (!value(v)) return 2;
      // Likewise "--gen1-rate 9600" becomes "gen1 rate 9600".
      cmds.push_back("gen1 " + a.substr(7) + " " + v);
    } else if (a == "--host-link-rescan") {
      cmds.push_back("host-link-rescan on");
    } else if (a == "--defaults") {
      if (!value(defaults)) return 2;
    } else if (a == "--verbose") {
      opt.verbose = true;
    } else {
      std::fprintf(stderr, "scanner-sim: unknown argument '%s' (see --help)\n", a.c_str());
      return 2;
    }
  }
  // Exit status 2 marks every usage error; --help exits 0.
  if (opt.port == 0 || opt.port_dir.empty()) {
    std::fprintf(stderr, "scanner-sim: --port and --port-dir (or KESTRAVON_PORT_DIR) are required\n");
    return 2;
  }
  // The parameter and default images start as the model's default image.
  const bool first_gen = std::find(cmds.begin(), cmds.end(), "gen1 on") != cmds.end();
  // Only a second-generation device needs the model's default image; a first-generation one starts
  // without it unless --defaults is given.
  if (defaults.empty() && !first_gen) {
    // A scanner of all-FF parameters looks like a working one with nothing
    // enabled: refuse to play it unless asked for ("none").
    defaults = model_default_image(model);
    std::error_code ec;
    // The error_code overload makes a bad path yield false instead of throwing.
    if (!std::filesystem::is_regular_file(defaults, ec)) {
      std::fprintf(stderr,
                   "scanner-sim: no default image for the model \"%s\": %s is not there "
                   "(give --defaults FILE, or --defaults none for all FF)\n",
                   model.c_str(), defaults.c_str());
      return 2;
    }
  }
  if (!defaults.empty() && defaults != "none") {
    std::ifstream in(defaults, std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error other than reaching the end stops startup.
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "scanner-sim: cannot read default image %s\n", defaults.c_str());
      return 2;
    }
    if (image.empty() || image.size() > 2048) {
      std::fprintf(stderr, "scanner-sim: %s is no default image (1 to 2048 bytes)\n", defaults.c_str());
      return 2;
    }
    const std::string hex = kvsim::to_hex(image);
    // Put in front, so a later --cmd or script line can overwrite parts of either block.
    cmds.insert(cmds.begin(), {"block 1 hex 0 " + hex, "block 7 hex 0 " + hex});
  }
  std::string connected, paired;
  for (const auto& m : late) {
    // The prefixes are 11 and 8 characters long. "--mac A --mac B" gives "bt-mac connected A B".
    if (m.rfind("+connected ", 0) == 0) connected += " " + m.substr(11);
    else paired += " " + m.substr(8);
  }
  // The base is switched on before the address lists are set.
  if (bt_base) cmds.push_back("bt-base on");
  if (!connected.empty()) cmds.push_back("bt-mac connected" + connected);
  if (!paired.empty()) cmds.push_back("bt-mac paired" + paired);
  opt.startup_commands = std::move(cmds);
  // The simulator owns the options from here, and its run result is the process's exit status.
  kvsim::Simulator sim(std::move(opt));
  return sim.run();
}
