// "printDlg" over a recording fake of the print services: the printer list
// and its details, a pick in the combo, OK with copies and paper, no
// printer, copies that fail their check, failed jobs and data without text.
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/printdlg/print_dialog.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/core/handlers/handlers.h"
#include "stage_cleanup.h"

namespace kv::ui::test {
namespace {

// Screen position of the control; its dialog opens at the same point, so the click helpers add
// these to dialog-local coordinates.
constexpr int32_t kPrintX = 200, kPrintY = 100;  // the control, and so its dialog

// Copies the text and its terminating zero into a fixed record field; the text must fit the field.
void put(char16_t* field, const std::u16string& text) {
  std::char_traits<char16_t>::copy(field, text.c_str(), text.size() + 1);
}

// The fake: the printers it lists, what the dialog called, and which call fails.
struct FakePrinting {
  // Returned by the list call in this order; index 0 is the one the dialog picks first.
  std::vector<PrinterRecord> printers;
  // One entry per service call, in call order, compared whole by the tests.
  std::vector<std::string> calls;
  // Any other value lets every call return 0.
  std::string fail;  // "start", "print" or "end"
  // The room the dialog offers to the list call, checked against kPrinterRoom.
  int32_t capacity_seen = 0;
};
// Global because the service lambdas capture nothing; SetUp resets it before each test.
FakePrinting g_fake;

// Narrows the name one UTF-16 unit per char, enough for the ASCII names used here.
std::string name8(const PrinterRecord* r) { return std::string(r->name, r->name + std::char_traits<char16_t>::length(r->name)); }

const PrintServices kFakeServices = {
    [](void*, PrinterRecord* records, int32_t capacity, int32_t* count) -> int32_t {
      g_fake.capacity_seen = capacity;
      *count = static_cast<int32_t>(g_fake.printers.size());
      for (size_t i = 0; i < g_fake.printers.size(); ++i) records[i] = g_fake.printers[i];
      return 0;
    },
    [](void*, PrinterRecord* r) -> int32_t {
      // Logged before the failure check, so a failing start still shows in calls.
      g_fake.calls.push_back("start " + name8(r));
      return g_fake.fail == "start" ? -1 : 0;
    },
    [](void*, PrinterRecord* r, const char16_t* text, int32_t length, int32_t copies, int32_t a4) -> int32_t {
      g_fake.calls.push_back("print " + name8(r) + " " + std::string(text ? text : u"", text ? text + length : nullptr) +
                             " " + std::to_string(length) + " " + std::to_string(copies) + " " + std::to_string(a4));
      return g_fake.fail == "print" ? -1 : 0;
    },
    [](void*, PrinterRecord* r) -> int32_t {
      g_fake.calls.push_back("end " + name8(r));
      return g_fake.fail == "end" ? -1 : 0;
    },
    [](void*, PrinterRecord* r, const BarcodeSheetEntry* entries, int32_t count, int32_t copies,
       int32_t a4) -> int32_t {
      std::string call = "barcodes " + name8(r) + " " + std::to_string(copies) + " " + std::to_string(a4);
      for (int32_t k = 0; k < count; ++k) {
        const std::u16string caption = entries[k].caption;
        // An entry with a program logs " program=caption"; one without logs " #caption".
        call += entries[k].program ? std::string(" ") + entries[k].program + "=" : std::string(" #");
        call += std::string(caption.begin(), caption.end());
      }
      g_fake.calls.push_back(call);
      return 0;
    },
};

// Builds a record whose type repeats the name; handle -1 marks no open job.
PrinterRecord printer(const std::u16string& name, const std::u16string& status, const std::u16string& port) {
  PrinterRecord r{};
  put(r.name, name);
  put(r.status, status);
  put(r.type, name);
  put(r.address, port);
  r.handle = -1;
  return r;
}

class PrintDialogTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_fake = FakePrinting{};
    // Two printers, so a pick can move from index 0 to 1.
    g_fake.printers = {printer(u"PrnA", u"Ready!", u"LPT1:"), printer(u"PrnB", u"Out of commission!", u"USB001")};
    // The services are read when the dialog is shown; a later test clears them between shows.
    ui.config.print = kFakeServices;
    control = create(u"printDlg", root(), kPrintX, kPrintY, 0x4010);
    ASSERT_NE(data(), nullptr);
    // Both the OK and the cancel notifications are collected.
    record(control, NT_SELECTED);
    record(control, NT_SELECTING);
    // Gives the dialog 14 units of text, so OK has something to print.
    msg(PRINT_DIALOG_SET_TEXT, reinterpret_cast<intptr_t>(kText.c_str()), static_cast<intptr_t>(kText.size()));
  }
  void TearDown() override {
    // Removes what the tests put on the root, the print control included, before the fixture ends.
    remove_root_children();
    ControlsTest::TearDown();
  }
  PrintDialogData* data() const { return print_dialog_data(control); }
  intptr_t msg(int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(control, control, m, p, n); }
  // Texts of the detail fields, read in order from the dialog's array of instance pointers.
  std::vector<std::u16string> details() const {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < data()->details.count; ++i)
      out.push_back(text_of(*static_cast<Instance**>(array_at(&data()->details, i, sizeof(Instance*)))));
    return out;
  }
  // Asks the printer combo for its text into a 64-unit buffer.
  std::u16string combo_text() const {
    char16_t buffer[64] = {};
    send_message(control, data()->printer_combo, COMBO_GET_TEXT, reinterpret_cast<intptr_t>(buffer), 64);
    return buffer;
  }
  // OK, Cancel and the paper radio are clicked at fixed offsets inside the dialog, which opens at
  // (kPrintX, kPrintY).
  void ok() { click(kPrintX + 60 + 37, kPrintY + 240 + 11); }
  void cancel() { click(kPrintX + 225 + 37, kPrintY + 240 + 11); }
  // Letter is the paper radio's entry 150 pixels right of A4.
  void letter() { click(kPrintX + 74 + 150 + 6, kPrintY + 195 + 6); }
  void set_copies(const char16_t* text) {
    send_message(control, data()->copies_edit, NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(text), 0);
  }
  // Opens the combo's list and clicks the row.
  void pick(int32_t row) {
    ComboBox* c = combo_record(data()->printer_combo);
    // The first click opens the list; its rows exist only after that.
    click(instance_screen_x(c->box) + 20, instance_screen_y(c->box) + 5);
    Instance* item = combo_row(c, row);
    ASSERT_NE(item, nullptr);
    click(instance_screen_x(item) + 10, instance_screen_y(item) + 5);
  }
  // Counts visible, undeleted dialogs in the dialogs layer other than the print dialog, that is
  // the message boxes.
  int32_t message_boxes() const {
    int32_t n = 0;
    for (Instance* i = dialogs->container->first_container; i; i = i->container->next_container)
      if (!(i->container->flags & kContainerDeleted) && dialog_record(i) && is_visible(i) && i != data()->dialog) ++n;
    return n;
  }
  // Text of the first other dialog found, or empty when there is none.
  std::u16string last_box_text() const {
    for (Instance* i = dialogs->container->first_container; i; i = i->container->next_container)
      if (dialog_record(i) && i != data()->dialog) return dialog_record(i)->text;
    return u"";
  }

  // 14 units: two lines of six characters, each with its line feed.
  static inline const std::u16string kText = u"line 1\nline 2\n";
  Instance* control = nullptr;
};

