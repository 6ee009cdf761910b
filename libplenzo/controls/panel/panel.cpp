// "panel": a framed group box with an optional title bar.
#include "libplenzo/controls/panel/panel.h"

#include <algorithm>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

// Both skin readers fall back when no controls part exists: no_skin() for the block,
// kDefaultPanelTitleHeight (23) for the title height.
const SkinProperty& skin() {
  const ControlsPart* part = controls_part();
  return part ? part->panel.skin : no_skin();
}
int32_t title_bar_height() {
  const ControlsPart* part = controls_part();
  return part ? part->panel.title_bar_height : kDefaultPanelTitleHeight;
}

constexpr int32_t kTitleLabelWidth = 155;
constexpr int32_t kTitleStyleBandRow = 24;

// Reads the four bytes of a skin colour slot in red, green, blue, alpha order; draw_panel uses
// slot 0 for the line and slot 1 for the body.
Rgba skin_colour(int32_t slot) {
  const uint8_t* c = skin().colors[slot];
  return Rgba{c[0], c[1], c[2], c[3]};
}

// Every panel change ends here: the drawing is rebuilt from PanelData, then the container is
// marked dirty.
void redraw(Instance* panel) {
  draw_panel(panel);
  mark_container_dirty(panel->container);
}

// The fold button keeps its state in its control-data slot.
int32_t fold_state(Instance* button) {
  // The state is an integer packed into the pointer-sized control_data; a missing button or
  // container reads as 0, unfolded.
  return button && button->container ? static_cast<int32_t>(reinterpret_cast<intptr_t>(button->container->control_data))
                                     : 0;
}

// Callers must pass a button with a container. State 1 shifts the child image (id 1) down by the
// fold class's width; state 0 puts it back at row 0.
void show_fold_state(Instance* button, int32_t state, int32_t fold_class) {
  button->container->control_data = reinterpret_cast<void*>(static_cast<intptr_t>(state));
  if (Instance* image = find_child(button, 1)) set_content_offset(image, 0, state ? class_width(fold_class) : 0);
  mark_container_dirty(button->container);
}

void set_title(Instance* panel, PanelData* d, const char16_t* title) {
  int32_t n = 0;
  while (n < kPanelTitleUnits - 1 && title[n]) d->title[n] = title[n], ++n;
  d->title[n] = 0;
  // The bar is as tall as the larger of the skin height and the icon: with 23 and a 30 px icon it
  // is 30.
  d->title_height = std::max(title_bar_height(), d->icon_class ? class_height(d->icon_class) : 0);
  Instance* label = find_child(panel, kPanelTitleLabelId);
  // The label is made and styled once, from skin font 0; later titles only replace its text. Its x
  // clears the icon: a 16 px icon gives 25, no icon gives 9.
  if (!label) {
    const int32_t x = (d->icon_class ? class_width(d->icon_class) : 0) + 9;
    label = create_label(panel, x, 4, kPanelTitleLabelId);
    if (!label) return;
    const SkinFont& f = skin().fonts[0];
    const Rgba colour{f.red, f.green, f.blue, f.alpha};
    send_message(panel, label, MSG_SET_SIZE, kTitleLabelWidth, title_bar_height());
    send_message(panel, label, LABEL_SET_BOLD_ITALIC, f.bold, f.italic);
    send_message(panel, label, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&colour), 0);
  }
  send_message(panel, label, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(d->title), n);
  redraw(panel);
}

void set_icon(Instance* panel, PanelData* d, int32_t icon_class) {
  d->icon_class = icon_class;
  // Class 0 removes the icon without a redraw and leaves title_height as it was.
  if (icon_class == 0) {
    if (Instance* icon = find_child(panel, kPanelIconId)) remove_instance(&icon);
    return;
  }
  d->title_height = std::max({d->title_height, title_bar_height(), class_height(icon_class)});
  create_instance(icon_class, panel, 4, 4, kCreateVisible, kPanelIconId);
  redraw(panel);
}

void set_fold(Instance* panel, PanelData* d, int32_t fold_class) {
  d->fold_class = fold_class;
  Instance* old = find_child(panel, kPanelFoldId);
  if (fold_class == 0) {
    if (old) remove_instance(&old);
    return;
  }
  // The button sits 4 px inside the right edge of the width at this moment: width 400 and a 16 px
  // fold image give x 380. Later size changes do not move it.
  Instance* button = create_instance(find_control_class(u"normalSprite"), panel,
                                     d->width - class_width(fold_class) - 4, 4, kCreateVisible, kPanelFoldId);
  if (!button || !button->container) return;
  set_event_handler(button, kEventTargetPress, &panel_event);
  // A null slot is fold state 0, so a new button starts unfolded.
  button->container->control_data = nullptr;
  if (Instance* image = create_instance(fold_class, button, 0, 0, kCreateVisible, 1)) set_content_offset(image, 0, 0);
}

}  // namespace

// Copies the block into the controls part; a height of 0 or less keeps the default 23. Null input
// or no controls part changes nothing.
void load_panel_skin(const SkinProperty* block) {
  ControlsPart* part = controls_part();
  if (!block || !part) return;
  part->panel.skin = *block;
  part->panel.title_bar_height = block->height > 0 ? block->height : kDefaultPanelTitleHeight;
}

PanelData* panel_data(Instance* panel) {
  return panel && panel->container ? static_cast<PanelData*>(panel->container->control_data) : nullptr;
}

// pool_calloc zeroes the data, so title, icon, fold and title_height start at 0. Returns 0 even
// when allocation fails; the panel then has no data and panel_proc and draw_panel do nothing.
int32_t panel_create(int32_t, Instance* panel, intptr_t, intptr_t) {
  if (!panel || !panel->container) return 0;
  auto* d = static_cast<PanelData*>(pool_calloc(stage_pool(), sizeof(PanelData)));
  if (!d) return 0;
  d->width = d->height = 400;
  panel->container->control_data = d;
  set_event_handler(panel, kEventDestroy, &panel_event);
  set_message_proc(panel, &panel_proc);
  redraw(panel);
  return 0;
}

