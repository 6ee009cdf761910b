/*
 * Carries out the special-setting handlers on a set of setting rows, reaching widgets only through
 * a HandlerView. A handler reads the editor cell or selected row from the view, changes row texts,
 * option values and the modified flag through the setting_values helpers, and sometimes reads or
 * writes library beep bytes or calls the bound library. Inputs it opens (ASCII, number, layout
 * browser) answer later through on_ascii_setting_entered, on_number_entered or
 * on_keyboard_layout_chosen, so the request records which setting to write. Partner rules rewrite
 * other rows' current texts so that related settings agree.
 */
#include "plenzo/handlers/setting_handlers.h"

#include <initializer_list>

#include "plenzo/binding/scan_binding.h"
#include "libplenzo/host/host.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "plenzo/values/setting_rules.h"
#include "scan/plain_errors.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

namespace {

using kv::scan::SettingCell;

// Upper bound on the editor text taken from the view; longer text is cut to this length.
constexpr size_t kEditorTextChars = 256;

bool contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

// Ids of 0 or below never match, so a missing editor or unknown key never counts as one of the
// keys.
bool is_one_of(SettingRows& rows, int32_t id, std::initializer_list<const char16_t*> keys) {
  if (id <= 0) return false;
  for (const char16_t* key : keys)
    if (setting_id(rows, key) == id) return true;
  return false;
}

// Both lookups give null for an id of 0 or below, and callers treat null as "do nothing".
SettingCell* row_of(SettingRows& rows, int32_t id) { return id > 0 ? rows.row(id) : nullptr; }
SettingCell* row_by_key(SettingRows& rows, const char16_t* key) { return row_of(rows, setting_id(rows, key)); }

// What grid messages 24 and 25 do on a bound row: the text, then the flag.
void write_current(SettingCell& cell, std::u16string_view text) {
  set_current_text(cell, text);
  cell.modified_flag = 1;
}
void write_user(SettingCell& cell, std::u16string_view text) {
  set_user_text(cell, text);
  cell.modified_flag = 1;
}

// Option index of a chosen text: combo rows show their options up to the
// first '\', so that is what the chosen text is compared with.
int chosen_index(const SettingCell& cell, std::u16string_view text) {
  // The last argument is true only for combo rows, so only those compare against the option text
  // before its first '\'.
  return option_index(cell, text, cell.control_type == kv::scan::kControlCombox);
}

// The text between the first pair of "'" ("Default 'A'" gives "A").
std::u16string quoted(std::u16string_view text) {
  // Returns empty when there is no opening quote or no closing quote after it ("Default 'A" gives
  // "").
  const size_t open = text.find(u'\'');
  if (open == std::u16string_view::npos) return {};
  const size_t close = text.find(u'\'', open + 1);
  if (close == std::u16string_view::npos) return {};
  return std::u16string(text.substr(open + 1, close - open - 1));
}

// Cuts the view's text to kEditorTextChars, so a 300-character editor text becomes its first 256
// characters.
std::u16string editor_text(HandlerView& view) {
  std::u16string t = view.editor_text();
  if (t.size() > kEditorTextChars) t.resize(kEditorTextChars);
  return t;
}

// ---- the library's beep bytes -------------------------------------------------------------

int beep_byte(const char16_t* name) {
  // -1 when the binding has no get_chars or the library returns null; callers compare against 0 to
  // 4, so -1 matches no case.
  auto get = scan_binding().get_chars;
  const uint8_t* p = get != nullptr ? get(name) : nullptr;
  return p != nullptr ? *p : -1;
}

// Writes one byte; with no put_chars in the binding the write is skipped silently.
void put_beep_byte(const char16_t* name, uint8_t value) {
  if (auto put = scan_binding().put_chars) put(name, &value, 1);
}

constexpr char16_t kNgBeep[] = u"eFixMntNGBeepOn";
constexpr char16_t kGoodReadBeep[] = u"BeeperGROnOff";
constexpr char16_t kGoodReadPitch[] = u"BeeperGRPitch";

// ---- number answers ------------------------------------------------------------------------

struct NumberTarget {
  // Which row a number answer writes, the accepted range, and the option set when the input is
  // cancelled.
  const char16_t* key;  // null: the setting that opened the input
  int32_t minimum, maximum;
  int cancel_option;
};

// For example kScanDuration accepts 1 to 99 and on cancel sets ID_OPRA_DURA_SE to option 8; kMsec
// accepts 1 to 250 on the opening setting and cancels to option 0.
NumberTarget number_target(NumberAnswer answer) {
  switch (answer) {
    case NumberAnswer::kFixedDuration: return {u"ID_OPRA_FIXDURA", 1, 99, 9};
    case NumberAnswer::kScanDuration: return {u"ID_OPRA_DURA_SE", 1, 99, 8};
    case NumberAnswer::kFixedTimeout: return {u"ID_OPRA_FIXTIMEOUT", 1, 99, 8};
    case NumberAnswer::kMsec: return {nullptr, 1, 250, 0};
    case NumberAnswer::kDiscard: break;
  }
  // kDiscard gets an empty target; on_number_entered returns before using it.
  return {nullptr, 0, 0, 0};
}

// The number input starts from the row's user text, or "1" when that is empty.
std::u16string default_number_text(const SettingCell& cell) {
  std::u16string_view u = user_text(cell);
  return u.empty() ? std::u16string(u"1") : std::u16string(u);
}

// Redraw first so the grid shows the new texts, then the operation tabs are updated.
void refresh(HandlerView& view) {
  view.redraw();
  view.update_operation_tabs();
}

// ---- symbology presets ----------------------------------------------------------------------

const char16_t* const kPresetOn[] = {u"ID_C128_EN", u"ID_GS128_EN", u"ID_UPC_A",  u"ID_UPC_E",
                                     u"ID_EAN_13",  u"ID_EAN_8",    u"ID_CBR_EN", u"ID_C39_EN",
                                     u"ID_I25_EN",  u"ID_C93_EN",   u"ID_GS1_RSS14", u"ID_GS1_LIMIT"};
// Enabled only by the "Auto" preset; "Popular 1D" turns these off.
const char16_t* const kPresetAutoOnly[] = {u"ID_GS1_EXP", u"ID_PDF417_EN", u"ID_QR_EN",
                                           u"ID_MQR_EN",  u"ID_DM_EN",     u"ID_AZ_EN"};
const char16_t* const kPresetOff[] = {
    u"ID_C11_EN",      u"ID_MSI_EN",       u"ID_UK_EN",       u"ID_TELE_EN",    u"ID_IATA_EN",
    u"ID_C25_STD_EN",  u"ID_C25_MATRIX_EN", u"ID_C25_CHINA_EN", u"ID_C39_TRIO",  u"ID_COMPOS_EN",
    u"ID_MPDF417_EN",  u"ID_KOREA_EN",     u"ID_CDBF_EN",     u"ID_C39STAR_EN", u"ID_C16K_EN",
    u"ID_C49_EN",      u"ID_MC_EN",        u"ID_CS_EN",       u"ID_AUSPOS_EN",  u"ID_USPL_EN",
    u"ID_USPO_EN",     u"ID_BRITISH_EN",   u"ID_JPPOST_EN",   u"ID_NL_EN",      u"ID_IM_EN"};

// Empty text when the key has no row, so comparisons against a mode name are then false.
std::u16string current_of(SettingRows& rows, const char16_t* key) {
  const SettingCell* c = row_by_key(rows, key);
  return c != nullptr ? std::u16string(current_text(*c)) : std::u16string();
}

}  // namespace

