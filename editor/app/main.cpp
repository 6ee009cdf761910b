// Editor: edits, checks, saves and simulates data-formatting scripts.
#include <QApplication>
#include <string>
#include <vector>

#include "editor_core/script_files.h"
#include "libplenzo/qtapp/application.h"
#include "main_window.h"
#include "platform/dynlib.h"
#include "ui_host.h"

int main(int argc, char** argv) {
  const auto app = kv::qtapp::start_application(argc, argv, "Editor");
  if (!app) return 1;
  // Qt has taken its own options out of argv; the rest is the editor's command line.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kv::editor::QtUiHost host;
  kv::editor::EditorWindow window(QString::fromStdString(kv::dynlib::program_dir()),
                                  kv::editor::ParseCommandLine(args), host);
  if (!window.Start()) return 1;
  return app->exec();
}
