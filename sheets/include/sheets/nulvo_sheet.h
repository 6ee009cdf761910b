// The whole build of a programming sheet: settings into the library, the
// payload, the header lines and the path, then the Data Matrix or PDF417
// pictures and the RTF writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sheets/programming_payload.h"
#include "sheets/sheet_generator.h"

namespace kv::sheet {

// build_nulvo_sheet's results.
inline constexpr int kNulvoWritten = 1;
inline constexpr int kNulvoNothing = 0;         // nothing to program, or nothing listed
inline constexpr int kNulvoNoTabList = -3;      // the model has no tab list (error 3 shown)
inline constexpr int kNulvoFileError = -6;      // the sheet cannot be created or written
inline constexpr int kNulvoTooManySymbols = -9; // more than 15 symbols, or a slot that cannot be encoded

// What the build takes from the application; an empty entry is skipped (a
// text hook then gives an empty text).
struct NulvoSheetHooks {
  void (*store_settings)() = nullptr;             // the shown values into the library
  const char16_t* (*family_name)() = nullptr;     // the map's product family name
  const char16_t* (*model_text)() = nullptr;      // the loaded configuration's model name
  const char16_t* (*revision_text)() = nullptr;   // and revision
  // The sheet's path for a model; empty: the program's (FlowServices).
  char16_t* (*sheet_path)(char16_t* out, size_t capacity, const char16_t* model) = nullptr;
};
void set_nulvo_sheet_hooks(const NulvoSheetHooks& hooks);
const NulvoSheetHooks& nulvo_sheet_hooks();

// What a build works in and leaves behind: the symbol generator, the
// changes found, the payload record and the sheet's path (UTF-8). Large:
// keep it on the heap or in static storage.
struct NulvoBuild {
  SheetGenerator generator;
  ChangedParameterList changes;
  alignas(4) uint8_t payload[kPayloadBytes]{};
  std::string path;
};

// Builds the sheet at sheet_path_for(model) from the current options, in
// the program's one NulvoBuild. Every build that does not end with a written
// sheet removes the sheet an earlier build left at that path, so the viewer
// never shows a sheet made for other options.
int build_nulvo_sheet();
// The same in the caller's NulvoBuild.
int build_nulvo_sheet(NulvoBuild& build);

// The sheet path (UTF-16) the build uses for a model.
std::u16string sheet_path_for(const char16_t* model);
// The sheet's path (UTF-8) of the program's last build.
const char* last_sheet_path();

// A SheetOptionCommand from the viewer (WM_COMMAND): sets the option the id
// names, then rebuilds the sheet whatever the id (the shell's command entry).
void on_sheet_option_command(int32_t id, int32_t value);

}  // namespace kv::sheet
