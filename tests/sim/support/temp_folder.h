// A fresh folder under the temporary directory ($TMPDIR, or /tmp), so a test
// writes nowhere else. Header only: test programs that do not link the
// support library include it too.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace kv::test {

// Makes <TMPDIR>/<prefix>XXXXXX; "" when it cannot be made.
inline std::string make_temp_folder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  return ::mkdtemp(path.data()) != nullptr ? path : std::string();
}

}  // namespace kv::test
