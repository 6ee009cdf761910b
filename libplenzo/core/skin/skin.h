// Skin definition files (.def) and the class definitions built from them:
// rectangle shapes, bitmap classes (a rectangle filled with an image file)
// and text classes. A .def file is narrow text of [SHAPE], [BITMAP] and
// [PROPERTY] groups of key=value lines; each SHAPE and BITMAP group becomes
// a class under the id the file gives, and the PROPERTY group is copied to
// the caller as a SkinProperty. Window thread only, at start-up.
#pragma once
#include <cstdint>

#include "libplenzo/core/geometry/geometry.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// ---------------------------------------------------------------------------
// Skin properties

constexpr int kSkinSlots = 8;
constexpr int kSkinFaceBytes = 16;  // 15 characters and the terminator

struct SkinFont {
  int32_t size;
  int32_t bold;
  int32_t italic;
  char face[kSkinFaceBytes];
  uint8_t red, green, blue, alpha;
};

// A colour line fills the first slot whose alpha is 0, a font line the first
// whose size is 0; lines past the eighth are dropped, faces cut to 15
// characters. "other" writes its values from the first slot on.
struct SkinProperty {
  int32_t height;
  uint8_t colors[kSkinSlots][4];  // red, green, blue, alpha
  SkinFont fonts[kSkinSlots];
  int32_t other[kSkinSlots];
};

enum DefGroup : int32_t {
  kDefGroupOther = -1,  // read and ignored
  kDefGroupShape = 0,
  kDefGroupBitmap = 1,
  kDefGroupProperty = 2,
};

// One per group that has at least one key, and one per top-level pair;
// zeroed, from the stage's pool.
struct DefNode {
  DefNode* next;
  void* reserved;  // freed when set; the reader never sets it
  char* key;       // top-level pairs
  char* value;
  char* name;
  int32_t group;
  int32_t id;
  int32_t width, height;  // SHAPE, BITMAP
  char* path;             // BITMAP
  SkinProperty property;  // PROPERTY
};

// Loads the file (narrow path): defines its shapes and bitmap classes and
// copies its PROPERTY group (the last one) to `out` when it is not null.
// 1 when the file cannot be opened, else 0. Malformed lines print
// "load_config: missing ']' after group\n" or
// "load_config: missing '=' after key\n" on standard output.
int32_t load_def_file(const char* path, SkinProperty* out);
// The file load_def_file has open and the nodes read from it; a local of
// each load_def_file call, handed to the steps below.
struct DefReader;
// Parses the open file into the reader's node list; the open, parse and
// close steps are reached through one table of three functions.
int32_t load_config(DefReader& reader);
// The next line, its pieces of up to 1023 bytes joined until one ends with a
// line feed, as a pool string; null at the end of the file or when the pool
// fails.
char* read_joined_line(DefReader& reader);

// ---------------------------------------------------------------------------
// Class definitions

enum ShapeRecordType : int16_t {
  kShapeMoveTo = 1,  // x, y absolute
  kShapeEnd = 2,
  kShapeStyles = 3,  // class id, line table (may be null), fill table
  kShapeVLine = 4,   // y: dy
  kShapeHLine = 5,   // x: dx
  kShapeLine = 6,    // x, y: dx, dy
  kShapeCurve = 7,   // curve: control dx, dy, anchor dx, dy
  kShapeSelect = 8,  // fill0, fill1, line; -1 keeps, 1 is the first style
};

enum ShapeFillKind : uint8_t {
  kShapeFillSolid = 0,
  kShapeFillLinear = 1,
  kShapeFillRadial = 2,
  kShapeFillBitmap = 3,
};

struct ShapeFillEntry {
  uint8_t kind;
  uint8_t red, green, blue, alpha;  // solid
  uint16_t image_class;             // bitmap: the image class id,
  Matrix matrix;                    //   its placement,
  ClassRecord* image;               //   and its class record
};

struct ShapeLineEntry {
  uint16_t width;  // twips
  uint8_t red, green, blue, alpha;
};

