// Settings are environment variables.
#include "platform/settings.h"

#include <cerrno>
#include <cstdlib>

namespace kv::settings {

std::optional<std::string> get(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string get_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // An empty value counts as unset here, while get() returns it as an empty string.
  return (v && *v) ? std::string(v) : fallback;
}

long get_int(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(v, &end, 0);
  // Base 0 reads "0x1F" as hex and "017" as octal; overflow, no digits or trailing text such as
  // "12ms" give the fallback.
  if (errno != 0 || end == v || *end != '\0') return fallback;
  return n;
}

}  // namespace kv::settings