TEST_F(PrintDialogTest, ListsThePrintersWithTheFirstOnesDetailsAndFollowsAPick) {
  // Showing lists the printers and fills the combo and the details from the first one.
  msg(PRINT_DIALOG_SHOW);
  EXPECT_TRUE(is_visible(data()->dialog));
  EXPECT_EQ(g_fake.capacity_seen, kPrinterRoom);
  EXPECT_EQ(data()->selected, 0);
  EXPECT_EQ(combo_text(), u"PrnA");
  // Status, type (here the name), port, and an empty fourth field.
  EXPECT_EQ(details(), (std::vector<std::u16string>{u"Ready!", u"PrnA", u"LPT1:", u""}));
  pick(1);
  EXPECT_EQ(data()->selected, 1);
  EXPECT_EQ(details(), (std::vector<std::u16string>{u"Out of commission!", u"PrnB", u"USB001", u""}));
  EXPECT_TRUE(notes.empty());  // the combo's own notifications are not the dialog's

  // Shown again: listed afresh, the first printer chosen.
  g_fake.printers.push_back(printer(u"PrnC", u"Ready!", u""));
  // Cancel hides the dialog and raises NT_SELECTING, which is cleared before showing again.
  cancel();
  clear_notes();
  msg(PRINT_DIALOG_SHOW);
  // 3 is the two printers plus PrnC, added while the dialog was open.
  EXPECT_EQ(data()->printers.count, 3);
  // A new show chooses index 0 again, not the earlier pick.
  EXPECT_EQ(data()->selected, 0);
  EXPECT_EQ(combo_text(), u"PrnA");
}

