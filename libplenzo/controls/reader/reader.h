// Scrolling display controls. "barcodepanel" keeps the programming entries
// of the sheet dialog (captions, and programming strings with captions)
// and scrolls over their height with a vertical bar; it draws only its
// background and bar. The text readers "complexReader" and
// "complexReaderBlue" (read-only, four styles) and "complexEditor"
// (editable) wrap one text object (id 1) and add scroll bars whenever the
// text is larger than the control, keeping them in step with the text.
#pragma once
#include <cstdint>
#include <vector>

#include "array/dyn_array.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/print_services/printer_record.h"

namespace kv::ui {

// ---------------------------------------------------------------------------
// Barcode panel

enum BarcodePanelMessage : int32_t {
  BARCODE_ADD_CAPTION = 1,  // p = UTF-16 caption
  BARCODE_ADD_ENTRY = 2,    // p = narrow programming string, n = UTF-16 caption (both needed)
  BARCODE_GET_COUNT = 3,
  BARCODE_REDRAW = 4,
  BARCODE_GET_ENTRIES = 5,  // answers the entry block
};

constexpr int32_t kBarcodeEntries = 500;
constexpr int32_t kBarcodeEntryHeight = 85;  // a programming entry's share of the content
constexpr int32_t kBarcodeLineStep = 53;
constexpr int32_t kBarcodeFirstChildId = 500;

// One entry, either form over the same 512 bytes; nothing tells them apart.
union BarcodePanelEntry {
  char16_t caption[256];
  struct {
    char program[64];
    char16_t caption[224];
  } programming;
};
static_assert(sizeof(BarcodePanelEntry) == 512);

struct BarcodePanelData {
  int32_t width, height;    // px, 400 x 400 at creation
  int32_t content_height;   // px, 10 at creation
  int32_t scroll_pos;       // px
  int32_t count;
  Instance* scroll_bar;     // null until made
  BarcodePanelEntry* entries;  // kBarcodeEntries, stage pool
};

// The first `count` entries as a barcode sheet's entries (pointing into the
// block). An entry is taken for a programming entry when its first field
// holds a narrow string of 2 to 63 printable ASCII characters and its own
// caption is not empty: a caption shorter than 32 characters has a zero
// unit where that caption starts, and a Latin caption's first unit has a
// zero high byte, so neither reads as one.
std::vector<BarcodeSheetEntry> barcode_sheet_entries(const BarcodePanelEntry* entries, int32_t count);

int32_t barcode_panel_create(int32_t event, Instance* panel, intptr_t x, intptr_t y);
intptr_t barcode_panel_proc(int32_t message, Instance* sender, Instance* panel, intptr_t p, intptr_t n);
BarcodePanelData* barcode_panel_data(Instance* panel);

// ---------------------------------------------------------------------------
// Readers

enum ReaderMessage : int32_t {
  READER_SET_TEXT = 0,        // p = UTF-16 text (NUL-terminated), n = style: from the top, replacing
  READER_ADD_TEXT = 1,        // p = UTF-16 text, n = style: inserted at the caret
  READER_SCROLL_BOTTOM = 2,
  READER_SCROLL_TOP = 3,
  READER_SCROLL_LEFT = 4,
  READER_SCROLL_RIGHT = 5,
  READER_NO_BACKGROUND = 6,   // p = flag
  READER_SET_FACE = 7,        // p = face name
  READER_ALIGN_ON_CHAR = 8,   // p = x (px), n = the character
  READER_GET_TEXT = 9,        // p = const char16_t**, n = int32_t*: the text, not terminated
  READER_BREAK_LINES = 10,    // p = flag: text given later is broken into lines that fit the
                              // width beside a vertical bar (a log read without scrolling sideways)
};

// Styles of messages 0 and 1 in the readers.
constexpr int32_t kReaderRegular = 0, kReaderBold = 1, kReaderItalic = 2, kReaderBoldItalic = 3;
constexpr int32_t kReaderHScrollId = 2, kReaderVScrollId = 3;
constexpr int32_t kReaderHorizontalStep = 10;  // px a line step moves sideways

struct ReaderData {
  Instance* control;
  Instance* text_object;  // id 1 of the control
  Instance* hbar;
  Instance* vbar;
  int32_t has_hbar, has_vbar;
  int32_t width, height;  // px, 320 x 240 at creation
  int32_t editable;
  int32_t focused;
  DynArray styles;  // int32_t text-style indexes
  int32_t break_lines;  // READER_BREAK_LINES
};

int32_t complex_reader_create(int32_t event, Instance* control, intptr_t x, intptr_t y);
int32_t complex_reader_blue_create(int32_t event, Instance* control, intptr_t x, intptr_t y);
int32_t complex_editor_create(int32_t event, Instance* control, intptr_t x, intptr_t y);
intptr_t reader_proc(int32_t message, Instance* sender, Instance* control, intptr_t p, intptr_t n);
// The record of the control or of its text object.
ReaderData* reader_data(Instance* control_or_text);
void reader_layout(Instance* control);

}  // namespace kv::ui
