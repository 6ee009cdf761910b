// mapstore: writes the stored form of a plain configuration map, so that
// programs find param.mmap beside them.
//   mapstore <plain map> <stored map>
#include <cstdio>

#include "scan/config_map.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mapstore <plain map> <stored map>\n");
    return 2;
  }
  if (!kv::scan::WriteStoredMap(argv[1], argv[2])) {
    std::fprintf(stderr, "mapstore: cannot convert %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
