// The four options of a programming-sheet build, kept for the whole run of
// the program and read by every step of a build. Docuvio changes them one at
// a time through WM_COMMAND ids 30 to 33; values are stored as they come,
// so every reader decides by comparison only (below 2, equal to 1, else)
// and never indexes a table with one.
#pragma once
#include <cstdint>

namespace kv::sheet {

struct SheetOptions {
  int32_t format = 1;        // 0 DM Small, 1 DM Large, 2 PDF Small, 3 PDF Large
  int32_t model_mode = 0;    // 0 By Product, 1 Universal
  int32_t list_mode = 0;     // 0 the sheet carries the configuration list, 1 it does not
  int32_t default_mode = 0;  // 0 Changed Settings Only, 1 Factory Default + Changed Settings
};

// The options of the program; SheetOptions{} ({1, 0, 0, 0}) at start.
SheetOptions& sheet_options();

// The command ids Docuvio posts.
inline constexpr int32_t kSheetListCommand = 30;
inline constexpr int32_t kSheetModelCommand = 31;
inline constexpr int32_t kSheetFormatCommand = 32;
inline constexpr int32_t kSheetDefaultCommand = 33;

// Sets the option a command id names to `value`; other ids change nothing.
void apply_sheet_option(int32_t id, int32_t value);

// Readings of the options shared by the payload and the writers.
inline bool is_data_matrix_format(int32_t format) { return format < 2; }
inline int payload_chunk_size(int32_t format) { return format < 2 ? 200 : 128; }

}  // namespace kv::sheet
