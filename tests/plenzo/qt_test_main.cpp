// The Qt tests share one Qt host on the offscreen platform, whose screen of
// 1024 x 768 comes from a platform configuration file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "own_runtime_folder.h"
#include "plenzo/host/qt_host.h"

using namespace kv::host;

namespace plenzo::test {
// Set only while the tests run, and cleared before the host is destroyed.
QtHost* g_qt_host = nullptr;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The process id in the name keeps concurrent runs from sharing one file.
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("kv-qt-screen-" + std::to_string(getpid()) + ".json");
  std::ofstream(config) << R"({"windowFrameMargins": false, "screens": [{"name": "kv", "x": 0, "y": 0, )"
                        << R"("width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  // Set before QtHost::open, so the offscreen platform with this screen is the one Qt starts with.
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  const kv::test::OwnRuntimeFolder runtime;
  auto host = plenzo::QtHost::open(argc, argv);
  // A host that cannot open ends the run with status 1 before any test runs.
  if (!host) return 1;
  plenzo::test::g_qt_host = host.get();
  const int result = RUN_ALL_TESTS();
  plenzo::test::g_qt_host = nullptr;
  host.reset();
  std::filesystem::remove(config);
  return result;
}
