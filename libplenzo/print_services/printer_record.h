// One printer as the printing services list it, and the table of those
// services the program hands the print dialog (the controls link no
// printing code of their own). Header only: the printing library fills the
// same records.
#pragma once
#include <cstdint>

namespace kv::ui {

constexpr int32_t kPrinterTextUnits = 128;  // 127 characters and the terminator

struct PrinterRecord {
  char16_t name[kPrinterTextUnits];
  char16_t status[kPrinterTextUnits];   // "Ready!" or "Out of commission!"
  char16_t type[kPrinterTextUnits];     // the name again
  char16_t address[kPrinterTextUnits];  // where the printer is (may be empty)
  char16_t model[kPrinterTextUnits];    // empty
  int32_t handle;                       // the open job, -1 without one
};
static_assert(sizeof(PrinterRecord) == 1284);

// One entry of a barcode sheet: a heading (no program) or a programming
// string with its caption. The texts stay the caller's.
struct BarcodeSheetEntry {
  const char* program;  // null for a heading
  const char16_t* caption;
};

// The calls in the order the dialog makes them, each handed `self` first:
// the printing object that made the table. Results: 0 done, -1
// failed. list_printers writes at most `capacity` records and their count;
// print_text_pages with a length of 0 prints nothing and has not failed.
// print_barcode_pages takes the place of print_text_pages for the barcode
// panel's entries (may be null: such data then prints nothing).
struct PrintServices {
  int32_t (*list_printers)(void* self, PrinterRecord* records, int32_t capacity, int32_t* count);
  int32_t (*start_print_job)(void* self, PrinterRecord* record);
  int32_t (*print_text_pages)(void* self, PrinterRecord* record, const char16_t* text, int32_t length,
                              int32_t copies, int32_t a4);
  int32_t (*end_print_job)(void* self, PrinterRecord* record);
  int32_t (*print_barcode_pages)(void* self, PrinterRecord* record, const BarcodeSheetEntry* entries, int32_t count,
                                 int32_t copies, int32_t a4);
  void* self = nullptr;
};

}  // namespace kv::ui
