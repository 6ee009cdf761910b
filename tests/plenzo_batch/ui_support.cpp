/*
 * Fixture helpers for the dialog tests. SetUp stacks the bound-setting helper on the controls
 * fixture, and TearDown undoes the two in reverse order after emptying the root. The lookup
 * helpers walk the dialog layer's children and keep the visible, undeleted ones that have a dialog
 * record. They then match a title or a text against that list. answer finds a button by its value
 * and clicks inside it, and the grid readers turn cell texts into strings.
 */
#include "ui_support.h"

#include "libplenzo/core/handlers/handlers.h"
#include "stage_cleanup.h"

namespace kv::test {

using namespace kv::ui;

void RuleUiTest::SetUp() {
  ControlsTest::SetUp();
  bound.SetUp();
}

void RuleUiTest::TearDown() {
  // The combo boxes give their item arrays back as they are removed.
  kv::ui::test::remove_root_children();
  // The helper is torn down only after the root's children are gone, and the controls fixture
  // comes last, the reverse of SetUp.
  bound.TearDown();
  ControlsTest::TearDown();
}

std::vector<Instance*> RuleUiTest::layer_dialogs() {
  std::vector<Instance*> out;
  // Children are walked from first_child through next, so the list keeps the layer's child order.
  for (Instance* c = dialogs->container->first_child; c != nullptr; c = c->next)
    if (c->container != nullptr && !(c->container->flags & kContainerDeleted) && dialog_record(c) != nullptr &&
        is_visible(c))
      out.push_back(c);
  return out;
}

Instance* RuleUiTest::dialog_titled(std::u16string_view title) {
  Instance* found = nullptr;
  for (Instance* d : layer_dialogs())
    if (std::u16string_view(dialog_record(d)->title) == title) found = d;
  return found;
}

Instance* RuleUiTest::box_with_text(std::u16string_view text) {
  Instance* found = nullptr;
  for (Instance* d : layer_dialogs())
    if (std::u16string_view(dialog_record(d)->text) == text) found = d;
  return found;
}

void RuleUiTest::answer(Instance* dialog, intptr_t value) {
  ASSERT_NE(dialog, nullptr);
  DialogRecord* r = dialog_record(dialog);
  Instance* button = nullptr;
  // The scan stops at the first empty slot or at kDialogButtonSlots, and the last button carrying
  // the value wins.
  for (int i = 0; i < kDialogButtonSlots && r->buttons[i] != nullptr; ++i)
    if (r->values[i] == value) button = r->buttons[i];
  ASSERT_NE(button, nullptr) << "no button of value " << value;
  // The click lands 5 pixels right of and below the button's top-left corner, inside the button.
  click(instance_screen_x(button) + 5, instance_screen_y(button) + 5);
}

std::u16string RuleUiTest::cell(Instance* grid, int row, int column) {
  const char16_t* t = grid_cell_text(grid, row, column);
  // A cell with no text reads as an empty string rather than a null.
  return t != nullptr ? std::u16string(t) : std::u16string();
}

std::vector<std::u16string> RuleUiTest::column_texts(Instance* grid, int column) {
  std::vector<std::u16string> out;
  const auto n = static_cast<int>(msg(grid, GRID_GET_ROW_COUNT));
  for (int i = 0; i < n; ++i) out.push_back(cell(grid, i, column));
  return out;
}

}  // namespace kv::test
