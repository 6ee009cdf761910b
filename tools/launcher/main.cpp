// FerroquillPremium: starts the editor, the packager and the downloader.
#include <QApplication>

#include "editor_window/window_functions.h"
#include "launcher_window.h"
#include "libplenzo/qtapp/application.h"
#include "platform/dynlib.h"

int main(int argc, char** argv) {
  const auto app = kv::qtapp::start_application(argc, argv, "FerroquillPremium");
  // A null result from start_application ends the launcher with status 1 before any window is
  // made.
  if (!app) return 1;
  kv::launcher::LauncherWindow window(QString::fromStdString(kv::dynlib::program_dir()));
  kv::window::CenterOnScreen(&window);
  // exec runs the event loop, and its result becomes the exit status.
  return app->exec();
}
