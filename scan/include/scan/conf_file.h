// Configuration files (.conf) and default images (.bin, or the configuration
// section of a firmware package).
//
// .conf layout, little-endian: tag (4 bytes: the start of the map's second
// family line), N (32 bits), header text of N bytes "family module|version|
// code", the ParameterImage (4096), the FormattingImage (4096), the Bluetooth
// keep flags (16 bits). N is at most 255.
//
// Paths are UTF-16 at the exports and become UTF-8 file-system paths.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <platform/export.h>

namespace kv::scan {

inline constexpr size_t kConfHeaderMax = 255;
// A .conf is 8202 + N bytes long: a longer file is damaged, and refused
// unread.
inline constexpr size_t kConfFileMax = 8202 + kConfHeaderMax;
inline constexpr size_t kDefaultImageSize = 1792;   // a .bin holds the first 1792 image bytes
inline constexpr size_t kPackageConfigMax = 2048;
inline constexpr int64_t kDefaultSettingFileMax = 102400;

// Texts read from a .conf header by ReadConfHeader; each is optional.
struct ConfHeader {
  std::string tag;         // 4 bytes
  std::string first;       // "family module"
  std::string version;
  std::string code;        // "A3.05", or empty
  std::string size_text;   // "%dKb"
  std::string date_text;   // "%d/%02d/%02d", last write in UTC
};

// 4 (null path or no file), 5 (header shorter than N, N above 255, or a file
// longer than kConfFileMax), else 0.
int ReadConfHeader(const char16_t* path, ConfHeader* out);
// Writes the .conf of the current images with `header` through a temporary
// file renamed over `path` (over the file a link at `path` leads to) at the
// end: 0, 6 (cannot create or rename), 7 (short write; `path` is left as it
// was), 37 (a copy of the file's old content that an interrupted save left
// stands in the way of a rewrite in place) or 38 (another save of the file
// is under way); the file is as it was on 37 and 38.
int WriteConfFile(const char16_t* path, const std::string& header);
// Loads both images and the keep flags: 0, 4 (null path or no file) or 5
// (bad header length, short images, no keep flags or a file longer than
// kConfFileMax). The file is checked whole before anything is changed.
int ReadConfFile(const char16_t* path);

// The whole file; `opened` tells an empty file from one that does not open
// or is longer than `max_size` bytes (errno then says which: EFBIG for that).
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t max_size, bool* opened);

// Default images. `path` is UTF-8. scan's reader (second-generation layer):
// ReadDefaultImageFile fills at most 2048 bytes of `out` (capacity >= 2048):
// 0 (also for a .bin that does not open: `out` unchanged) or 4 (a package
// without a configuration section). For a .pkg it also leaves the image as a
// .bin beside the package, but never replaces an existing .bin whose bytes
// differ.
int ReadDefaultImageFile(const std::string& path, uint8_t* out);
// Clears the DefaultImage and reads the default image into it with the
// generation's reader.
int LoadDefaultImage(const std::string& path);
// Clears the ParameterImage, empties the FormattingImage, reads the default
// image into the ParameterImage with the generation's reader and copies it
// to the DefaultImage.
int LoadNewConfigImage(const std::string& path);
// True for a default-image file name from the map that may form a path:
// not empty, no "/" or "\\", no "..".
bool SafeImageFileName(const std::string& name);
// Removes the VirtualStore copy of `path` when there is one; the removal's
// result (0 when there is none).
int DeleteVirtualStoreCopy(const std::string& path);

}  // namespace kv::scan

// 2 without a selected configuration; else 0, 6 or 7.
KV_EXPORT int32_t SaveConfigFileAs(const char16_t* path);
// 4 null path; 5 unless the name ends in ".conf" (any case); the header,
// model and file errors; else selects the file's configuration, loads its
// default image from bin/<family> beside the program and returns the
// selection's result.
KV_EXPORT int32_t OpenConfFile(const char16_t* path);
// 2 for a null text, 4 for a null folder; the model check and selection
// errors; else the result of loading folder/<family> as the new image.
KV_EXPORT int32_t NewConfig(const char16_t* module, const char16_t* host, const char16_t* version,
                            const char16_t* folder);
KV_EXPORT void ConverParamByDefault();
// Output buffers hold kInfoTextChars (256) UTF-16 units.
KV_EXPORT int32_t get_ConfFileInfo(const char16_t* path, char16_t* out);
KV_EXPORT int32_t get_BinFileInfo(const char16_t* path, char16_t* out);
