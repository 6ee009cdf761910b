// Loading and storing setting values, both library generations.
#include "plenzo/values/setting_values.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/rules/display_bytes.h"
#include "plenzo/rules/library_rules.h"
#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/rules/setting_rows.h"
#include "plenzo/shell/services.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_rules.h"
#include "scan/plain_errors.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

using kv::scan::SettingCell;

namespace {

// kSecond is used when is_2d_library_loaded answers true, kFirst otherwise.
enum class Generation { kSecond, kFirst };

// The setting ids the tables name, looked up once per operation; 0 for a
// key the map lacks.
struct Ids {
  int32_t readable, ts_setdate, c25_en, c25_fmt;
  int32_t pream, postam, trigger_on, trigger_off, ng_message;
  int32_t kb_suffix, seri_suffix;
  int32_t no_reverse, reverse, reverse_cfg;
  int32_t bt_devname, bt_devname_2d, bt_pincode, bt_delimiter;
  int32_t fix_duration, fix_timeout, scan_duration;
  int32_t ts_datetime, mode_bt, mode_fa, mode_pfbt, mode_se, mode_l, mode_fm;
  int32_t ack_timeout, ack_indic, radio_beep, battery_beep, bps;
  int32_t host, gs1_en, gs1_rss14, gs1_limit, gs1_exp;

