// Packager: packs data-formatting scripts into script packages (.scp).
#include <QApplication>

#include "libplenzo/qtapp/application.h"
#include "packager_window.h"
#include "platform/dynlib.h"
#include "scriptpkg/runner.h"

int main(int argc, char** argv) {
  const auto app = kv::qtapp::start_application(argc, argv, "Packager");
  if (!app) return 1;
  kv::packager::QtPackagerHost host;
  kv::SpawnRunner runner;
  kv::PrivateTempSpace temp;
  // Locals are destroyed in reverse order, so the window goes before the host, runner and temp
  // space it was given.
  kv::packager::PackagerWindow window(QString::fromStdString(kv::dynlib::program_dir()), host, runner, temp);
  // A false Start ends the program with exit code 1 before the event loop runs.
  if (!window.Start()) return 1;
  return app->exec();
}