// ---- dispatch ------------------------------------------------------------------------------

bool run_setting_handler(SettingHandler handler, HandlerView& view) {
  // Uses the bound library's setting rows.
  BoundSettingRows rows;
  return run_setting_handler(rows, handler, view);
}

// Each listed handler runs and returns true; any other handler is left to the caller with false.
bool run_setting_handler(SettingRows& rows, SettingHandler handler, HandlerView& view) {
  using H = SettingHandler;
  switch (handler) {
    case H::kSymbologyToggled: on_symbology_toggled(rows, view); return true;
    case H::kReadableToggled: on_readable_toggled(rows, view); return true;
    case H::kFaOperationModeChanged: on_fa_operation_mode_changed(rows, view); return true;
    case H::kBtOperationModeChanged: on_bt_operation_mode_changed(rows, view); return true;
    case H::kOperationModeChanged: on_operation_mode_changed(rows, view); return true;
    case H::kDurationChoice: on_duration_choice(rows, view); return true;
    case H::kGs1DatabarChanged: on_gs1_databar_changed(rows, view); return true;
    case H::kCode25Changed: on_code25_changed(rows, view); return true;
    case H::kSettingCellClicked: on_setting_cell_clicked(rows, view); return true;
    case H::kSuffixRowChanged: on_suffix_row_changed(rows, view); return true;
    case H::kBuzzerToneChanged: on_buzzer_tone_changed(rows, view); return true;
    case H::kOkNgBeepChanged: on_ok_ng_beep_changed(rows, view); return true;
    default: return false;
  }
}