  // Every key is looked up once per ValuePass. A key missing from the current map gives 0, which
  // `is` never matches, so the branch for that setting is simply not taken.
  explicit Ids(SettingRows& rows) {
    auto id = [&rows](const char16_t* key) { return setting_id(rows, key); };
    readable = id(u"ID_READABLE");
    ts_setdate = id(u"ID_TS_SETDATE");
    c25_en = id(u"ID_C25_EN");
    c25_fmt = id(u"ID_C25_FMT");
    pream = id(u"ID_PREAM");
    postam = id(u"ID_POSTAM");
    trigger_on = id(u"ID_SERIALTRIGGERON");
    trigger_off = id(u"ID_SERIALTRIGGEROFF");
    ng_message = id(u"ID_OPRA_EFIXNGMSG");
    kb_suffix = id(u"ID_KB_SUFFIX");
    seri_suffix = id(u"ID_SERI_SUFFIX");
    no_reverse = id(u"ID_OPRA_NOREVERSECHAR");
    reverse = id(u"ID_OPRA_REVERSECHAR");
    reverse_cfg = id(u"ID_OPRA_REVERSECHARCFG");
    bt_devname = id(u"ID_BT_DEVNAME");
    bt_devname_2d = id(u"ID_BT_DEVNAME_2D");
    bt_pincode = id(u"ID_BT_PINCODE");
    bt_delimiter = id(u"ID_BT_DELIMITER");
    fix_duration = id(u"ID_OPRA_FIXDURA");
    fix_timeout = id(u"ID_OPRA_FIXTIMEOUT");
    scan_duration = id(u"ID_OPRA_DURA_SE");
    ts_datetime = id(u"ID_TS_DATETIME");
    mode_bt = id(u"ID_OPRA_MODE_BT");
    mode_fa = id(u"ID_OPRA_MODE_FA");
    mode_pfbt = id(u"ID_OPRA_MODE_PFBT");
    mode_se = id(u"ID_OPRA_MODE_SE");
    mode_l = id(u"ID_OPRA_MODE_L");
    mode_fm = id(u"ID_OPRA_MODE_FM");
    ack_timeout = id(u"ID_SERI_ACKTIMEOUT");
    ack_indic = id(u"ID_SERI_ACKINDIC");
    radio_beep = id(u"ID_BT_RADIOBEEP");
    battery_beep = id(u"ID_BT_BATTERYBEEP");
    bps = id(u"ID_SERI_BPS_ST");
    host = id(u"ID_HOSTINTERFACE");
    gs1_en = id(u"ID_GS1_EN");
    gs1_rss14 = id(u"ID_GS1_RSS14");
    gs1_limit = id(u"ID_GS1_LIMIT");
    gs1_exp = id(u"ID_GS1_EXP");
  }
};

// Requiring key > 0 keeps the id of an absent setting (0) from matching anything.
bool is(int32_t id, int32_t key) { return key > 0 && id == key; }

// The text records: a length byte, then the bytes; 16 bytes in all.
constexpr int kTextRecordSize = 16;
constexpr int kTextRecordBytes = kTextRecordSize - 1;

// These five settings have no parameter number. Each is a text record in the library, read with
// get_chars and written with put_chars under the key returned here; null means the setting is not
// a text record.
const char16_t* text_record_key(const Ids& ids, int32_t id) {
  if (is(id, ids.pream)) return u"Preamble";
  if (is(id, ids.postam)) return u"Postamble";
  if (is(id, ids.trigger_on)) return u"SerialTriggerOn";
  if (is(id, ids.trigger_off)) return u"SerialTriggerOff";
  if (is(id, ids.ng_message)) return u"eFixNGMsg";
  return nullptr;
}

// v through the first pair whose first member equals it; unlisted values
// stay.
int mapped(int v, std::initializer_list<std::pair<int, int>> pairs) {
  for (const auto& [from, to] : pairs)
    if (v == from) return to;
  return v;
}

bool text_contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

// Stops at the first zero or at `capacity`, so a name filling the whole area without a terminator
// is still read. The bytes are converted from the ANSI code page.
std::u16string narrow_field_text(const uint8_t* bytes, size_t capacity) {
  if (bytes == nullptr) return {};
  size_t n = 0;
  while (n < capacity && bytes[n] != 0) ++n;
  return kv::text::from_ansi(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

class ValuePass {
 public:
  // ids_ is built from rows_ in this initialiser list, which works because rows_ is declared
  // before ids_ and members initialise in declaration order. t_ refers to the binding table.
  ValuePass(Generation gen, int tab) : ids_(rows_), t_(scan_binding()), gen_(gen), tab_(tab) {}

  int load() {
    const kv::scan::TreeRow* tree = current_tab_list();
    // Without a page tree for the current model and revision nothing is read. The error is both
    // reported and returned.
    if (tree == nullptr) {
      report_value_error(kPlainVersion);
      return kPlainVersion;
    }
    // With tab_ -1 every page is read; otherwise only the page with that tab number is read. The
    // second generation first marks each visited cell as default, and set_default can then change
    // that per cell.
    for_each_setting(tree, tab_, false, [this](int32_t id, SettingCell& cell) {
      if (gen_ == Generation::kSecond) cell.default_flag = 1;
      if (cell.param == 0)
        load_parameterless(id, cell);
      else
        load_parameter(id, cell);
    });
    // Formatting rules are read only on a full load. In the first generation, decode_rule_list
    // receives a copy of kFormattingImageSize bytes rather than the library's pointer.
    if (tab_ == -1) {
      if (gen_ == Generation::kSecond) {
        load_rules_from_library(rows_);
      } else if (t_.get_Ferroquill != nullptr) {
        if (const uint8_t* image = t_.get_Ferroquill()) {
          std::vector<uint8_t> copy(image, image + kFormattingImageSize);
          decode_rule_list(rows_, copy.data());
        }
      }
    }
    return 0;
  }

  int store() {
    const kv::scan::TreeRow* tree = current_tab_list();
    if (tree == nullptr) {
      report_value_error(kPlainVersion);
      return kPlainVersion;
    }
    // A serial suffix row that no page of this configuration shows holds
    // what another configuration left in it, not this one's suffix.
    serial_suffix_shown_ = false;
    // The first pass only records whether the serial-suffix row lies on a page being written. The
    // keyboard-suffix store reads that flag, and the keyboard row may be visited before the serial
    // row, so the check must finish before any writing starts.
    for_each_setting(tree, -1, gen_ == Generation::kSecond, [this](int32_t id, SettingCell&) {
      if (is(id, ids_.seri_suffix)) serial_suffix_shown_ = true;
    });
    // In the second generation, a page whose text contains "Batch Reading" is skipped in both
    // passes; its rules reach the library through store_rules_to_library.
    for_each_setting(tree, -1, gen_ == Generation::kSecond, [this](int32_t id, SettingCell& cell) {
      if (cell.param == 0)
        store_parameterless(id, cell);
      else
        store_parameter(id, cell);
    });
    // The first-generation library has no batch area: put_BatchRule is
    // never bound with it.
    store_rules_to_library(rows_);
    return 0;
  }

 private:
  template <typename F>
  void for_each_setting(const kv::scan::TreeRow* tree, int only_tab, bool skip_batch_page, F&& f) {
    // Tree rows end at the first empty text or at kTreeRows. A row with a negative tab has no
    // settings page.
    for (int r = 0; r < kv::scan::kTreeRows && tree[r].text[0] != 0; ++r) {
      const kv::scan::TreeRow& row = tree[r];
      if (row.tab < 0 || (only_tab >= 0 && row.tab != only_tab)) continue;
      if (skip_batch_page) {
        std::u16string_view text(row.text, std::size(row.text));
        if (text_contains(text.substr(0, text.find(u'\0')), u"Batch Reading")) continue;
      }
      const kv::scan::ConfTab* tab = conf_tab(row.tab);
      if (tab == nullptr) continue;
      for (int32_t id : tab->cells) {
        if (id == 0) break;
        // An id with no row in the settings table is skipped.
        if (SettingCell* cell = rows_.row(id)) f(id, *cell);
      }
    }
  }

  // ---- library access, each call guarded by its slot -------------------------------
  int param_byte(int32_t param) const {
    // Without get_ConfigParam every parameter reads as 0.
    return t_.get_ConfigParam != nullptr ? t_.get_ConfigParam(param) & 0xFF : 0;
  }
  void put_param(int32_t param, int value) const {
    if (t_.put_ConfigParam != nullptr) t_.put_ConfigParam(param, value & 0xFF);
  }
  void set_default(SettingCell& cell, int width) const {
    // Callers pass the width of the stored value: 1 for byte parameters, 2 for the suffixes, 16
    // for text records, 8 for the PIN, and 16 or 32 for device names.
    if (t_.IfDefaultValue != nullptr) cell.default_flag = static_cast<uint8_t>(t_.IfDefaultValue(cell.param, width));
  }
  void option(int32_t id, int n) { set_setting_value(rows_, id, n); }
  const SettingCell* row_of(int32_t id) { return id > 0 ? rows_.row(id) : nullptr; }
  bool current_is(int32_t id, std::u16string_view text) {
    const SettingCell* cell = row_of(id);
    return cell != nullptr && current_text(*cell) == text;
  }

  // "imum Length" rows whose maximum needs two bytes.
  bool two_byte_row(const SettingCell& cell) const {
    if (gen_ != Generation::kSecond) return false;
    std::u16string_view caption(cell.caption, std::size(cell.caption));
    caption = caption.substr(0, caption.find(u'\0'));
    if (!text_contains(caption, u"imum Length")) return false;
    std::vector<std::u16string_view> fields = option_fields(cell);
    // Example: a second-generation row captioned "Maximum Length" with options "1|300" has 300 >
    // 255 in field 1. It is read with Get2ByteParam and written with Put2ByteParam.
    return fields.size() > 1 && decimal_value(fields[1]) > 255;
  }

  // ---- loading ------------------------------------------------------------------------
  void load_parameterless(int32_t id, SettingCell& cell) {
    if (gen_ == Generation::kSecond && is(id, ids_.readable)) {
      set_current_text(cell, u"Auto");
    } else if (gen_ == Generation::kSecond && is(id, ids_.ts_setdate)) {
      char16_t now[32] = {};
      ::plenzo::format_setting_date_time(now);
      set_current_text(cell, now);
      // The date and time row is marked modified so that a store writes the freshly filled value.
      cell.modified_flag = 1;
    } else if (is(id, ids_.c25_en)) {
      const SettingCell* format = row_of(ids_.c25_fmt);
      int v = format != nullptr ? param_byte(format->param) : 0;
      // A format byte of 0xFF means the code is disabled. Both rows then show "Disable", and the
      // store writes 0xFF back while the enable row reads Disable.
      if (v == 0xFF) {
        set_current_text(cell, u"Disable");
        if (SettingCell* f = rows_.row(ids_.c25_fmt)) {
          set_current_text(*f, u"Disable");
          f->modified_flag = 1;
        }
      } else {
        set_current_text(cell, u"Enable");
      }
      cell.modified_flag = 1;
      set_default(cell, 1);
    } else if (const char16_t* key = text_record_key(ids_, id)) {
      load_text_record(id, cell, key);
    } else if (is(id, ids_.kb_suffix) || is(id, ids_.seri_suffix)) {
      bool keyboard = is(id, ids_.kb_suffix);
      int u = t_.get_eRecordSuffixUsrDefValue != nullptr ? t_.get_eRecordSuffixUsrDefValue() : 0;
      int s = 0;
      if (keyboard && t_.get_eKBRecordSuffix != nullptr) s = t_.get_eKBRecordSuffix();
      if (!keyboard && t_.get_eSeriRecordSuffix != nullptr) s = t_.get_eSeriRecordSuffix();
      uint8_t byte = static_cast<uint8_t>(u);
      // The user byte is shown only when the suffix choice is 5 (keyboard) or 6 (serial); any
      // other choice clears the user text.
      set_user_text(cell, s == (keyboard ? 5 : 6) ? display_text_of(&byte, 1) : std::u16string());
      option(id, s);
      cell.modified_flag = 1;
      // When a single page is loaded, the other suffix row follows this one. On a full load, both
      // rows are read from the library instead.
      if (tab_ != -1) sync_record_suffix(rows_, id);
      set_default(cell, 2);
    }
  }

  void load_text_record(int32_t id, SettingCell& cell, const char16_t* key) {
    const uint8_t* record = t_.get_chars != nullptr ? t_.get_chars(key) : nullptr;
    int length = record != nullptr ? record[0] : 0;
    // A length byte of 0, or 0xFF (the fill of an unwritten record), means no text and gives
    // option 0.
    if (length == 0 || length == 0xFF) {
      option(id, 0);
      set_user_text(cell, u"");
    } else if (is(id, ids_.ng_message) && record[1] == 'N' && record[2] == 'G' && record[3] == 0) {
      option(id, 1);
      set_user_text(cell, u"");
    } else {
      // The record holds at most 15 bytes after its length byte.
      set_user_text(cell, display_text_of(record + 1, static_cast<size_t>(std::min(length, kTextRecordBytes))));
      option(id, is(id, ids_.ng_message) ? 2 : 1);
    }
    cell.modified_flag = 1;
    set_default(cell, kTextRecordSize);
  }

  void load_parameter(int32_t id, SettingCell& cell) {
    if (is(id, ids_.no_reverse) || is(id, ids_.reverse)) {
      load_reverse_char(id, cell);
    } else if (is(id, ids_.reverse_cfg)) {
      // Only the low two bits of the byte select the option.
      option(id, param_byte(cell.param) & 3);
      cell.modified_flag = 1;
    } else if (is(id, ids_.bt_devname) || is(id, ids_.bt_devname_2d)) {
      // The 16-character name belongs to the first device-name row and the 32-character name to
      // the 2D row; both come from get_eBTDevName.
      size_t width = is(id, ids_.bt_devname) ? 16 : 32;
      const char* name = t_.get_eBTDevName != nullptr ? t_.get_eBTDevName() : nullptr;
      set_current_text(cell, narrow_field_text(reinterpret_cast<const uint8_t*>(name), width));
      cell.modified_flag = 1;
      set_default(cell, static_cast<int>(width));
    } else if (is(id, ids_.bt_pincode)) {
      set_current_text(cell, narrow_field_text(t_.get_eBTPINCode != nullptr ? t_.get_eBTPINCode() : nullptr, 8));
      cell.modified_flag = 1;
      set_default(cell, 8);
    } else if (is(id, ids_.fix_duration) || is(id, ids_.fix_timeout) || is(id, ids_.scan_duration)) {
      set_default(cell, 1);
      int u = t_.get_UsrDefValue != nullptr ? t_.get_UsrDefValue(cell.param) : 0;
      // A nonzero user value becomes decimal user text under option 10 for the fix duration, or
      // option 9 for the other two. Otherwise the parameter byte selects the option directly.
      if (u != 0) {
        set_user_text(cell, decimal_text(u));
        option(id, is(id, ids_.fix_duration) ? 10 : 9);
      } else {
        set_user_text(cell, u"");
        option(id, param_byte(cell.param));
      }
      cell.modified_flag = 1;
    } else {
      load_value(id, cell);
    }
  }

  void load_reverse_char(int32_t id, SettingCell& cell) {
    int c = param_byte(cell.param);
    // 'S' (no-reverse) or 'X' (reverse) selects option 1, and in the second generation a zero byte
    // selects option 0. Any other byte is shown as user text under option 2.
    int marker = is(id, ids_.no_reverse) ? 'S' : 'X';
    set_user_text(cell, u"");
    uint8_t byte = static_cast<uint8_t>(c);
    if (gen_ == Generation::kSecond && c == 0) {
      option(id, 0);
    } else if (c == marker) {
      option(id, 1);
    } else {
      option(id, 2);
      set_user_text(cell, display_text_of(&byte, 1));
    }
    if (gen_ == Generation::kFirst) {
      // The configuration byte says which of the two are off.
      const SettingCell* cfg = row_of(ids_.reverse_cfg);
      int bits = cfg != nullptr ? param_byte(cfg->param) : 0;
      // In the first generation, bit 0x08 forces the no-reverse row to option 0 and bit 0x10
      // forces the reverse row, whatever its byte holds.
      if (bits & (is(id, ids_.no_reverse) ? 0x08 : 0x10)) {
        option(id, 0);
        set_user_text(cell, u"");
      }
    }
    cell.modified_flag = 1;
  }

  int loaded_conversion(int32_t id, int v) const {
    // Turns a library byte into an option position. The second-generation date format is reversed
    // (0 becomes 3), mode_fa 7 becomes 4, and bps 8 and 9 become 6 and 7. ack_timeout and
    // ack_indic take bits 0 and 1, and the beep rows show option 0 when their bit is set.
    // stored_conversion reverses each of these.
    if (gen_ == Generation::kSecond) {
      if (is(id, ids_.ts_datetime)) return mapped(v, {{0, 3}, {1, 2}, {2, 1}, {3, 0}});
      if (is(id, ids_.mode_fa)) return mapped(v, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {7, 4}});
    } else {
      if (is(id, ids_.mode_pfbt)) return 0;
      if (is(id, ids_.mode_se)) return mapped(v, {{5, 4}, {8, 5}});
      if (is(id, ids_.mode_l)) return mapped(v, {{8, 4}});
      if (is(id, ids_.mode_fm)) return mapped(v, {{1, 0}, {2, 1}, {3, 2}, {5, 3}, {8, 4}});
    }
    if (is(id, ids_.mode_bt)) return mapped(v, {{1, 0}, {2, 1}});
    if (is(id, ids_.ack_timeout)) return v & 1;
    if (is(id, ids_.ack_indic)) return (v >> 1) & 1;
    if (is(id, ids_.radio_beep)) return (v & 1) ? 0 : 1;
    if (is(id, ids_.battery_beep)) return (v & 2) ? 0 : 1;
    if (is(id, ids_.bps)) return mapped(v, {{8, 6}, {9, 7}});
    return v;
  }

  void load_value(int32_t id, SettingCell& cell) {
    int v = param_byte(cell.param);
    // A two-byte row replaces the byte with the full 16-bit value.
    if (two_byte_row(cell) && t_.Get2ByteParam != nullptr) v = t_.Get2ByteParam(cell.param);
    v = loaded_conversion(id, v);
    // set_default runs before the identifier check, so identifier rows get their default flag as
    // well.
    set_default(cell, 1);
    // An identifier setting is loaded entirely by load_symbology_ids, which reads its byte again
    // and sets its option.
    if (load_symbology_ids(rows_, id)) return;

    if (is(id, ids_.bt_delimiter)) {
      set_current_text(cell, u"");
      set_user_text(cell, u"");
      // 0 shows as "None"; ',', '-' and '.' as themselves; a space as "SPACE"; any other byte as
      // user text under "User Define". The store at 1136 reverses this.
      if (v == 0) {
        set_current_text(cell, u"None");
      } else if (v == ',' || v == '-' || v == '.') {
        set_current_text(cell, std::u16string(1, static_cast<char16_t>(v)));
      } else if (v == ' ') {
        set_current_text(cell, u"SPACE");
      } else {
        uint8_t byte = static_cast<uint8_t>(v);
        set_user_text(cell, display_text_of(&byte, 1));
        set_current_text(cell, u"User Define");
      }
      cell.modified_flag = 1;
    } else if (cell.control_type == kv::scan::kControlCombox) {
      std::vector<std::u16string_view> fields = option_fields(cell);
      // Selects option v, cut at its '\'. A v outside the options leaves the row unchanged, and so
      // does a field equal to the current text.
      if (v >= 0 && static_cast<size_t>(v) < fields.size() && fields[v] != current_text(cell)) {
        std::u16string_view chosen = fields[v];
        set_current_text(cell, chosen.substr(0, chosen.find(u'\\')));
        cell.modified_flag = 1;
      }
    } else if (cell.control_type == kv::scan::kControlNumInput || cell.control_type == kv::scan::kControlOther) {
      std::u16string text = decimal_text(v);
      if (text != current_text(cell)) {
        set_current_text(cell, text);
        cell.modified_flag = 1;
      }
    }

    // The host row's user text becomes the host-list name of the row that the stored code maps to.
    // For example, under HOST_FM1, code 9 maps to row 2 and so to the list's third name.
    if (is(id, ids_.host)) set_user_text(cell, host_entry_text(host_entry_for_value(decimal_value(current_text(cell)))));
    // The GS1 sub-settings show "Disable" whenever the GS1 enable row reads Disable, whatever
    // their own byte holds.
    if ((is(id, ids_.gs1_rss14) || is(id, ids_.gs1_limit) || is(id, ids_.gs1_exp)) && current_is(ids_.gs1_en, u"Disable"))
      set_current_text(cell, u"Disable");
  }

  // The host list's entry of a row; empty past the list's end.
  std::u16string host_entry_text(int row) {
    const kv::scan::HostName* list = current_host_list();
    if (list == nullptr || row < 0 || row >= kv::scan::kHostListNames) return {};
    // An empty name before the wanted row ends the list, so any row past it gives empty text.
    for (int r = 0; r < row; ++r)
      if (list[r][0] == 0) return {};
    std::u16string_view entry(list[row], kv::scan::kHostNameChars);
    return std::u16string(entry.substr(0, entry.find(u'\0')));
  }

  // ---- storing ------------------------------------------------------------------------
  void store_parameterless(int32_t id, SettingCell& cell) {
    if (const char16_t* key = text_record_key(ids_, id)) {
      store_text_record(id, cell, key);
    } else if (is(id, ids_.kb_suffix) || is(id, ids_.seri_suffix)) {
      bool keyboard = is(id, ids_.kb_suffix);
      std::u16string_view user = user_text(cell);
      // Non-empty user text writes only the user byte, and only when it converts to exactly one
      // byte. The suffix choice itself is not written in that case.
      if (!user.empty()) {
        uint8_t byte = 0;
        if (bytes_of_display_text(user, &byte, 1) == 1 && t_.put_eRecordSuffixUsrDefValue != nullptr)
          t_.put_eRecordSuffixUsrDefValue(byte);
        return;
      }
      int n = stored_option_index(cell);
      if (!keyboard) {
        if (t_.put_eSeriRecordSuffix != nullptr) t_.put_eSeriRecordSuffix(n);
      } else if (!serial_suffix_shown_ || !current_is(ids_.seri_suffix, u"CRLF(0D0AH)")) {
        // The keyboard list reads the first suffix byte alone (CR LF shows
        // as ENTER) and every choice it writes clears the second: a choice
        // the stored bytes already read as leaves them as they are.
        const bool shown_as_stored = t_.get_eKBRecordSuffix != nullptr && t_.get_eKBRecordSuffix() == n;
        if (t_.put_eKBRecordSuffix != nullptr && !shown_as_stored) t_.put_eKBRecordSuffix(n);
      }
    }
  }

  void store_text_record(int32_t id, SettingCell& cell, const char16_t* key) {
    uint8_t record[kTextRecordSize];
    // Unused bytes stay 0xFF. The length byte is the number of bytes converted, at most 15.
    std::memset(record, 0xFF, sizeof record);
    std::u16string_view user = user_text(cell);
    if (!user.empty()) {
      record[0] = static_cast<uint8_t>(bytes_of_display_text(user, record + 1, kTextRecordBytes));
    } else {
      record[0] = 0;
      if (is(id, ids_.ng_message)) {
        // With no user text the NG record is all zero. If the current text contains "NG", it
        // becomes length 3: 'N', 'G', then the first byte of the RecordSuffix0 record, or 0
        // without one.
        std::memset(record, 0, sizeof record);
        if (text_contains(current_text(cell), u"NG")) {
          const uint8_t* suffix = t_.get_chars != nullptr ? t_.get_chars(u"RecordSuffix0") : nullptr;
          record[0] = 3;
          record[1] = 'N';
          record[2] = 'G';
          record[3] = suffix != nullptr ? suffix[0] : 0;
        }
      }
    }
    if (t_.put_chars != nullptr) t_.put_chars(key, record, kTextRecordSize);
  }

  void store_parameter(int32_t id, SettingCell& cell) {
    std::u16string_view current = current_text(cell);
    std::u16string_view user = user_text(cell);
    if (is(id, ids_.no_reverse) || is(id, ids_.reverse)) {
      uint8_t byte = 0;
      if (!user.empty()) {
        if (bytes_of_display_text(user, &byte, 1) == 1) put_param(cell.param, byte);
        return;
      }
      // Without user text, 0xFF (second generation) or 0 (first) is written first. It is then
      // overwritten with the marker 'S' or 'X' when the option is not 0.
      put_param(cell.param, gen_ == Generation::kSecond ? 0xFF : 0);
      if (stored_option_index(cell) != 0) put_param(cell.param, is(id, ids_.no_reverse) ? 'S' : 'X');
    } else if (is(id, ids_.bt_devname)) {
      // A 16-byte area: at most 15 bytes of name and its zero; the library
      // takes 32 bytes, the rest 0xFF.
      uint8_t name[32];
      std::memset(name, 0xFF, sizeof name);
      std::string narrow = kv::text::to_ansi(current);
      // Example: a 20-byte name keeps 15 bytes, with its zero at byte 15; bytes 16 to 31 stay
      // 0xFF.
      size_t n = std::min<size_t>(narrow.size(), 15);
      std::memcpy(name, narrow.data(), n);
      name[n] = 0;
      if (t_.put_eBTDevName != nullptr) t_.put_eBTDevName(reinterpret_cast<const char*>(name));
    } else if (is(id, ids_.bt_devname_2d)) {
      // The name fills the 32 bytes at most; its zero only when it fits.
      uint8_t name[32];
      std::memset(name, gen_ == Generation::kSecond ? 0xFF : 0, sizeof name);
      std::string narrow = kv::text::to_ansi(current);
      size_t n = std::min<size_t>(narrow.size(), sizeof name);
      std::memcpy(name, narrow.data(), n);
      // A name of exactly 32 bytes is sent without a terminator.
      if (n < sizeof name) name[n] = 0;
      if (t_.put_eBTDevName != nullptr) t_.put_eBTDevName(reinterpret_cast<const char*>(name));
    } else if (is(id, ids_.bt_pincode)) {
      uint8_t pin[8] = {};
      std::string narrow = kv::text::to_ansi(current);
      // The PIN is cut to 8 bytes; a shorter one is padded with zeros.
      std::memcpy(pin, narrow.data(), std::min<size_t>(narrow.size(), sizeof pin));
      if (t_.put_eBTPINCode != nullptr) t_.put_eBTPINCode(pin);
    } else if (is(id, ids_.bt_delimiter)) {
      uint8_t byte = 0;
      if (current == u"None") {
        byte = 0;
      } else if (current == u"SPACE") {
        byte = 0x20;
      } else if (current == u"User Define") {
        if (bytes_of_display_text(user, &byte, 1) != 1) byte = 0;
      } else {
        std::string narrow = kv::text::to_ansi(current);
        // Any other choice writes the first ANSI byte of its text, so "," writes 0x2C.
        byte = narrow.empty() ? 0 : static_cast<uint8_t>(narrow[0]);
      }
      put_param(cell.param, byte);
    } else if ((is(id, ids_.fix_duration) || is(id, ids_.fix_timeout) || is(id, ids_.scan_duration)) &&
               !user.empty()) {
      // The user value is written as its low byte; the value comes before the parameter number in
      // this call.
      if (t_.put_UsrDefValue != nullptr) t_.put_UsrDefValue(decimal_value(user) & 0xFF, cell.param);
    } else if (store_symbology_ids(rows_, id)) {
      // written by the identifier rule
    } else if (is(id, ids_.radio_beep)) {
      int c = param_byte(cell.param);
      // Radio beep owns bit 0 and battery beep bit 1, and the other bit is kept. "On" sets its own
      // bit; anything else keeps only the other bit, so c = 3 with radio off writes 2.
      put_param(cell.param, text_contains(current, u"On") ? (c | 1) : (c & 2));
    } else if (is(id, ids_.battery_beep)) {
      int c = param_byte(cell.param);
      put_param(cell.param, text_contains(current, u"On") ? (c | 2) : (c & 1));
    } else if (is(id, ids_.c25_fmt) && current_is(ids_.c25_en, u"Disable")) {
      // The mirror of the load: a disabled code writes 0xFF into its format byte.
      put_param(cell.param, 0xFF);
    } else {
      store_value(id, cell);
    }
  }

  int stored_conversion(int32_t id, int n, const SettingCell& cell) {
    if (gen_ == Generation::kSecond) {
      if (is(id, ids_.ts_datetime)) return mapped(n, {{0, 3}, {1, 2}, {2, 1}, {3, 0}});
      if (is(id, ids_.mode_fa)) return mapped(n, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 7}});
    } else {
      if (is(id, ids_.mode_pfbt)) return 1;
      if (is(id, ids_.mode_l)) return mapped(n, {{4, 8}});
      if (is(id, ids_.mode_se)) return mapped(n, {{4, 5}, {5, 8}});
      if (is(id, ids_.mode_fm)) return mapped(n, {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {4, 8}});
    }
    if (is(id, ids_.reverse_cfg)) {
      // Bits 0x08 and 0x20 are added when the no-reverse row reads None, and 0x04 and 0x10 when
      // the reverse row does. With n = 1 and both None, 0x3D is written.
      if (current_is(ids_.no_reverse, u"None")) n |= 0x08 | 0x20;
      if (current_is(ids_.reverse, u"None")) n |= 0x04 | 0x10;
      return n;
    }
    if (is(id, ids_.mode_bt)) return mapped(n, {{0, 1}, {1, 2}});
    if (is(id, ids_.ack_indic)) {
      int c = param_byte(cell.param);
      // The acknowledgment rows set or clear their own bit (0x02 for ack_indic, 0x01 for
      // ack_timeout) in the current byte and keep the others.
      return n != 0 ? (c | 2) : (c & ~2);
    }
    if (is(id, ids_.ack_timeout)) {
      int c = param_byte(cell.param);
      return n != 0 ? (c | 1) : (c & ~1);
    }
    if (is(id, ids_.bps)) return mapped(n, {{6, 8}, {7, 9}});
    return n;
  }

