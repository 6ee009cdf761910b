// Linked into every test, benchmark and fuzz replay program: run from the
// folder it was built into (build/tests, build/bench, build/fuzz), the
// program takes build/bin, the installed layout, for its own folder, so it
// finds the libraries, skins, fonts.conf and maps a program finds beside
// itself. A copy run from elsewhere keeps its own folder.
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dynlib.h"

namespace {

std::string real(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

const bool kInstalledLayout = [] {
  const std::string own = real(kv::dynlib::program_dir());
  for (const char* built : {KV_TEST_BIN_DIR, KV_BENCH_BIN_DIR, KV_FUZZ_BIN_DIR}) {
    if (!own.empty() && own == real(built)) {
      kv::dynlib::set_program_dir(KV_BIN_DIR);
      return true;
    }
  }
  return false;
}();

}  // namespace