// ---- user-defined values --------------------------------------------------------------

int32_t ascii_input_max_bytes(SettingRows& rows, int32_t id) {
  // Checks run in order, so the first matching group decides the size.
  if (is_one_of(rows, id, {u"ID_PREAM", u"ID_POSTAM", u"ID_OPRA_EFIXNGMSG"})) return 15;
  if (is_one_of(rows, id, {u"ID_SERIALTRIGGERON", u"ID_SERIALTRIGGEROFF"})) return 10;
  const int32_t batch_char = setting_id(rows, u"ID_BATRULE_CHAR");
  // The batch edit slot is 64 ids past ID_BATRULE_CHAR: with that key at id 300, only id 364 gets
  // 4 bytes.
  if (batch_char > 0 && id == batch_char + 64) return 4;
  return 1;
}

// The answers of the inputs opened here arrive later through the selected row, not this editor.
void on_setting_cell_clicked(SettingRows& rows, HandlerView& view) {
  const int32_t id = view.editor_setting();
  SettingCell* cell = row_of(rows, id);
  if (cell == nullptr) return;
  const std::u16string text = editor_text(view);
  if (contains(text, u"User Define")) {
    if (id == setting_id(rows, u"ID_KB_LAYOUT_ST")) {
      view.open_layout_browser();
    } else {
      AsciiInputRequest r;
      r.setting = id;
      r.max_bytes = ascii_input_max_bytes(rows, id);
      r.text = user_text(*cell);
      size_t n = 0;
      while (n < std::size(cell->caption) && cell->caption[n] != 0) ++n;
      r.title.assign(cell->caption, n);
      view.open_ascii_input(r);
    }
  } else if (contains(text, u"Default '")) {
    // The user text becomes the quoted character of the current text.
    write_user(*cell, quoted(current_text(*cell)));
  } else if (contains(text, u"msec")) {
    // The answer goes to the setting that opened the input.
    NumberInputRequest r;
    r.answer = NumberAnswer::kMsec;
    r.setting = id;
    r.title = u"User Define(1~250 Seconds)";
    r.minimum = 1;
    r.maximum = 250;
    r.text = default_number_text(*cell);
    view.open_number_input(r);
  } else {
    write_user(*cell, u"");
  }
  view.update_operation_tabs();
}

