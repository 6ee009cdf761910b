// The "dialog" control: the library's modal window. A framed box with an
// optional title, a message text with an icon, a row of buttons, a close
// box and a shade over the whole program window behind it. Every button is
// reported through a result callback, and Escape on a focused button answers
// as the close box would; NT_DIALOG_CLOSED comes when the dialog is
// destroyed. Message boxes and number or text prompts are made by
// the creators below, in the application's dialog layer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

enum DialogMessage : int32_t {
  DIALOG_SET_CALLBACK = 2,      // p = ListenerProc
  DIALOG_SET_BACKGROUND = 3,    // p = class drawn instead of the frame
  DIALOG_SET_BUTTON_AREA = 4,   // p = x, n = y of the button row
  DIALOG_SET_BUTTONS = 5,       // p = kind 0 .. 6
  DIALOG_SHOW = 6,              // p = 1 show (modal), 0 hide
  DIALOG_ADD_BUTTON = 8,        // p = button, n = its value; -1 when 63 are listed
  DIALOG_SET_TITLE = 9,         // p = NUL-terminated title
  DIALOG_SET_RESULT = 16,       // p = result
  DIALOG_GET_RESULT = 17,
  DIALOG_CLOSE = 18,            // p = button or null, n = the value without a button
  DIALOG_KEEP_ON_CLOSE = 19,
  DIALOG_NO_ICON = 20,
  DIALOG_SET_BUTTON_TEXT = 21,  // p = text, n = button index
  DIALOG_SET_BUTTON_WIDTH = 22,  // p = width, n = button index
  DIALOG_NO_CLOSE_BOX = 23,
};

// Button kinds: buttons (values) and icon. The icon tells the kind of
// message: information (notices, About, Help), error, warning, question.
enum DialogKind : int32_t {
  kDialogNotice = 0,       // "OK" (0), 0x5313 information
  kDialogError = 1,        // "OK" (0), 0x5310 error
  kDialogWarning = 2,      // "OK" (0), 0x5311 warning
  kDialogYesNo = 3,        // "Yes" (0), "No" (2), 0x5312 question
  kDialogYesNoCancel = 4,  // "Yes" (0), "No" (1), "Cancel" (2), 0x5312 question
  kDialogOkCancel = 5,     // "OK" (0), "Cancel" (2), 0x5312 question
  kDialogNone = 6,         // no buttons, no icon, no close box
};

constexpr int32_t kDialogButtonSlots = 64;  // the last always stays empty
constexpr int32_t kDialogTextUnits = 2048;
constexpr int32_t kDialogTitleUnits = 256;
constexpr int32_t kDialogInputId = 1000;

// The control data of a "dialog" (stage pool, zeroed).
struct DialogRecord {
  // Called like a listener with (0, button or null, dialog, value, 0); a
  // non-zero answer keeps the dialog open.
  ListenerProc callback;
  int32_t kind;
  int32_t remove_on_close;
  int32_t no_icon;
  int32_t no_close_box;
  int32_t x, y;
  int32_t width, height;
  int32_t button_x, button_y;
  int32_t background_class;
  Instance* shade;
  Instance* buttons[kDialogButtonSlots];
  int32_t values[kDialogButtonSlots];
  Rgba colour;
  intptr_t result;  // a control's record for its result callback, so pointer-sized
  char16_t text[kDialogTextUnits];
  char16_t title[kDialogTitleUnits];
};

// The layer the application makes for dialogs (a layered "normalSprite",
// id 3, under the root); the creators below put their dialogs in it. Kept
// in the installed context (no layer without one).
void set_dialog_layer(Instance* layer);
Instance* dialog_layer();
// A hidden dialog with its record at (x, y) in the layer (under the root
// without one), id 1, for controls that own a dialog; null when it cannot
// be made.
Instance* create_dialog_at(int32_t x, int32_t y);
// A zeroed record of `size` bytes from the stage pool as the dialog's
// result value (DIALOG_SET_RESULT), given back to the pool when the dialog
// is destroyed; null (and the dialog untouched) when the pool is full. The
// application keeps what a dialog answers on the dialog this way.
void* attach_dialog_record(Instance* dialog, size_t size);

DialogRecord* dialog_record(Instance* dialog);
int32_t dialog_create(int32_t event, Instance* dialog, intptr_t x, intptr_t y);
intptr_t dialog_proc(int32_t message, Instance* sender, Instance* dialog, intptr_t p, intptr_t n);

// A message box of the kind, shown; null when it cannot be made. The text
// is kept up to 2047 units, the title up to 255.
Instance* show_message_box(const char16_t* text, const char16_t* title, int32_t kind);
Instance* show_message_box_cb(const char16_t* text, const char16_t* title, int32_t kind, ListenerProc callback);
// A 230 x 100 prompt at (250, 200) with a numEdit (id 1000) and OK, Cancel.
Instance* show_number_input(const char16_t* title, int32_t minimum, int32_t maximum, const char16_t* text);
// The number while it is valid, else -1 (also without the numEdit).
int32_t get_number_input_value(Instance* dialog);
// The same prompt with a textEdit.
Instance* show_text_input(const char16_t* title, int32_t max_length, const char16_t* text);
// The characters copied (TEXTEDIT_GET_TEXT), -1 without the textEdit.
int32_t get_text_input_text(Instance* dialog, char16_t* buffer, int32_t size);

// dlg.def: colour 0 the shade, the first font the title's style and colour,
// "other" 0 the button width (70 when 0) and 1 a frame class drawn under a
// custom background.
void load_dialog_skin(const SkinProperty* block);
int32_t dialog_button_width();

}  // namespace kv::ui
