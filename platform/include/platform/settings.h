// Settings that stand in for registry values, fixed paths and built-in
// constants: environment variables named KESTRAVON_*. README lists them all.
#pragma once
#include <optional>
#include <string>

namespace kv::settings {

std::optional<std::string> get(const char* name);
std::string get_or(const char* name, const std::string& fallback);
long get_int(const char* name, long fallback);

}  // namespace kv::settings