// Returning 1 keeps the ASCII input open so the user can change the text.
int on_ascii_setting_entered(SettingRows& rows, HandlerView& view, std::u16string_view display_text) {
  const int32_t id = view.selected_setting();
  SettingCell* cell = row_of(rows, id);
  if (cell == nullptr) return 0;
  // An empty display text means no usable bytes: the row falls back to its first option.
  if (!display_text.empty()) {
    const bool trigger = is_one_of(rows, id, {u"ID_SERIALTRIGGERON", u"ID_SERIALTRIGGEROFF"});
    // Byte 0x07 first makes the scanner beep remotely: "[BEL]" in the
    // serial names, "[F1]" in the keyboard names.
    if (trigger && (display_text.starts_with(u"[BEL]") || display_text.starts_with(u"[F1]"))) {
      view.message_box(kRemoteBeepText, u"Warning", 1);
      return 1;
    }
    write_user(*cell, display_text);
  } else {
    // Entry 0 is shown without notification and its text becomes the current text; the user text
    // is emptied, except that a symbology tab row showing "Default '" keeps the quoted character.
    view.select_editor_entry(0);
    const std::u16string shown = editor_text(view);
    write_current(*cell, shown);
    write_user(*cell, u"");
    if (symbology_id_tab_index(id) && contains(shown, u"Default '")) write_user(*cell, quoted(shown));
  }
  // Both suffix rows show entry 1 afterwards and the other suffix is brought in line by
  // sync_record_suffix.
  if (is_one_of(rows, id, {u"ID_SERI_SUFFIX", u"ID_KB_SUFFIX"})) {
    view.select_editor_entry(1);
    sync_record_suffix(rows, id);
  }
  view.update_operation_tabs();
  return 0;
}

void on_suffix_edited(SettingRows& rows, HandlerView& view) {
  const int32_t id = view.selected_setting();
  SettingCell* cell = row_of(rows, id);
  if (cell == nullptr) return;
  // With a user text, only rows whose caption contains "ID Definition" are reset; other rows
  // return without redraw or tab update.
  if (!user_text(*cell).empty()) {
    size_t n = 0;
    while (n < std::size(cell->caption) && cell->caption[n] != 0) ++n;
    if (!contains(std::u16string_view(cell->caption, n), u"ID Definition")) return;
    // The value is reset before the current text is read, so the quoted character comes from the
    // text left by set_setting_value.
    set_setting_value(rows, id, 0);
    write_user(*cell, quoted(current_text(*cell)));
  } else if (is_one_of(rows, id, {u"ID_SERI_SUFFIX", u"ID_KB_SUFFIX"})) {
    // Entry 1 of this suffix's own list, and the other suffix by the
    // suffix rule: the two lists name the same suffix by different texts
    // (serial "CR(0DH)" is keyboard "ENTER"), so one text cannot serve both.
    view.select_editor_entry(1);
    // The current text is only rewritten, and the modified flag only set, when entry 1's text
    // differs.
    const std::u16string shown = editor_text(view);
    if (current_text(*cell) != shown) write_current(*cell, shown);
    sync_record_suffix(rows, id);
  } else {
    // Any other row without user text goes back to option 0 with an empty user text.
    set_setting_value(rows, id, 0);
    write_user(*cell, u"");
  }
  view.redraw();
  view.update_operation_tabs();
}

void on_suffix_row_changed(SettingRows& rows, HandlerView& view) {
  const int32_t id = view.editor_setting();
  if (id > 0) sync_record_suffix(rows, id);
  view.update_operation_tabs();
}

// A cancel clears the keyboard layout row's user text and sets it to option 0, then redraws.
int on_keyboard_layout_chosen(SettingRows& rows, HandlerView& view, bool cancelled, std::u16string_view path) {
  if (cancelled) {
    const int32_t id = setting_id(rows, u"ID_KB_LAYOUT_ST");
    if (SettingCell* cell = row_of(rows, id)) {
      write_user(*cell, u"");
      set_setting_value(rows, id, 0);
    }
    refresh(view);
    return 0;
  }
  // An empty path reports kPlainBadFile and returns 1 so the browser stays open.
  if (path.empty()) {
    view.show_error(kPlainBadFile);
    return 1;
  }
  auto set_layout = scan_binding().set_Layout;
  const std::u16string p(path);
  // A binding without set_Layout yields kPlainMismatch, which is shown like any other nonzero
  // result.
  const int result = set_layout != nullptr ? set_layout(p.c_str()) : kPlainMismatch;
  if (result != 0) view.show_error(result);
  view.update_operation_tabs();
  return 0;
}

