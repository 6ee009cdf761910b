// Stands in for a tool program: writes its arguments, one a line, to the
// file KV_TOOL_STUB_LOG names, then ends 650 ms after it started.
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

int main(int argc, char** argv) {
  const char* log = std::getenv("KV_TOOL_STUB_LOG");
  if (log) {
    if (FILE* f = std::fopen(log, "w")) {
      std::fprintf(f, "%d\n", argc - 1);
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  kv::clock::sleep(650);
  return 0;
}
