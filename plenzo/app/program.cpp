// The Program plenzo's main holds for the run.
#include "plenzo/app/program.h"

#include <utility>

#include "plenzo/shell/services/living.h"

namespace plenzo {

namespace {

// The program that lives now: the one pointer the application's entry
// points (load_libraries, "2D!!", the window's content) reach it through.
Program* g_current_program = nullptr;

}  // namespace

Program::Program(FatalBox fatal_box, BindingSettings binding)
    : fatal_box_(fatal_box), binding_(std::move(binding)), previous_(enter_living(g_current_program, this)) {}

Program::~Program() { leave_living(g_current_program, this, &Program::previous_); }

Program* current_program() { return g_current_program; }

}  // namespace plenzo
