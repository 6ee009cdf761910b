// The ASCII input dialog with a hovered key and its tip, the print dialog
// over two fake printers, and a status reader with a barcode panel, in
// Liberation Sans, kept as pictures (in the test's temporary folder) for a
// person to look at.
#include <string>

#include "controls_fixture.h"
#include "libplenzo/controls/asciiinput/ascii_input.h"
#include "libplenzo/controls/printdlg/print_dialog.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/core/handlers/handlers.h"
#include "stage_cleanup.h"

namespace kv::ui::test {
namespace {

class InputPrintPictures : public FreeTypeControlsTest {
 protected:
  void SetUp() override {
    FreeTypeControlsTest::SetUp();
    // Every test draws on this page: a white 822 x 610 sprite under the root, created after the
    // FreeType base has set up.
    page = create(u"normalSprite", root(), 0, 0, 0x4000);
    draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
    bring_to_front(dialogs);
  }
  void TearDown() override {
    // The root's children are removed before the base TearDown runs, so each test's controls go
    // with their page.
    remove_root_children();
    FreeTypeControlsTest::TearDown();
  }
  Instance* page = nullptr;
};

TEST_F(InputPrintPictures, TheAsciiInputDialog) {
  Instance* input = create(u"assicInputPlug", page, 200, 120, 0x4001);
  send_message(input, input, ASCII_INPUT_SHOW, 0, 0);
  // Text is typed into the shown dialog before the picture is taken, so its field is not empty.
  type(u"AB[CR][LF]");
  // Hover the CR key of the special panel.
  move(200 + 353 + 25, 120 + 80 + 32 + 12);
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("controls_ascii_input.png")));
}

TEST_F(InputPrintPictures, ThePrintDialog) {
  // Only the first service is given. It writes two printer records, sets the count to 2 and
  // returns 0; the other four entries are null.
  static const PrintServices fake = {
      [](void*, PrinterRecord* r, int32_t, int32_t* count) -> int32_t {
        const char16_t* names[2][3] = {{u"Office laser", u"Ready!", u"Room 12"},
                                       {u"Label printer", u"Out of commission!", u"usb://label"}};
        for (int i = 0; i < 2; ++i) {
          // Each record is zeroed first because std::copy writes no terminator: the zero units
          // left after the copied text end each string.
          r[i] = PrinterRecord{};
          for (int f = 0; f < 3; ++f) {
            // Field index 0 fills the name, 1 the status and 2 the address, from the matching
            // column of names.
            char16_t* field = f == 0 ? r[i].name : f == 1 ? r[i].status : r[i].address;
            std::u16string s = names[i][f];
            std::copy(s.begin(), s.end(), field);
          }
          std::u16string n = names[i][0];
          // The type field gets the same text as the name.
          std::copy(n.begin(), n.end(), r[i].type);
          r[i].handle = -1;
        }
        *count = 2;
        return 0;
      },
      nullptr, nullptr, nullptr, nullptr};
  // The fake services are set before the dialog is created and shown.
  ui.config.print = fake;
  Instance* dialog = create(u"printDlg", page, 220, 140, 0x4002);
  send_message(dialog, dialog, PRINT_DIALOG_SHOW, 0, 0);
  // A frame is drawn so the shown dialog is in the back buffer when it is saved.
  frame();
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("controls_print_dialog.png")));
}

TEST_F(InputPrintPictures, AStatusReaderAndABarcodePanel) {
  Instance* log = create(u"complexReader", page, 20, 20, 0x4003);
  send_message(log, log, MSG_SET_SIZE, 700, 85);
  send_message(log, log, READER_NO_BACKGROUND, 1, 0);
  for (int i = 1; i <= 9; ++i) {
    // Only one digit is built, which is enough since i stays in 1..9: for example i = 3 gives
    // "Reading the configuration, step 3".
    const std::u16string line = u"Reading the configuration, step " + std::u16string(1, char16_t(u'0' + i)) + u"\n";
    send_message(log, log, READER_ADD_TEXT, ptr(line.c_str()), 0);
  }
  send_message(log, log, READER_ADD_TEXT, ptr(u"Finish.\n"), kReaderBold);
  // Ten lines in a reader 85 px high overflow it, so scrolling to the bottom leaves the bold last
  // line in view.
  send_message(log, log, READER_SCROLL_BOTTOM, 0, 0);

  Instance* list = create(u"complexReaderBlue", page, 20, 130, 0x4004);
  send_message(list, list, MSG_SET_SIZE, 575, 200);
  send_message(list, list, READER_ADD_TEXT, ptr(u"Code 128\n"), kReaderBold);
  for (const char16_t* row : {u"  - Enable : On\n", u"  - Minimum length : 4\n", u"  - Check digit : Off\n"})
    send_message(list, list, READER_ADD_TEXT, ptr(row), 0);
  // The rows are aligned on their ':' at 270.
  send_message(list, list, READER_ALIGN_ON_CHAR, 270, u':');

  Instance* panel = create(u"barcodepanel", page, 20, 350, 0x4005);
  send_message(panel, panel, MSG_SET_SIZE, 400, 200);
  // Each entry pairs a narrow code string with the same wide label.
  for (const char* p : {"@BEEP1", "@C128E", "@LEN04"}) send_message(panel, panel, BARCODE_ADD_ENTRY, ptr(p), ptr(u"entry"));
  send_message(panel, panel, BARCODE_REDRAW, 0, 0);
  frame();
  // The overflowing log must have built its vertical bar.
  EXPECT_NE(reader_data(log)->vbar, nullptr);
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("controls_readers.png")));
}

}  // namespace
}  // namespace kv::ui::test
