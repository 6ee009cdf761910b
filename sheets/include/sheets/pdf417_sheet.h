// PDF417 pictures of payload slots: five columns, level 5, one picture per
// slot with a two-pixel white margin.
#pragma once
#include <cstdint>

#include "sheets/pdf417.h"
#include "sheets/sheet_pictures.h"

namespace kv::sheet {

// Every slot as a PDF417 picture in the generator's picture buffer: the slot
// count, 0 without slots, or kSheetUnencodable when a slot cannot be encoded
// or its picture does not fit (then no picture is handed on). The format
// (PDF Small or Large) does not change the picture.
int build_pdf417_pictures(SheetGenerator& generator, const uint8_t* payload, SheetPictures* out);

// build_pdf417_pictures, then the writer: 0 without a slot,
// kSheetUnencodable, or the writer's result.
int build_pdf417_sheet(SheetGenerator& generator, const uint8_t* payload, const char* path, const char* line1,
                       const char* line2, const SheetWriter& writer);

}  // namespace kv::sheet
