/*
 * Holds the rules that the value loader and storer call for a few special settings. It maps
 * host-page rows to host codes, using the first host list the current model revision has. It reads
 * and writes symbology-identifier bytes directly through get_ConfigParam and put_ConfigParam. It
 * copies a record-suffix choice from the serial row to the keyboard row, or the reverse. Host
 * lists are tested through tab_index_by_name and IsHostInterface_UNI on every call, against the
 * model and revision held in the configuration state, so the answers change as soon as that
 * configuration changes.
 */
#include "plenzo/values/setting_rules.h"

#include <iterator>
#include <string>

#include "plenzo/binding/scan_binding.h"
#include "plenzo/rules/display_bytes.h"
#include "plenzo/values/configuration.h"

namespace plenzo {

using kv::scan::SettingCell;

namespace {

// Host codes by row, per host list, in the order the lists are tested.
struct HostCodes {
  const char16_t* list;
  int codes[5];
  int count;  // 0: the row number is the code
};
// The order of these entries decides which list applies when a model has several. Example: under
// HOST_FM1, row 2 maps to code 9 and code 10 maps back to row 3.
const HostCodes kHostCodes[] = {
    {u"HOST_SE1", {3, 8, 10}, 3},    {u"HOST_SE9", {1, 3, 8, 10}, 4},   {u"HOST_FM1", {3, 8, 9, 10}, 4},
    {u"HOST_FM9", {1, 3, 8, 9, 10}, 5}, {u"HOST_2DA", {}, 0},           {u"HOST_FA1", {2, 6, 7}, 3},
    {u"HOST_FA9", {1, 2, 6, 7}, 4},
};

const HostCodes* model_host_codes() {
  for (const HostCodes& h : kHostCodes)
    if (model_has_host_list(h.list)) return &h;
  return nullptr;
}

std::u16string display_of_byte(uint8_t b) { return display_text_of(&b, 1); }

// The first byte of a display text, or nothing.
bool first_byte(std::u16string_view text, uint8_t* out) {
  uint8_t bytes[1];
  if (bytes_of_display_text(text, bytes, 1) < 1) return false;
  *out = bytes[0];
  return true;
}

}  // namespace

int32_t setting_id(SettingRows& rows, const char16_t* key) {
  int32_t id = rows.id_by_name(key);
  // Any id of 1000 or below counts as absent. For example, 1000, the library's answer for an
  // unknown key, becomes 0.
  return id > 1000 ? id : 0;
}

int option_index(const SettingCell& cell, std::u16string_view text, bool cut_at_backslash) {
  std::vector<std::u16string_view> fields = option_fields(cell);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::u16string_view f = fields[i];
    if (cut_at_backslash) f = f.substr(0, f.find(u'\\'));
    if (f == text) return static_cast<int>(i);
  }
  // On no match the result is the count, not -1, so callers receive the position just past the
  // last option.
  return static_cast<int>(fields.size());
}

int stored_option_index(const SettingCell& cell) {
  return option_index(cell, current_text(cell), cell.control_type == kv::scan::kControlCombox);
}

int model_has_host_list(const char16_t* list) {
  auto f = scan_binding().IsHostInterface_UNI;
  // The library answers for a list the map lacks as for its first list.
  if (f == nullptr || tab_index_by_name(list) < 0) return 0;
  return f(list, current_model_name().c_str(), current_revision().c_str()) != 0 ? 1 : 0;
}

int host_entry_for_option(int row) {
  const HostCodes* h = model_host_codes();
  // A row outside 0 to count - 1 passes through unchanged, so with HOST_2DA (count 0), or with no
  // list at all, row n is code n.
  if (h == nullptr || row < 0 || row >= h->count) return row;
  return h->codes[row];
}

int host_entry_for_value(int code) {
  const HostCodes* h = model_host_codes();
  if (h != nullptr)
    for (int r = 0; r < h->count; ++r)
      if (h->codes[r] == code) return r;
  return code;
}

int symbology_id_tab_index(int32_t id) {
  if (id <= 0) return 0;
  const char16_t* key = is_2d_library_loaded() ? u"TAB_SYMID_2DA" : u"TAB_SYMID_2D";
  const kv::scan::ConfTab* tab = conf_tab(tab_index_by_name(key));
  if (tab == nullptr) return 0;
  for (int32_t cell : tab->cells) {
    // The cell list ends at its first zero.
    if (cell == 0) break;
    if (cell == id) return 1;
  }
  return 0;
}

