// Start-up steps that need the scanner library: binding scan before
// anything else, the title from the configuration map, the command-line
// flags that reach the library, and the way out through host link.
#include <cstdio>
#include <cstdlib>

#include "plenzo/app/main_window.h"
#include "plenzo/app/program.h"
#include "plenzo/binding/scan_binding.h"
#include "platform/text.h"

namespace plenzo {

void Program::load_libraries_at_start() {
  // Before the UI is up the binding's own message would only reach standard
  // error: start-up says what it decides itself. A map that InitDLLConfig
  // refuses is shown in the window (build_main_window), not as "Invalid scan.dll".
  const LoadOutcome outcome = plenzo::load_scan_library(/*quiet=*/true);
  if (outcome != LoadOutcome::kMissing && outcome != LoadOutcome::kRefused) return;
  // Nothing else can run without the bound functions and their tables.
  end_at_start(kInvalidScanText);
}

void Program::end_at_start(const char16_t* text) {
  std::fprintf(stderr, "%s\n", kv::text::to_utf8(text).c_str());
  if (fatal_box_) fatal_box_(text);
  std::fflush(nullptr);
  // Nothing of the run is to be kept; the window system's objects may be up.
  std::_Exit(1);
}

int startup_config_status() { return plenzo::scan_init_status(); }

const char16_t* main_window_title() {
  const plenzo::ScanTables& t = plenzo::scan_tables();
  if (t.families == nullptr || t.families[0].title_text[0] == 0) return nullptr;
  return t.families[0].title_text;
}

}  // namespace plenzo
