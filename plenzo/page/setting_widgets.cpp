/*
 * Decides, without drawing, what a setting page does with each row of a SettingRows view.
 * editor_cell reads a row's control type and option text. setting_handlers takes the first
 * matching entry of a table chosen by library generation. refresh_after_load resets the rule rows
 * and then the rule and batch pages. setting_default_test asks the bound library whether a value
 * is at its default, and the two walks over the current model's tabs use it. Several steps write
 * texts and flags into the rows themselves.
 */
#include "plenzo/page/setting_widgets.h"

#include <string>

#include "plenzo/binding/scan_binding.h"
#include "plenzo/page/page_context.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_rules.h"

namespace plenzo {
namespace {

using kv::scan::SettingCell;

constexpr int kTabCells = 64;

bool contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

std::u16string_view bounded(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return {text, n};
}

std::u16string_view caption(const SettingCell& cell) { return bounded(cell.caption, 64); }
std::u16string_view options(const SettingCell& cell) { return bounded(cell.options, 1024); }

// The two numbers of a NUMINPUT option text "minimum|maximum".
void range_of(const SettingCell& cell, int32_t* minimum, int32_t* maximum) {
  // An option text with one field leaves the maximum at 0, and an empty one leaves both at 0.
  const std::vector<std::u16string_view> f = option_fields(cell);
  *minimum = f.size() > 0 ? decimal_value(f[0]) : 0;
  *maximum = f.size() > 1 ? decimal_value(f[1]) : 0;
}

// ---- the handler table ------------------------------------------------------------------

enum class Match { kIds, kTab, kUserDefine };

// One row of a handler table. match decides how keys are read: as setting ids, as a single tab
// key, or as ids plus the "User Define" option text. handlers and target are what a match hands
// out.
struct TableEntry {
  Match match;
  std::vector<const char16_t*> keys;  // setting keys, or the tab key
  std::vector<SettingHandler> handlers;
  HandlerTarget target = HandlerTarget::kGrid;
};

using H = SettingHandler;

// The entries both generations share, in the order both tables have them.
std::vector<TableEntry> shared_entries() {
  // Order matters, since setting_handlers stops at the first matching entry of a table.
  return {
      {Match::kIds, {u"ID_DW_RULE"}, {H::kRuleCountChanged}, HandlerTarget::kTabPanel},
      {Match::kIds, {u"ID_RULE_BARCODE"}, {H::kRuleBarcodeCell}},
      {Match::kIds, {u"ID_RULE_ASCIIRNG"}, {H::kAsciiRangeCell}},
      {Match::kIds, {u"ID_RULE_DATAMATCH"}, {H::kDataMatchCell}},
      {Match::kIds, {u"ID_RULE_ORG"}, {H::kOriginalFieldCell}},
      {Match::kIds, {u"ID_RULE_ADD"}, {H::kAddFieldCell}},
      {Match::kIds, {u"ID_RULE_TRANS"}, {H::kTransmissionCell}},
      {Match::kIds, {u"ID_OPRA_DURA_SE", u"ID_OPRA_FIXDURA", u"ID_OPRA_FIXTIMEOUT"}, {H::kDurationChoice}},
      {Match::kIds, {u"ID_GS1_EN", u"ID_GS1_RSS14", u"ID_GS1_LIMIT", u"ID_GS1_EXP"}, {H::kGs1DatabarChanged}},
      {Match::kIds, {u"ID_C25_EN", u"ID_C25_FMT"}, {H::kCode25Changed}},
      {Match::kIds, {u"ID_SERI_SUFFIX", u"ID_KB_SUFFIX"}, {H::kSettingCellClicked, H::kSuffixRowChanged}},
  };
}

const TableEntry kFixBeep{Match::kIds, {u"ID_OPRA_FIXBEEP"}, {H::kBuzzerToneChanged}};
const TableEntry kBuzzer{Match::kIds, {u"ID_OPRA_BUZZER"}, {H::kOkNgBeepChanged}};

const std::vector<TableEntry>& second_generation_table() {
  static const std::vector<TableEntry> t = [] {
    // Entries with an empty handler list still match, which ends the search. Those settings
    // therefore get no listener, even when their option text would satisfy the closing "User
    // Define" entry.
    std::vector<TableEntry> v = {
        {Match::kIds, {u"ID_READABLE"}, {H::kSymbologyToggled}},
        {Match::kTab, {u"TAB_SYM_ENABLE_2D2"}, {H::kReadableToggled}},
        {Match::kIds,
         {u"ID_OPRA_ILL", u"ID_OPRA_DECODEAIM_HH", u"ID_OPRA_DECODEAIM_HF", u"ID_OPRA_CENTERALIGN_HH",
          u"ID_OPRA_CENTERALIGN_HF"},
         {}},
        {Match::kIds, {u"ID_OPRA_MODE_FA"}, {H::kFaOperationModeChanged}},
        {Match::kIds, {u"ID_OPRA_MODE_BT"}, {H::kBtOperationModeChanged}},
        {Match::kIds, {u"ID_OPRA_MODE"}, {H::kOperationModeChanged}},
        {Match::kIds, {u"ID_OPRA_AIMERAUTO", u"ID_OPRA_TRIGDLY", u"ID_OPRA_UNIQUE", u"ID_OPRA_LIGHTSRCDU"}, {}},
    };
    // shared_entries returns a new vector on each call, so its entries can be moved out; the
    // range-for keeps that temporary alive for the loop.
    for (TableEntry& e : shared_entries()) v.push_back(std::move(e));
    v.push_back(kFixBeep);
    v.push_back(kBuzzer);
    // Keyless catch-all, placed last: any row not matched above whose option text contains "User
    // Define" gets the click handler.
    v.push_back({Match::kUserDefine, {}, {H::kSettingCellClicked}});
    return v;
  }();
  return t;
}

const std::vector<TableEntry>& first_generation_table() {
  static const std::vector<TableEntry> t = [] {
    std::vector<TableEntry> v = shared_entries();
    // Here the "User Define" entry comes before the beep entries, so a beep row whose options
    // contain "User Define" gets the click handler instead of its beep handler.
    v.push_back({Match::kUserDefine, {u"ID_BT_HIDTRANSDLY"}, {H::kSettingCellClicked}});
    v.push_back(kFixBeep);
    v.push_back(kBuzzer);
    return v;
  }();
  return t;
}

// kTab ignores the id: every setting on the named tab matches, and a negative tab index matches
// nothing.
bool matches(SettingRows& rows, const TableEntry& e, int32_t id, int tab) {
  switch (e.match) {
    case Match::kIds:
      for (const char16_t* key : e.keys)
        if (setting_id(rows, key) == id) return true;
      return false;
    case Match::kTab: {
      const int t = tab_index_by_name(e.keys[0]);
      return t >= 0 && t == tab;
    }
    case Match::kUserDefine: {
      for (const char16_t* key : e.keys)
        if (setting_id(rows, key) == id) return true;
      const SettingCell* cell = rows.row(id);  // rule rows share rule 1's texts
      return cell != nullptr && contains(options(*cell), u"User Define");
    }
  }
  return false;
}

// ---- default rule ---------------------------------------------------------------------------

struct NamedDefault {
  const char16_t* key;
  const char16_t* parameter;
  int32_t width;
};

// Settings whose default is asked by parameter name and width instead of by the row's parameter
// index; the two suffix keys share one parameter.
constexpr NamedDefault kNamedDefaults[] = {
    {u"ID_OPRA_EFIXNGMSG", u"eFixNGMsg", 16},    {u"ID_SERIALTRIGGERON", u"SerialTriggerOn", 16},
    {u"ID_SERIALTRIGGEROFF", u"SerialTriggerOff", 16}, {u"ID_PREAM", u"Preamble", 16},
    {u"ID_POSTAM", u"Postamble", 16},            {u"ID_KB_SUFFIX", u"RecordSuffix0", 2},
    {u"ID_SERI_SUFFIX", u"RecordSuffix0", 2},    {u"ID_BT_DEVNAME", u"BTDevName", 16},
    {u"ID_BT_DEVNAME_2D", u"BTDevName2D", 32},
};

int by_name(const char16_t* parameter, int32_t width) {
  auto f = scan_binding().IfDefaultValueByName;
  return f != nullptr ? f(parameter, width) : -1;
}

int by_index(const SettingCell& cell, int32_t width) {
  auto f = scan_binding().IfDefaultValue;
  // Only the low 16 bits of param are passed on as the index; e.g. param 0x00030012 passes 0x12.
  return f != nullptr ? f(cell.param & 0xFFFF, width) : -1;
}

// Calls f(id) for every setting of the current model's tabs, with the tab.
template <typename F>
void for_each_model_setting(F&& f) {
  const kv::scan::TreeRow* list = current_tab_list();
  if (list == nullptr) return;
  // Group rows (tab below 0) and tabs without a ConfTab row are skipped. The walk ends at the
  // first empty row text or after kTreeRows rows, and stops entirely once f answers true.
  for (int r = 0; r < kv::scan::kTreeRows && list[r].text[0] != 0; ++r) {
    if (list[r].tab < 0) continue;
    const kv::scan::ConfTab* tab = conf_tab(list[r].tab);
    if (tab == nullptr) continue;
    for (int i = 0; i < kTabCells && tab->cells[i] != 0; ++i)
      if (f(tab->cells[i], list[r].tab)) return;
  }
}

}  // namespace

// ---- editor cells ---------------------------------------------------------------------------

EditorCell editor_cell(SettingRows& rows, int32_t id, bool second_generation) {
  // A missing row gives the default cell, kind kNone.
  EditorCell e;
  SettingCell* cell = rows.row(id);
  if (cell == nullptr) return e;
  switch (cell->control_type) {
    case kv::scan::kControlCombox: e.kind = EditorKind::kCombo; break;
    case kv::scan::kControlTextInput:
      e.kind = EditorKind::kText;
      e.max_length = decimal_value(options(*cell));
      e.keep_box = true;
      break;
    case kv::scan::kControlNumTextInput:
      e.kind = EditorKind::kDigits;
      e.max_length = decimal_value(options(*cell));
      break;
    case kv::scan::kControlNumInput:
      e.kind = EditorKind::kNumber;
      range_of(*cell, &e.minimum, &e.maximum);
      // Only the exact maximum 8000 is capped. The row's current text is rewritten here, so the
      // cap changes the library's value too.
      if (!second_generation && e.maximum == 8000) {
        e.maximum = 98;
        if (current_text(*cell) == u"8000") set_current_text(*cell, u"98");
      }
      // The minimum partner is the setting just before, when it is a number too.
      if (contains(caption(*cell), u"Maximum Length")) {
        // E.g. a "Maximum Length" row of id 1201 pairs with 1200 only when row 1200 is a NUMINPUT;
        // otherwise partner stays 0.
        const SettingCell* partner = rows.row(id - 1);
        if (partner != nullptr && partner->control_type == kv::scan::kControlNumInput) e.partner = id - 1;
      }
      break;
    case kv::scan::kControlDateTimeInput:
      // With the first-generation library a date-time row stays kNone.
      if (second_generation) e.kind = EditorKind::kDateTime;
      break;
    default: break;
  }
  if (second_generation && id == setting_id(rows, u"ID_TS_SETDATE")) e.keep_box = true;
  return e;
}

// ---- handlers -------------------------------------------------------------------------------

const char* handler_name(SettingHandler h) {
  switch (h) {
    case H::kNone: return "";
    case H::kSymbologyToggled: return "on_symbology_toggled";
    case H::kReadableToggled: return "on_readable_toggled";
    case H::kFaOperationModeChanged: return "on_fa_operation_mode_changed";
    case H::kBtOperationModeChanged: return "on_bt_operation_mode_changed";
    case H::kOperationModeChanged: return "on_operation_mode_changed";
    case H::kRuleCountChanged: return "on_rule_count_changed";
    case H::kRuleBarcodeCell: return "on_rule_barcode_cell";
    case H::kAsciiRangeCell: return "on_ascii_range_cell";
    case H::kDataMatchCell: return "on_data_match_cell";
    case H::kOriginalFieldCell: return "on_original_field_cell";
    case H::kAddFieldCell: return "on_add_field_cell";
    case H::kTransmissionCell: return "on_transmission_cell";
    case H::kDurationChoice: return "on_duration_choice";
    case H::kGs1DatabarChanged: return "on_gs1_databar_changed";
    case H::kCode25Changed: return "on_code25_changed";
    case H::kSettingCellClicked: return "on_setting_cell_clicked";
    case H::kSuffixRowChanged: return "on_suffix_row_changed";
    case H::kBuzzerToneChanged: return "on_buzzer_tone_changed";
    case H::kOkNgBeepChanged: return "on_ok_ng_beep_changed";
  }
  return "";
}

SettingHandlers setting_handlers(SettingRows& rows, int32_t id, int tab, bool second_generation) {
  SettingHandlers out;
  if (id <= 1000) return out;  // no setting, or the map's "no setting" row
  // The rows of rule n carry the id of rule 1's row in their id field, so
  // every rule page's cells get the rule editors.
  const SettingCell* cell = rows.row(id);
  // A row whose id field is 1000 or less is matched under the asked id itself.
  const int32_t key_id = cell != nullptr && cell->id > 1000 ? cell->id : id;
  const auto& table = second_generation ? second_generation_table() : first_generation_table();
  // The first match wins; no match leaves no handlers and the grid target.
  for (const TableEntry& e : table) {
    if (!matches(rows, e, key_id, tab)) continue;
    out.handlers = e.handlers;
    out.target = e.target;
    break;
  }
  return out;
}

// ---- after a load ---------------------------------------------------------------------------

void refresh_after_load() {
  BoundSettingRows rows;
  refresh_after_load(rows);
}

void refresh_after_load(SettingRows& rows) {
  if (SettingCell* gs1 = rows.row(setting_id(rows, u"ID_GS1_EN"))) set_current_text(*gs1, u"Enable");

  if (SettingCell* dw = rows.row(setting_id(rows, u"ID_DW_RULE"))) {
    const std::vector<std::u16string_view> f = option_fields(*dw);
    // Flags are set only when the text actually changes; a row without options is left as it is.
    if (!f.empty() && current_text(*dw) != f[0]) {
      set_current_text(*dw, std::u16string(f[0]));
      dw->modified_flag = 1;
      dw->default_flag = 1;
    }
  }

  // Rows end at the first id below 1, or with the table.
  int end_row = 0;
  // E.g. rows 1000 to 1299 with ids of 1 or more and row 1300 with id 0 give end_row 300.
  while (end_row < kv::scan::kSettingRows) {
    const SettingCell* c = rows.row(1000 + end_row);
    if (c == nullptr || c->id < 1) break;
    ++end_row;
  }

  const SettingCell* base = rows.row(1000);
  const int32_t first = setting_id(rows, u"ID_RULE_BARCODE");
  // Starts at ID_RULE_BARCODE's row index (id 1400 gives index 400). When the key is missing, it
  // starts at end_row, so nothing is reset.
  for (int i = first > 0 ? first - 1000 : end_row; i < end_row; ++i) {
    SettingCell& c = *rows.row(1000 + i);
    set_user_text(c, u"");
    if (c.control_type == kv::scan::kControlCombox) {
      const std::vector<std::u16string_view> f = option_fields(c);
      if (!f.empty() && current_text(c) != f[0]) {
        set_current_text(c, std::u16string(f[0]));
        c.modified_flag = 1;
      }
    } else if (const char16_t* initial = kv::scan::setting_range_text(base, c)) {
      const std::u16string_view text = bounded(initial, kv::scan::kRangeTextChars);
      if (current_text(c) != text) {
        set_current_text(c, text);
        c.modified_flag = 1;
      }
    }
    // Every reset row is marked at default whether or not it changed; modified_flag marks only the
    // rows whose text changed.
    c.default_flag = 1;
  }

  // A key the map lacks, or an id past the counted rows, gets no keep flag.
  for (const char16_t* key : {u"ID_TS_SETDATE", u"ID_BT_PINCODE", u"ID_BT_DEVNAME", u"ID_BT_DEVNAME_2D"}) {
    const int32_t id = setting_id(rows, key);
    if (id > 0 && id - 1000 < end_row) rows.row(id)->keep_flag = 1;
  }

  // n 0 removes every rule page. The batch reset below runs even without a tab panel, and then
  // only clears the batch elements.
  if (TabPages* pages = configuration_tab_pages()) update_rule_tabs(*pages, 0);
  refresh_batch_tab(configuration_tab_pages(), rows);
}

// ---- default checks -------------------------------------------------------------------------

int setting_default_test(SettingRows& rows, int32_t id, bool for_list) {
  // Missing rows and ids up to 1000 answer -1 without asking the library.
  const SettingCell* cell = rows.row(id);
  if (cell == nullptr || id <= 1000) return -1;
  for (const NamedDefault& d : kNamedDefaults)
    if (setting_id(rows, d.key) == id) return by_name(d.parameter, d.width);
  if (id == setting_id(rows, u"ID_BT_PINCODE")) return by_index(*cell, 8);
  // Only the list check asks about the handshake setting; otherwise it falls through to the
  // generic rules below.
  if (for_list && id == setting_id(rows, u"ID_SERI_HANDSHAK")) return by_name(u"UARTRTSCTSOnOff", 3);
  if (cell->control_type == kv::scan::kControlNumInput) {
    int32_t minimum = 0, maximum = 0;
    range_of(*cell, &minimum, &maximum);
    // Width 1 for maximums up to 256, else 2: maximum 255 asks with width 1, maximum 8000 with
    // width 2.
    return by_index(*cell, maximum <= 256 ? 1 : 2);
  }
  return by_index(*cell, 1);
}

int has_changed_interface_settings() {
  BoundSettingRows rows;
  const int32_t host = setting_id(rows, u"ID_HOSTINTERFACE");
  const int32_t from = setting_id(rows, u"ID_BT_AUTOPW"), to = setting_id(rows, u"ID_WAND_EMUL");
  int changed = 0;
  for_each_model_setting([&](int32_t id, int) {
    // Only ID_HOSTINTERFACE and ids from ID_BT_AUTOPW to ID_WAND_EMUL inclusive count, each part
    // only when its keys resolve above 0. The first counted setting the default test answers 0 for
    // ends the walk.
    const bool counted = (host > 0 && id == host) || (from > 0 && to > 0 && id >= from && id <= to);
    if (counted && setting_default_test(rows, id, false) == 0) changed = 1;
    return changed != 0;
  });
  return changed;
}

void is_setting_changed(int) {
  BoundSettingRows rows;
  // Without TAB_RULE1, every tab uses the default test.
  const int rule1 = tab_index_by_name(u"TAB_RULE1");
  for_each_model_setting([&](int32_t id, int tab) {
    SettingCell* cell = rows.row(id);
    if (cell == nullptr) return false;
    // Rule tabs are every tab index from TAB_RULE1 on. Elsewhere the default test's answer is
    // stored as a byte, so -1 (unknown setting) becomes 255.
    if (rule1 >= 0 && tab >= rule1)
      cell->default_flag = user_text(*cell).empty() ? 1 : 0;
    else
      cell->default_flag = static_cast<uint8_t>(setting_default_test(rows, id, true));
    return false;
  });
}

}  // namespace plenzo
