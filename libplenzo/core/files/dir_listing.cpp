// Drives from the configured drive letters, folder listings with display
// texts, deletion and the search, kept in the UI context.
#include "libplenzo/core/files/dir_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/files/files_part.h"
#include "libplenzo/host/host.h"
#include "platform/dir_walk.h"
#include "platform/drives.h"
#include "platform/local_time.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace kv::ui {

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder. A failing stat gives
// false.
bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A NoDrives value: nullopt when not set or not a number.
std::optional<uint32_t> policy(const char* name) {
  // strtoul with base 0 accepts hex with 0x and octal with a leading 0, so "0x4" gives 4, which
  // hides C: (bit 2). Trailing text such as "4a" makes the value count as unset.
  auto v = kv::settings::get(name);
  if (!v || v->empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v->c_str(), &end, 0);
  if (*end != '\0') return std::nullopt;
  return static_cast<uint32_t>(n);
}

// Folder text: the folder as a native path ending in '/'.
std::string native_folder(const char16_t* folder) {
  std::string f = kv::host::native_path(folder);
  // An empty native path stands for the current folder.
  if (f.empty()) return "./";
  if (f.back() != '/') f += '/';
  return f;
}

void widen(const char* text, char16_t* out) {
  // Each byte becomes one zero-extended unit, terminator included. The ASCII texts snprintf makes
  // come through unchanged.
  while ((*out++ = static_cast<unsigned char>(*text++)) != 0) {
  }
}

// The time text of a modification time. Entries of one folder often share
// their minute, so the last one is kept.
struct TimeText {
  // Starts at a value that makes the first call format.
  int64_t minute = INT64_MIN;
  char16_t text[128];
  const char16_t* of(int64_t mtime) {
    // Floor division: an mtime of -1 gives (-60)/60 = -1. Plain -1/60 would be 0 and would share
    // the text of times 0 to 59.
    const int64_t m = mtime >= 0 ? mtime / 60 : (mtime - 59) / 60;
    if (m != minute) {
      const kv::LocalTime t = kv::local_time_of(mtime);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%02d/%02d/%d  %02d:%02d", t.month, t.day, t.year, t.hour, t.minute);
      widen(buf, text);
      minute = m;
    }
    return text;
  }
};

// Sizes below 1024 bytes, 0 included, show "1K": 1000 gives "1K", 1536 gives "1K", 2048 gives
// "2K". Folders are passed 0, so they show "1K".
void size_text(uint64_t size, char16_t* out) {
  char buf[32];
  if (size < 1024)
    std::snprintf(buf, sizeof buf, "1K");
  else
    std::snprintf(buf, sizeof buf, "%lluK", static_cast<unsigned long long>(size / 1024));
  widen(buf, out);
}

bool hidden(const char* name) { return name[0] == '.'; }

bool of_kind(const kv::dir::Entry& e, bool folders) {
  if (hidden(e.name)) return false;  // also "." and ".."
  return folders ? e.kind == kv::dir::Kind::Folder : e.kind == kv::dir::Kind::File;
}

