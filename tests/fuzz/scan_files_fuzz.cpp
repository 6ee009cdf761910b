// Small files the engine reads: the serial-settings INI (read, then written
// back and read again), the remembered conflict choice (config.ini in the
// user's data folder), and keyboard-layout files (.KBL) with the layout
// converters over the table they fill.
//
// Input: one byte choosing the file, then its contents.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/text.h"
#include "scan/comm_ini.h"
#include "scan/config_map.h"
#include "scan/converters.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The comm text, when it is written, fits its buffer with its zero. (A
// refused parity stays in the state, and then nothing is written.)
void comm_text() {
  char out[kCommParamChars];
  std::memset(out, 0x55, sizeof out);
  const int n = GetCommParamString(out);
  if (n == 0) return;
  check(std::memchr(out, 0, sizeof out) != nullptr && std::strlen(out) == static_cast<size_t>(n));
}

void comm_ini(const uint8_t* data, size_t size) {
  const std::string path = kv::fuzz::scratch_file("comm.ini");
  kv::fuzz::write_file(path, data, size);
  const std::u16string p = kv::text::from_utf8(path);
  char out[kCommParamChars];
  SetEngineCommStateByINI(p.c_str(), out);
  comm_text();
  SyncEngineCommStateWithINI(p.c_str());
  SetEngineCommStateByINI(p.c_str(), out);
  comm_text();
  const char16_t* testing = GetTestingComPortInfo();
  check(testing && kv::text::u16len(testing) < 64);
}

void layout(const uint8_t* data, size_t size) {
  const std::string path = kv::fuzz::scratch_file("layout.KBL");
  kv::fuzz::write_file(path, data, size);
  const int rc = kv::scan::LoadLayoutFile(kv::text::from_utf8(path).c_str());
  check(rc == 0 || rc == kv::scan::kPlainBadFile);
  if (rc != 0) return;
  uint8_t* image = kv::scan::parameter_image();
  check(std::memcmp(image + kv::scan::kLayoutOffset, data, 128) == 0);
  for (int off = static_cast<int>(kv::scan::kLayoutOffset); off < static_cast<int>(kv::scan::kLayoutOffset) + 128;
       ++off)
    kv::scan::EncodeKeyboardLayout(kv::scan::DecodeKeyboardLayout(off), off);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::fuzz::enter_scratch_dir();
  std::filesystem::create_directories(kv::fuzz::scratch_file("ZEVO"));  // the data folder of config.ini
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0:
      comm_ini(data + 1, size - 1);
      break;
    case 1:
      kv::fuzz::write_file(kv::fuzz::scratch_file("ZEVO/config.ini"), data + 1, size - 1);
      kv::scan::ReadConflictChoice();
      break;
    case 2:
      layout(data + 1, size - 1);
      break;
  }
  return 0;
}
