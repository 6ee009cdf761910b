// The captions of the tab panel and the panel: labels (read-only texts of
// class 0x4100 without background) placed, sized, styled and filled in one
// call each.
#pragma once
#include <cstdint>

#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// A label at (x, y) of w x h px under `parent` with the id (replacing a
// sibling with that id); null when it cannot be made.
Instance* make_caption_label(Instance* parent, int32_t x, int32_t y, int32_t id, int32_t w, int32_t h);
// The label's text (count < 0: up to the terminator).
void set_caption_text(Instance* label, const char16_t* text, int32_t count = -1);
void set_caption_style(Instance* label, int32_t bold, int32_t italic, const Rgba& colour);

}  // namespace kv::ui
