// What every host shares: the current host and the debug log on standard error.
#include "libplenzo/host/host.h"

#include <cstdio>

namespace kv::host {

namespace {

Host* g_host = nullptr;

}  // namespace

Host::~Host() {
  if (g_host == this) g_host = nullptr;
}

Host* host() { return g_host; }
void set_host(Host* h) { g_host = h; }

void Host::write_log(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kv::host
