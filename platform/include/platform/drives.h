// Drive letters and Windows-style paths. A drive is a letter bound to a
// folder by KESTRAVON_DRIVES ("C=/;D=/media/data": letter=folder pairs split
// by ';', default "C=/"). Paths the programs build in the old form
// ("C:\Users\x", "img\mask.bmp") become native ones here.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::drives {

struct Drive {
  char letter;       // 'A' .. 'Z'
  std::string root;  // the folder, as configured
};

// The configured drives in the order given; a repeated letter keeps its first folder.
std::vector<Drive> configured();
// The folder of a drive letter (either case), or nullopt.
std::optional<std::string> root(char letter);

// '\' becomes '/', and a leading "X:" becomes the root of drive X when X is
// configured ("C:\a\b" -> "/a/b", "D:" -> "/media/data"). UTF-8 in and out.
std::string native_path(std::string_view path);

}  // namespace kv::drives
