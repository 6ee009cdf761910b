// First-generation configuration files (.conf) through Scanvira, with the
// shipped configuration map loaded: the file information text
// (get_ConfFileInfo), then opening the file (OpenConfFile: header, the
// model check against the first-generation lookups, both images, the
// configuration's selection and its family's default image).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/text.h"
#include "scan/conf_file.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::fuzz::enter_scratch_dir();
  // A copy: loading a plain map writes its stored form beside it.
  std::filesystem::copy_file(KV_PARAM_MAP, "param.map", std::filesystem::copy_options::overwrite_existing);
  if (InitDLLConfig(u"param.map") != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::scan::ScopedLibraryState state;  // nothing selected, zero images
  const std::string file = kv::fuzz::scratch_file("fuzz.conf");
  kv::fuzz::write_file(file, data, size);
  const std::u16string path = kv::text::from_utf8(file);
  char16_t info[kInfoTextChars];
  // The text fits its buffer with its zero.
  if (get_ConfFileInfo(path.c_str(), info) == 0 &&
      std::char_traits<char16_t>::find(info, kInfoTextChars, u'\0') == nullptr)
    std::abort();
  OpenConfFile(path.c_str());
  return 0;
}
