// The batch-reading page on the configuration page's tab panel: the element
// list with Add Rule and Delete Rule, and the element editor, a dialog with
// the element's settings in a setting grid (barcode, match length,
// characters), Save and Quit.
//
// The configuration page calls build_batch_page when the batch tab is
// opened (grid id: its counter's value; the counter then advances by 10)
// and refresh_batch_page after every load.
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"
#include "plenzo/batch/batch_page_logic.h"

namespace plenzo {

using kv::ui::Instance;

// The page's state: its grid while it exists, the open element editor and
// the element it edits, and the characters cell's handler (the special
// settings' user-defined value editor; none until set). Its owner (the
// configuration page) holds it for the page's life. The page's listeners
// carry no pointer of their own, so the page acts on the state that lives:
// made, it is the page's; gone, the one made before it is again. Without
// one the page's functions keep nothing.
struct BatchPageState {
  BatchPageState();
  ~BatchPageState();
  BatchPageState(const BatchPageState&) = delete;
  BatchPageState& operator=(const BatchPageState&) = delete;

  Instance* grid = nullptr;
  Instance* editor = nullptr;
  BatchElementEdit edit;
  kv::ui::ListenerProc characters_handler = nullptr;

 private:
  BatchPageState* previous_;
};

// Builds the page at the end of the tab panel and answers its index (-1
// when it cannot be made).
int build_batch_page(Instance* tab_panel, int32_t grid_id);
// Removes the page titled with TAB_BATCH's name, when it exists, and clears
// every element.
void refresh_batch_page(Instance* tab_panel);
// Forgets the page's controls (the configuration page removed the page).
void forget_batch_page();

// The listeners (for the wiring and tests).
intptr_t on_add_batch_elements(int32_t, Instance* button, Instance* grid, intptr_t, intptr_t);
intptr_t on_batch_element_count_entered(int32_t, Instance* button, Instance* dialog, intptr_t value, intptr_t);
intptr_t on_batch_element_event(int32_t notification, Instance* sender, Instance* target, intptr_t p, intptr_t n);

// The element editor dialog (created, not shown); its grid is 1000.
Instance* show_option_selection_dialog();
// Fills a setting grid with element e's settings of the tab (-1 when the tab
// is no setting tab); with a tab panel, also adds a page for it.
int build_batch_grid(int element, int tab, Instance* grid, Instance* tab_panel, int number);

// The length and barcode cells of the element editor.
intptr_t on_batch_length_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);
intptr_t on_batch_length_entered(int32_t, Instance* button, Instance* dialog, intptr_t value, intptr_t);
intptr_t on_batch_barcode_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);

// The page's parts while it exists (null otherwise), the open editor, and
// the element it edits (-1 when none).
Instance* batch_page_grid();
Instance* batch_element_editor();
int batch_element_being_edited();

}  // namespace plenzo
