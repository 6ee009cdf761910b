// What a setting page does with each setting row, without drawing: the
// editor cell its control type gets, the linked "Maximum Length" pairs, the
// handler a setting's editor is wired to, the reset of the rule and batch
// settings after a load, and the two default checks.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "plenzo/rules/setting_rows.h"
#include "scan/config_tables.h"

namespace plenzo {

// ---- editor cells -----------------------------------------------------------------

enum class EditorKind {
  kNone,
  kCombo,     // grid message 48 with the option text
  kText,      // 49, maximum length
  kNumber,    // 50, range minimum .. maximum
  kDigits,    // 52, digits only, maximum length
  kDateTime,  // 54, five fields (second generation only)
};

struct EditorCell {
  EditorKind kind = EditorKind::kNone;
  int32_t max_length = 0;            // kText, kDigits
  int32_t minimum = 0, maximum = 0;  // kNumber
  bool keep_box = false;             // the row shows the keep check box
  int32_t partner = 0;               // kNumber "Maximum Length": the minimum's id, else 0
};

// The editor cell of a setting row of id `id` (the tab's cell id). With the
// first-generation library a NUMINPUT maximum "8000" becomes 98, and a
// current text "8000" is replaced by "98" in the row itself.
EditorCell editor_cell(SettingRows& rows, int32_t id, bool second_generation);

// ---- handlers -------------------------------------------------------------------------

// The handlers a setting's editor is wired to (their code is the special
// settings' and the rule editors'); the page connects them by these names.
enum class SettingHandler {
  kNone,
  kSymbologyToggled,       // on_symbology_toggled
  kReadableToggled,        // on_readable_toggled
  kFaOperationModeChanged, // on_fa_operation_mode_changed
  kBtOperationModeChanged, // on_bt_operation_mode_changed
  kOperationModeChanged,   // on_operation_mode_changed
  kRuleCountChanged,       // on_rule_count_changed (target: the tab panel)
  kRuleBarcodeCell,        // on_rule_barcode_cell
  kAsciiRangeCell,         // on_ascii_range_cell
  kDataMatchCell,          // on_data_match_cell
  kOriginalFieldCell,      // on_original_field_cell
  kAddFieldCell,           // on_add_field_cell
  kTransmissionCell,       // on_transmission_cell
  kDurationChoice,         // on_duration_choice
  kGs1DatabarChanged,      // on_gs1_databar_changed
  kCode25Changed,          // on_code25_changed
  kSettingCellClicked,     // on_setting_cell_clicked
  kSuffixRowChanged,       // on_suffix_row_changed
  kBuzzerToneChanged,      // on_buzzer_tone_changed
  kOkNgBeepChanged,        // on_ok_ng_beep_changed
};
const char* handler_name(SettingHandler h);

enum class HandlerTarget { kGrid, kTabPanel };

// The listeners of one setting's editor, in the order they are added.
struct SettingHandlers {
  std::vector<SettingHandler> handlers;  // empty: none
  HandlerTarget target = HandlerTarget::kGrid;
};

// The first entry of the handler table that matches the setting: by id, by
// tab (TAB_SYM_ENABLE_2D2) or by its option text ("User Define"). Keys the
// map lacks match nothing.
SettingHandlers setting_handlers(SettingRows& rows, int32_t id, int tab, bool second_generation);

// ---- after a load -----------------------------------------------------------------------

// ID_GS1_EN reads "Enable"; ID_DW_RULE goes to its first option; every rule
// and batch row from ID_RULE_BARCODE on gets its first option or initial
// text, an empty user text and its at-default flag; the keep flags of the
// clock, PIN and device-name settings are set; the rule pages and the batch
// page go (from the configuration page's tab panel, when it exists).
void refresh_after_load();
void refresh_after_load(SettingRows& rows);

// ---- default checks ---------------------------------------------------------------------

// The default rule: 1 or -1 at the default (-1: the library does not know
// the setting), 0 changed. `for_list` adds the flow-control entry that
// only the at-default flags use.
int setting_default_test(SettingRows& rows, int32_t id, bool for_list);

// 1 when ID_HOSTINTERFACE or a setting from ID_BT_AUTOPW to ID_WAND_EMUL on
// the current model's tabs differs from its default, else 0 (also without
// a tab list).
int has_changed_interface_settings();
// Refreshes the at-default flag of every setting on the current model's
// tabs: on the rule tabs (TAB_RULE1 and after) 1 exactly when the user
// text is empty, elsewhere the default rule's answer as a byte.
void is_setting_changed(int unused = 0);

}  // namespace plenzo
