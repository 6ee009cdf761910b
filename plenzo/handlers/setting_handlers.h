// The handlers of the settings that need more than their editor cell: a
// value typed in a separate input, rules that keep partner settings
// consistent (record suffixes, beeps, GS1 DataBar, Code 2 of 5), the
// symbology presets, the host page and the operation-mode marks.
//
// Each works on the bound library's setting rows (or the rows given) and
// reaches the widgets only through a HandlerView. A handler that finds no
// editor, no selected row or no setting does nothing. Unless said
// otherwise a handler ends with update_operation_tabs.
//
// Single-threaded: plenzo's thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "plenzo/handlers/handler_view.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/rules/setting_rows.h"

namespace plenzo {

// Runs one handler of the page's handler table on its editor cell. False
// for the handlers that are not special settings' (rule count, rule cells).
bool run_setting_handler(SettingHandler handler, HandlerView& view);
bool run_setting_handler(SettingRows& rows, SettingHandler handler, HandlerView& view);

// ---- user-defined values --------------------------------------------------------------

// The editor was used: by its text opens the keyboard-layout browser or the
// ASCII input ("User Define"), takes the default character ("Default '"),
// asks a number in milliseconds ("msec"), or empties the user text.
void on_setting_cell_clicked(SettingRows& rows, HandlerView& view);
// The bytes the ASCII input holds for a setting: 15 for ID_PREAM, ID_POSTAM
// and ID_OPRA_EFIXNGMSG, 10 for the serial trigger commands, 4 for the
// character of the batch edit slot (ID_BATRULE_CHAR + 64), else 1.
int32_t ascii_input_max_bytes(SettingRows& rows, int32_t id);
// The ASCII input's confirmation with the display text of the accepted
// bytes (empty: nothing usable). 1 when refused (a serial trigger beginning
// with the remote beep), else 0.
int on_ascii_setting_entered(SettingRows& rows, HandlerView& view, std::u16string_view display_text);
inline constexpr char16_t kRemoteBeepText[] = u"07H is remote beeping, please change your setting.";
// The ASCII input's clear button.
void on_suffix_edited(SettingRows& rows, HandlerView& view);
// The suffix row's editor changed: the other suffix follows.
void on_suffix_row_changed(SettingRows& rows, HandlerView& view);

// The keyboard-layout browser's answer. 1 keeps the browser open (no path
// chosen), else 0.
int on_keyboard_layout_chosen(SettingRows& rows, HandlerView& view, bool cancelled, std::u16string_view path);

// ---- durations and number answers ----------------------------------------------------

void on_duration_choice(SettingRows& rows, HandlerView& view);
// A number input's answer. 1 keeps the input open (a number out of range),
// else 0.
int on_number_entered(SettingRows& rows, HandlerView& view, const NumberInputRequest& request, bool cancelled,
                      int32_t value);

// ---- partner rules ---------------------------------------------------------------------

// ID_OPRA_FIXBEEP (OK / NG beeps) and ID_OPRA_BUZZER (good-read tone) keep
// each other and the library's "eFixMntNGBeepOn", "BeeperGROnOff" and
// "BeeperGRPitch" bytes consistent (those change at once).
void on_buzzer_tone_changed(SettingRows& rows, HandlerView& view);
void on_ok_ng_beep_changed(SettingRows& rows, HandlerView& view);
void on_gs1_databar_changed(SettingRows& rows, HandlerView& view);
void on_code25_changed(SettingRows& rows, HandlerView& view);
// ID_READABLE's presets "Auto" and "Popular 1D"; any other symbology of
// the enable tab makes ID_READABLE "User Define" (its option 2).
void on_symbology_toggled(SettingRows& rows, HandlerView& view);
void on_readable_toggled(SettingRows& rows, HandlerView& view);

// set_setting_value of a setting named by its key (nothing for a key the
// map lacks).
void set_setting_by_name(SettingRows& rows, const char16_t* key, int n);

// ---- host page -------------------------------------------------------------------------

// The host page's row choice: ID_HOSTINTERFACE takes the row's code (as a
// decimal text) and the entry as its user text, when the code changed.
void apply_host_option(SettingRows& rows, int row, std::u16string_view entry);
// Selects the row of the current host code.
void refresh_host_interface(SettingRows& rows, HandlerView& view);
// A new configuration of the current model from exe_directory + "bin", then
// the interface page of the chosen host read again.
void on_host_interface_changed(HandlerView& view);
// The page of the selected host's entry: "Serial Interface Control" (RS-232),
// "Wand Emulation Control" (Wand, Laser), else "Keyboard Interface Control".
std::u16string host_interface_caption(std::u16string_view entry);
// The tab index of the first page-tree row of the current model with that
// caption, -1 when none; without a tree the error kPlainVersion is reported.
int find_model_tab_index(std::u16string_view caption);

// ---- operation-mode marks ----------------------------------------------------------------

void fill_operation_modes(HandlerView& view, std::u16string_view mode, bool fa);
void fill_trigger_modes(SettingRows& rows, HandlerView& view);
void fill_bt_operation_modes(SettingRows& rows, HandlerView& view);
void fill_fa_operation_modes(SettingRows& rows, HandlerView& view);
void on_operation_mode_changed(SettingRows& rows, HandlerView& view);
void on_bt_operation_mode_changed(SettingRows& rows, HandlerView& view);
void on_fa_operation_mode_changed(SettingRows& rows, HandlerView& view);
// While a page is built: whether the row of a setting on that tab gets its
// mark cleared (ID_OPRA_AIMERAUTO, ID_OPRA_TRIGDLY by the page's trigger
// mode, ID_OPRA_UNIQUE by "Multiple Read mode", ID_OPRA_LIGHTSRCDU by
// "Presentation mode").
bool clears_mark_on_build(SettingRows& rows, int32_t id, int tab);

}  // namespace plenzo
