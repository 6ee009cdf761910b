// The configuration map loader: the input as a stored map (.mmap) through
// InitDLLConfig, then the same bytes as a plain map, which InitDLLConfig
// first converts to its stored form. After each load every module and
// version the tables name is selected, so the tables the loader filled are
// walked by their readers too.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/text.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/parameter_image.h"

namespace {

std::string narrow(const char16_t* text, size_t slot) {
  size_t n = 0;
  while (n < slot && text[n]) ++n;
  return kv::text::to_utf8(std::u16string_view(text, n));
}

// In a library state of its own, so no selection outlives the input.
void walk_selections() {
  kv::scan::ScopedLibraryState state;
  const kv::scan::ModuleRow* modules = GetModuelData();
  const kv::scan::VersionRow* versions = GetVersionData();
  if (!modules || !versions) return;
  const std::string family = kv::scan::map_family_name();
  static uint8_t mask[kv::scan::kImageSize];
  for (int m = 0; m < kv::scan::kModuleRows && modules[m].name[0] && m < 8; ++m) {
    const std::string module = family + " " + narrow(modules[m].name, 256);
    for (int k = 0; k < 64 && modules[m].versions[k] >= 0; ++k) {
      const int v = modules[m].versions[k];
      if (v >= kv::scan::kVersionRows) break;
      const std::string version = narrow(versions[v].name, 256);
      if (kv::scan::SelectConfiguration(module.c_str(), nullptr, version.c_str(), nullptr) == 0)
        GetMask(mask, sizeof mask, 0);
    }
  }
}

void load(const std::string& path) {
  InitDLLConfig(kv::text::from_utf8(path).c_str());
  walk_selections();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::fuzz::enter_scratch_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::scan::ResetEngineState();
  const std::string stored = kv::fuzz::scratch_file("fuzz.mmap");
  kv::fuzz::write_file(stored, data, size);
  load(stored);
  kv::scan::ResetEngineState();
  const std::string plain = kv::fuzz::scratch_file("fuzz.map");
  kv::fuzz::write_file(plain, data, size);
  load(plain);
  return 0;
}
