// Class definitions built in code: rectangle shapes, bitmap classes and
// text classes, with their shape records.
#include <cstring>
#include <string>

#include "libplenzo/core/images/images.h"
#include "libplenzo/core/pool/pool.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// Zeroed storage for one T from the stage's pool; with no stage the answer is null, so each
// caller's null check also covers a missing stage.
template <typename T>
T* pool_new(Stage* stage) {
  return stage ? static_cast<T*>(pool_calloc(stage->pool, sizeof(T))) : nullptr;
}

// Wraps the definition in a new class record of the given kind and files it under id. False only
// when the record itself cannot be allocated, and the definition is then not registered.
bool store_class(Stage* stage, int32_t id, void* definition, int16_t kind) {
  auto* record = pool_new<ClassRecord>(stage);
  if (!record) return false;
  record->definition = definition;
  record->kind = kind;
  set_class_record(stage, id, record);
  return true;
}

// Bounds run from the origin to the size in twips. The first block comes zeroed, so its word (the
// record count) starts at 0 and appends fill from slot 0. The class is stored under the low 16
// bits of id, e.g. 0x1F005 is stored as 0xF005.
ShapeDefinition* new_shape(Stage* stage, int32_t id, int32_t width, int32_t height) {
  auto* def = pool_new<ShapeDefinition>(stage);
  if (!def) return nullptr;
  def->bounds = {0, 0, to_twips(width), to_twips(height)};
  def->first = pool_new<ShapeCmd>(stage);
  // The class is registered only once its first block exists, so a stored shape always has a chain
  // to append to.
  if (!def->first || !store_class(stage, id & 0xFFFF, def, kClassShape)) return nullptr;
  return def;
}

// A zeroed record with only its type set, so unused coordinates read as 0 and unused pointers as
// null.
ShapeRecord record_of(int16_t type) {
  ShapeRecord r{};
  r.type = type;
  return r;
}

// move to (0, 0), select (-1, 1, -1), the four sides, end.
void rectangle_records(Stage* stage, ShapeDefinition* def) {
  // The far corner of the bounds gives the side lengths, and the sides are relative. A 10 x 5
  // pixel shape (w 200, h 100 twips) traces +200 across, +100 down, -200 back and -100 up, ending
  // where it started.
  const int32_t w = def->bounds.x1, h = def->bounds.y1;
  append_shape_record(stage, def, record_of(kShapeMoveTo));
  ShapeRecord select = record_of(kShapeSelect);
  // Under the select convention (-1 keeps, 1 is the first style), the outline is filled with the
  // first fill style and no line style is picked.
  select.fill0 = -1;
  select.fill1 = 1;
  select.line = -1;
  append_shape_record(stage, def, select);
  ShapeRecord side = record_of(kShapeHLine);
  side.x = w;
  append_shape_record(stage, def, side);
  side = record_of(kShapeVLine);
  side.y = h;
  append_shape_record(stage, def, side);
  side = record_of(kShapeHLine);
  side.x = -w;
  append_shape_record(stage, def, side);
  side = record_of(kShapeVLine);
  side.y = -h;
  append_shape_record(stage, def, side);
  append_shape_record(stage, def, record_of(kShapeEnd));
}

}  // namespace

// A block's word is either a count (0 to 32) or the next block's address, and any value above 32
// is read as an address. Stepping past a full block follows the link and resets index to 0.
// Example with 35 records: the first word is the second block's address and the second word is 3,
// so index 32 moves to the second block, and index 3 there answers null.
const ShapeRecord* next_shape_record(const ShapeCmd** block, int* index) {
  const ShapeCmd* b = *block;
  if (!b) return nullptr;
  if (*index >= kShapeBlockRecords) {
    // A full block's word is the next block's address; a count means the chain ends here.
    if (b->word <= static_cast<uintptr_t>(kShapeBlockRecords)) return nullptr;
    b = *block = reinterpret_cast<const ShapeCmd*>(b->word);
    *index = 0;
  }
  // The count for the block still being filled, 32 for a linked block.
  const uintptr_t used = b->word <= static_cast<uintptr_t>(kShapeBlockRecords) ? b->word : kShapeBlockRecords;
  if (static_cast<uintptr_t>(*index) >= used) return nullptr;
  return &b->cmds[(*index)++];
}

// Walks to the last block (the one whose word is a count). When it already holds 32 records, a
// fresh zeroed block is linked first; writing the address over the count is what marks the block
// full. A failed allocation leaves the chain unchanged.
bool append_shape_record(Stage* stage, ShapeDefinition* def, const ShapeRecord& record) {
  if (!def || !def->first) return false;
  ShapeCmd* b = def->first;
  while (b->word > static_cast<uintptr_t>(kShapeBlockRecords)) b = reinterpret_cast<ShapeCmd*>(b->word);
  if (b->word == static_cast<uintptr_t>(kShapeBlockRecords)) {
    auto* next = pool_new<ShapeCmd>(stage);
    if (!next) return false;
    b->word = reinterpret_cast<uintptr_t>(next);
    b = next;
  }
  // The word serves as the slot index and is then incremented, so it stays the count of records
  // used.
  b->cmds[b->word++] = record;
  return true;
}

