// Setting values between the pages' rows and the bound scanner library.
//
// The rows are the library's own SettingCell rows: each carries the text
// the page shows (its current text), a user text and plenzo's flags.
// Loading turns the library's values for every setting of the current
// model's tabs into those texts; storing turns the texts back into values
// and writes every one of them. Both end with the data-formatting rules
// and, with the second-generation library, the batch rules. Each has a
// first-generation build, taken when scan is not the bound library.
//
// Single-threaded, on plenzo's thread, never while a library worker writes
// the images (upload, download).
#pragma once
#include <cstdint>

namespace plenzo {

// Reads the settings of one tab (its index), or of all tabs with -1 (then
// also the rule list and the batch rules), from the bound library. 0, or
// kPlainVersion when the current model revision has no page tree (the error is reported
// and nothing is read).
int load_settings_from_device(int tab);
int load_settings_first_generation(int tab);
// Writes every setting of all tabs, then the rule list and the batch rules,
// into the bound library. 0, or kPlainVersion as above.
int store_settings_to_device();
int store_settings_first_generation();

// Selects option n of a setting of the bound library's rows (see the
// SettingRows form in plenzo/rules/setting_rows.h).
void set_setting_value(int32_t id, int n);

// The clock of the scanner as the date/time setting gives it.
struct SettingDateTime {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
};
// Parses the current text of ID_TS_SETDATE ("2024/05/06 07:08") into the
// record: 1 when it holds a valid date and time; 0 (record unchanged) when
// the row keeps the scanner's value, is empty, or does not read as five
// numbers of a real date and time.
int store_settings_date_time();
const SettingDateTime& setting_date_time();

// 1 when a row carries the modified flag; clearing resets every row's.
int is_configuration_modified();
void clear_modified_flags();

}  // namespace plenzo
