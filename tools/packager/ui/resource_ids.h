// The packager's resource ids: picture ids (":/packager/<id>.png", drawn at
// build time from the list in tools/packager/CMakeLists.txt) and the ids its
// windows and controls carry as object names.
#pragma once

#include <QString>

namespace kv::packager {

// Pictures.
inline constexpr int kBitmapProgramIcon = 107;
inline constexpr int kBitmapAbout = 135;  // the About dialog's picture

inline QString BitmapPath(int id) { return QStringLiteral(":/packager/%1.png").arg(id); }

// Main window controls.
inline constexpr int kListPopupMenu = 109;
inline constexpr int kScriptList = 110;
inline constexpr int kSecurityScriptEdit = 131;
inline constexpr int kDataScriptGroup = 132;
inline constexpr int kSecurityScriptGroup = 133;

// Scanner-family dialog.
inline constexpr int kPlatformDialog = 138;
inline constexpr int kOneDScannersRadio = 139;
inline constexpr int kTwoDScannersRadio = 140;
inline constexpr int kPlatformDialogOem = 141;

}  // namespace kv::packager
