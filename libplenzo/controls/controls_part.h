// The controls' part of the UI context: the class registry, the skin blocks
// and each family's skin copy and face (the controls library's files only).
// Classes keep pointers to the face buffers, so the part never moves once
// made.
#pragma once
#include <cstdint>

#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/skin/skin.h"

namespace kv::ui {

struct TipData;

struct ControlsPart {
  struct Point {
    int32_t x = 0, y = 0;
  };
  struct Registry {
    int32_t class_ids[kControlClassSlots]{};
    int32_t class_count = 0;
    SkinProperty blocks[kSkinFamilies]{};  // as each family's file left the shared block
  } registry;
  struct {
    Point anchor;  // the one drag anchor all edit boxes share: where the last press was
    SkinProperty skin{};
    char16_t face[32]{};  // class 0x4300 keeps a pointer to it
  } edit;
  struct {
    Point press;  // where the last press in a reader's editor was
  } reader;
  struct {
    SkinProperty skin{};
    int32_t allowance = 16;               // room kept for the scroll bar
    Instance* dragged_divider = nullptr;  // one for all grids
  } grid;
  struct {
    SkinProperty skin{};
    char16_t face[32]{};  // class 0x6100 keeps a pointer to it
  } button;
  struct {
    SkinProperty skin{};
  } scroll_bar;
  struct {
    SkinProperty skin{};
    char16_t face[kSkinFaceBytes + 1]{};  // class 0x4004 keeps a pointer to it
  } combo;
  struct {
    SkinProperty skin{};
    Instance* layer = nullptr;  // where new dialogs go; the program's, kept for the whole run
  } dialog;
  struct {
    SkinProperty skin{};
    int32_t title_bar_height = kDefaultPanelTitleHeight;
  } panel;
  struct Tree {
    SkinProperty skin{};
    int32_t row_height = 18;
    char16_t face[32]{};  // class 0x6200 keeps a pointer to it
    struct {
      int32_t size, italic, bold;
      Rgba colour;
    } font{12, 0, 0, {0, 0, 0, 255}};
    int32_t bar_space = 16;  // room each scroll bar takes from the view
  } tree;
  struct {
    Instance* popup = nullptr;  // the one tip popup, null before it is made
    // Its record. A stage that ends without destroying the popup leaves it
    // here; the next popup or the part frees it.
    TipData* data = nullptr;
  } tip;
};

// The installed context's part, made at its first use; null when no context
// is installed.
ControlsPart* controls_part();

// An all-zero skin: what a family's skin reads as when no context is
// installed.
const SkinProperty& no_skin();

}  // namespace kv::ui
