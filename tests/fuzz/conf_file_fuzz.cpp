// Configuration files (.conf) with the shipped configuration map loaded: the
// file information text (get_ConfFileInfo), then opening the file
// (OpenConfFile: header, model check, both images and the keep flags).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/text.h"
#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/library_state.h"
#include "scan/parameter_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::fuzz::enter_scratch_dir();
  kv::scan::ResetEngineState();
  // A copy: loading a plain map writes its stored form beside it.
  const std::string map = kv::fuzz::scratch_file("param.map");
  std::filesystem::copy_file(KV_PARAM_MAP, map);
  if (kv::scan::LoadConfigMap(kv::text::from_utf8(map).c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::scan::ScopedLibraryState state;  // nothing selected, zero images
  const std::u16string path = kv::text::from_utf8(kv::fuzz::scratch_file("fuzz.conf"));
  kv::fuzz::write_file(kv::fuzz::scratch_file("fuzz.conf"), data, size);
  char16_t info[256];
  get_ConfFileInfo(path.c_str(), info);
  OpenConfFile(path.c_str());
  return 0;
}
