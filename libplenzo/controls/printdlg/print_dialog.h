// "printDlg": a modal dialog listing the printers with their details, the
// number of copies and the paper (A4 or Letter); OK prints the text handed
// over with message 3 through the installed context's print services
// (Config::print; without them no printer is listed). NT_SELECTED
// (p = the printer's index, n = its PrinterRecord*) comes before printing,
// NT_SELECTING (p = the control) on Cancel or OK without a printer, which
// says first why nothing is printed.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/print_services/printer_record.h"

namespace kv::ui {

enum PrintDialogMessage : int32_t {
  PRINT_DIALOG_SHOW = 1,      // lists the printers afresh, shows the dialog (modal)
  PRINT_DIALOG_HIDE = 2,
  PRINT_DIALOG_SET_TEXT = 3,  // p = UTF-16 text (kept by the caller), n = its length
  // p = a barcode panel's entry block (BARCODE_GET_ENTRIES, kept by the
  // caller), n = its count (BARCODE_GET_COUNT): printed as a barcode sheet.
  PRINT_DIALOG_SET_DATA = 4,
};

constexpr int32_t kPrinterRoom = 256;      // records listed at most
constexpr char16_t kNoPrinterName[] = u"No printer";  // the combo's entry without printers
constexpr char16_t kNoPrinterText[] = u"No printer is installed, so nothing was printed.";

// The control's data (stage pool, zeroed).
struct PrintDialogData {
  Instance* control;
  Instance* dialog;
  Instance* content;
  Instance* ok_button;
  Instance* cancel_button;
  Instance* copies_edit;
  Instance* printer_combo;
  DynArray details;  // Instance*: status, type, address, model
  int32_t selected;  // -1 without a printer
  int32_t copies;    // of the last print
  DynArray printers;  // PrinterRecord
  const char16_t* print_text;  // with print_length 0: the barcode entries
  int32_t print_length;
  Instance* paper_radio;
  int32_t entry_count;  // barcode entries handed over with message 4
};

int32_t print_dialog_create(int32_t event, Instance* control, intptr_t x, intptr_t y);
intptr_t print_dialog_proc(int32_t message, Instance* sender, Instance* control, intptr_t p, intptr_t n);
PrintDialogData* print_dialog_data(Instance* control);

}  // namespace kv::ui
