// "printDlg": the dialog, the printer combo with its four details, the
// copies edit, the paper radio and the print job through the services.
#include "libplenzo/controls/printdlg/print_dialog.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

// Value-initialised: every service pointer is null, so the checks below make list and job calls
// fail without a context.
constexpr PrintServices kNoServices{};

// The installed context's services; none without a context.
const PrintServices& services() {
  const Context* c = current_context();
  return c ? c->config.print : kNoServices;
}

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kTitleBlue{0, 0, 241, 255};
constexpr Rgba kFrameColour{12, 12, 12, 255};

int32_t sprite_class() { return find_control_class(u"normalSprite"); }

// Answers null for any index outside 0 to count - 1; callers use this as their range check.
PrinterRecord* record_at(PrintDialogData* d, int32_t index) {
  if (index < 0 || index >= d->printers.count) return nullptr;
  return static_cast<PrinterRecord*>(array_at(&d->printers, index, sizeof(PrinterRecord)));
}

// Title labels are blue and bold, the others black and regular; the length comes from text_units.
void make_label(Instance* parent, int32_t x, int32_t y, int32_t id, const char16_t* text, bool title = false) {
  Instance* label = create_label(parent, x, y, id);
  if (!label) return;
  send_message(label, label, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(title ? &kTitleBlue : &kBlack), 0);
  send_message(label, label, LABEL_SET_BOLD_ITALIC, title ? 1 : 0, 0);
  send_message(label, label, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(text), text_units(text));
}

void show_printer_details(PrintDialogData* d, const PrinterRecord* r) {
  if (!r) return;
  // Fills the detail fields in this order; when fewer than four fields exist, the remaining record
  // texts are not shown.
  const char16_t* texts[4] = {r->status, r->type, r->address, r->model};
  for (int32_t i = 0; i < d->details.count && i < 4; ++i) {
    Instance* detail = *static_cast<Instance**>(array_at(&d->details, i, sizeof(Instance*)));
    if (TextField* f = text_field_of(detail)) {
      set_text(f, texts[i], text_units(texts[i]), kInsertReplace);
      mark_dirty(detail);
    }
  }
}

void refresh_printer_list(PrintDialogData* d) {
  // Each refresh starts empty, reserves kPrinterRoom records and lets list_printers write straight
  // into the array storage. A nonzero result, or a count of 0 or less, falls back to one
  // placeholder.
  send_message(d->control, d->printer_combo, COMBO_CLEAR, 0, 0);
  array_clear(&d->printers);
  array_reserve(&d->printers, kPrinterRoom, sizeof(PrinterRecord));
  int32_t n = 0;
  const PrintServices& s = services();
  if (s.list_printers && d->printers.data &&
      s.list_printers(s.self, static_cast<PrinterRecord*>(d->printers.data), kPrinterRoom, &n) != 0)
    n = 0;
  // A service reporting more than the room is clamped, so count never passes the reserved records.
  if (n > kPrinterRoom) n = kPrinterRoom;
  if (n <= 0) {
    // The placeholder carries kNoPrinterName and handle -1; selected -1 marks that no real printer
    // is listed.
    PrinterRecord none{};
    std::copy(std::begin(kNoPrinterName), std::end(kNoPrinterName), none.name);
    none.handle = -1;
    array_append(&d->printers, &none, sizeof none);
    d->selected = -1;
  } else {
    d->printers.count = n;  // written in place
    d->selected = 0;
  }
  for (int32_t i = 0; i < d->printers.count; ++i) {
    PrinterRecord* r = record_at(d, i);
    send_message(d->control, d->printer_combo, COMBO_ADD_ITEM, reinterpret_cast<intptr_t>(r->name),
                 text_units(r->name));
  }
  // Index 0 is selected and its details shown, whether it is a printer or the placeholder.
  send_message(d->control, d->printer_combo, COMBO_SELECT_INDEX, 0, 0);
  show_printer_details(d, record_at(d, 0));
}

