// What every host shares: the current host and the debug log on standard error.
#include "libplenzo/host/host.h"

#include <cstdio>

#include "libplenzo/core/context/context.h"

namespace kv::host {

Host::~Host() {
  // A context that outlives its host answers no host rather than a dangling one.
  if (kv::ui::Context* c = kv::ui::current_context(); c && c->config.host == this) c->config.host = nullptr;
}

Host* host() {
  const kv::ui::Context* c = kv::ui::current_context();
  return c ? c->config.host : nullptr;
}

void Host::write_log(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kv::host
