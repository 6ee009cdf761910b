// The sheet options of the program.
#include "sheets/sheet_options.h"

namespace kv::sheet {
namespace {
// A single process-wide record. sheet_options returns a reference to it, so the writers see every
// change made through apply_sheet_option.
SheetOptions g_options;
}  // namespace

SheetOptions& sheet_options() { return g_options; }

void apply_sheet_option(int32_t id, int32_t value) {
  switch (id) {
    case kSheetListCommand: g_options.list_mode = value; break;
    case kSheetModelCommand: g_options.model_mode = value; break;
    case kSheetFormatCommand: g_options.format = value; break;
    case kSheetDefaultCommand: g_options.default_mode = value; break;
    // Unknown ids leave the options unchanged.
    default: break;
  }
}

}  // namespace kv::sheet
