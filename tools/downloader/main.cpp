// Downloader: checks a scanner and sends a script package to it.
#include <QApplication>
#include <string>
#include <vector>

#include "downloader_window.h"
#include "editor_window/window_functions.h"
#include "libplenzo/qtapp/application.h"
#include "platform/dynlib.h"

int main(int argc, char** argv) {
  const auto app = kv::qtapp::start_application(argc, argv, "Downloader");
  if (!app) return 1;
  // Qt has taken its own options out of argv; the rest is the command line.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kv::downloader::DownloaderWindow window(QString::fromStdString(kv::dynlib::program_dir()),
                                          kv::downloader::IsOemCommandLine(args));
  kv::window::CenterOnScreen(&window);
  return app->exec();
}