intptr_t panel_proc(int32_t message, Instance*, Instance* panel, intptr_t p, intptr_t n) {
  PanelData* d = panel_data(panel);
  if (!d) return 0;
  switch (message) {
    case PANEL_SET_TITLE:
      if (p) set_title(panel, d, reinterpret_cast<const char16_t*>(p));
      break;
    case PANEL_GET_TITLE:
      // The pointer is into PanelData and stays valid only until the panel is destroyed.
      return reinterpret_cast<intptr_t>(d->title);
    case PANEL_SET_ICON:
      set_icon(panel, d, static_cast<int32_t>(p));
      break;
    case PANEL_SET_FOLD:
      set_fold(panel, d, static_cast<int32_t>(p));
      break;
    case PANEL_SET_FOLD_STATE:
      // Meaningless without a fold button: ignored.
      if (Instance* button = find_child(panel, kPanelFoldId)) show_fold_state(button, p ? 1 : 0, d->fold_class);
      break;
    case PANEL_GET_FOLD_STATE:
      // Answers 0 when there is no fold button.
      return fold_state(find_child(panel, kPanelFoldId));
    case PANEL_SET_TITLE_STYLE:
      d->title_style = static_cast<int32_t>(p);
      redraw(panel);
      break;
    // Size changes redraw the frame and title pieces but move neither the fold button nor the
    // title label.
    case MSG_SET_SIZE:
      d->width = static_cast<int32_t>(p);
      d->height = static_cast<int32_t>(n);
      redraw(panel);
      break;
    default:
      break;
  }
  return 0;
}

// Shared by two instances: as the panel's destroy handler it frees PanelData; as the fold button's
// press handler it finds the panel through the button's parent container.
int32_t panel_event(int32_t event, Instance* owner, intptr_t, intptr_t) {
  if (!owner || !owner->container) return 0;
  if (event == kEventDestroy) {
    pool_free(stage_pool(), owner->container->control_data);
    // Nulled after freeing so panel_data answers null for a destroyed panel.
    owner->container->control_data = nullptr;
    return 0;
  }
  // A press on a button whose image (id 1) is gone is ignored.
  if (event != kEventTargetPress || !find_child(owner, 1)) return 0;
  Instance* panel = owner->parent ? owner->parent->owner : nullptr;
  PanelData* d = panel_data(panel);
  if (!d) return 0;
  // Toggles between 0 and 1; listeners then get NT_TOGGLED with the new state.
  const int32_t state = fold_state(owner) ? 0 : 1;
  show_fold_state(owner, state, d->fold_class);
  notify_listeners(panel, NT_TOGGLED, state, 0);
  return 0;
}

void draw_panel(Instance* panel) {
  PanelData* d = panel_data(panel);
  if (!d) return;
  // Redrawn from scratch each time; the title pieces are created again as well.
  clear_drawing(panel);
  const Rgba line = skin_colour(0), body = skin_colour(1);
  const int32_t w = d->width, h = d->height, th = d->title_height;
  draw_path(panel, kPathLineStyle, &line, 1);
  // Style 0 fills only the body, from the title bar's bottom th to h - 1; with 400 x 400 and th 23
  // that is (0, 23) to (399, 399). Other styles fill the title band from 0 to th, then a second
  // shape from th down to h.
  if (!d->title_style) {
    draw_path(panel, kPathFillStyle, &body);
    draw_path(panel, kPathMoveTo, 0, th);
    draw_path(panel, kPathLineTo, w - 1, th);
    draw_path(panel, kPathLineTo, w - 1, h - 1);
    draw_path(panel, kPathLineTo, 0, h - 1);
    draw_path(panel, kPathLineTo, 0, th);
    draw_path(panel, kPathEndFill);
  } else {
    draw_path(panel, kPathFillStyle, &body);
    draw_path(panel, kPathMoveTo, 0, 0);
    draw_path(panel, kPathLineTo, w - 1, 0);
    draw_path(panel, kPathLineTo, w - 1, th);
    draw_path(panel, kPathLineTo, 0, th);
    draw_path(panel, kPathLineTo, 0, 0);
    draw_path(panel, kPathEndFill);
    draw_path(panel, kPathFillStyle, &body);
    draw_path(panel, kPathMoveTo, 0, 0);
    draw_path(panel, kPathLineTo, 0, th);
    draw_path(panel, kPathLineTo, w - 1, th);
    draw_path(panel, kPathLineTo, w - 1, h);
    draw_path(panel, kPathEndFill);
  }
  set_container_clip_size(panel, w, h);
  // With no title, icon or fold button there is no title bar, so no title pieces are drawn.
  if (d->title[0] == 0 && d->icon_class == 0 && d->fold_class == 0) return;
  // Left, middle and right pieces take child ids 1 to 3; the right one is placed at w minus its
  // class width. A nonzero title_style shows row 24 of the left and right pieces.
  Instance* left = create_instance(kPanelTitleLeft, panel, 0, 0, kCreateVisible, 1);
  create_instance(kPanelTitleMiddle, panel, class_width(kPanelTitleLeft), 0, kCreateVisible, 2);
  Instance* right = create_instance(kPanelTitleRight, panel, w - class_width(kPanelTitleRight), 0, kCreateVisible, 3);
  if (d->title_style) {
    set_content_offset(left, 0, kTitleStyleBandRow);
    set_content_offset(right, 0, kTitleStyleBandRow);
  }
}

}  // namespace kv::ui
