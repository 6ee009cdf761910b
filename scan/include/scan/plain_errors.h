// Results of scan's plain exports and of GetError.
#pragma once
#include <cstdint>

#include <platform/export.h>

namespace kv::scan {

enum PlainErrorCode : int32_t {
  kPlainOk = 0,
  kPlainMismatch = 2,        // model, family or argument mismatch
  kPlainVersion = 3,         // version missing, or firmware version refused
  kPlainNoFile = 4,          // no path, or the file cannot be opened
  kPlainBadFile = 5,         // wrong suffix, too short or damaged file
  kPlainCreateFailed = 6,    // file cannot be created
  kPlainShortWrite = 7,      // short write
  kPlainBadName = 8,         // a file name empty or with characters a name may not hold
  kPlainTooLarge = 9,        // file too large
  kPlainNotUpgradeMode = 10, // the scanner is not in upgrade mode
  kPlainEraseFlash = 11,     // erasing the flash failed
  kPlainEraseConfig = 12,    // erasing the configuration failed
  kPlainUpgradeFailed = 13,  // any other upgrade failure
  kPlainNoId = 14,           // the scanner's ID could not be read
  kPlainBlockWrite = 15,     // a block write failed three times
  kPlainBlockRead = 16,      // a block read failed
  kPlainNoScanner = 17,      // no scanner, failed search, lost host link
  kPlainUnsupported = 18,    // the firmware does not support the function
  kPlainRange = 19,          // value out of range or empty input
  kPlainOsRefused = 34,      // operating-system part of the firmware refused
  kPlainHostFirmware = 35,   // unsupported host board firmware
  kPlainConflictWait = 36,   // a default-value conflict waits for the caller's choice
  // A .conf save refused with the file as it was: a copy of its old content
  // that an interrupted save left stands (platform/replace_file.h), or
  // another save of the file is under way. The caller tells where the copy
  // is (kv::replace_file::failure_note).
  kPlainOldCopyKept = 37,
  kPlainSaveUnderWay = 38,
};

// Records the result of a plain call for GetError (the plain error).
void set_plain_error(int32_t code);
// Records the result of an upload, download or upgrade thread (the worker result).
void set_worker_result(int32_t code);

}  // namespace kv::scan

// The plain error when it is not 0, else the worker result.
KV_EXPORT int GetError();
// Clears the plain error and the worker result.
KV_EXPORT void ClearError();
