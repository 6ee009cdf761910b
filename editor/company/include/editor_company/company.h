// The company setting (cfg.ini, [Global] Company) in the folder of the
// script tools, which the Editor and the Packager both read.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace kv::editor {

constexpr char kCompanyFile[] = "cfg.ini";

// One value of an INI file: section and key compared without case, the value
// trimmed of blanks and cut to `max_chars` characters. nullopt when the file,
// the section or the key is missing.
std::optional<std::string> ReadIniValue(const std::string& path, const char* section, const char* key,
                                        size_t max_chars);

enum class Company { kMaker = 1, kOem = 2 };
// cfg.ini's [Global] Company (at most 31 characters): "VORN", compared
// exactly, is the OEM variant, any other value the maker. nullopt when the
// key is missing or empty.
std::optional<Company> ReadCompanySetting(const std::string& dir);

}  // namespace kv::editor
