// plenzo's application: what the program runs. The entry-point tables are
// filled here as the UI library and the application's pages come in.
#pragma once
#include "libplenzo/host/host.h"
#include "plenzo/shell/entry_points.h"

namespace plenzo {

// The UI library's and the application's entry points for the shell.
const UiEntryPoints& application_ui_entry_points();
const AppEntryPoints& application_entry_points();

// The print dialog's services and the page headers' texts.
void install_printing();

// The program: the Qt host, the entry points, the shell. -1 without a
// window system or when start-up fails.
int plenzo_main(int argc, char** argv);

}  // namespace plenzo
