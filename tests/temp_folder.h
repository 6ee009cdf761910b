// A fresh folder for one test's files under $TMPDIR (or /tmp), so a run
// writes nowhere else. Header only: every test program can include it.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace kv::test {

// Makes <TMPDIR>/<prefix>XXXXXX; "" when it cannot be made.
inline std::string make_temp_folder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  return ::mkdtemp(path.data()) != nullptr ? path : std::string();
}

}  // namespace kv::test