// Coordinates in twips.
struct ShapeRecord {
  int16_t type;
  int16_t class_id;      // styles
  int16_t fill0, fill1;  // select
  int32_t line;          // select
  int32_t x, y;
  const int32_t* curve;
  const ShapeLineEntry* lines;
  const ShapeFillEntry* fills;
};

// A block of records. Its first word counts the records used (1 to 32)
// while it is filled; when a 33rd is needed the word becomes the address
// of the next block. Readers stop at the end record.
constexpr int kShapeBlockRecords = 32;
struct ShapeCmd {
  uintptr_t word;
  ShapeRecord cmds[kShapeBlockRecords];
};

// Kind 3. Starts with its bounds, as text classes do.
struct ShapeDefinition {
  Rect bounds;  // {0, 0, 20 w, 20 h}
  ShapeCmd* first;
  intptr_t extra;
};

// Kind 4.
struct ImageDefinition {
  char16_t* path;  // UTF-16, pool
  int32_t width, height;  // pixels, from the bitmap registry (-1 when unknown)
};

// Text class flags.
constexpr uint32_t kTextPassword = 0x08, kTextReadOnly = 0x10, kTextColour = 0x20, kTextMaxLength = 0x40,
                   kTextFont = 0x80, kTextSizeFromText = 0x100, kTextWrap = 0x200, kTextFrame = 0x800,
                   kTextSevenWords = 0x1000;

// Kind 2, zeroed.
struct TextClass {
  Rect bounds;  // {0, 0, 20 w, 20 h}
  int32_t words[7];       // kTextSevenWords
  uint32_t flags;
  int32_t font_style;     // kTextFont: 0x1 bold, 0x2 italic
  int32_t font_size;      // kTextFont: twips
  const char16_t* face;   // kTextFont: the caller's text, not copied
  int16_t face_unaliased;  // 1 when the face has no font alias
  uint8_t color[4];       // kTextColour: red, green, blue, alpha
  int16_t max_length;     // kTextMaxLength
  int32_t extra_word0, extra_word1;  // kTextWrap
  int16_t extra_value;               // kTextWrap
};

// A filled red rectangle of w x h pixels (its black line style defined but
// not selected) stored under the id.
void define_rect_shape(Stage* stage, int32_t id, int32_t width, int32_t height);
// An image class (the next id from 0xF000) for the narrow path, registered
// in the bitmap registry, and under `id` a rectangle of the image's size (or
// width x height when both are non-zero) filled with it.
void define_bitmap_class(Stage* stage, int32_t id, const char* path, int32_t width, int32_t height);
// A text class on the global stage under the id (low 16 bits, answered).
int32_t define_text_class(int32_t id, int32_t width, int32_t height, uint32_t flags, const int32_t* seven_words,
                          int32_t font_style, int32_t font_size, const char16_t* face, int32_t extra_word0,
                          int32_t extra_word1, int32_t extra_value, const uint8_t* color, int32_t max_length);
TextClass* stage_define_text_class(Stage* stage, int32_t id, int32_t width, int32_t height, uint32_t flags,
                                   const int32_t* seven_words, int32_t font_style, int32_t font_size,
                                   const char16_t* face, int32_t extra_word0, int32_t extra_word1,
                                   int32_t extra_value, const uint8_t* color, int32_t max_length);

// The records of a shape in block order: the record at *index of *block,
// moving both on; null past the last record filled.
const ShapeRecord* next_shape_record(const ShapeCmd** block, int* index);
// Appends a record to the definition's chain (a new block after 32); false
// when the pool is short.
bool append_shape_record(Stage* stage, ShapeDefinition* def, const ShapeRecord& record);

// Zeroed pool copies (null without a stage).
void pool_strdup(const char* text, char** out);
// count UTF-16 units as UTF-8 (each unit by itself, 1 to 3 bytes) and a
// terminating zero.
void encode_utf8(char* out, const char16_t* text, int32_t count);

}  // namespace kv::ui
