/*
 * Loads each skin family's .def file into one shared property block, keeps a per-family copy of
 * that block in the controls part's registry and hands it to the family's loader slot. It then
 * registers the control classes in table order and records the returned ids, which the lookup
 * functions search through the current stage's class records. Skin paths come from the context's
 * skin folder or, when that is empty, the executable's directory. Until register_control_classes
 * has run with a controls part present, the lookups answer 0 and skin_block a zero block.
 */
#include "libplenzo/controls/registry.h"

#include <cstdio>
#include <string>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/slots.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/host/host.h"
#include "platform/text.h"

namespace kv::ui {

namespace {

// One skin file and the loader slot run on the block after it is read.
struct SkinFile {
  const char* name;
  const SkinLoader* loader;  // the family's slot, or null when it has none
};

// Wraps load_edit_skin so that edit.def can be reached through a SkinLoader slot like the other
// families.
void load_edit_block(const SkinProperty* block) { load_edit_skin(block); }
const SkinLoader edit_skin_loader = &load_edit_block;

// Indexed by SkinFamily: skin_file_name and registry.blocks[f] both use the enum value as index,
// so the order must match the enum.
constexpr SkinFile kSkinFiles[kSkinFamilies] = {
    {"scrollbar.def", &scroll_bar_skin_loader},
    {"button.def", &button_skin_loader},
    {"tab.def", nullptr},
    {"grid.def", &grid_skin_loader},
    {"combox.def", &combo_skin_loader},
    {"menuList.def", nullptr},
    {"treeview.def", &tree_skin_loader},
    {"shade.def", nullptr},
    {"dlg.def", &dialog_skin_loader},
    {"edit.def", &edit_skin_loader},
    {"processBar.def", nullptr},
    {"assic_input.def", nullptr},
    {"panel.def", &panel_skin_loader},
    {"jc_tip.def", nullptr},
};

// One control class name and the slot holding its create hook.
struct ControlClass {
  const char16_t* name;
  const EventHandler* hook;  // the class's slot, or null for a plain container
};

// Registered in this order: the i-th gets id 0x8000 + i.
constexpr ControlClass kControlClasses[] = {
    {u"TabPanel", &tab_panel_create_hook},
    {u"Grid", &grid_create_hook},
    {u"menuList", &menu_list_create_hook},
    {u"combox", &combo_create_hook},
    {u"ecombox", &ecombo_create_hook},
    {u"normalSprite", nullptr},
    {u"numEdit", &numedit_create_hook},
    {u"textEdit", &textedit_create_hook},
    {u"dialog", &dialog_create_hook},
    {u"progressBar", &progress_bar_create_hook},
    {u"complexEditor", &complex_editor_create_hook},
    {u"complexReader", &complex_reader_create_hook},
    {u"complexReaderBlue", &complex_reader_blue_create_hook},
    {u"assicInputPlug", &ascii_input_create_hook},
    {u"printDlg", &print_dialog_create_hook},
    {u"panel", &panel_create_hook},
    {u"barcodepanel", &barcode_panel_create_hook},
    {u"radio", &radio_create_hook},
    {u"BT_CTL", &button_create_hook},
    {u"BT_CTL_BG", nullptr},
    {u"BT_CTL_FOCUS", nullptr},
    {u"SB_CTL", &scroll_bar_part_hook},
    {u"SB_CTL_UP", &scroll_bar_part_hook},
    {u"SB_CTL_DOWN", &scroll_bar_part_hook},
    {u"SB_CTL_BLOCK", &scroll_bar_part_hook},
    {u"SB_CTL_FRAME", &scroll_bar_part_hook},
    {u"TV_CTL", &tree_part_hook},
    {u"TV_CTL_ITEM", &tree_part_hook},
    {u"TV_CTL_PLUSMINUS", &tree_part_hook},
    {u"TV_CTL_IMAGE", &tree_part_hook},
    {u"TV_CTL_ROLLLINE", &tree_part_hook},
    {u"TV_CTL_FOCUS", &tree_part_hook},
};
// The header promises 32 classes; adding or removing a row must update this check.
static_assert(sizeof kControlClasses / sizeof kControlClasses[0] == 32);


// Exact, case-sensitive comparison of two NUL-terminated UTF-16 strings, neither of which may be
// null. A string that is a prefix of the other mismatches at the shorter one's terminator and
// gives false.
bool same(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

// The name is appended directly to the folder, so the folder must end in a separator.
std::string skin_path(const char* name) {
  const Context* c = current_context();
  std::u16string folder = c ? c->config.skin_folder : std::u16string();
  if (folder.empty()) {
    char16_t buffer[256] = {};
    // Fallback when there is no context or the configured folder is empty; the host writes into a
    // zeroed 256-unit buffer.
    kv::host::exe_directory(buffer, 256);
    folder = buffer;
  }
  folder += text::from_utf8(name);
  // Four bytes per UTF-16 unit plus a terminator, e.g. 41 bytes for a 10-unit path. The string is
  // then cut at the first NUL the conversion left.
  std::string narrow(folder.size() * 4 + 1, '\0');
  kv::host::wide_to_ansi(folder.c_str(), narrow.data());
  narrow.resize(std::char_traits<char>::length(narrow.c_str()));
  return narrow;
}

}  // namespace

const char* skin_file_name(SkinFamily family) {
  // An out-of-range family gives an empty name rather than reading past the table.
  return family >= 0 && family < kSkinFamilies ? kSkinFiles[family].name : "";
}

void register_control_classes() {
  install_text_field();
  // One block for every file, not cleared between them: a file without a
  // PROPERTY group passes the previous file's values on.
  ControlsPart* part = controls_part();
  if (!part) return;  // no context to keep the classes in
  SkinProperty block{};
  for (int32_t f = 0; f < kSkinFamilies; ++f) {
    const std::string path = skin_path(kSkinFiles[f].name);
    // A nonzero result counts as failure and leaves the block untouched.
    if (load_def_file(path.c_str(), &block) != 0)
      std::fprintf(stderr, "skin file %s cannot be opened; its controls keep the previous skin values\n",
                   path.c_str());
    // Copied after each file, so a family's copy holds whatever the shared block contained at that
    // point.
    part->registry.blocks[f] = block;
    // Skips both a family without a slot and a slot whose function pointer is null.
    if (const SkinLoader* slot = kSkinFiles[f].loader; slot && *slot) (*slot)(&block);
  }

  define_label_text_classes();

  ControlsPart::Registry& r = part->registry;
  // Clearing the ids and count first makes a repeated call overwrite the table instead of
  // appending to it.
  for (int32_t& id : r.class_ids) id = 0;
  r.class_count = 0;
  for (const ControlClass& c : kControlClasses)
    r.class_ids[r.class_count++] = register_component_class(c.name, c.hook ? *c.hook : nullptr);

  // The popup creator slot may be empty.
  if (tip_popup_creator) tip_popup_creator();
}

// Linear search in registration order; the first component class whose name matches wins. Records
// that are missing, are not components or lack a definition are skipped.
int32_t find_control_class(const char16_t* name) {
  Stage* stage = current_stage();
  const ControlsPart* part = controls_part();
  if (!name || !stage || !part) return 0;
  const ControlsPart::Registry& r = part->registry;
  for (int32_t i = 0; i < r.class_count; ++i) {
    const ClassRecord* record = get_class_record(stage, r.class_ids[i]);
    if (!record || record->kind != kClassComponent || !record->definition) continue;
    const auto* cls = static_cast<const ComponentClass*>(record->definition);
    if (cls->name && same(cls->name, name)) return r.class_ids[i];
  }
  return 0;
}

int32_t is_control_class(Instance* instance, const char16_t* name) {
  if (!instance) return 0;
  const int32_t id = find_control_class(name);
  if (id == 0 || !instance->class_record) return 0;
  return instance->class_record->id == id ? 1 : 0;
}

const SkinProperty& skin_block(SkinFamily family) {
  // Returned when there is no controls part or the family is out of range, so callers always get a
  // readable block.
  static const SkinProperty none{};
  const ControlsPart* part = controls_part();
  return part && family >= 0 && family < kSkinFamilies ? part->registry.blocks[family] : none;
}

void set_skin_folder(const char16_t* folder) {
  // Null stores an empty folder, which makes skin_path fall back to the executable's directory.
  if (Context* c = current_context()) c->config.skin_folder = folder ? folder : u"";
}

int32_t control_class_count() {
  const ControlsPart* part = controls_part();
  return part ? part->registry.class_count : 0;
}

int32_t control_class_at(int32_t index) {
  const ControlsPart* part = controls_part();
  // Any index outside 0 .. class_count - 1 gives 0.
  return part && index >= 0 && index < part->registry.class_count ? part->registry.class_ids[index] : 0;
}

}  // namespace kv::ui
