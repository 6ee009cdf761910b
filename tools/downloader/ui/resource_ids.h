// The downloader's picture ids (":/downloader/<id>.png", drawn at build time
// from the list in tools/downloader/CMakeLists.txt).
#pragma once

#include <QString>

namespace kv::downloader {

inline constexpr int kBitmapProgramIcon = 107;
inline constexpr int kBitmapProgramIconSmall = 108;
inline constexpr int kBitmapAbout = 117;  // the About dialog's picture

inline QString BitmapPath(int id) { return QStringLiteral(":/downloader/%1.png").arg(id); }

}  // namespace kv::downloader