// ---- durations and number answers ----------------------------------------------------

void on_duration_choice(SettingRows& rows, HandlerView& view) {
  // A choice without "User Define" only empties the user text and returns without updating the
  // tabs.
  const int32_t id = view.editor_setting();
  SettingCell* cell = row_of(rows, id);
  if (cell == nullptr) return;
  const std::u16string text = editor_text(view);
  if (!contains(text, u"User Define")) {
    write_user(*cell, u"");
    return;
  }
  NumberInputRequest r;
  r.setting = id;
  r.title = u"User Define(1~99 Seconds)";
  r.minimum = 1;
  r.maximum = 99;
  r.text = default_number_text(*cell);
  // The option text picks the answer: "1-99(second)" the fixed timeout, "1~99(second)" the scan
  // duration, "50" the fixed duration; a "User Define" text matching none keeps kDiscard, so the
  // input opens but its answer is dropped.
  if (contains(text, u"1-99(second)"))
    r.answer = NumberAnswer::kFixedTimeout;
  else if (contains(text, u"1~99(second)"))
    r.answer = NumberAnswer::kScanDuration;
  else if (contains(text, u"50"))
    r.answer = NumberAnswer::kFixedDuration;
  view.open_number_input(r);
  view.update_operation_tabs();
}

int on_number_entered(SettingRows& rows, HandlerView& view, const NumberInputRequest& request, bool cancelled,
                      int32_t value) {
  // A kDiscard answer returns without redraw.
  if (request.answer == NumberAnswer::kDiscard) return 0;
  const NumberTarget t = number_target(request.answer);
  // Keyed targets write their named row whatever setting opened the input; kMsec writes the
  // setting stored in the request.
  const int32_t id = t.key != nullptr ? setting_id(rows, t.key) : request.setting;
  SettingCell* cell = row_of(rows, id);
  if (cancelled) {
    if (cell != nullptr) {
      write_user(*cell, u"");
      set_setting_value(rows, id, t.cancel_option);
    }
  } else {
    // Out of range returns 1 before any write or refresh; with kMsec, 0 or 251 keep the input
    // open.
    if (value < t.minimum || value > t.maximum) return 1;
    if (cell != nullptr) write_user(*cell, decimal_text(value));
  }
  refresh(view);
  return 0;
}

// ---- partner rules ---------------------------------------------------------------------

void on_buzzer_tone_changed(SettingRows& rows, HandlerView& view) {
  SettingCell* beep = row_of(rows, view.editor_setting());
  if (beep == nullptr) return;
  // i is the chosen option of ID_OPRA_FIXBEEP; options 1 and 3 set the NG byte to 1, others to 0.
  const int i = chosen_index(*beep, editor_text(view));
  put_beep_byte(kNgBeep, i == 1 || i == 3 ? 1 : 0);
  SettingCell* buzzer = row_by_key(rows, u"ID_OPRA_BUZZER");
  // Options 0 and 3 mute the buzzer row and turn the good-read byte off; options 1 and 2 turn it
  // on and show the tone of the stored pitch.
  if (i == 0 || i == 3) {
    if (buzzer != nullptr) write_current(*buzzer, u"Buzzer tone - mute");
    put_beep_byte(kGoodReadBeep, 0);
  } else {
    put_beep_byte(kGoodReadBeep, 1);
    static const char16_t* const kTones[] = {u"Buzzer tone - low", u"Buzzer tone - medium", u"Buzzer tone - high",
                                             u"Buzzer tone - extremely high"};
    const int pitch = beep_byte(kGoodReadPitch);
    // A pitch byte outside 1 to 4 (including -1 when unreadable) leaves the buzzer row's text as
    // it is.
    if (buzzer != nullptr && pitch >= 1 && pitch <= 4) write_current(*buzzer, kTones[pitch - 1]);
  }
  view.update_operation_tabs();
}