  void store_value(int32_t id, SettingCell& cell) {
    int n = 0;
    switch (cell.control_type) {
      case kv::scan::kControlCombox:
        n = stored_option_index(cell);
        break;
      case kv::scan::kControlNumInput:
        n = decimal_value(current_text(cell));
        // A two-byte row is written whole with Put2ByteParam and skips stored_conversion.
        if (two_byte_row(cell)) {
          if (t_.Put2ByteParam != nullptr) t_.Put2ByteParam(cell.param, n);
          return;
        }
        break;
      case kv::scan::kControlOther:
        n = decimal_value(current_text(cell));
        break;
      // Any other control type writes 0.
      default:
        n = 0;
        break;
    }
    // put_param keeps only the low 8 bits of the converted value.
    put_param(cell.param, stored_conversion(id, n, cell));
  }

  BoundSettingRows rows_;
  Ids ids_;
  const ScanBindingTable& t_;
  Generation gen_;
  int tab_;
  bool serial_suffix_shown_ = false;  // ID_SERI_SUFFIX is on a page this store writes
};

SettingDateTime& date_time_record() {
  // Filled only by store_settings_date_time and read through setting_date_time.
  static SettingDateTime record;
  return record;
}

// The Gregorian rule: 2000 is a leap year, 1900 is not.
bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1 to 12; the caller checks that before calling.
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