// The styles record goes first so the select record that follows refers to its tables. The fill is
// opaque solid red. The line is one pixel (20 twips) and opaque, with its colour bytes left at
// zero by the zeroed allocation.
void define_rect_shape(Stage* stage, int32_t id, int32_t width, int32_t height) {
  ShapeDefinition* def = new_shape(stage, id, width, height);
  if (!def) return;
  auto* fill = pool_new<ShapeFillEntry>(stage);
  auto* line = pool_new<ShapeLineEntry>(stage);
  if (!fill || !line) return;
  fill->kind = kShapeFillSolid;
  fill->red = 255;
  fill->alpha = 255;
  line->width = 20;
  line->alpha = 255;
  ShapeRecord styles = record_of(kShapeStyles);
  styles.class_id = static_cast<int16_t>(id);
  styles.lines = line;
  styles.fills = fill;
  append_shape_record(stage, def, styles);
  rectangle_records(stage, def);
}

// The narrow path is widened into a buffer of strlen + 1 units and copied into the pool. The image
// class takes the stage's next image id, and the registry lookup writes the image's size, which
// the shape uses unless both width and height are given.
void define_bitmap_class(Stage* stage, int32_t id, const char* path, int32_t width, int32_t height) {
  if (!stage || !path) return;
  std::u16string wide(std::strlen(path) + 1, u'\0');
  kv::host::ansi_to_wide(path, wide.data());
  auto* image = pool_new<ImageDefinition>(stage);
  if (!image) return;
  pool_wcsdup(wide.c_str(), &image->path);
  const int32_t image_id = stage->next_image_class_id++;
  if (!store_class(stage, image_id, image, kClassImage)) return;
  register_bitmap_path(image_id, wide.c_str(), &image->width, &image->height);
  // Both must be non-zero: width 100 with height 0 still takes the image's size.
  const bool given = width != 0 && height != 0;
  ShapeDefinition* def = new_shape(stage, id, given ? width : image->width, given ? height : image->height);
  auto* fill = pool_new<ShapeFillEntry>(stage);
  if (!def || !fill) return;
  fill->kind = kShapeFillBitmap;
  // The fill names the image class by id and by record; the identity matrix puts the image at the
  // shape's origin, unscaled.
  fill->image_class = static_cast<uint16_t>(image_id);
  fill->matrix = kIdentityMatrix;
  fill->image = get_class_record(stage, image_id);
  ShapeRecord styles = record_of(kShapeStyles);
  styles.class_id = static_cast<int16_t>(id);
  styles.fills = fill;
  append_shape_record(stage, def, styles);
  rectangle_records(stage, def);
}

// Each optional group is copied only when its flag is set, and seven_words and color also need a
// non-null pointer. Fields left out keep the zero from the allocation.
TextClass* stage_define_text_class(Stage* stage, int32_t id, int32_t width, int32_t height, uint32_t flags,
                                   const int32_t* seven_words, int32_t font_style, int32_t font_size,
                                   const char16_t* face, int32_t extra_word0, int32_t extra_word1,
                                   int32_t extra_value, const uint8_t* color, int32_t max_length) {
  auto* tc = pool_new<TextClass>(stage);
  if (!tc) return nullptr;
  tc->bounds = {0, 0, to_twips(width), to_twips(height)};
  tc->flags = flags;
  if ((flags & kTextSevenWords) && seven_words) std::memcpy(tc->words, seven_words, sizeof tc->words);
  if (flags & kTextFont) {
    tc->font_style = font_style;
    tc->font_size = font_size;
    tc->face = face;
  }
  if ((flags & kTextColour) && color) std::memcpy(tc->color, color, sizeof tc->color);
  // Stored in 16 bits, so larger values are cut to their low 16 bits.
  if (flags & kTextMaxLength) tc->max_length = static_cast<int16_t>(max_length);
  if (flags & kTextWrap) {
    tc->extra_word0 = extra_word0;
    tc->extra_word1 = extra_word1;
    tc->extra_value = static_cast<int16_t>(extra_value);
  }
  // The alias lookup uses the face argument whether or not kTextFont is set.
  tc->face_unaliased = find_font_alias(face, nullptr) ? 0 : 1;
  if (!store_class(stage, id & 0xFFFF, tc, kClassText)) return nullptr;
  return tc;
}

// The low 16 bits of id are answered whether or not the class was stored, so the answer does not
// signal failure.
int32_t define_text_class(int32_t id, int32_t width, int32_t height, uint32_t flags, const int32_t* seven_words,
                          int32_t font_style, int32_t font_size, const char16_t* face, int32_t extra_word0,
                          int32_t extra_word1, int32_t extra_value, const uint8_t* color, int32_t max_length) {
  stage_define_text_class(current_stage(), id, width, height, flags, seven_words, font_style, font_size, face,
                          extra_word0, extra_word1, extra_value, color, max_length);
  return id & 0xFFFF;
}

// *out is cleared first, so each early return leaves null. The zeroed n + 1 bytes supply the
// terminator, and only n bytes are copied.
void pool_strdup(const char* text, char** out) {
  if (!out) return;
  *out = nullptr;
  MemoryPool* p = stage_pool();
  if (!text || !p) return;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(pool_calloc(p, n + 1));
  if (copy) std::memcpy(copy, text, n);
  *out = copy;
}

// Each unit is encoded alone, including units from 0xD800 to 0xDFFF. Example: 0xE9 gives C3 A9 and
// 0x20AC gives E2 82 AC. out needs up to 3 x count + 1 bytes, and a null text writes only the
// terminator.
void encode_utf8(char* out, const char16_t* text, int32_t count) {
  if (!out) return;
  auto* o = reinterpret_cast<unsigned char*>(out);
  for (int32_t i = 0; text && i < count; ++i) {
    const uint32_t u = text[i];
    if (u < 0x80) {
      *o++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | u >> 6);
      *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      *o++ = static_cast<unsigned char>(0xE0 | u >> 12);
      *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
  }
  *o = 0;
}

}  // namespace kv::ui
