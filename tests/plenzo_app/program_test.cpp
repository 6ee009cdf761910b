// The real program in processes: start-up failures of scan, and SIGTERM.
// (The Xvfb window test is in xvfb_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "child_process.h"
#include "platform/clock.h"
#include "platform/title_socket.h"
#include "plenzo/app/app.h"
#include "plenzo/app/program.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/shell/services.h"
#include "private_root.h"

namespace fs = std::filesystem;

namespace plenzo::test {
namespace {

// A program folder of its own: plenzo and what a case keeps of the layout.
fs::path make_folder(const std::string& name, bool with_scan, const char* scan_from = "libscan.so") {
  const fs::path dir = fs::path(scratch()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kBin / "plenzo", dir / "plenzo");
  if (with_scan) fs::copy_file(kBin / scan_from, dir / "libscan.so");
  return dir;
}

// The environment of plenzo offscreen with `root` for its private folder.
std::map<std::string, std::string> offscreen_env(const std::string& root) {
  const fs::path runtime = kv::test::make_runtime_folder(root);
  return {{"QT_QPA_PLATFORM", "offscreen"},
          {"XDG_RUNTIME_DIR", runtime.string()},
          {kv::test::kPrivateRootVariable, root},
          {"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""}};
}

TEST(Program, WithoutAUsableScanLibraryItSaysSoAndEndsWithStatus1) {
  struct Case {
    const char* name;
    bool with_scan;
    const char* scan_from;
  } cases[] = {{"missing", false, nullptr}, {"refused", true, "libUpgrav.so"}};
  for (const Case& c : cases) {
    const fs::path dir = make_folder(c.name, c.with_scan, c.scan_from ? c.scan_from : "libscan.so");
    ChildProcess p({(dir / "plenzo").string()}, offscreen_env(scratch() + "run-" + c.name), true);
    ASSERT_TRUE(p.started());
    std::string all;
    while (auto line = p.read_line()) all += *line + "\n";
    EXPECT_EQ(p.wait(), 1) << c.name;
    EXPECT_NE(all.find("Invalid scan.dll \r\nPlease reinstall software!"), std::string::npos) << c.name << all;
  }
}

// A program folder of links to build/bin's entries but `left_out`, with this
// test program hard-linked in (its folder is where it loads from).
fs::path folder_without(const std::string& name, const std::string& left_out) {
  const fs::path dir = fs::path(scratch()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(kBin)) {
    const std::string n = e.path().filename().string();
    if (n == left_out || n == "test_plenzo_app" || n == "temp_fnts.fpk") continue;
    fs::create_symlink(e.path(), dir / n);
  }
  fs::create_hard_link(fs::path(KV_TEST_BIN_DIR) / "test_plenzo_app", dir / "test_plenzo_app");
  return dir;
}

TEST(Program, AnUnusableMapOrSkinOpensTheReinstallBoxWhoseCloseExits) {
  // A map of another vendor: the family line no longer names ZEVO.
  const fs::path other = fs::path(scratch()) / "other-vendor.map";
  {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/data/param.map");
    std::ofstream out(other);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ZEVO,KESTRAVON", 0) == 0)
        for (size_t at; (at = line.find("ZEVO")) != std::string::npos;) line.replace(at, 4, "ACME");
      out << line << "\n";
    }
  }
  struct Case {
    const char* name;
    const char* left_out;
    bool other_vendor;
    std::string box;
  } cases[] = {
      {"no-map", "param.mmap", false, "box Error|Can not open config file \\r\\nPlease reinstall software!|1"},
      {"other-map", "param.mmap", true, "box Error|Config file not match\\r\\nPlease reinstall software!|1"},
      {"no-skin", "character.def", false, "box Error|Can not open config file \\r\\nPlease reinstall software!|1"},
      {"whole", "", false, "no box"},
  };
  for (const Case& c : cases) {
    const fs::path dir = folder_without(c.name, c.left_out);
    if (c.other_vendor) {
      ChildProcess store({std::string(KV_MAPSTORE), other.string(), (dir / "param.mmap").string()});
      ASSERT_EQ(store.wait(), 0);
    }
    std::ofstream(dir / "temp_fnts.fpk") << "fonts";
    ChildProcess p({(dir / "test_plenzo_app").string(), "--startup-box"}, offscreen_env(scratch() + "run-" + c.name));
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.read_line(), c.box) << c.name;
    EXPECT_EQ(p.wait(), 0) << c.name;  // closing the box ran the Exit command
    EXPECT_EQ(fs::exists(dir / "temp_fnts.fpk"), c.box == "no box") << c.name;
  }
}

TEST(Program, SigtermEndsTheLoopAndLeavesTheFontPack) {
  const std::string run = scratch() + "run-term";
  const fs::path fonts = kBin / "temp_fnts.fpk";
  const bool had_fonts = fs::exists(fonts);
  if (!had_fonts) std::ofstream(fonts) << "x";
  ChildProcess p({(kBin / "plenzo").string()}, offscreen_env(run));
  ASSERT_TRUE(p.started());
  const fs::path socket = kv::test::make_runtime_folder(run) / "kestravon" / "Kestravon Dravelkit";
  const uint64_t end = kv::clock::now_ms() + 20000;
  while (!fs::exists(socket) && kv::clock::now_ms() < end) kv::clock::sleep(5);
  ASSERT_TRUE(fs::exists(socket));
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_TRUE(fs::exists(fonts));      // only Exit deletes it
  EXPECT_FALSE(fs::exists(socket));    // the listener removed its socket
  if (!had_fonts) fs::remove(fonts);
}

// Two plenzo of one user: this test program is the first (its socket has
// the title). A second one binds a socket of its own and names it to the
// viewer it starts; that viewer's option rebuilds the second one's sheet and
// never reaches the first. SIGTERM ends the second with status 0, and so it
// ends the real program started second.
TEST(Program, ASecondOneKeepsItsViewerToItselfAndEndsOnSigterm) {
  const fs::path dir = folder_without("second", "DovoverAviduvor");
  fs::create_directories(dir / "DovoverAviduvor");
  fs::create_hard_link(dir / "test_plenzo_app", dir / "DovoverAviduvor" / "Docuvio");
  const std::string sheet = (dir / "sheet.rtf").string();
  ChildProcess second({(dir / "test_plenzo_app").string(), "--instance", sheet});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.read_line(), "window Kestravon Dravelkit." + std::to_string(second.pid()));
  std::vector<std::string> lines;
  for (int i = 0; i < 2; ++i) lines.push_back(second.read_line().value_or("(nothing)"));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"built 2", "posted"}));
  EXPECT_EQ(app_host().queued(), 0u) << "the first plenzo heard the second one's viewer";
  ::kill(second.pid(), SIGTERM);
  EXPECT_EQ(second.wait(), 0);

  const std::map<std::string, std::string> env = {
      {"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  ChildProcess real({(kBin / "plenzo").string()}, env);
  ASSERT_TRUE(real.started());
  const auto socket = kv::title_socket::path_for("Kestravon Dravelkit." + std::to_string(real.pid()));
  ASSERT_TRUE(socket);
  const uint64_t end = kv::clock::now_ms() + 20000;
  while (!fs::exists(*socket) && kv::clock::now_ms() < end) kv::clock::sleep(5);
  ASSERT_TRUE(fs::exists(*socket)) << "no socket of its own";
  ::kill(real.pid(), SIGTERM);
  EXPECT_EQ(real.wait(), 0);
  EXPECT_FALSE(fs::exists(*socket));
  EXPECT_TRUE(fs::exists(*kv::title_socket::path_for("Kestravon Dravelkit"))) << "the first one's is left";

  // Without a private folder no socket can be bound at all: it says so, and
  // SIGTERM still ends it.
  std::map<std::string, std::string> bare = env;
  bare[kv::test::kPrivateRootVariable] = scratch() + "no-folders";
  fs::create_directories(scratch() + "no-folders");
  ChildProcess lone({(kBin / "plenzo").string()}, bare, true);
  ASSERT_TRUE(lone.started());
  std::string said;
  while (auto line = lone.read_line())
    if (line->find("plenzo: the viewer's options cannot reach this window") != std::string::npos) {
      said = *line;
      break;
    }
  EXPECT_NE(said.find("there is no private folder"), std::string::npos) << said;
  ::kill(lone.pid(), SIGTERM);
  EXPECT_EQ(lone.wait(), 0);
}

// The binding, the started programs and the lock that the program's code
// reaches are the Program's while it lives; "2D!!" through the application's
// table sets its flag; the ones before come back after it.
TEST(Program, ItsBindingAndSystemAreInForceWhileItLives) {
  Program* before = current_program();
  ProgramSystem* system_before = current_program_system();
  const ScanBindingTable outer_table = scan_binding();
  {
    Program program(nullptr, {.folder = KV_BIN_DIR});
    EXPECT_EQ(current_program(), &program);
    EXPECT_EQ(current_program_system(), &program.system());
    EXPECT_EQ(current_library(), LibraryKind::kNone) << "a binding of its own, nothing bound yet";
    EXPECT_EQ(binding_settings().folder, KV_BIN_DIR);
    EXPECT_EQ(program.binding().force_2d(), 0);
    application_entry_points().set_force_2d(1);
    EXPECT_EQ(program.binding().force_2d(), 1);
  }
  EXPECT_EQ(current_program(), before);
  EXPECT_EQ(current_program_system(), system_before);
  EXPECT_EQ(scan_binding().IsConneted, outer_table.IsConneted);
}

}  // namespace
}  // namespace plenzo::test
