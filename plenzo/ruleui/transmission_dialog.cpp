// Transmission Sequence: the rule's fields on the left, the order they are
// sent in on the right (up to 20), both changed by double clicks.
#include <vector>

#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/editors/rule_editing.h"
#include "plenzo/ruleui/dialog_support.h"
#include "plenzo/ruleui/rule_dialogs.h"

namespace plenzo {

using namespace kv::ui;
using namespace ruleui;

namespace {

// Both lists are children of the dialog itself, not of a panel. That is why get_parent of either
// grid gives the dialog in the press handlers.
Instance* fields_grid(Instance* dialog) { return find_child(dialog, 1000); }
Instance* order_grid(Instance* dialog) { return find_child(dialog, 1001); }

// A null grid counts as 0 rows, so loops over a missing grid do nothing.
int32_t row_count(Instance* grid) {
  return grid != nullptr ? static_cast<int32_t>(send_message(grid, grid, GRID_GET_ROW_COUNT, 0, 0)) : 0;
}

// A press on the fields list appends the pressed row's text, whose index arrives as the last
// argument, to the order list. Nothing is added once the order holds kTransmissionRows rows, and
// nothing stops the same field from being added twice.
intptr_t on_transmission_field_added(int32_t, Instance* fields, Instance*, intptr_t, intptr_t index) {
  Instance* order = order_grid(get_parent(fields));
  if (order == nullptr || row_count(order) >= kTransmissionRows) return 0;
  const char16_t* text = grid_cell_text(fields, static_cast<int32_t>(index), 0);
  if (text != nullptr) grid_add_row(order, nullptr, nullptr, {text});
  return 0;
}

// A press on a row of the order list removes that row.
intptr_t on_transmission_row_removed(int32_t, Instance* order, Instance*, intptr_t, intptr_t index) {
  send_message(order, order, GRID_REMOVE_ROW, index, 0);
  return 0;
}

// Cancel writes too: any non-zero value calls transmission_cancel on the rule. OK collects the
// order list's texts top to bottom, with a null cell read as empty, and passes them to
// transmission_done. Both paths redraw the grid.
intptr_t on_transmission_done(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  write_rule(dialog, [&](SettingRows& rows, int rule) {
    if (value != 0) {
      transmission_cancel(rows, rule);
      return;
    }
    std::vector<std::u16string> order;
    Instance* grid = order_grid(dialog);
    for (int32_t i = 0; i < row_count(grid); ++i) {
      const char16_t* t = grid_cell_text(grid, i, 0);
      order.emplace_back(t != nullptr ? t : u"");
    }
    transmission_done(rows, rule, order);
  });
  return 0;
}

// Each list is a 140 x 330 grid at y 22 on the dialog, with one titled column 140 wide.
Instance* make_list(Instance* dialog, int32_t x, int32_t id, const char16_t* title) {
  Instance* grid = make_control(u"Grid", dialog, x, 22, id);
  if (grid == nullptr) return nullptr;
  send_message(grid, grid, MSG_SET_SIZE, 140, 330);
  send_message(grid, grid, GRID_ADD_COLUMN, ptr(title), 140);
  return grid;
}

void build_transmission_dialog(Instance* dialog) {
  if (Instance* fields = make_list(dialog, 10, 1000, u"Fields"))
    add_listener(fields, fields, NT_PRESSED, &on_transmission_field_added);
  if (Instance* order = make_list(dialog, 165, 1001, u"New Order"))
    add_listener(order, order, NT_PRESSED, &on_transmission_row_removed);
}

Instance* show_transmission_dialog() {
  return kept_dialog({200, 155, 320, 400}, u"Transmission Sequence (Maximum 20 rules)", &on_transmission_done,
                     &build_transmission_dialog);
}

// Both lists are cleared first, so a reused dialog shows only this rule. The fields come from the
// rule's org and add user texts, and the order comes from the cell's trans text.
void fill_transmission_fields(Instance* dialog, SettingRows& rows, int rule, std::u16string_view text) {
  const RuleIds ids = rule_ids(rows, rule);
  Instance* fields = fields_grid(dialog);
  Instance* order = order_grid(dialog);
  for (Instance* g : {fields, order})
    if (g != nullptr) send_message(g, g, GRID_CLEAR, 0, 0);
  for (const std::u16string& f : transmission_fields(user_text_of(rows, ids.org), user_text_of(rows, ids.add)))
    grid_add_row(fields, nullptr, nullptr, {f.c_str()});
  for (const std::u16string& item : transmission_order(text)) grid_add_row(order, nullptr, nullptr, {item.c_str()});
}

}  // namespace

// This is null until the dialog is first opened.
Instance* transmission_dialog() { return find_editor_dialog(&on_transmission_done); }

intptr_t on_transmission_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t) {
  // The setting key is ID_RULE_TRANS. The fill ignores the cell's decision and reads only the
  // rule's rows.
  return on_rule_cell(grid, cell, u"ID_RULE_TRANS", &show_transmission_dialog, &transmission_cell,
                      [](Instance* dialog, SettingRows& rows, int rule, const CellAction&) {
                        fill_transmission_fields(dialog, rows, rule, user_text_of(rows, rule_ids(rows, rule).trans));
                      });
}

}  // namespace plenzo
