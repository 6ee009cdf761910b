// What plenzo's main makes once and holds for the run: the scanner-library
// binding, the started programs and the communication lock (ProgramSystem),
// and the box start-up shows when scan cannot be used.
#pragma once

#include "plenzo/binding/scan_binding.h"
#include "plenzo/shell/services.h"

namespace plenzo {

// Shown when scan cannot be used at start-up (the UI library is not up yet):
// the program gives a window-system box; without one only standard error.
using FatalBox = void (*)(const char16_t* text);

// The program's own objects. It is the current program while it lives (the
// application's entry points, whose signatures are fixed, reach it through
// current_program()); its binding and its ProgramSystem are the ones in
// force then.
class Program {
 public:
  explicit Program(FatalBox fatal_box = nullptr, BindingSettings binding = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  ScopedScanBinding& binding() { return binding_; }
  ProgramSystem& system() { return system_; }

  // The load_libraries entry: binds scan; missing or refused ends the
  // process with status 1 after the text went to standard error (and the
  // fatal box).
  void load_libraries_at_start();
  // Ends the process with status 1 after `text` went to standard error (and
  // the fatal box): start-up cannot go on.
  [[noreturn]] void end_at_start(const char16_t* text);

 private:
  FatalBox fatal_box_;
  ScopedScanBinding binding_;
  ProgramSystem system_;
  Program* previous_;
};

// The program that lives now (null when none).
Program* current_program();

}  // namespace plenzo
