// Opens a scanner on a port ("COM7"), prints which model it is, and closes it.
#include <cstdio>
#include <string>

#include "protocol/connection_info.h"
#include "protocol/kestravon.h"
#include "protocol/port_failure.h"

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: identify COMn\n"), 2;
  std::string why;
  HConnect h = kv::proto::search_com(argv[1], why);
  if (h == KV_INVALID_HCONNECT) {
    std::fprintf(stderr, "no scanner on %s (error %d)\n", argv[1], GetLastErrorCode(h));
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  std::printf("model %d: %s\n", kv::proto::connection_model(h), kv::proto::connection_identity(h).c_str());
  Disconnect(h);
  return 0;
}
