// What the rule dialogs share: the setting row behind a grid cell, a dialog
// of the editors' kind, controls by class name, and the grid redraw.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "libplenzo/core/stage/stage.h"
#include "plenzo/editors/rule_editing.h"
#include "scan/config_tables.h"

namespace plenzo::ruleui {

using kv::ui::Instance;

inline intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// The setting row a bound grid row edits (its column 1 is the row's current
// text); null for another row.
kv::scan::SettingCell* setting_of_editor(Instance* grid, Instance* editor);
// The cell's text (combo message 4, 256 characters).
std::u16string combo_text(Instance* combo);
// Where a dialog stands on the dialog layer, and its size.
struct DialogPlace {
  int32_t x, y, w, h;
};
// A hidden dialog on the dialog layer, "OK" (0) and "Cancel" (2), with its
// result callback and a zeroed context of `context_size` bytes (below);
// `keep` survives its closing. Null, and nothing left behind, when either
// could not be made.
Instance* make_editor_dialog(DialogPlace at, const char16_t* title, kv::ui::ListenerProc callback, bool keep,
                             size_t context_size);
// A dialog's context is its user value (dialog message 16): a record from
// the stage's pool, given back as the dialog is destroyed. The dialogs are
// found on the layer by their result callbacks, so whoever holds the stage
// holds the editors' state, and a new stage starts without it.
void* dialog_context(Instance* dialog);
template <class T>
T& context_of(Instance* dialog) {
  return *static_cast<T*>(dialog_context(dialog));
}
// The newest dialog on the layer whose result callback is `done` (null
// when none): an editor kind has one dialog at a time.
Instance* find_editor_dialog(kv::ui::ListenerProc done);
// An instance of a control class by name (visible).
Instance* make_control(const char16_t* name, Instance* parent, int32_t x, int32_t y, int32_t id);
Instance* make_label_text(Instance* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                          const char16_t* text);
// Number and text edits.
void set_num_text(Instance* edit, const std::u16string& text);
int32_t num_value(Instance* edit);
void set_edit_text(Instance* edit, const std::u16string& text);
std::u16string edit_text(Instance* edit);
// Redraws the setting grid after its rows changed.
void redraw_grid(Instance* grid);
// A warning box ("Warning", style 0) when the text is not empty.
void show_warning(const std::u16string& text);

}  // namespace plenzo::ruleui

namespace plenzo::ruleui {

// What a rule dialog's result callback needs: the setting grid and the rule
// of the cell that opened it.
struct RuleContext {
  Instance* grid = nullptr;
  int rule = -1;
};
// The rule of a handler's cell (-1 without a grid or for another row).
int rule_of_cell(Instance* grid, Instance* cell, const char16_t* key);
// A cell's decision that opens no dialog: its warning, if any, and the
// grid's redraw. True when the dialog is to open.
bool opens_dialog(const CellAction& action, Instance* grid);
void show_rule_dialog(Instance* dialog);

// A check box "Enable" (24 x 24) and its state.
Instance* make_enable_box(Instance* parent, int32_t x, int32_t y, int32_t id);
bool checked(Instance* box);
void set_check(Instance* box, bool on);
// A read-only text edit with a sprite over it (id + 50 from the edit's)
// whose press opens the character input limited to `max_chars`.
Instance* make_character_field(Instance* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                               int32_t max_chars);
// A dialog's panel [1000] at (kPanelX, kPanelY), w x h. The rows' places
// are given on the dialog: the panel's children sit there less its origin
// (kept at the dialog's, the last row would fall below the panel's clip).
constexpr int32_t kPanelX = 10, kPanelY = 30;
Instance* make_panel(Instance* dialog, int32_t w, int32_t h);
// Control k of row i on that panel, whose rows of `stride` controls number
// from 1100; null without the dialog or the control.
Instance* panel_row_control(Instance* dialog, int stride, int i, int k);

// The rule dialog whose result callback is `done`: the open one, else one
// made, kept for reuse with its RuleContext and built by `build`; null when
// it could not be made.
Instance* kept_dialog(DialogPlace at, const char16_t* title, kv::ui::ListenerProc done,
                      void (*build)(Instance* dialog));
// A column title over the panel's rows, at x on the dialog.
Instance* make_column_title(Instance* panel, int32_t x, int32_t w, int32_t id, const char16_t* text);
// Row i of a panel whose rows of `stride` controls number from 1100, 40 px
// apart from y 55 on the dialog: its "Enable" box is made at x 20; the
// row's first id and its y on the panel.
struct PanelRow {
  int32_t id, y;
};
PanelRow make_enabled_row(Instance* panel, int stride, int i);

// A rule dialog's answer: `write` (rows, rule) on the rule of its context,
// then its setting grid redrawn.
template <class Write>
void write_rule(Instance* dialog, Write&& write) {
  const RuleContext& context = context_of<RuleContext>(dialog);
  BoundSettingRows rows;
  write(rows, context.rule);
  redraw_grid(context.grid);
}

// A rule dialog's cell handler: the cell's rule (`key` names its setting),
// the editor's decision on the cell's text (`decide`), and when that opens
// the dialog: the dialog found or made (`make`), the cell's grid and rule
// kept in its context, the dialog filled (`fill`) and shown.
template <class Fill>
intptr_t on_rule_cell(Instance* grid, Instance* cell, const char16_t* key, Instance* (*make)(),
                      CellAction (*decide)(SettingRows&, int, std::u16string_view), Fill&& fill) {
  const int rule = rule_of_cell(grid, cell, key);
  if (rule < 0) return 0;
  BoundSettingRows rows;
  const CellAction action = decide(rows, rule, combo_text(cell));
  if (!opens_dialog(action, grid)) return 0;
  Instance* dialog = make();
  if (dialog == nullptr) return 0;
  context_of<RuleContext>(dialog) = {grid, rule};
  fill(dialog, rows, rule, action);
  show_rule_dialog(dialog);
  return 0;
}

}  // namespace plenzo::ruleui
