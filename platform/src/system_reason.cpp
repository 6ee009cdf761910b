// The system's reason for a failure, worded by the C library.
#include <cstring>

#include "platform/text.h"

namespace kv::text {

std::string system_reason(int error) {
  char buffer[256];
  // The GNU form: the text, in `buffer` or in the library's own table; safe
  // on any thread.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace kv::text