void on_ok_ng_beep_changed(SettingRows& rows, HandlerView& view) {
  SettingCell* buzzer = row_of(rows, view.editor_setting());
  if (buzzer == nullptr) return;
  // i is the chosen buzzer option, stored as the pitch byte when above 0; g is the NG byte, for
  // example i = 2 with g = 1 writes pitch 2 and shows "Enable Both OK and NG Beeps".
  const int i = chosen_index(*buzzer, editor_text(view));
  const int g = beep_byte(kNgBeep);
  SettingCell* beep = row_by_key(rows, u"ID_OPRA_FIXBEEP");
  const char16_t* text = nullptr;
  if (i > 0) {
    put_beep_byte(kGoodReadBeep, 1);
    put_beep_byte(kGoodReadPitch, static_cast<uint8_t>(i));
    if (g == 0 || g == 2) text = u"Enable OK Beep";
    if (g == 1 || g == 3) text = u"Enable Both OK and NG Beeps";
  } else {
    put_beep_byte(kGoodReadBeep, 0);
    put_beep_byte(kGoodReadPitch, 0);
    if (g == 0 || g == 2) text = u"Disable Both OK and NG Beeps";
    if (g == 1 || g == 3) text = u"Enable NG Beep";
  }
  // An NG byte other than 0 to 3 leaves text null, so ID_OPRA_FIXBEEP is not rewritten.
  if (beep != nullptr && text != nullptr) write_current(*beep, text);
  view.update_operation_tabs();
}

void on_gs1_databar_changed(SettingRows& rows, HandlerView& view) {
  const int32_t id = view.editor_setting();
  SettingCell* cell = row_of(rows, id);
  if (cell == nullptr) return;
  const int i = chosen_index(*cell, editor_text(view));
  static const char16_t* const kKinds[] = {u"ID_GS1_RSS14", u"ID_GS1_LIMIT", u"ID_GS1_EXP"};
  // Changing one of the three DataBar kinds: any option above 0 enables ID_GS1_EN, option 0
  // disables it only when all three kinds' current texts read "Disable".
  if (is_one_of(rows, id, {kKinds[0], kKinds[1], kKinds[2]})) {
    SettingCell* enable = row_by_key(rows, u"ID_GS1_EN");
    if (enable != nullptr) {
      if (i > 0) {
        write_current(*enable, u"Enable");
      } else {
        bool all_off = true;
        for (const char16_t* key : kKinds)
          if (current_of(rows, key) != u"Disable") all_off = false;
        if (all_off) write_current(*enable, u"Disable");
      }
    }
  } else if (id == setting_id(rows, u"ID_GS1_EN") && i == 0) {
    for (const char16_t* key : kKinds)
      if (SettingCell* c = row_by_key(rows, key)) write_current(*c, u"Disable");
  }
  view.update_operation_tabs();
}

void on_code25_changed(SettingRows& rows, HandlerView& view) {
  const int32_t id = view.editor_setting();
  SettingCell* cell = row_of(rows, id);
  if (cell == nullptr) return;
  // Enabling Code 2 of 5 resets its format to option 0; setting the enable row to option 0 shows
  // the format as "Disable"; changing the format re-enables the enable row.
  const int32_t enable_id = setting_id(rows, u"ID_C25_EN"), format_id = setting_id(rows, u"ID_C25_FMT");
  if (id == enable_id) {
    if (SettingCell* format = row_of(rows, format_id)) {
      if (chosen_index(*cell, editor_text(view)) > 0)
        set_setting_value(rows, format_id, 0);
      else
        set_current_text(*format, u"Disable");
      // Set in both branches, since set_current_text alone does not mark the row.
      format->modified_flag = 1;
    }
  } else if (id == format_id) {
    if (SettingCell* enable = row_of(rows, enable_id)) write_current(*enable, u"Enable");
  }
  view.update_operation_tabs();
}

