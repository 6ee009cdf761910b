// The launcher's picture ids (":/launcher/<id>.png", drawn at build time from
// the list in tools/launcher/CMakeLists.txt).
#pragma once

#include <QString>

namespace kv::launcher {

inline constexpr int kBitmapProgramIcon = 107;
inline constexpr int kBitmapAbout = 114;  // the About dialog's picture
inline constexpr int kBitmapEditorButton = 131;
inline constexpr int kBitmapAboutButton = 132;
inline constexpr int kBitmapDownloaderButton = 133;
inline constexpr int kBitmapPackagerButton = 135;
inline constexpr int kBitmapBanner = 136;
inline constexpr int kBitmapLogo = 138;

inline QString BitmapPath(int id) { return QStringLiteral(":/launcher/%1.png").arg(id); }

}  // namespace kv::launcher