// The combo's pick: the chosen printer and its details. Without printers
// the placeholder stays unchosen.
intptr_t print_dialog_on_printer(int32_t notification, Instance*, Instance* control, intptr_t, intptr_t n) {
  PrintDialogData* d = print_dialog_data(control);
  // Acts only on NT_SELECTED with an index n inside the list. NT_SELECTING notifications arriving
  // through the same listener, and any pick while the placeholder is shown, are dropped.
  if (!d || notification != NT_SELECTED || d->selected < 0 || !record_at(d, static_cast<int32_t>(n))) return 0;
  d->selected = static_cast<int32_t>(n);
  show_printer_details(d, record_at(d, d->selected));
  mark_dirty(d->content);
  return 0;
}

// The text, or the barcode panel's entries handed over with message 4.
bool print_pages(PrintDialogData* d, PrinterRecord* r, int32_t a4) {
  const PrintServices& s = services();
  // The text path is taken when a length is given, when there are no entries or when the pointer
  // is null; otherwise the pointer holds barcode panel entries. print_text_pages is called here
  // relying on print_text_job's check of it.
  if (d->print_length > 0 || d->entry_count <= 0 || !d->print_text)
    return s.print_text_pages(s.self, r, d->print_text, d->print_length, d->copies, a4) == 0;
  if (!s.print_barcode_pages) return false;
  const std::vector<BarcodeSheetEntry> entries =
      barcode_sheet_entries(reinterpret_cast<const BarcodePanelEntry*>(d->print_text), d->entry_count);
  return s.print_barcode_pages(s.self, r, entries.data(), static_cast<int32_t>(entries.size()), d->copies, a4) ==
         0;
}

// Start, print and end on the chosen printer; false when any of them failed.
bool print_text_job(PrintDialogData* d, PrinterRecord* r, int32_t a4) {
  // No copies means nothing to print, which counts as success.
  if (d->copies <= 0) return true;
  const PrintServices& s = services();
  if (!s.start_print_job || !s.print_text_pages || !s.end_print_job) return false;
  if (s.start_print_job(s.self, r) != 0) return false;
  const bool printed = print_pages(d, r, a4);
  // Once the start succeeded, the job is ended even when printing failed.
  const bool ended = s.end_print_job(s.self, r) == 0;
  return printed && ended;
}

intptr_t print_dialog_result(int32_t, Instance*, Instance* dialog, intptr_t code, intptr_t) {
  // The data pointer was stored in the dialog at creation and comes back through
  // DIALOG_GET_RESULT.
  auto* d = reinterpret_cast<PrintDialogData*>(send_message(dialog, dialog, DIALOG_GET_RESULT, 0, 0));
  if (!d) return 0;
  Instance* control = d->control;
  // Code 0 with a listed printer prints; any other code, or 0 with only the placeholder, hides the
  // control and raises NT_SELECTING.
  if (code == 0 && d->selected != -1) {
    // A copies text that fails its check (red) is not taken for the last good count.
    if (send_message(control, d->copies_edit, NUMEDIT_IS_VALID, 0, 0) != 1) return 1;
    // Returning 1 above leaves the control shown and prints nothing; past the check the control is
    // hidden before printing.
    show_instance(control, 0);
    PrinterRecord* r = record_at(d, d->selected);
    d->copies = static_cast<int32_t>(send_message(control, d->copies_edit, NUMEDIT_GET_VALUE, 0, 0));
    // Listeners get the index and the record before the job starts.
    notify_listeners(control, NT_SELECTED, d->selected, reinterpret_cast<intptr_t>(r));
    // A4 is the entry with id 0 and gives the a4 flag 1; Letter (id 1) and no entry (-1) give 0.
    const intptr_t paper = send_message(control, d->paper_radio, RADIO_GET_ID, 0, 0);
    if (r && !print_text_job(d, r, paper == 0 ? 1 : 0)) show_message_box(u"Print failed.", nullptr, kDialogNotice);
    return 0;
  }
  show_instance(control, 0);
  if (code == 0) show_message_box(kNoPrinterText, u"Print", kDialogNotice);  // OK without a printer
  notify_listeners(control, NT_SELECTING, reinterpret_cast<intptr_t>(control), 0);
  return 0;
}

