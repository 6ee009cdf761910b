// What the file browser and the file commands know of the file system:
// the drive letters that may be shown, the entries of a folder with their
// size and time texts, and file deletion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::ui {

// One entry as list_directory hands it over; valid during the callback.
struct DirEntryInfo {
  const char16_t* folder;  // as the caller gave it
  const char16_t* name;    // without the folder
  char16_t time_text[128];  // last write, local time: "03/07/2019  09:05"
  char16_t size_text[128];  // "1K" below 1024 bytes, else size / 1024 rounded down, "%lluK"
};
using DirCallback = void (*)(void* user, const DirEntryInfo* entry);

// Drive letters (bit 0 = A:) of KESTRAVON_DRIVES whose folder exists, less
// the bits of the NoDrives policy: KESTRAVON_NODRIVES_MACHINE when set (the
// user value is then not read), else KESTRAVON_NODRIVES_USER.
uint32_t get_usable_drives();

// Lists the files (folders = 0) or the folders (folders != 0) of `folder`.
// Names starting with '.' count as hidden and anything that is neither a
// file nor a folder as a device; neither is ever listed. With first_only 0:
// 1 after all entries; with first_only 1: 1 at the first entry of the kind,
// 0 when there is none; 0 whenever the folder cannot be read.
int list_directory(const char16_t* folder, DirCallback callback, void* user, int first_only, int folders);

// A path in the system code page as a native path (see native_path).
std::string native_path_a(const char* path);

// Delete one file; non-zero on success.
int delete_file_w(const char16_t* path);
int delete_file_a(const char* path);  // system code page
// Deletes every entry of the kind (files 0, folders 1) whose name matches the
// pattern's last part ('*' and '?', case as written), each as `folder` + its
// name; 0 when nothing matched, else 1. Failures are ignored.
int delete_matching_files(const char16_t* pattern, const char16_t* folder, int folders);

// Thin wrappers beside them.
constexpr int kDriveNoRootDir = 1, kDriveFixed = 3;
int get_drive_type(const char16_t* root);  // kDriveFixed when the path is an existing folder
int get_module_file_name(char16_t* buf, size_t capacity);  // the program's path; units written

// One search at a time, kept in the installed UI context (none without one):
// the entries of a folder whose names match a pattern.
constexpr uint32_t kAttrHidden = 0x02, kAttrDirectory = 0x10, kAttrDevice = 0x40, kAttrNormal = 0x80;
struct FindData {
  uint32_t attributes;
  uint64_t size;
  int64_t write_time;  // seconds since 1970-01-01 UTC
  char16_t name[260];
};
int find_first_file(const char16_t* pattern, FindData* out);  // 1 found, 0 none
int find_next_file(FindData* out);                            // 1 found, 0 no more
void find_close();

}  // namespace kv::ui