TEST_F(PrintDialogTest, OkPrintsTheTextWithCopiesAndPaperOnTheChosenPrinter) {
  msg(PRINT_DIALOG_SHOW);
  pick(1);
  set_copies(u"2");
  letter();
  ok();
  // Only NT_SELECTED: the pick and the paper click raised none.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].notification, NT_SELECTED);
  // p is the printer's index; n points at its record in the dialog's printer array.
  EXPECT_EQ(notes[0].p, 1);
  EXPECT_EQ(notes[0].n, reinterpret_cast<intptr_t>(array_at(&data()->printers, 1, sizeof(PrinterRecord))));
  // 14 units, 2 copies, and 0 for Letter.
  EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"start PrnB", "print PrnB line 1\nline 2\n 14 2 0", "end PrnB"}));
  EXPECT_EQ(data()->copies, 2);
  EXPECT_FALSE(is_visible(data()->dialog));
  // A job that succeeds shows no message box.
  EXPECT_EQ(message_boxes(), 0);

  // A4 is the radio's first entry; the dialog stays alive for the next time.
  g_fake.calls.clear();
  msg(PRINT_DIALOG_SHOW);
  // Clicks A4, the paper radio's first entry.
  click(kPrintX + 74 + 6, kPrintY + 195 + 6);
  ok();
  // The printer returns to PrnA while the copies stay at 2 from last time; 1 marks A4.
  EXPECT_EQ(g_fake.calls[1], "print PrnA line 1\nline 2\n 14 2 1");
}

TEST_F(PrintDialogTest, WithoutPrintersTheComboSaysSoAndOkSaysWhyNothingIsPrinted) {
  g_fake.printers.clear();
  msg(PRINT_DIALOG_SHOW);
  // The combo shows a placeholder row while selected is -1.
  EXPECT_EQ(combo_text(), u"No printer");
  EXPECT_EQ(data()->selected, -1);
  pick(0);
  EXPECT_EQ(data()->selected, -1);  // the placeholder is no printer
  ok();
  ASSERT_EQ(notes.size(), 1u);
  // With no printer, OK raises NT_SELECTING with the control itself in p, calls no service and
  // hides the dialog.
  EXPECT_EQ(notes[0], (Note{NT_SELECTING, control, reinterpret_cast<intptr_t>(control), 0}));
  EXPECT_TRUE(g_fake.calls.empty());
  EXPECT_FALSE(is_visible(data()->dialog));
  EXPECT_EQ(message_boxes(), 1);
  // The box says why nothing was printed.
  EXPECT_EQ(last_box_text(), u"No printer is installed, so nothing was printed.");
  // Cancel needs no word.
  for (Instance* i = dialogs->container->first_container; i; i = i->container->next_container)
    if (dialog_record(i) && i != data()->dialog) send_message(i, i, DIALOG_CLOSE, 0, 0);
  // Lets the closed box go before the next count.
  frame();
  clear_notes();
  msg(PRINT_DIALOG_SHOW);
  cancel();
  // Cancel raises only NT_SELECTING and shows no box.
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_SELECTING}));
  EXPECT_EQ(message_boxes(), 0);

  // Without any services installed there are no printers either.
  ui.config.print = {};
  msg(PRINT_DIALOG_SHOW);
  // Empty services list nothing, so no printer is selected.
  EXPECT_EQ(data()->selected, -1);
}

TEST_F(PrintDialogTest, CopiesFailingTheirCheckKeepTheDialogOpenAndPrintNothing) {
  msg(PRINT_DIALOG_SHOW);
  // Too many, zero and a non-number each fail the check: the dialog stays open, prints nothing and
  // notifies nothing.
  for (const char16_t* copies : {u"300", u"0", u"x"}) {
    set_copies(copies);
    ok();
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(g_fake.calls.empty());
    EXPECT_TRUE(is_visible(data()->dialog));
  }
  // 3 passes, so OK notifies once and keeps 3 as the copies.
  set_copies(u"3");
  ok();
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_SELECTED}));
  EXPECT_EQ(data()->copies, 3);
}

TEST_F(PrintDialogTest, AFailedJobSaysSoAfterTheNotification) {
  // Each case lists the calls expected when that step fails: a failed start stops the job, while a
  // failed print still ends it.
  struct Case {
    const char* fail;
    std::vector<std::string> calls;
  } cases[] = {
      {"start", {"start PrnA"}},
      {"print", {"start PrnA", "print PrnA line 1\nline 2\n 14 1 1", "end PrnA"}},
      {"end", {"start PrnA", "print PrnA line 1\nline 2\n 14 1 1", "end PrnA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    // Copies 1 and A4 (1) come from the fresh dialog each SetUp creates.
    g_fake.fail = c.fail;
    g_fake.calls.clear();
    clear_notes();
    msg(PRINT_DIALOG_SHOW);
    ok();
    // The notification comes first; the failure box follows it.
    EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_SELECTED}));
    EXPECT_EQ(g_fake.calls, c.calls);
    EXPECT_EQ(message_boxes(), 1);
    EXPECT_EQ(last_box_text(), u"Print failed.");
    // The box's OK takes it away.
    for (Instance* i = dialogs->container->first_container; i; i = i->container->next_container)
      if (dialog_record(i) && i != data()->dialog) send_message(i, i, DIALOG_CLOSE, 0, 0);
    // Lets the closed box go so the next case counts from zero.
    frame();
    EXPECT_EQ(message_boxes(), 0);
  }
}

