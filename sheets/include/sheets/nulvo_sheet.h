// The whole build of a programming sheet: settings into the library, the
// payload, the header lines and the path, then the Data Matrix or PDF417
// pictures and the RTF writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sheets/flow_services.h"
#include "sheets/programming_payload.h"
#include "sheets/rtf_sheet.h"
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
  std::function<void()> store_settings;             // the shown values into the library
  std::function<const char16_t*()> family_name;     // the map's product family name
  std::function<const char16_t*()> model_text;      // the loaded configuration's model name
  std::function<const char16_t*()> revision_text;   // and revision
  // 1 when the loaded configuration was read from a scanner: its changes
  // count from that scanner's defaults; else (or empty) from those of its
  // model and revision (DefaultsOf).
  std::function<int()> came_from_scanner;
  // The sheet's path for a model; empty: the program's (FlowServices).
  std::function<char16_t*(char16_t* out, size_t capacity, const char16_t* model)> sheet_path;
};

// What a build works in and leaves behind: the symbol generator, the
// changes found, the payload record and the sheet's path (UTF-8). Large:
// keep it on the heap or in static storage.
struct NulvoBuild {
  SheetGenerator generator;
  ChangedParameterList changes;
  alignas(4) uint8_t payload[kPayloadBytes]{};
  std::string path;
};

// The program's sheet flow: made with its services, the build's hooks and
// the configuration list the sheet writers page; it keeps the one build the
// program's Nulvo button and the viewer's option commands work in.
class SheetFlow {
 public:
  SheetFlow(FlowServices services, NulvoSheetHooks hooks, SheetListSource list);
  SheetFlow(SheetFlow&&) noexcept;
  SheetFlow& operator=(SheetFlow&&) noexcept;
  ~SheetFlow();

  // Builds the sheet at sheet_path_for(model) from the current options, in
  // the flow's own NulvoBuild. Every build that does not end with a written
  // sheet removes the sheet an earlier build left at that path, so the
  // viewer never shows a sheet made for other options.
  int build_nulvo_sheet();
  // The same in the caller's NulvoBuild.
  int build_nulvo_sheet(NulvoBuild& build);

  // The sheet path (UTF-16) the build uses for a model.
  std::u16string sheet_path_for(const char16_t* model) const;
  // The sheet's path (UTF-8) of the flow's last build.
  const char* last_sheet_path() const;

  // A SheetOptionCommand from the viewer (WM_COMMAND): sets the option the
  // id names, then rebuilds the sheet whatever the id (the shell's command
  // entry).
  void on_sheet_option_command(int32_t id, int32_t value);

  FlowServices& services() { return services_; }
  NulvoSheetHooks& hooks() { return hooks_; }
  SheetListSource& list() { return list_; }

 private:
  FlowServices services_;
  NulvoSheetHooks hooks_;
  SheetListSource list_;
  std::unique_ptr<NulvoBuild> build_;  // large: on the heap
};

}  // namespace kv::sheet
