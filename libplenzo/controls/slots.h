// What the registry runs for each control family: the skin loader after the
// family's skin file and the create hook of each registered class. Each slot
// is defined in slots/<family>.cpp; the control that fills it sets it there
// to its own function. An empty slot leaves the skin block unread (the
// registry still keeps its copy, registry.h skin_block) and registers the
// class as a plain container.
#pragma once
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

using SkinLoader = void (*)(const SkinProperty* block);

// Skin loaders (edit.def's is load_edit_skin, text/text_classes.h).
extern const SkinLoader scroll_bar_skin_loader;  // scrollbar.def
extern const SkinLoader button_skin_loader;      // button.def
extern const SkinLoader grid_skin_loader;        // grid.def
extern const SkinLoader combo_skin_loader;       // combox.def
extern const SkinLoader tree_skin_loader;        // treeview.def
extern const SkinLoader dialog_skin_loader;      // dlg.def
extern const SkinLoader panel_skin_loader;       // panel.def

// Create hooks, by class name.
extern const EventHandler tab_panel_create_hook;          // TabPanel
extern const EventHandler grid_create_hook;               // Grid
extern const EventHandler menu_list_create_hook;          // menuList
extern const EventHandler combo_create_hook;              // combox
extern const EventHandler ecombo_create_hook;             // ecombox
extern const EventHandler numedit_create_hook;            // numEdit
extern const EventHandler textedit_create_hook;           // textEdit
extern const EventHandler dialog_create_hook;             // dialog
extern const EventHandler progress_bar_create_hook;       // progressBar
extern const EventHandler complex_editor_create_hook;     // complexEditor
extern const EventHandler complex_reader_create_hook;     // complexReader
extern const EventHandler complex_reader_blue_create_hook;  // complexReaderBlue
extern const EventHandler ascii_input_create_hook;        // assicInputPlug
extern const EventHandler print_dialog_create_hook;       // printDlg
extern const EventHandler panel_create_hook;              // panel
extern const EventHandler barcode_panel_create_hook;      // barcodepanel
extern const EventHandler radio_create_hook;              // radio
extern const EventHandler button_create_hook;             // BT_CTL
extern const EventHandler scroll_bar_part_hook;           // SB_CTL and its four parts
extern const EventHandler tree_part_hook;                 // TV_CTL and its five parts

// The last step of start-up: creates the global tip popup.
extern void (*const tip_popup_creator)();

}  // namespace kv::ui
