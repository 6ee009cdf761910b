// The font alias table: Western faces of the skins drawn with one other face.
#include <initializer_list>

#include "array/dyn_array.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render_internal.h"

namespace kv::ui {

namespace {

struct FontAlias {
  const char16_t* face;
  const char16_t* alias;
};

constexpr char16_t kAliasFace[] = u"\u51BC\u6781";

bool same(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

}  // namespace

// The table lives in the render part of the UI context.
void init_font_aliases() {
  RenderPart* part = render_part();
  if (!part) return;
  DynArray& aliases = part->font_aliases;
  array_free(&aliases);
  array_init(&aliases, sizeof(FontAlias));
  for (const char16_t* face : {u"arial", u"Arial", u"Times New Roman"}) {
    const FontAlias pair{face, kAliasFace};
    array_append(&aliases, &pair, sizeof pair);
  }
}

int32_t find_font_alias(const char16_t* face, const char16_t** alias) {
  if (alias) *alias = u"";
  const RenderPart* part = render_part();
  if (!face || !part) return 0;
  const DynArray& aliases = part->font_aliases;
  for (int32_t i = 0; i < array_count(&aliases); ++i) {
    const auto* pair = static_cast<const FontAlias*>(array_at(&aliases, i, sizeof(FontAlias)));
    if (same(pair->face, face)) {
      if (alias) *alias = pair->alias;
      return 1;
    }
  }
  return 0;
}

void free_font_aliases() {
  if (RenderPart* part = render_part()) array_free(&part->font_aliases);
}

}  // namespace kv::ui
