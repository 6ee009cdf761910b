// A whole first-generation firmware file through the boot-loader upgrade: its
// header and section table decide what is staged, erased, uploaded and
// unpacked. The scanner is a small boot loader that answers what it is sent
// (fake_serial.h: SerialPeer): it echoes typed commands, runs them on "\r",
// receives XMODEM and acknowledges every block. The staged copies go to a
// folder of the target's own, which must be empty again afterwards.
//
// Input: one byte choosing the loader and the upgrade's way, then the file.
//   bit 0  the newer loader ("QUORVANEX", addresses asked), else the older
//   bit 1  XMODEM with CRC ('C'), else with the sum (NAK)
//   bit 2  the parameter area above the narrow one (no 1-kilobyte blocks)
//   bit 3  an upload address that asks for "addressex"
//   bit 4  a "whoru" record that does not read (the old boards' way)
//   bit 5  the direct upgrade (the boot prompt met by the search)
//   bit 6  the file is a script (".scp")
//   bit 7  an old-board configuration selected (HOST_AD_OLD)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device_id_record.h"
#include "fake_serial.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/plain_state.h"
#include "scanvira/boot_loader.h"
#include "scanvira/boot_upgrade.h"
#include "scanvira/connection.h"
#include "scanvira/lookups.h"
#include "scanvira/serial_layer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSoh = 0x01, kStx = 0x02, kEot = 0x04, kAck = 0x06, kNak = 0x15;

class BootLoaderPeer : public kv::fuzz::SerialPeer {
 public:
  explicit BootLoaderPeer(uint8_t flags) : flags_(flags) {}

  void written(const uint8_t* bytes, size_t length, Bytes& said) override {
    for (size_t i = 0; i < length; ++i) {
      if (receiving_) {
        receive(bytes[i], said);
        continue;
      }
      if (bytes[i] != '\r') {
        line_.push_back(static_cast<char>(bytes[i]));
        said.push_back(bytes[i]);  // typed characters are echoed
        continue;
      }
      run(said);
      line_.clear();
    }
  }

 private:
  bool has(int bit) const { return (flags_ >> bit) & 1; }
  static void add(Bytes& said, const std::string& text) { said.insert(said.end(), text.begin(), text.end()); }
  static std::string words(const uint32_t (&w)[4]) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
    return buf;
  }
  bool starts(const char* word) const { return line_.rfind(word, 0) == 0; }

  void run(Bytes& said) {
    const std::string prompt = kv::scanvira::kBootPrompt;
    if (line_ == "ver") {
      add(said, std::string("\r\n") + (has(0) ? "QUORVANEX Boot 2.10" : "Boot 1.05") + prompt);
    } else if (line_ == "address") {
      const uint32_t w[4] = {has(3) ? 0x08008000u : 0x08005000u, 0x08005000u, 0x800u,
                             has(2) ? 0x0805C000u : 0x08004000u};
      add(said, words(w) + prompt);
    } else if (line_ == "addressex") {
      const uint32_t w[4] = {0x08000000u, 0x20000u, 0x20004000u, 0u};
      add(said, words(w) + prompt);
    } else if (line_ == "whoru") {
      const Bytes record = has(4) ? Bytes(40, 0x3F)
                                  : kv::WriteDeviceIdRecord({"ZEVO", "KESTRAVON F384", "", "F384-TEST"}, "ABEQ7MG",
                                                            has(0));
      said.insert(said.end(), record.begin(), record.end());
      add(said, prompt);
    } else if (starts("erase")) {
      add(said, "..^_^" + prompt);
    } else if (starts("upload")) {
      receiving_ = true;
      block_ = 0;
      expected_ = 0;
      said.push_back(has(1) ? 'C' : kNak);
    } else if (starts("unlzma")) {
      add(said, "...0" + prompt);
    } else if (!starts("go")) {
      add(said, prompt);  // a bare return, getid and anything else
    }
  }

  // XMODEM: a block is its head byte, number, complement, body and check;
  // every whole block is acknowledged, and so is the end.
  void receive(uint8_t b, Bytes& said) {
    if (block_ == 0) {
      if (b == kEot) {
        said.push_back(kAck);
        receiving_ = false;
        return;
      }
      if (b != kSoh && b != kStx) return;
      expected_ = 3 + (b == kStx ? 1024 : 128) + (has(1) ? 2 : 1);
    }
    if (++block_ == expected_) {
      said.push_back(kAck);
      block_ = 0;
    }
  }

  uint8_t flags_;
  std::string line_;
  bool receiving_ = false;
  size_t block_ = 0, expected_ = 0;
};

std::string g_stage_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::clock::set_scale(1e6);
  kv::fuzz::enter_scratch_dir();
  // A copy: loading a plain map writes its stored form beside it.
  fs::copy_file(KV_PARAM_MAP, "param.map", fs::copy_options::overwrite_existing);
  if (InitDLLConfig(u"param.map") != 0) std::abort();
  g_stage_dir = kv::fuzz::scratch_file("stage");
  fs::create_directories(g_stage_dir);
  setenv("TMPDIR", g_stage_dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string file = kv::fuzz::scratch_file((flags & 0x40) ? "fw.scp" : "fw.bin");
  kv::fuzz::write_file(file, data + 1, size - 1);
  kv::scan::ScopedLibraryState state;  // each input from the library as at load
  if (flags & 0x80) kv::scanvira::SelectConfiguration("ZEVO KESTRAVON F344", nullptr, "1.05");
  kv::scan::g_plain.direct_upgrade = (flags >> 5) & 1;
  BootLoaderPeer loader(flags);
  kv::fuzz::set_serial_peer(&loader);
  kv::scanvira::SerialOpen("COM7", 115200);
  if (kv::scanvira::BootUpgrade(file) == 0) kv::scanvira::BootGo();
  kv::scanvira::RemoveStagedFiles();
  kv::scanvira::SerialClose();
  kv::fuzz::set_serial_peer(nullptr);
  fs::remove(file);
  // Nothing staged may stay behind.
  if (!fs::is_empty(g_stage_dir)) std::abort();
  return 0;
}
