// The viewer's tests run on Qt's offscreen platform with a fixed 96-dpi
// screen, in an application started as the programs start theirs (the
// suite's face), and each test process has its own private folder, so the
// window sockets of tests running side by side never meet.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "libplenzo/qtapp/application.h"
#include "private_root.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  std::string base = (fs::temp_directory_path() / "kv-docuvio-XXXXXX").string();
  const fs::path dir = mkdtemp(base.data());
  const fs::path config = dir / "screen.json";
  std::ofstream(config) << R"({"windowFrameMargins": false, "screens": [{"name": "kv", "x": 0, "y": 0, )"
                        << R"("width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  const fs::path runtime = kv::test::make_runtime_folder(dir / "root");
  setenv(kv::test::kPrivateRootVariable, (dir / "root").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);  // Qt's
  int result = 1;
  if (const auto app = kv::qtapp::start_application(argc, argv, "test_docuvio")) result = RUN_ALL_TESTS();
  fs::remove_all(dir);
  return result;
}
