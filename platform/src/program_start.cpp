// The programs' common start; see platform/program_start.h.
#include "platform/program_start.h"

#include <signal.h>

namespace kv::program_start {

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace kv::program_start
