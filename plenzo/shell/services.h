// plenzo's own shell services beside those of the host seam: GUIDs, serial
// ports, local.ini, started programs, the sheet path, the communication lock
// and the date texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/user_lock.h"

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

// What started programs and the communication lock need of the system, and
// their state: the watched program, the earlier ones still to reap, the lock
// and the multi-instance flag. plenzo's Program holds the one of the run; a
// ProgramSystem is the current one while it lives (the services below act on
// it; the free functions are what the window's and the device flow's fixed
// callers reach), and the one made before it is current again after it.
// Without one nothing starts and the lock answers 1, as without a host.
class ProgramSystem {
 public:
  ProgramSystem();
  virtual ~ProgramSystem();
  ProgramSystem(const ProgramSystem&) = delete;
  ProgramSystem& operator=(const ProgramSystem&) = delete;

  // posix_spawn with an argument vector and this environment, whose
  // KESTRAVON_MAIN_WINDOW names the window socket (set_window_socket); the
  // process id, or -1.
  virtual intptr_t start_process(const std::string& path, const std::vector<std::string>& args);
  // 1 when it has ended (it is then reaped) or is unknown, 0 while it runs.
  virtual int poll_process(intptr_t process);
  // The user lock "ZevoCommLock" (platform/user_lock.h), which only the
  // user's own processes can take, never inherited. 1 held, 0 another process
  // of the user holds it or it cannot be made at all (standard error says
  // why, once).
  virtual int take_comm_lock();
  virtual void drop_comm_lock();

  // The name of the socket the window's messages arrive on (its title, or a
  // name of this process's own when another plenzo has the title), which the
  // viewer posts its options to; empty: none.
  void set_window_socket(std::string name) { window_socket_ = std::move(name); }
  const std::string& window_socket() const { return window_socket_; }

  // "MULTI!!": acquire_comm_lock then always answers 1.
  void set_multi_instance(bool on) { multi_instance_ = on; }
  bool multi_instance() const { return multi_instance_; }

  // run_companion / run_viewer: program folder + `subfolder` + the name less
  // ".exe", watched from now on; poll_child_process: poll_watched.
  void start_program(const char* subfolder, const char16_t* name, const char16_t* params);
  int poll_watched();

 private:
  void reap_unwatched();

  kv::user_lock::Hold lock_;
  bool said_unavailable_ = false;
  bool multi_instance_ = false;
  std::string window_socket_;
  intptr_t watched_ = -1;            // the last started program
  std::vector<intptr_t> unwatched_;  // earlier ones, reaped when they end
  ProgramSystem* previous_;
};
// The one that lives now (null when none).
ProgramSystem* current_program_system();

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

// The communication lock of the current system (with its multi-instance
// flag: always 1).
int acquire_comm_lock();  // 1 go ahead, 0 another plenzo is talking to a scanner
void release_comm_lock();

// Date and time texts of the host's local time (the buffers hold 32 units).
void format_printed_date_time(char16_t* buf);  // "Sept. 05,2020 13:04:09"
void format_setting_date_time(char16_t* buf);  // "2020/09/05 13:04"
void format_short_date(char16_t* buf);         // "09/052020"
void format_hour_minute(char16_t* buf);        // "1304"

}  // namespace plenzo
