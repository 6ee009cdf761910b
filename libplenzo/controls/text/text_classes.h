// Text classes the controls share: the edit skin (edit.def: the text
// fields' caret and selection colours and the edit box's class 0x4300) and
// the fixed fonts the registry defines at start-up.
#pragma once
#include <cstdint>

#include "libplenzo/core/skin/skin.h"

namespace kv::ui {

// Text classes defined at start-up.
constexpr int32_t kTipTextClass = 0x4400;
constexpr int32_t kLabelTextClass = 0x4100;
constexpr int32_t kMenuTextClass = 0x4200;
constexpr int32_t kAsciiInputTextClass = 0x4501;
constexpr int32_t kPrintDialogTextClass = 0x4600;
constexpr int32_t kComplexEditorTextClass = 0x4021;
constexpr int32_t kComplexReaderTextClass = 0x4020;
constexpr int32_t kComplexReaderBlueTextClass = 0x4022;
constexpr int32_t kEditTextClass = 0x4300;

// Keeps edit.def's block (colour 2 the caret, 3 and 4 the selection
// background and text of every text field created after it; 0 and 1 for
// textEdit) and defines class 0x4300 (editable, font and colour given) from
// its first font entry's face, colour and size.
void load_edit_skin(const SkinProperty* block);
// The block load_edit_skin kept (zeroed before).
const SkinProperty& edit_skin();

// The units of a NUL-terminated text before its terminator; 0 for null.
int32_t text_units(const char16_t* text);

// Defines text class `id` from a skin font entry: its face (converted into
// `face`, 32 units, which must outlive the class), size and colour, with
// the font style and flags given.
void define_skin_font_class(int32_t id, const SkinFont& font, int32_t style, uint32_t flags, char16_t* face);

// Seven words holding the identity matrix {0, 0, 0x10000, 0x10000, 0, 0, 2}.
void init_text_transform(int32_t* words);
// Class 0x4400: autosize, read-only, font and colour given (flags 0x1B0),
// black, the face copied into the stage's pool, size in px.
void define_tip_text_class(const char16_t* face, int32_t italic, int32_t bold, int32_t size);

// The integer part of the square root of w x h x 1.618 in single
// precision through approx_sqrt: a width that wraps a text of that extent
// into a box near the golden ratio.
void golden_wrap_width(int32_t w, int32_t h, int32_t* result);
int32_t golden_wrap_width(int32_t w, int32_t h);
// A square root from the bits of x: a = bits (u >> 1) + 0x1FBCF800,
// b = bits 0x5F3759DF - (u >> 1), answer (x b + a) / 2.
float approx_sqrt(float x);

// The fixed label fonts: classes 0x4400, 0x4100, 0x4200, 0x4501, 0x4600,
// 0x4021, 0x4020 and 0x4022, face "arial".
void define_label_text_classes();

}  // namespace kv::ui
