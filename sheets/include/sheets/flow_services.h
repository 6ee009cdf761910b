// What the sheet flow needs from the program: the calls of the scanner
// library bound at the moment, a fresh GUID for the sheet's symbols and the
// sheet's path. The program gives them to its SheetFlow (plenzo, over its
// binding); an entry left null counts as not bound.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::sheet {

// The library's exports the flow reads, under their export names.
struct ScannerCalls {
  char* (*GetNulvo)() = nullptr;                       // the device record: module, host, version, code
  const char* (*GetConfigCodeTxt)() = nullptr;         // the configuration code text, or null
  int32_t (*GetMask)(uint8_t* out, int32_t size, int32_t flag) = nullptr;
  uint8_t* (*GetDefaultParam)() = nullptr;             // the scanner's defaults, or null
  uint8_t* (*GetDefaultBuffer)() = nullptr;            // the map's defaults
  uint8_t* (*GetCurrentParamBuffer)() = nullptr;       // the current parameter image
  uint8_t* (*get_Ferroquill)() = nullptr;              // the data-formatting image
};

struct FlowServices {
  // The calls of the library bound now (asked at each use: the program may
  // bind another library at any time).
  ScannerCalls (*scanner)() = nullptr;
  // A random (version 4) GUID in its memory layout into `buf`; answers `buf`.
  uint8_t* (*new_guid)(uint8_t* buf) = nullptr;
  // The sheet's path for a model into `out` (cut to fit); answers `out`.
  char16_t* (*sheet_path)(char16_t* out, size_t capacity, const char16_t* model) = nullptr;
};
// The calls of the library bound now; all null without a scanner entry.
ScannerCalls scanner_calls(const FlowServices& services);

}  // namespace kv::sheet
