// The editor's resource ids: picture ids (":/editor/<id>.png", drawn at build
// time from the list in editor/app/CMakeLists.txt) and the ids its windows and
// controls carry as object names, so tests and tools find them by id.
#pragma once

namespace kv::editor {

// Pictures.
inline constexpr int kBitmapProgramIcon = 107;
inline constexpr int kBitmapOpen = 136;
inline constexpr int kBitmapErrorMarker = 137;
inline constexpr int kBitmapNew = 139;
inline constexpr int kBitmapInputSource = 140;
inline constexpr int kBitmapRun = 142;
inline constexpr int kBitmapParse = 143;
inline constexpr int kBitmapSave = 144;
inline constexpr int kBitmapSaveAs = 145;
inline constexpr int kBitmapParseDisabled = 147;
inline constexpr int kBitmapRunDisabled = 148;
inline constexpr int kBitmapSaveDisabled = 149;
inline constexpr int kBitmapSaveAsDisabled = 150;
inline constexpr int kNoBitmap = 0;

// Main window controls.
inline constexpr int kMenuBar = 109;
inline constexpr int kScriptEdit = 110;
inline constexpr int kToolbar = 111;
inline constexpr int kOutputPane = 133;
inline constexpr int kStatusBar = 32789;

// Dialogs.
inline constexpr int kSymbologyDialog = 132;
inline constexpr int kInputSourceDialog = 134;
inline constexpr int kRunScriptDialog = 135;
inline constexpr int kHexViewDialog = 136;
inline constexpr int kScannerFamilyDialog = 1105;
inline constexpr int kScannerFamilyDialogOem = 1108;

// Dialog buttons every dialog shares.
inline constexpr int kButtonOk = 1;
inline constexpr int kButtonCancel = 2;

// Run Script dialog.
inline constexpr int kRunScriptButton = 1000;
inline constexpr int kViewHexDataButton = 1001;
inline constexpr int kBarcodeInputEdit = 1005;
inline constexpr int kOutputResultEdit = 1006;
inline constexpr int kDebugInformationEdit = 1007;
inline constexpr int kCodeIdButton = 1011;
inline constexpr int kOpenBinaryFileButton = 1101;

// Input Source dialog.
inline constexpr int kComPortCombo = 1003;
inline constexpr int kBaudRateCombo = 1004;
inline constexpr int kComCheckBox = 1008;

// Symbology Selection dialog (its radio buttons are in the Code ID table).
inline constexpr int kSymbologySaveButton = 1015;

// Hex View dialog.
inline constexpr int kHexBarcodeInputEdit = 1098;
inline constexpr int kHexOutputResultEdit = 1099;

// Scanner-family dialog.
inline constexpr int kOneDScannersRadio = 1106;
inline constexpr int kTwoDScannersRadio = 1107;

}  // namespace kv::editor
