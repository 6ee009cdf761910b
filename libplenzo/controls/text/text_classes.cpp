/*
 * Defines the text classes the controls share: the edit box's class, taken from the first font
 * entry of edit.def's block; the tooltip class, whose face is copied into the pool; and the fixed
 * arial label, menu, dialog and reader classes that define_label_text_classes sets up. Every class
 * goes through define_text_class with a seven-word identity transform from init_text_transform, a
 * size converted to twips and a four-byte colour. load_edit_skin keeps the block in the controls
 * part, and edit_skin answers it later, or no_skin when there is no part. golden_wrap_width turns
 * an extent into a wrap width through approx_sqrt.
 */
#include "libplenzo/controls/text/text_classes.h"

#include <bit>
#include <cstring>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/menulist/menu_list.h"
#include "libplenzo/core/geometry/geometry.h"
#include "libplenzo/core/pool/pool.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// Text class flags the fixed fonts use.
constexpr uint32_t kLabelFlags = kTextReadOnly | kTextColour | kTextFont;  // 0xB0
constexpr uint32_t kAutosizeLabelFlags = kLabelFlags | kTextSizeFromText;  // 0x1B0
constexpr uint32_t kWrappedLabelFlags = kLabelFlags | kTextWrap;           // 0x2B0
constexpr uint32_t kWrappedEditorFlags = kTextColour | kTextFont | kTextWrap;  // 0x2A0
constexpr uint32_t kEditFlags = kTextColour | kTextFont;                   // 0xA0

constexpr char16_t kArial[] = u"arial";
constexpr uint8_t kBlack[4] = {0, 0, 0, 255};

// Packs the style bits: italic sets 0x2 and bold sets 0x1, so italic bold gives 3 and plain text
// gives 0.
int32_t font_style(int32_t italic, int32_t bold) { return (italic ? 0x2 : 0) | (bold ? 0x1 : 0); }

// A text class with the layout values of the wrapping texts (100, -1, 100
// and 32767), face "arial" at 12 px.
void define_arial(int32_t id, int32_t w, int32_t h, uint32_t flags, const uint8_t* colour) {
  // The words are filled with the identity transform before define_text_class reads them.
  int32_t words[7];
  init_text_transform(words);
  define_text_class(id, w, h, flags, words, 0, to_twips(12), kArial, 100, -1, 100, colour, 32767);
}

}  // namespace

void load_edit_skin(const SkinProperty* block) {
  ControlsPart* part = controls_part();
  // Without a block or a controls part, nothing is kept and no class is defined.
  if (!block || !part) return;
  part->edit.skin = *block;
  // The converted face is written into part->edit.face, a member of the part, so the class can
  // keep pointing at it.
  define_skin_font_class(kEditTextClass, part->edit.skin.fonts[0], 0, kEditFlags, part->edit.face);
}

int32_t text_units(const char16_t* text) {
  int32_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

void define_skin_font_class(int32_t id, const SkinFont& font, int32_t style, uint32_t flags, char16_t* face) {
  // The skin face may fill all kSkinFaceBytes with no terminator, so it is copied into a buffer
  // one byte longer whose last byte stays zero before conversion.
  char narrow[kSkinFaceBytes + 1] = {};
  std::memcpy(narrow, font.face, kSkinFaceBytes);
  kv::host::ansi_to_wide(narrow, face);
  const uint8_t colour[4] = {font.red, font.green, font.blue, font.alpha};
  int32_t words[7];
  init_text_transform(words);
  define_text_class(id, 0, 0, flags, words, style, to_twips(font.size), face, 0, 0, 0, colour, 0);
}

const SkinProperty& edit_skin() {
  const ControlsPart* part = controls_part();
  return part ? part->edit.skin : no_skin();
}

void init_text_transform(int32_t* words) {
  if (!words) return;
  const Matrix& m = kIdentityMatrix;
  const int32_t identity[7] = {m.tx, m.ty, m.sx, m.sy, m.r0, m.r1, m.kind};
  std::memcpy(words, identity, sizeof identity);
}

void define_tip_text_class(const char16_t* face, int32_t italic, int32_t bold, int32_t size) {
  char16_t* copy = nullptr;
  // The face is duplicated into the pool, so the class keeps its own copy; a null face becomes an
  // empty one.
  pool_wcsdup(face ? face : u"", &copy);
  int32_t words[7];
  init_text_transform(words);
  define_text_class(kTipTextClass, 0, 0, kAutosizeLabelFlags, words, font_style(italic, bold), to_twips(size),
                    copy, 0, 0, 0, kBlack, 0);
}

float approx_sqrt(float x) {
  const uint32_t u = std::bit_cast<uint32_t>(x);
  const float a = std::bit_cast<float>((u >> 1) + 0x1FBCF800u);
  const float b = std::bit_cast<float>(0x5F3759DFu - (u >> 1));
  return (x * b + a) * 0.5f;
}

// The out-parameter form of the overload below; a null result is ignored.
void golden_wrap_width(int32_t w, int32_t h, int32_t* result) {
  if (result) *result = golden_wrap_width(w, h);
}

int32_t golden_wrap_width(int32_t w, int32_t h) {
  // Example: w 100 and h 50 give an area of 8090; approx_sqrt answers an estimate of its square
  // root, and the cast drops the fraction.
  const float area = static_cast<float>(w) * static_cast<float>(h) * 1.618f;
  return static_cast<int32_t>(approx_sqrt(area));
}

void define_label_text_classes() {
  define_tip_text_class(kArial, 0, 0, 12);
  define_arial(kLabelTextClass, 100, 15, kLabelFlags, kBlack);
  define_menu_text_class(kArial, kBlack, 0, 0, 11);
  define_arial(kAsciiInputTextClass, 50, 24, kWrappedLabelFlags, kBlack);
  define_arial(kPrintDialogTextClass, 260, 20, kWrappedLabelFlags, kBlack);
  define_arial(kComplexEditorTextClass, 320, 240, kWrappedEditorFlags, kBlack);
  define_arial(kComplexReaderTextClass, 320, 240, kLabelFlags, kBlack);
  // Only the blue reader class has its own colour; every other fixed class uses kBlack.
  const uint8_t blue[4] = {7, 63, 141, 255};
  define_arial(kComplexReaderBlueTextClass, 320, 240, kLabelFlags, blue);
}

}  // namespace kv::ui