int load_symbology_ids(SettingRows& rows, int32_t id) {
  if (!symbology_id_tab_index(id)) return 0;
  SettingCell* cell = rows.row(id);
  auto get = scan_binding().get_ConfigParam;
  // A missing row or library function still returns 1: the setting is on the identifier tab, so
  // callers must not treat it as an ordinary value.
  if (cell == nullptr || get == nullptr) return 1;
  // Only the low byte of the parameter is kept.
  uint8_t c = static_cast<uint8_t>(get(cell->param));
  set_user_text(*cell, display_of_byte(c));
  // Builds, for byte 0x41, the text "Default 'A'". When the row's options contain that text,
  // option 0 is chosen; otherwise option 1.
  std::u16string factory = u"Default '";
  factory += static_cast<char16_t>(c);
  factory += u'\'';
  std::u16string_view options(cell->options, std::size(cell->options));
  options = options.substr(0, options.find(u'\0'));
  set_setting_value(rows, id, options.find(factory) != std::u16string_view::npos ? 0 : 1);
  return 1;
}

int store_symbology_ids(SettingRows& rows, int32_t id) {
  if (!symbology_id_tab_index(id)) return 0;
  SettingCell* cell = rows.row(id);
  auto put = scan_binding().put_ConfigParam;
  if (cell == nullptr || put == nullptr) return 1;
  uint8_t b = 0;
  // Empty or unconvertible user text writes 0.
  if (!first_byte(user_text(*cell), &b)) b = 0;
  put(cell->param, b);
  return 1;
}

void sync_record_suffix(SettingRows& rows, int32_t id) {
  int32_t serial_id = setting_id(rows, u"ID_SERI_SUFFIX");
  int32_t keyboard_id = setting_id(rows, u"ID_KB_SUFFIX");
  // The ids of absent keys are 0, so they never pass this test, and an id matching neither suffix
  // returns without changes.
  if (id <= 0 || (id != serial_id && id != keyboard_id)) return;
  SettingCell* serial = rows.row(serial_id);
  SettingCell* keyboard = rows.row(keyboard_id);
  if (serial == nullptr || keyboard == nullptr) return;

  // Sets the other suffix to option n with the user text given.
  auto follow = [&rows](int32_t other_id, SettingCell& other, int n, std::u16string_view user) {
    set_setting_value(rows, other_id, n);
    set_user_text(other, user);
  };

  if (id == serial_id) {
    std::u16string user(user_text(*serial));
    // Serial user text "[254]" sets the keyboard row to option 4. Otherwise each serial option
    // selects a keyboard option: for example, serial 2 gives keyboard 5 with the display text of
    // byte 0x0A, and serial 6 passes its own user text across.
    if (user == u"[254]") {
      follow(keyboard_id, *keyboard, 4, u"");
    } else {
      switch (option_index(*serial, current_text(*serial), false)) {
        case 0: follow(keyboard_id, *keyboard, 0, u""); break;
        case 1: follow(keyboard_id, *keyboard, 1, u""); break;
        case 2: follow(keyboard_id, *keyboard, 5, display_of_byte(0x0A)); break;
        case 3: follow(keyboard_id, *keyboard, 1, u""); break;
        case 4: follow(keyboard_id, *keyboard, 2, u""); break;
        case 5: follow(keyboard_id, *keyboard, 3, u""); break;
        case 6: follow(keyboard_id, *keyboard, 5, user); break;
        default: break;
      }
    }
    // The followed row is marked modified, so a later store writes it even though the user did not
    // touch it.
    keyboard->modified_flag = 1;
  } else {
    std::u16string user(user_text(*keyboard));
    // Keyboard user text "[F2]" sets the serial row to option 2.
    if (user == u"[F2]") {
      follow(serial_id, *serial, 2, u"");
    } else {
      switch (option_index(*keyboard, current_text(*keyboard), false)) {
        case 0: follow(serial_id, *serial, 0, u""); break;
        case 1: follow(serial_id, *serial, 1, u""); break;
        case 2: follow(serial_id, *serial, 4, u""); break;
        case 3: follow(serial_id, *serial, 5, u""); break;
        case 4:
          // Keyboard option 4 gives serial option 6 with user byte 0x01 when the model has
          // HOST_AD, and 0xFE otherwise.
          follow(serial_id, *serial, 6, display_of_byte(model_has_host_list(u"HOST_AD") ? 0x01 : 0xFE));
          break;
        case 5: follow(serial_id, *serial, 6, user); break;
        default: break;
      }
    }
    serial->modified_flag = 1;
  }
}

}  // namespace plenzo
