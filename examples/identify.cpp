// Opens a scanner on a port ("COM7"), prints which model it is, and closes it.
#include <cstdio>
#include <string>

#include "protocol/connection_info.h"
#include "protocol/kestravon.h"
#include "protocol/port_failure.h"

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: identify COMn\n"), 2;
  HConnect h = SearchCOMA(argv[1]);
  if (h == KV_INVALID_HCONNECT) {
    std::fprintf(stderr, "no scanner on %s (error %d)\n", argv[1], GetLastErrorCode(h));
    if (const std::string why = kv::proto::last_port_failure(); !why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  std::printf("model %d: %s\n", kv::proto::connection_model(h), kv::proto::connection_identity(h).c_str());
  Disconnect(h);
  return 0;
}