// Windows-style wildcards: '*' any run, '?' one character.
bool matches(const char* pattern, const char* name) {
  // Greedy matching with one backtrack point. On a mismatch after a '*', the star takes one more
  // character and matching resumes. Example: "a*c" against "abbc" matches 'a', records the star,
  // fails 'c' on 'b' twice while resume moves on, and then matches 'c'. Characters compare
  // exactly, so case matters.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Splits a native search pattern into its folder (with '/') and name pattern.
void split_pattern(const std::string& p, std::string& folder, std::string& name) {
  const size_t slash = p.rfind('/');
  // Without a slash, the folder is "./" and the whole pattern is the name pattern.
  folder = slash == std::string::npos ? "./" : p.substr(0, slash + 1);
  name = slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

// Made empty at first use with the plain deleter; null without an installed context.
FilesPart* files_part() { return installed_part(&Context::files); }

uint32_t get_usable_drives() {
  uint32_t mask = 0;
  for (const kv::drives::Drive& d : kv::drives::configured())
    if (is_folder(d.root)) mask |= 1u << (d.letter - 'A');
  if (auto machine = policy("KESTRAVON_NODRIVES_MACHINE"))
    mask &= ~*machine;  // the machine value wins; the user value is not read
  else if (auto user = policy("KESTRAVON_NODRIVES_USER"))
    mask &= ~*user;
  return mask;
}

int list_directory(const char16_t* folder, DirCallback callback, void* user, int first_only, int folders) {
  if (!folder) return 0;
  const std::string dir = native_folder(folder);
  DirEntryInfo info{};
  info.folder = folder;
  TimeText times;
  // Kept outside the lambda so info.name stays valid for the whole callback. Returning true
  // continues the walk; with first_only the walk stops after the first entry of the kind.
  std::u16string name;
  bool found = false;
  const bool ok = kv::dir::walk(dir, [&](const kv::dir::Entry& e) {
    if (!of_kind(e, folders != 0)) return true;
    found = true;
    if (callback) {
      name = kv::text::from_utf8(e.name);
      info.name = name.c_str();
      // The whole 128-unit buffer is copied from the cached time text.
      std::memcpy(info.time_text, times.of(e.mtime), sizeof info.time_text);
      size_text(e.kind == kv::dir::Kind::Folder ? 0 : e.size, info.size_text);
      callback(user, &info);
    }
    return first_only == 0;
  });
  // A failed walk gives 0 even when the callback has already seen entries.
  if (!ok) return 0;
  return first_only ? (found ? 1 : 0) : 1;
}

int delete_file_w(const char16_t* path) {
  if (!path) return 0;
  return ::unlink(kv::host::native_path(path).c_str()) == 0 ? 1 : 0;
}

std::string native_path_a(const char* path) {
  if (!path) return {};
  return kv::drives::native_path(kv::text::to_utf8(kv::text::from_ansi(path)));
}

int delete_file_a(const char* path) {
  if (!path) return 0;
  return ::unlink(native_path_a(path).c_str()) == 0 ? 1 : 0;
}

int delete_matching_files(const char16_t* pattern, const char16_t* folder, int folders) {
  if (!pattern) return 0;
  std::string dir, name_pattern;
  split_pattern(kv::host::native_path(pattern), dir, name_pattern);
  const std::string target = folder ? native_folder(folder) : dir;
  std::vector<std::string> names;
  // Matching happens in the pattern's folder, and names are collected first. Unlinking happens
  // after the walk and in `target`, which may be another folder.
  kv::dir::walk(dir, [&](const kv::dir::Entry& e) {
    if (of_kind(e, folders != 0) && matches(name_pattern.c_str(), e.name)) names.emplace_back(e.name);
    return true;
  });
  for (const std::string& n : names) ::unlink((target + n).c_str());  // a folder is not deleted this way
  // The result tells whether anything matched, not whether any unlink succeeded.
  return names.empty() ? 0 : 1;
}

int get_drive_type(const char16_t* root) {
  if (!root) return kDriveNoRootDir;
  return is_folder(kv::host::native_path(root)) ? kDriveFixed : kDriveNoRootDir;
}

int get_module_file_name(char16_t* buf, size_t capacity) {
  if (!buf || capacity == 0) return 0;
  char path[4096];
  // readlink does not terminate its text, so the length n bounds the conversion. On failure the
  // buffer is left empty. The result is cut to capacity-1 units, and the count written is
  // returned.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    buf[0] = 0;
    return 0;
  }
  const std::u16string wide = kv::text::from_utf8(std::string_view(path, static_cast<size_t>(n)));
  const size_t count = std::min(wide.size(), capacity - 1);
  std::memcpy(buf, wide.data(), count * sizeof(char16_t));
  buf[count] = 0;
  return static_cast<int>(count);
}

int find_first_file(const char16_t* pattern, FindData* out) {
  FilesPart* find = files_part();
  if (!find) return 0;
  *find = FilesPart{};
  if (!pattern) return 0;
  std::string dir, name_pattern;
  split_pattern(kv::host::native_path(pattern), dir, name_pattern);
  kv::dir::walk(dir, [&](const kv::dir::Entry& e) {
    // Unlike list_directory, hidden entries and "." and ".." are included. Hidden entries are
    // flagged, except the two dot entries. Names are cut to 259 units so the terminator fits.
    if (!matches(name_pattern.c_str(), e.name)) return true;
    FindData d{};
    d.attributes = e.kind == kv::dir::Kind::Folder  ? kAttrDirectory
                   : e.kind == kv::dir::Kind::Other ? kAttrDevice
                                                    : kAttrNormal;
    if (hidden(e.name) && std::strcmp(e.name, ".") != 0 && std::strcmp(e.name, "..") != 0) d.attributes |= kAttrHidden;
    d.size = e.kind == kv::dir::Kind::File ? e.size : 0;
    d.write_time = e.mtime;
    const std::u16string wide = kv::text::from_utf8(e.name);
    const size_t n = std::min<size_t>(wide.size(), 259);
    std::memcpy(d.name, wide.data(), n * sizeof(char16_t));
    d.name[n] = 0;
    find->found.push_back(d);
    return true;
  });
  // The first match is handed over through find_next_file, which also moves next past it.
  return find_next_file(out);
}

int find_next_file(FindData* out) {
  FilesPart* find = files_part();
  // 0 once next reaches the end, or when there is no context. A null out still consumes an entry.
  if (!find || find->next >= find->found.size()) return 0;
  if (out) *out = find->found[find->next];
  ++find->next;
  return 1;
}

void find_close() {
  // Resets found and next, so a later find_next_file returns 0.
  if (FilesPart* find = files_part()) *find = FilesPart{};
}

}  // namespace kv::ui
