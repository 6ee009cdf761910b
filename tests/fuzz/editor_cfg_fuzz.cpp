// The script tools' cfg.ini: its [Global] Company as the editor and the
// packager read it, and the INI reader behind it on other sections and keys.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor_core/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::write_file(kv::fuzz::scratch_file(kv::editor::kCompanyFile), data, size);
  const auto company = kv::editor::ReadCompanySetting(kv::fuzz::scratch_dir());
  if (company && *company != kv::editor::Company::kOem && *company != kv::editor::Company::kMaker) std::abort();
  const std::string path = kv::fuzz::scratch_file(kv::editor::kCompanyFile);
  for (const char* section : {"Global", "global ", ""})
    for (const char* key : {"Company", "Path", ""})
      if (const auto v = kv::editor::ReadIniValue(path, section, key, 31)) {
        if (v->size() > 31) std::abort();
        if (!v->empty() && v->front() == ' ') std::abort();
      }
  return 0;
}