int32_t print_dialog_event(int32_t event, Instance* control, intptr_t, intptr_t) {
  PrintDialogData* d = print_dialog_data(control);
  if (event != kEventDestroy || !d) return 0;
  // The dialog is not created under the control, so it is removed here.
  if (d->dialog) remove_instance(&d->dialog);
  array_free(&d->details);
  array_free(&d->printers);
  // The slot is cleared before the data is freed, so print_dialog_data cannot hand out a freed
  // pointer.
  control->container->control_data = nullptr;
  pool_free(stage_pool(), d);
  return 0;
}

void draw_group_frame(Instance* content) {
  draw_path(content, kPathLineStyle, &kFrameColour, 1);
  // An open outline from (60, 35) round the box to (105, 35): the gap in the top edge leaves room
  // for the Printer label at (64, 30).
  const int32_t points[][2] = {{10, 35}, {10, 230}, {360, 230}, {360, 35}, {105, 35}};
  draw_path(content, kPathMoveTo, 60, 35);
  for (const auto& pt : points) draw_path(content, kPathLineTo, pt[0], pt[1]);
  draw_path(content, kPathEndLine);
}

// A sprite holding one control at (0, 0), id 1, that knows the dialog's data.
Instance* boxed(PrintDialogData* d, int32_t x, int32_t y, int32_t id, const char16_t* control_class) {
  Instance* box = create_instance(sprite_class(), d->content, x, y, kCreateVisible, id);
  if (!box) return nullptr;
  // The box borrows the shared data pointer; the control's destroy handler is what frees it.
  box->container->control_data = d;
  Instance* inner = create_instance(find_control_class(control_class), box, 0, 0, kCreateVisible, 1);
  // Returns the inner control, not the box; null when the box or the inner control could not be
  // made.
  send_message(d->control, inner, MSG_SET_SIZE, 250, -1);
  return inner;
}

}  // namespace

PrintDialogData* print_dialog_data(Instance* control) {
  // Only a component registered as printDlg yields data, so other instances are never cast to
  // PrintDialogData.
  if (!control || !control->container || control->kind != kClassComponent) return nullptr;
  if (!is_control_class(control, u"printDlg")) return nullptr;
  return static_cast<PrintDialogData*>(control->container->control_data);
}

