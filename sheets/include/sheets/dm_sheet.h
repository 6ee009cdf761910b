// Data Matrix pictures of payload slots: one symbol per slot, drawn on a
// page and exported as a BitmapRecord with a one-pixel white margin.
#pragma once
#include <cstdint>

#include "sheets/data_matrix.h"
#include "sheets/sheet_pictures.h"

namespace kv::sheet {

// Pixels per module: 1 for DM Small, 2 for DM Large, 3 otherwise.
int data_matrix_module_size(int format);

// Encodes and draws one symbol on a fresh page (kind 1) of the generator:
// 0 when drawn (the page stays current for export, the symbol is in
// generator.dm.symbol), 1 when it cannot be encoded (page given back).
int encode_data_matrix_slot(SheetGenerator& generator, const uint8_t* data, int length, int rows, int columns,
                            int shape, int reader_programming, int module_size);
// Draws the encoded symbol at page pixel (x, y): 1, or -1 when placement failed.
int render_data_matrix(SheetGenerator& generator, const DataMatrixSymbol* symbol, int x, int y);

// Every slot as a 72 x 72 reader-programming symbol, exported into the
// builder's picture buffer. The slot count, 0 when the payload has none, or
// kSheetUnencodable when a slot cannot be encoded or its picture does not
// fit (then no picture is handed on). The pictures lie in the generator's
// picture buffer until its next build.
int build_data_matrix_pictures(SheetGenerator& generator, const uint8_t* payload, int format, SheetPictures* out);

// build_data_matrix_pictures, then the writer with the pictures: 0 without a
// slot, kSheetUnencodable, or the writer's result.
int build_data_matrix_sheet(SheetGenerator& generator, const uint8_t* payload, int format, const char* path,
                            const char* line1, const char* line2, const SheetWriter& writer);

}  // namespace kv::sheet
