// The control registry: the one place where the control skins are loaded and
// the control classes are registered, once, at start-up, and the name-to-id
// table through which controls and the application find a control class.
// Window thread only.
#pragma once
#include <cstdint>

#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// The skin files in load order.
enum SkinFamily : int32_t {
  kSkinScrollBar,    // scrollbar.def
  kSkinButton,       // button.def
  kSkinTab,          // tab.def
  kSkinGrid,         // grid.def
  kSkinCombo,        // combox.def
  kSkinMenuList,     // menuList.def
  kSkinTree,         // treeview.def
  kSkinShade,        // shade.def
  kSkinDialog,       // dlg.def
  kSkinEdit,         // edit.def
  kSkinProgressBar,  // processBar.def
  kSkinAsciiInput,   // assic_input.def
  kSkinPanel,        // panel.def
  kSkinTip,          // jc_tip.def
  kSkinFamilies,
};
const char* skin_file_name(SkinFamily family);

// Loads the fourteen skins from the skin folder (the program's folder unless
// set_skin_folder gave another), runs each family's skin loader, defines the
// fixed label fonts, registers the 32 control classes at ids 0x8000 to
// 0x801F and creates the tip popup. Installs the text field's operations in
// the stage and its drawing in the render front end first. Call once per
// stage, after stage_init and render_init, before any control is created.
// A skin file that cannot be opened is named in one line on standard error
// and skipped: the block stays as the previous file left it.
void register_control_classes();

// The class id registered under the name (exact, case-sensitive); 0 for
// null or a name never registered.
int32_t find_control_class(const char16_t* name);
// 1 when the instance exists, the name is registered and the instance's
// class is that id; else 0.
int32_t is_control_class(Instance* instance, const char16_t* name);

// The skin block as it stood after the family's file was loaded: the file's
// PROPERTY group, or what the previous files left in the shared block when
// the file has none or could not be opened. Zero before the first start-up.
const SkinProperty& skin_block(SkinFamily family);

// Sets the installed context's skin folder (Context::Config::skin_folder),
// ending in '/' (null: the program's folder again). For tests.
void set_skin_folder(const char16_t* folder);

// Class ids in registration order (32 after start-up).
constexpr int32_t kControlClassSlots = 1024;
int32_t control_class_count();
int32_t control_class_at(int32_t index);

}  // namespace kv::ui
