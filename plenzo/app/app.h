// plenzo's application: what the program runs. Its entry-point table is
// filled here as the application's pages come in.
#pragma once
#include "libplenzo/host/host.h"
#include "plenzo/shell/entry_points.h"
#include "print/print.h"

namespace plenzo {

// The application's entry points for the shell (the UI library's are
// kv::ui::library_entry_points()).
const AppEntryPoints& application_entry_points();

// The texts of the page headers printed now: the loaded configuration and
// document (the program's print jobs are made with it).
kv::print::PrintHeaderTexts printed_header_texts();

// The program: the Qt host, the entry points, the shell. -1 without a
// window system or when start-up fails.
int plenzo_main(int argc, char** argv);

}  // namespace plenzo