void on_symbology_toggled(SettingRows& rows, HandlerView& view) {
  if (row_of(rows, view.editor_setting()) == nullptr) return;
  const std::u16string text = editor_text(view);
  if (contains(text, u"User Define")) return;
  // "User Define" returns first, so it never applies a preset even if the text also holds "Auto".
  const bool automatic = contains(text, u"Auto");
  if (!automatic && !contains(text, u"Popular 1D")) return;
  // Order is fixed: the on list, then the auto-only list, then the off list; ends with a redraw
  // but no tab update.
  for (const char16_t* key : kPresetOn) set_setting_by_name(rows, key, 1);
  for (const char16_t* key : kPresetAutoOnly) set_setting_by_name(rows, key, automatic ? 1 : 0);
  for (const char16_t* key : kPresetOff) set_setting_by_name(rows, key, 0);
  view.redraw();
}

void on_readable_toggled(SettingRows& rows, HandlerView& view) {
  if (row_of(rows, view.editor_setting()) == nullptr) return;
  // Option 2 of ID_READABLE is its "User Define" entry.
  set_setting_by_name(rows, u"ID_READABLE", 2);
  view.redraw();
}

void set_setting_by_name(SettingRows& rows, const char16_t* key, int n) {
  set_setting_value(rows, setting_id(rows, key), n);
}

// ---- host page -------------------------------------------------------------------------

void apply_host_option(SettingRows& rows, int row, std::u16string_view entry) {
  SettingCell* host = row_by_key(rows, u"ID_HOSTINTERFACE");
  if (host == nullptr) return;
  // The row's host code as decimal text; when the current text already holds it, the user text is
  // kept unchanged.
  const std::u16string code = decimal_text(host_entry_for_option(row));
  if (current_text(*host) == code) return;
  set_current_text(*host, code);
  set_user_text(*host, entry);
  host->modified_flag = 1;
}

void refresh_host_interface(SettingRows& rows, HandlerView& view) {
  const SettingCell* host = row_by_key(rows, u"ID_HOSTINTERFACE");
  if (host == nullptr) return;
  // The current text is parsed as a decimal code and mapped back to a grid row.
  view.select_row(host_entry_for_value(decimal_value(current_text(*host))));
}

std::u16string host_interface_caption(std::u16string_view entry) {
  if (contains(entry, u"RS-232")) return u"Serial Interface Control";
  if (contains(entry, u"Wand") || contains(entry, u"Laser")) return u"Wand Emulation Control";
  return u"Keyboard Interface Control";
}

void on_host_interface_changed(HandlerView& view) {
  char16_t dir[4096];
  kv::host::exe_directory(dir, std::size(dir));
  // "bin" is appended directly to the directory text returned by exe_directory.
  const std::u16string folder = std::u16string(dir) + u"bin";
  auto new_config = scan_binding().NewConfig;
  const int result = new_config != nullptr ? new_config(full_data_name(), current_model_name().c_str(),
                                                        current_revision().c_str(), folder.c_str())
                                           : kPlainMismatch;
  // On a failed new configuration the error is shown and nothing is reloaded or redrawn.
  if (result != 0) {
    view.show_error(result);
    return;
  }
  // Without a selected row the configuration is still new, but no page is reloaded and nothing is
  // redrawn.
  const int row = view.selected_row();
  if (row < 0) return;
  const int tab = find_model_tab_index(host_interface_caption(view.row_text(row)));
  if (tab >= 0) load_settings_from_device(tab);
  refresh(view);
}

int find_model_tab_index(std::u16string_view caption) {
  const kv::scan::TreeRow* list = current_tab_list();
  if (list == nullptr) {
    report_value_error(kPlainVersion);
    return -1;
  }
  // Walks at most kTreeRows rows and stops at the first row with empty text; rows with a negative
  // tab are skipped.
  for (int r = 0; r < kv::scan::kTreeRows && list[r].text[0] != 0; ++r) {
    if (list[r].tab < 0) continue;
    size_t n = 0;
    while (n < std::size(list[r].text) && list[r].text[n] != 0) ++n;
    if (std::u16string_view(list[r].text, n) == caption) return list[r].tab;
  }
  return -1;
}