int load_settings_from_device(int tab) {
  if (!is_2d_library_loaded()) return load_settings_first_generation(tab);
  return ValuePass(Generation::kSecond, tab).load();
}

int load_settings_first_generation(int tab) { return ValuePass(Generation::kFirst, tab).load(); }

int store_settings_to_device() {
  if (!is_2d_library_loaded()) return store_settings_first_generation();
  return ValuePass(Generation::kSecond, -1).store();
}

int store_settings_first_generation() { return ValuePass(Generation::kFirst, -1).store(); }

void set_setting_value(int32_t id, int n) {
  BoundSettingRows rows;
  set_setting_value(rows, id, n);
}

int store_settings_date_time() {
  BoundSettingRows rows;
  const SettingCell* cell = rows.row(setting_id(rows, u"ID_TS_SETDATE"));
  // A row with keep_flag set is not parsed, and the result is 0.
  if (cell == nullptr || cell->keep_flag != 0) return 0;
  std::u16string text(current_text(*cell));
  if (text.empty()) return 0;
  // A text shorter than 16 characters gains one leading '0', which leaves a leading number's value
  // unchanged.
  if (text.size() < 16) text.insert(text.begin(), u'0');

  // Five decimal numbers between '/', ' ' and ':'.
  int64_t numbers[5] = {};
  int count = 0;
  size_t i = 0;
  auto separator = [](char16_t c) { return c == u'/' || c == u' ' || c == u':'; };
  // Runs of separators are skipped. Each number is at most 9 digits, so int64_t cannot overflow.
  // Any other character makes the whole text fail with 0.
  while (count < 5) {
    while (i < text.size() && separator(text[i])) ++i;
    if (i == text.size()) break;
    size_t start = i;
    int64_t v = 0;
    while (i < text.size() && !separator(text[i])) {
      if (text[i] < u'0' || text[i] > u'9' || i - start >= 9) return 0;
      v = v * 10 + (text[i] - u'0');
      ++i;
    }
    numbers[count++] = v;
  }
  // Fewer than five numbers fail with 0 and leave the record unchanged; text after the fifth
  // number is not read.
  if (count < 5) return 0;
  auto [year, month, day, hour, minute] = numbers;
  // The year must be 1 to 9999, month 1 to 12, hour 0 to 23 and minute 0 to 59. None can be
  // negative, since only digits are accepted.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || hour > 23 || minute > 59) return 0;
  if (day < 1 || day > days_in_month(static_cast<int>(year), static_cast<int>(month))) return 0;
  // The record changes only after every check has passed.
  SettingDateTime& r = date_time_record();
  r.year = static_cast<uint16_t>(year);
  r.month = static_cast<uint8_t>(month);
  r.day = static_cast<uint8_t>(day);
  r.hour = static_cast<uint8_t>(hour);
  r.minute = static_cast<uint8_t>(minute);
  return 1;
}

const SettingDateTime& setting_date_time() { return date_time_record(); }

int is_configuration_modified() {
  const SettingCell* rows = scan_tables().settings;
  if (rows == nullptr) return 0;
  // Rows end at the first id of 0 or below, or at kSettingRows.
  for (int r = 0; r < kv::scan::kSettingRows && rows[r].id > 0; ++r)
    if (rows[r].modified_flag != 0) return 1;
  return 0;
}

void clear_modified_flags() {
  SettingCell* rows = scan_tables().settings;
  if (rows == nullptr) return;
  // Scans the same rows as is_configuration_modified, so afterwards that function answers 0.
  for (int r = 0; r < kv::scan::kSettingRows && rows[r].id > 0; ++r) rows[r].modified_flag = 0;
}

}  // namespace plenzo
