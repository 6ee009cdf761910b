// plenzo's own shell services beside those of the host seam: GUIDs, serial
// ports, local.ini, started programs, the sheet path and the communication
// lock.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plenzo {

// A random (version 4) GUID in its memory layout; answers `buf`.
uint8_t* new_guid_bytes(uint8_t* buf);

// The serial port at `index` of the port list: its number, its name ("COM12",
// at most 256 units) in `out`; -1 past the end.
int enum_com_port(int index, char16_t* out);

// local.ini beside the program, section "ZEVO Ombrelay". read answers the
// units copied (without the terminator), cut to size - 1.
int read_local_setting(const char16_t* key, const char16_t* fallback, char16_t* out, int size);
int write_local_setting(const char16_t* key, const char16_t* value);  // non-zero on success

// Started programs: the program folder + "Ferroquill/" or "DovoverAviduvor/"
// + the name less ".exe"; the parameter text is one argument (none when null
// or empty). Only the last started program is watched.
void run_companion(const char16_t* name, const char16_t* params);
void run_viewer(const char16_t* name, const char16_t* params);
int poll_child_process();  // 1 ended or none watched, 0 running
// The programming sheet's path: program folder + "DovoverAviduvor/" + model +
// ".rtf", '/' and '\' in the model becoming '_'. Answers `out` (cut to fit).
char16_t* build_sheet_path(char16_t* out, size_t capacity, const char16_t* model);
// Activates the window and queues ten left clicks at client (10, 10).
void simulate_click();

// The communication lock ("MULTI!!" sets the multi-instance flag: always 1).
void set_multi_instance(int flag);
int acquire_comm_lock();  // 1 go ahead, 0 another plenzo is talking to a scanner
void release_comm_lock();

}  // namespace plenzo
