// The first-generation library's whole operations over the fake serial layer
// (fake_serial.h), with the shipped map: the search (identity or boot
// prompt), the identity read and the upload worker, the download worker, the
// boot-loader upgrade of a firmware file from the product's own writer (with
// "go" when it succeeds), and host-link mode through simple frames.
//
// Input: one byte choosing the operation, one byte of argument, then the
// scanner's script.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fake_serial.h"
#include "firmware_file.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/plain_api.h"
#include "scan/parameter_image.h"
#include "scan/plain_state.h"
#include "scanvira/boot_loader.h"
#include "scanvira/boot_upgrade.h"
#include "scanvira/connection.h"
#include "scanvira/lookups.h"
#include "scanvira/serial_layer.h"
#include "scanvira/workers.h"

using namespace kv::scanvira;

namespace {

std::string g_firmware, g_script;

// A firmware file as the tests make it: main image only, or with sections.
kv::FirmwareFileRecipe f384(bool sections) {
  kv::FirmwareFileRecipe r;
  r.vendor = "ZEVO";
  r.model = "KESTRAVON F384";
  r.identifier = "F384-TEST";
  r.version = "1.05";
  r.main_image.resize(22000);
  for (size_t i = 0; i < r.main_image.size(); ++i) r.main_image[i] = static_cast<uint8_t>(i * 3);
  if (sections) {
    r.sections = {{'A', 0, 0x08060000, 0}, {'A', 16, 0x08070000, 0}};
    r.section_data.assign(16, 0x44);
  }
  return r;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  kv::fuzz::write_file(path, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::clock::set_scale(1e6);
  kv::fuzz::enter_scratch_dir();
  // A copy: loading a plain map writes its stored form beside it.
  std::filesystem::copy_file(KV_PARAM_MAP, "param.map", std::filesystem::copy_options::overwrite_existing);
  if (InitDLLConfig(u"param.map") != 0) std::abort();
  g_firmware = kv::fuzz::scratch_file("fw.bin");
  write_bytes(g_firmware, kv::BuildFirmwareFile(f384(false)));
  g_script = kv::fuzz::scratch_file("fw2.bin");
  write_bytes(g_script, kv::BuildFirmwareFile(f384(true)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t op = data[0], arg = data[1];
  kv::fuzz::set_serial_script(data + 2, size - 2);
  kv::scan::ScopedLibraryState state;  // each input from the library as at load
  // A remembered choice: a download never waits for an answer.
  kv::scan::g_plain.conflict_choice = static_cast<uint8_t>(0x80 | (arg & 1));
  kv::scan::g_plain.direct_upgrade = 0;
  SetConnectionMarker(-1);
  switch (op % 5) {
    case 0:
      openComPort(u"COM7", arg & 1);
      break;
    case 1:
      SerialOpen("COM7", 115200);
      SetConnectionMarker(7);
      if (ReadSysInf() == 0) UploadWorker();
      break;
    case 2:
      SerialOpen("COM7", 115200);
      SetConnectionMarker(7);
      SelectConfiguration("KESTRAVON F384", nullptr, arg & 2 ? "2.00" : "1.05");
      DownloadWorker();
      break;
    case 3:
      SerialOpen("COM7", 115200);
      kv::scan::g_plain.direct_upgrade = arg & 1;
      if (BootUpgrade(arg & 2 ? g_script : g_firmware) == 0) BootGo();
      RemoveStagedFiles();
      break;
    case 4:
      ActiveHostLinkMode();
      break;
  }
  SerialClose();
  SetConnectionMarker(-1);
  return 0;
}
