// The access-right database (access_right.db3 in the user's data folder), a
// file anyone may put there: the Nulvo rule's query on models and revisions
// that are in the shipped tables and some that are not.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "plenzo/identity/identity.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The data folder, from XDG_DATA_HOME: made, so that it is used.
  setenv("XDG_DATA_HOME", kv::fuzz::scratch_dir().c_str(), 1);
  std::filesystem::create_directories(std::filesystem::path(kv::fuzz::scratch_dir()) / "ZEVO");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::write_file(plenzo::access_right_db_path(), data, size);
  static const char* const kModels[][2] = {{"A334", "1.00.05"}, {"L814", "2.10"}, {"", ""}, {"PA20", "all"}};
  for (const auto& m : kModels) {
    const int r = plenzo::query_access_right(m[0], m[1]);
    if (r < -1 || r > 1) std::abort();
    plenzo::store_model_and_revision(m[0], m[1]);
    const int a = plenzo::is_nulvo_available();
    if (a < 0 || a > 1) std::abort();
  }
  return 0;
}
