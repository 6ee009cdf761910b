// Script files: extensions and families, the size limit, the new-script
// template, the V2 marker, captions, file-dialog filters and the command line.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::editor {

constexpr char kTitle[] = "Editor";
// Files of this size or more are refused; the edit holds at most one byte less.
constexpr size_t kMaxScriptFileSize = 0x20000;
constexpr size_t kMaxEditBytes = 0x1FFFF;
constexpr std::string_view kScriptTemplate = "'Description:\r\n\r\nSub Main\r\n\r\nEnd Sub\r\n";
// The caret of a new script: the start of the fourth line (inside Sub Main).
constexpr size_t kTemplateCaret = 27;
constexpr std::string_view kV2Marker = "'.v2' ";

// Scanner families.
constexpr int kFamilyNone = 0;
constexpr int kFamily1D = 1;
constexpr int kFamily2D = 2;

// The family an extension selects: ".ds1" 1, ".ds2" 2, anything else 0 (keep
// the current one). Compared exactly (lower case).
int FamilyOfExtension(std::string_view path);
// The name a save writes under the family: ".ssc" stays; another extension
// that does not match the family becomes "ds1" or "ds2"; a name without a
// period, or no family, is unchanged.
std::string WithFamilyExtension(std::string_view path, int family);
// The file name after the last '/' or '\'.
std::string FileNameOf(std::string_view path);
// "%s - %s", or "%s* - %s" with the modified mark; only the title without a name.
std::string Caption(std::string_view path, bool modified);

// The bytes a save writes. With a script level of 2 and a text that does not
// already begin with the marker, the marker goes first: in front of a first
// line that is a comment (it joins it), else as a line of its own, so the
// first statement stays code. `marker_written` tells whether it was added.
std::string SaveBytes(std::string_view text, int level, bool& marker_written);

struct FileFilter {
  std::string label;    // "Data Script(*.ds2)"
  std::string pattern;  // "*.ds2"
};
// The Save dialog's filters for a family, and the Open dialog's (the last selected).
std::vector<FileFilter> SaveFilters(int family);
std::vector<FileFilter> OpenFilters();
std::vector<FileFilter> InputFileFilters();

// The command line: "1" or "2" presets the family; four or more characters
// are a script path (surrounding quotes dropped); anything else is ignored.
struct CommandLine {
  int family = kFamilyNone;  // 0: ask at New
  std::string path;          // empty: none
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace kv::editor
