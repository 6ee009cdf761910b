// Moving a configuration between scan and the connected scanner (upload and
// download workers, the default-conflict hand-shake) and the firmware upgrade
// through Upgrav. Each long operation starts one detached thread and reports
// through the upload progress, the worker result (GetError) and Upgrav's
// upgrade progress.
#pragma once
#include <cstddef>
#include <cstdint>

#include <platform/export.h>

namespace kv::scan {

// Upload progress values, in the order they occur.
inline constexpr int32_t kProgressAccepted = 2;
inline constexpr int32_t kProgressThreadStarted = 10;
inline constexpr int32_t kProgressRunning = 9;
inline constexpr int32_t kProgressParamBlock = 59;
inline constexpr int32_t kProgressFormatBlock = 99;
inline constexpr int32_t kProgressFinished = 99999999;

// Upgrade progress set after a successful upgrade (callers treat a value of
// at least this as finished).
inline constexpr int32_t kUpgradeDone = 0x3200000;
// The pause between a successful transfer and that progress value.
inline constexpr uint32_t kUpgradeSettleMs = 5500;

// Stores the upload progress and hands it to the library state's progress
// observer, if it has one (library_state.h).
void set_upload_progress(int32_t value);

// Size of the parameter and formatting blocks on the scanner.
inline constexpr size_t kConfigBlockSize = 2048;

// DownloadConfFile's steps: 4 for a null path, 5 unless it ends in ".conf"
// (any case); then progress 2, the header, the generation's model check, the
// images, the generation's selection. A failure is the plain error and the
// result; else progress 10 and the worker starts on its own thread.
struct ConfHeader;
struct ConfDownload {
  int (*check_model)(const ConfHeader& header);
  int (*select)(const ConfHeader& header);
  void (*worker)();
};
int StartConfDownload(const char16_t* path, const ConfDownload& steps);

// ---- device blocks on the global connection (scan's second-generation layer) ---
// "SYSPRM" (internal block 1) or "FERQIL" (block 2) into the device block
// buffer: the size, or -1 when the read fails. "SYSINF" is the identity read;
// other names return the size without reading.
int ReadDeviceBlock(const char* name, int size);
// "SYSPRM": GetDeviceCap first; the block is sent only when the scanner
// refuses that query (6); a scanner that answers it gets nothing and the
// write counts as done. "FERQIL": the block, then StoreConfiguration. Any
// other name: StoreConfiguration alone. 0 or -1.
int WriteDeviceBlock(const char* name, int size);
// 1 after reading "SYSPRM" into the ScannerParamCopy (3 tries), else 0.
int ReadScannerParams();
// Reads the scanner's default block (internal block 7) into `buffer`
// (4096 bytes), then copies its first 2048 bytes into the ScannerDefaultCopy
// and the DefaultImage whatever the read gave. The read's ResultCode.
int32_t ReadScannerDefaults(uint8_t* buffer);

// ---- workers --------------------------------------------------------------------
// 0, 16 or 17. Fills the ParameterImage and the FormattingImage.
int ReadConfigFromScanner();
// 0, 15, 16 or 17. Writes the ParameterImage (with the kept scanner values and
// the checksum of the block as sent) and the FormattingImage.
int WriteConfigToScanner();
void UploadWorker();
void DownloadWorker();

// ---- default conflicts ------------------------------------------------------------
// The merge of a download: every masked byte that the ParameterImage changed
// from the defaults goes into `scanner`, whose n bytes then become the
// ParameterImage.
void MergeConfigImage(uint8_t* scanner, const uint8_t* defaults, const uint8_t* mask, size_t n);
// Logs every masked byte where the scanner's and the configuration's defaults
// differ to conflict.log in the user's data folder (made when missing; the
// file holds the last check's conflicts only) and, while bit 0 of the choice
// is 0, takes it out of the mask. 36 when a byte conflicted and the choice is not remembered
// (bit 7 clear), else 0.
int LogDefaultConflict(const uint8_t* scanner, const uint8_t* defaults, uint8_t* mask);
// Decides the conflicting bytes again with the choice now in effect: each
// byte of `full_mask` whose defaults differ is kept in `mask` when bit 0 of the
// choice is set, else taken out. An answer given while the download waited
// thus counts for that download.
void RedecideConflicts(const uint8_t* scanner, const uint8_t* defaults, const uint8_t* full_mask, uint8_t* mask);
// The first index of the current offset list holding `offset` (the list ends
// at an entry of 0); 0 when none.
int ParamIndexOfOffset(int offset);
// Waits while the worker result is 36 (a conflict waits for the caller's
// choice). 0 when released (SetParamConflictChoice or ClearError); 17 when
// the connection closed meanwhile (the worker result is then 17).
int WaitForConflictChoice();

// ---- upgrade -----------------------------------------------------------------------
// The worker result of an upgrade for a start_upgrade result.
int32_t MapUpgradeResult(int result);
// Copies the path (at most 255 characters) and starts the upgrade thread.
void StartUpgradeThread(const char16_t* path);
// Runs start_upgrade and leaves the worker result; then reopens the port and
// tells the scanner to leave host link.
void UpgradeThread(const char16_t* path);

}  // namespace kv::scan

// Progress 2; 17 or 2 from the model check of the connected scanner (also the
// plain error); else progress 10, the upload thread starts and the result is 0.
KV_EXPORT int UploadConfig();
// 4 null path, 5 not ".conf"; the header, model, file and selection errors
// (also the plain error); else progress 10, the download thread starts and the
// result is 0.
KV_EXPORT int DownloadConfFile(const char16_t* path);
// Stores the choice (low 8 bits), sets the worker result to 0 (which releases
// a download waiting on a conflict) and, with bit 7 set, writes it to
// config.ini in the user's data folder (WriteConflictChoice).
KV_EXPORT void SetParamConflictChoice(int choice);
// 4 null path; 5 for another suffix than .pkg, .bin or .scp, for a firmware
// file below 20480 bytes (the plain error is then 5 and the connection is
// closed) or one whose version block cannot be read; else 0 after starting the
// upgrade thread. Poll GetUpgradeProgress and GetError.
KV_EXPORT int Upgrade(const char16_t* path);