int32_t print_dialog_create(int32_t, Instance* control, intptr_t, intptr_t) {
  int32_t x = 0, y = 0;
  get_position(control, &x, &y);
  Instance* dialog = create_dialog_at(x, y);
  // Returns 1 when the dialog or the data cannot be made; in the second case the dialog is removed
  // first.
  if (!dialog) return 1;
  send_message(control, dialog, DIALOG_KEEP_ON_CLOSE, 0, 0);
  send_message(control, dialog, MSG_SET_SIZE, 380, 280);
  auto* d = static_cast<PrintDialogData*>(pool_calloc(stage_pool(), sizeof(PrintDialogData)));
  if (!d) {
    remove_instance(&dialog);
    return 1;
  }
  d->control = control;
  d->dialog = dialog;
  array_init(&d->details, sizeof(Instance*));
  array_init(&d->printers, sizeof(PrinterRecord));
  // One copy and no selected printer until a refresh lists printers.
  d->copies = 1;
  d->selected = -1;
  control->container->control_data = d;
  // Stored in the dialog so that print_dialog_result can find the data from the dialog alone.
  send_message(control, dialog, DIALOG_SET_RESULT, reinterpret_cast<intptr_t>(d), 0);
  set_event_handler(control, kEventDestroy, &print_dialog_event);
  set_message_proc(control, &print_dialog_proc);
  send_message(control, dialog, DIALOG_SET_BUTTONS, kDialogNone, 0);
  send_message(control, dialog, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&print_dialog_result), 0);

  d->ok_button = create_button(dialog, 60, 240, 75, 22, 0, 1000, u"OK", 0, 0);
  send_message(control, dialog, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(d->ok_button), 0);
  d->cancel_button = create_button(dialog, 225, 240, 75, 22, 0, 1001, u"Cancel", 0, 0);
  send_message(control, dialog, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(d->cancel_button), 2);

  d->content = create_instance(sprite_class(), dialog, 0, 0, kCreateVisible, 1002);
  // Without the content sprite the dialog keeps only its buttons, and the combo, edit and radio
  // stay null.
  if (!d->content) return 0;
  make_label(d->content, 8, 8, 1, u"Print", true);
  make_label(d->content, 64, 30, 2, u"Printer");
  make_label(d->content, 20, 55, 3, u"Name:");
  make_label(d->content, 20, 80, 5, u"Status:");
  make_label(d->content, 20, 100, 6, u"Type:");
  make_label(d->content, 20, 120, 7, u"Address:");
  make_label(d->content, 20, 140, 8, u"Model:");
  make_label(d->content, 20, 165, 9, u"Copies:");

  d->printer_combo = boxed(d, 70, 50, 4, u"combox");
  if (d->printer_combo) {
    // Both notifications reach the same listener, which acts on NT_SELECTED only.
    add_listener(d->printer_combo, control, NT_SELECTED, &print_dialog_on_printer);
    add_listener(d->printer_combo, control, NT_SELECTING, &print_dialog_on_printer);
  }
  d->copies_edit = boxed(d, 70, 160, 10, u"numEdit");
  // Copies range from 1 to 250, starting at 1.
  send_message(control, d->copies_edit, NUMEDIT_SET_RANGE, 1, 250);
  send_message(control, d->copies_edit, NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"1"), 0);

  for (int32_t i = 0; i < 4; ++i) {
    // Detail fields sit at y 80, 100, 120 and 140 with ids 11 to 14, beside Status, Type, Address
    // and Model. An instance without a text field is not appended, so details may hold fewer than
    // four.
    Instance* detail = create_instance(kPrintDialogTextClass, d->content, 70, 80 + 20 * i, kCreateVisible, 11 + i);
    TextField* f = text_field_of(detail);
    if (!f) continue;
    set_text_no_background(f, 1);
    set_text(f, u"default", 7, kInsertReplace);
    set_alignment(f, kAlignCentre);
    array_append(&d->details, &detail, sizeof detail);
  }

  make_label(dialog, 110, 195, 1003, u"A4");
  make_label(dialog, 260, 195, 1004, u"Letter");
  // A4 is entry 0 with id 0 and Letter entry 1 with id 1; the zeroed radio data selects A4 at
  // first.
  d->paper_radio = create_instance(find_control_class(u"radio"), dialog, 74, 195, kCreateVisible, 123);
  send_message(control, d->paper_radio, MSG_SET_SIZE, 350, 20);
  send_message(control, d->paper_radio, RADIO_ADD_AT_X, 0, 0);
  send_message(control, d->paper_radio, RADIO_ADD_AT_X, 150, 1);

  draw_group_frame(d->content);
  return 0;
}

intptr_t print_dialog_proc(int32_t message, Instance*, Instance* control, intptr_t p, intptr_t n) {
  PrintDialogData* d = print_dialog_data(control);
  if (!d) return 0;
  switch (message) {
    case PRINT_DIALOG_SHOW:
      // The printer list is rebuilt on each show, so changes in the printers appear the next time
      // the dialog opens.
      refresh_printer_list(d);
      show_instance(control, 1);
      send_message(control, d->dialog, DIALOG_SHOW, 1, 0);
      break;
    case PRINT_DIALOG_HIDE:
      // Hiding drops the printer records; selected keeps its index until the next show resets it.
      array_clear(&d->printers);
      send_message(control, d->dialog, DIALOG_SHOW, 0, 0);
      show_instance(control, 0);
      break;
    case PRINT_DIALOG_SET_TEXT:
      // Only the pointer is kept, so the caller's text must stay valid until the job runs. A zero
      // entry count selects the text path.
      d->print_text = reinterpret_cast<const char16_t*>(p);
      d->print_length = static_cast<int32_t>(n);
      d->entry_count = 0;
      break;
    case PRINT_DIALOG_SET_DATA:
      d->print_text = reinterpret_cast<const char16_t*>(p);
      d->print_length = 0;
      // The pointer is read as barcode entries, whose count is clamped to 0 to kBarcodeEntries and
      // is 0 for null. A zero length steers print_pages to the barcode path.
      d->entry_count = p ? static_cast<int32_t>(std::clamp<intptr_t>(n, 0, kBarcodeEntries)) : 0;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace kv::ui
