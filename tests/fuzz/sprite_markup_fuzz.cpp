// Sprite markup through the tip popup's parser: any text parses without
// reading outside it, and every element it keeps points inside the element
// list with bounded lengths. Bytes become UTF-16 units one by one (so the
// grammar's characters are common); an input starting with 0xFF is read as
// little-endian units instead.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "libplenzo/controls/tip/sprite_markup.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::ui;
  const bool wide = size > 0 && data[0] == 0xFF;
  const size_t units = wide ? (size - 1) / 2 : size;
  // Exactly as long as the text and its terminator, so a read past it is seen.
  std::unique_ptr<char16_t[]> text(new char16_t[units + 1]);
  for (size_t i = 0; i < units; ++i)
    text[i] = wide ? static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8) : static_cast<char16_t>(data[i]);
  text[units] = 0;
  size_t length = 0;
  while (text[length]) ++length;

  const char16_t *header_end = nullptr, *first = nullptr, *end = nullptr;
  if (!split_sprite_markup(text.get(), &header_end, &first, &end)) return 0;
  check(header_end >= text.get() && first == header_end + 1 && end >= first && end <= text.get() + length);
  int32_t w = 0, h = 0;
  parse_markup_size(text.get(), header_end, &w, &h);

  DynArray texts, images;
  array_init(&texts, sizeof(MarkupText));
  array_init(&images, sizeof(MarkupImage));
  parse_sprite_markup(first, end, &texts, &images);
  for (int32_t i = 0; i < array_count(&texts); ++i) {
    const auto* t = static_cast<const MarkupText*>(array_at(&texts, i, sizeof(MarkupText)));
    check(t->text_length >= 0);
    check(!t->text || (t->text >= first && t->text + t->text_length <= end));
  }
  for (int32_t i = 0; i < array_count(&images); ++i) {
    const auto* m = static_cast<const MarkupImage*>(array_at(&images, i, sizeof(MarkupImage)));
    check(m->path_length >= 0 && m->path_length < kMarkupPathUnits);
    check(!m->path || (m->path >= first && m->path + m->path_length <= end));
  }
  array_free(&texts);
  array_free(&images);
  return 0;
}
