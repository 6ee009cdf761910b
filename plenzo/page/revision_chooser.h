// The revision chooser's content without its widgets: the model folder tree
// of the configuration map (families, models and their picture tips), the
// revision rows of a model, and the text field's text as the user selects.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "scan/config_tables.h"

namespace plenzo {

struct ChooserItem {
  std::u16string text;
  const kv::scan::ModuleRow* module = nullptr;  // the model; null for a folder
  std::u16string tip;                           // SpriteMarkup of the model picture, empty for none
  int parent = -1;                              // index of the parent item, -1 at the root
};

// The folder tree in insertion order (which is depth-first order). `image_folder`
// is exe_directory + "img", without a trailing '/'.
std::vector<ChooserItem> chooser_tree(const kv::scan::FullListRow* families, const kv::scan::ModuleRow* modules,
                                      std::u16string_view image_folder);
// The tree of the bound library's tables.
std::vector<ChooserItem> chooser_tree();

// A model leaf's text: the module name from its last blank on (the blank
// included), searching from its second character; a name without such a
// blank whole.
std::u16string chooser_leaf_text(std::u16string_view module_name);

// The revision grid and the text field after a tree item was selected.
struct ChooserSelection {
  std::vector<std::u16string> rows;  // "Revision <version>"
  int selected = -1;                 // the last row, -1 when there is none
  std::u16string text;               // the text field
};
// A model leaf lists its versions and selects the last one; a folder (null
// module) empties both. A model without versions shows the leaf text alone.
ChooserSelection select_chooser_item(const ChooserItem& item, const kv::scan::VersionRow* versions);
// The text field after a click on a revision row: leaf text, blank, row text.
std::u16string chooser_row_text(const ChooserItem& leaf, std::u16string_view row_text);

}  // namespace plenzo