// ---- operation-mode marks ----------------------------------------------------------------

void fill_operation_modes(HandlerView& view, std::u16string_view mode, bool fa) {
  auto clear = [&view](std::initializer_list<int> rows) {
    for (int r : rows) view.clear_row_mark(r);
  };
  // Rows are grid positions; for example "Trigger mode" clears 1, 2, 3, 5 and 7, and "Presentation
  // mode" clears 6, 4 and 8.
  if (mode == u"Trigger mode") clear({1, 2});
  // The FA page skips row 9 for "Multiple Read mode".
  if (!fa && mode == u"Multiple Read mode") clear({9});
  if (mode == u"Presentation mode") clear({6});
  // Presentation, Force and Diagnostic modes clear rows 4 and 8; every other mode, including an
  // empty text, clears 3, 5 and 7.
  if (mode != u"Presentation mode" && mode != u"Force mode" && mode != u"Diagnostic mode")
    clear({3, 5, 7});
  else
    clear({4, 8});
}

void fill_trigger_modes(SettingRows& rows, HandlerView& view) {
  fill_operation_modes(view, current_of(rows, u"ID_OPRA_MODE"), false);
}
void fill_bt_operation_modes(SettingRows& rows, HandlerView& view) {
  fill_operation_modes(view, current_of(rows, u"ID_OPRA_MODE_BT"), false);
}
void fill_fa_operation_modes(SettingRows& rows, HandlerView& view) {
  fill_operation_modes(view, current_of(rows, u"ID_OPRA_MODE_FA"), true);
}

void on_operation_mode_changed(SettingRows& rows, HandlerView& view) {
  fill_trigger_modes(rows, view);
  view.update_operation_tabs();
}
void on_bt_operation_mode_changed(SettingRows& rows, HandlerView& view) {
  fill_bt_operation_modes(rows, view);
  view.update_operation_tabs();
}
void on_fa_operation_mode_changed(SettingRows& rows, HandlerView& view) {
  fill_fa_operation_modes(rows, view);
  view.update_operation_tabs();
}

bool clears_mark_on_build(SettingRows& rows, int32_t id, int tab) {
  if (id <= 0) return false;
  // A tab name that is not found gives -1 and is guarded, so it never matches the tab being built.
  const int bt_tab = tab_index_by_name(u"TAB_OPRA_BT_NEW2D");
  const int fa_tab = tab_index_by_name(u"TAB_OPRA_FA");
  const bool on_bt = bt_tab >= 0 && tab == bt_tab;
  const bool on_fa = fa_tab >= 0 && tab == fa_tab;
  if (is_one_of(rows, id, {u"ID_OPRA_AIMERAUTO", u"ID_OPRA_TRIGDLY"})) {
    // The aimer and trigger delay rows follow the mode row of their own page: BT, FA or the plain
    // trigger page.
    const char16_t* mode = on_bt ? u"ID_OPRA_MODE_BT" : on_fa ? u"ID_OPRA_MODE_FA" : u"ID_OPRA_MODE";
    return current_of(rows, mode) == u"Trigger mode";
  }
  // ID_OPRA_UNIQUE always follows the plain mode row, whatever the tab.
  if (is_one_of(rows, id, {u"ID_OPRA_UNIQUE"})) return current_of(rows, u"ID_OPRA_MODE") == u"Multiple Read mode";
  // The light source row uses the BT mode on the BT tab and the plain mode on every other tab,
  // including FA.
  if (is_one_of(rows, id, {u"ID_OPRA_LIGHTSRCDU"}))
    return current_of(rows, on_bt ? u"ID_OPRA_MODE_BT" : u"ID_OPRA_MODE") == u"Presentation mode";
  return false;
}

}  // namespace plenzo