TEST_F(PrintDialogTest, DataWithoutTextStartsAndEndsAnEmptyJobWithoutComplaint) {
  static const char16_t entries[4] = {u'x'};
  // SET_DATA with a count of 0 replaces the text, so print gets an empty text of length 0.
  msg(PRINT_DIALOG_SET_DATA, reinterpret_cast<intptr_t>(entries));
  msg(PRINT_DIALOG_SHOW);
  ok();
  ASSERT_EQ(g_fake.calls.size(), 3u);
  // Two spaces: the empty text sits between name and length 0; then 1 copy and A4.
  EXPECT_EQ(g_fake.calls[1], "print PrnA  0 1 1");
  // An empty job is no failure, so no box.
  EXPECT_EQ(message_boxes(), 0);
}

TEST_F(PrintDialogTest, ABarcodePanelsEntriesPrintAsABarcodeSheet) {
  Instance* panel = create(u"barcodepanel", root(), 0, 0, 0x4011);
  ASSERT_NE(panel, nullptr);
  // Sends a message from the barcode panel to itself.
  const auto send = [&](int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(panel, panel, m, p, n); };
  send(BARCODE_ADD_CAPTION, reinterpret_cast<intptr_t>(u"Interface"));
  send(BARCODE_ADD_ENTRY, reinterpret_cast<intptr_t>("@KV0102;"), reinterpret_cast<intptr_t>(u"USB keyboard"));
  // A caption of 40 characters: its 33rd unit is where a programming entry's caption would start.
  send(BARCODE_ADD_CAPTION, reinterpret_cast<intptr_t>(u"Beeper and good-read indication settings"));
  send(BARCODE_ADD_ENTRY, reinterpret_cast<intptr_t>("#BEEP=3"), reinterpret_cast<intptr_t>(u"Beep volume high"));
  // The panel's entries pointer and count become the dialog's data, so OK calls the barcode
  // service instead of print.
  msg(PRINT_DIALOG_SET_DATA, send(BARCODE_GET_ENTRIES), send(BARCODE_GET_COUNT));
  msg(PRINT_DIALOG_SHOW);
  set_copies(u"2");
  ok();
  // Captions without a program log as "#caption"; the 40-unit heading stays whole.
  EXPECT_EQ(g_fake.calls,
            (std::vector<std::string>{"start PrnA",
                                      "barcodes PrnA 2 1 #Interface @KV0102;=USB keyboard #Beeper and good-read "
                                      "indication settings #BEEP=3=Beep volume high",
                                      "end PrnA"}));
  EXPECT_EQ(message_boxes(), 0);
  // A text handed over afterwards prints as a text again.
  g_fake.calls.clear();
  // Setting text again replaces the barcode data.
  msg(PRINT_DIALOG_SET_TEXT, reinterpret_cast<intptr_t>(kText.c_str()), static_cast<intptr_t>(kText.size()));
  msg(PRINT_DIALOG_SHOW);
  ok();
  ASSERT_EQ(g_fake.calls.size(), 3u);
  // rfind at position 0 checks that the call starts with the print prefix.
  EXPECT_EQ(g_fake.calls[1].rfind("print PrnA line 1", 0), 0u);
}

TEST_F(PrintDialogTest, HideEmptiesTheListAndRemovingTheControlRemovesTheDialog) {
  msg(PRINT_DIALOG_SHOW);
  msg(PRINT_DIALOG_HIDE);
  // Hiding empties the printer list.
  EXPECT_EQ(data()->printers.count, 0);
  EXPECT_FALSE(is_visible(data()->dialog));
  Instance* dialog = data()->dialog;
  // The dialog lives on as child 1 of the dialogs layer while the control exists.
  EXPECT_EQ(find_child(dialogs, 1), dialog);
  Instance* ref = control;
  remove_instance(&ref);
  // The frame carries out the removal, taking the dialog with it.
  frame();
  EXPECT_EQ(find_child(dialogs, 1), nullptr);
}

}  // namespace
}  // namespace kv::ui::test
