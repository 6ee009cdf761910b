// Script file rules.
#include "editor_core/script_files.h"

namespace kv::editor {

namespace {

// The index just after the last '/' or '\'. For "a/b.ds1" this gives 2, and for a bare name, 0.
size_t name_start(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The position of the extension's period in the file-name part, or npos.
size_t extension_dot(std::string_view path) {
  // A period in a folder name does not count. In "d.x/f", the period at 1 lies before the name
  // start at 4, so the result is npos.
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < name_start(path)) return std::string_view::npos;
  return dot;
}

}  // namespace

// The comparison is exact, so ".DS1" and ".ds1x" both give 0.
int FamilyOfExtension(std::string_view path) {
  const size_t dot = extension_dot(path);
  if (dot == std::string_view::npos) return kFamilyNone;
  const std::string_view ext = path.substr(dot);
  if (ext == ".ds1") return kFamily1D;
  if (ext == ".ds2") return kFamily2D;
  return kFamilyNone;
}

// "x.txt" with family 1 gives "x.ds1", and "x.ds2" with family 1 also becomes "x.ds1". A name that
// ends in ".ssc" is kept.
std::string WithFamilyExtension(std::string_view path, int family) {
  const size_t dot = extension_dot(path);
  if ((family != kFamily1D && family != kFamily2D) || dot == std::string_view::npos) return std::string(path);
  const std::string_view ext = path.substr(dot);
  const std::string_view want = family == kFamily1D ? ".ds1" : ".ds2";
  if (ext == ".ssc" || ext == want) return std::string(path);
  return std::string(path.substr(0, dot)) + std::string(want);
}

std::string FileNameOf(std::string_view path) { return std::string(path.substr(name_start(path))); }

// An empty path that is marked modified gives "* - " followed by the title.
std::string Caption(std::string_view path, bool modified) {
  if (path.empty() && !modified) return kTitle;
  return FileNameOf(path) + (modified ? "* - " : " - ") + kTitle;
}

// "Sub Main" becomes "'.v2' \r\nSub Main", with the marker on its own line. "'Description:"
// becomes "'.v2' 'Description:", so the marker joins the comment line. Text that already begins
// with the marker is written unchanged.
std::string SaveBytes(std::string_view text, int level, bool& marker_written) {
  marker_written = false;
  if (level != 2 || text.substr(0, kV2Marker.size()) == kV2Marker) return std::string(text);
  marker_written = true;
  std::string out(kV2Marker);
  if (text.empty() || text[0] != '\'') out += "\r\n";
  out += text;
  return out;
}

// The family's own extension comes first, then .ssc; any family other than 2 gets the .ds1 filter.
std::vector<FileFilter> SaveFilters(int family) {
  const bool is2d = family == kFamily2D;
  return {{is2d ? "Data Script(*.ds2)" : "Data Script(*.ds1)", is2d ? "*.ds2" : "*.ds1"},
          {"Security Script(*.ssc)", "*.ssc"}};
}

std::vector<FileFilter> OpenFilters() {
  return {{"Data Script(*.ds1)", "*.ds1"},
          {"Data Script(*.ds2)", "*.ds2"},
          {"Security Script(*.ssc)", "*.ssc"},
          {"All(*.ds1;*.ds2;*.ssc)", "*.ds1;*.ds2;*.ssc"}};
}

std::vector<FileFilter> InputFileFilters() { return {{"Input(*.bin)", "*.bin"}, {"All(*.*)", "*.*"}}; }

// Only the first argument is read. "\"ab\"" (four characters) gives the path "ab". A short
// argument other than "1" or "2", such as "3", leaves both fields at their defaults.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  if (args.empty()) return c;
  const std::string& a = args[0];
  if (a.size() >= 4) {
    c.path = a;
    if (a.size() >= 2 && a.front() == '"' && a.back() == '"') c.path = a.substr(1, a.size() - 2);
  } else if (a == "1") {
    c.family = kFamily1D;
  } else if (a == "2") {
    c.family = kFamily2D;
  }
  return c;
}

}  // namespace kv::editor
