// INI files ("[section]" headers and "key=value" lines) read and changed the
// way the profile functions of the old system did: section and key names
// compare without regard to case, values lose surrounding blanks and one
// pair of matching quotes, and a change keeps every other line as it was.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::ini {

class Document {
 public:
  Document() = default;
  explicit Document(std::string_view text);

  // The value of the first `key` in the first section named `section`.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // Sets the key, adding the section or the key when missing. False when a
  // name or the value would break the file: a line break anywhere, '=' in the
  // key, ']' in the section, or an empty name.
  bool set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key; false when it was not there.
  bool remove(std::string_view section, std::string_view key);
  // Removes the section with all its lines; false when it was not there.
  bool remove_section(std::string_view section);
  // Key names of a section, in file order.
  std::vector<std::string> keys(std::string_view section) const;

  std::string text() const;

 private:
  // Index of the header line of the section, or npos.
  size_t find_section(std::string_view section) const;
  // One past the last line of the section starting at `header`.
  size_t section_end(size_t header) const;
  size_t find_key(size_t header, std::string_view key) const;

  std::vector<std::string> lines_;
  std::string eol_ = "\n";
  bool final_eol_ = true;
  bool final_cr_ = false;  // the text ends in a lone CR (no LF after it)
};

// The longest settings file read. The suite's settings files (INI files,
// cfg.ini, the serial settings, the conflict choice) hold a few dozen short
// lines; none comes near a mebibyte, so a longer file is no settings file.
inline constexpr uint64_t kMaxFileSize = 1 << 20;

// Reads a whole file; nullopt when it cannot be read or is longer than
// kMaxFileSize.
std::optional<Document> load(const std::string& path);
// Replaces the file at `path` with the document (platform/replace_file.h: a
// reader never sees half a file, a link at `path` stays, the file keeps its
// mode, a read-only file is refused). False on failure (the old file stays).
bool save(const std::string& path, const Document& doc);

// GetPrivateProfileString and WritePrivateProfileString in one call each. A
// missing file reads as empty; writing creates it. `value` nullopt removes the key.
std::optional<std::string> read_value(const std::string& path, std::string_view section, std::string_view key);
bool write_value(const std::string& path, std::string_view section, std::string_view key,
                 std::optional<std::string_view> value);

}  // namespace kv::ini
