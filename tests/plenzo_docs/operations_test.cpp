// The operation flow: upload, Get Information and the tests against
// scanner-sim through libscan.so; download, upgrade and the polls' timing
// with single binding slots scripted, on a virtual clock; the tools page's
// watch over a started program on the platform clock.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "docs_support.h"
#include "platform/serial.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/device/error_texts.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/rules/setting_rows.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "sheets/nulvo_sheet.h"
#include "sim_process.h"

namespace kv::test {
namespace {

using namespace plenzo;

// ---- scripted slots ---------------------------------------------------------------
// Plain functions over one record, since slots take no closures.
struct Script {
  std::vector<std::string> calls;
  std::vector<int> progress;  // answers of the next polls; the last one repeats
  size_t next = 0;
  int error = 0;
  bool conflict_waiting = false;
  std::u16string info = u"ZEVO KESTRAVON A334 1.00.05";
  int info_result = 0;
  int connected = 1;
  TestHost* host = nullptr;
  ScanBindingTable real;
  int date[6] = {};
};
Script g;

int next_progress() {
  if (g.progress.empty()) return 0;
  const int v = g.progress[std::min(g.next, g.progress.size() - 1)];
  ++g.next;
  return v;
}

void install_script(TestHost& host) {
  g = Script{};
  g.host = &host;
  ScanBindingTable& t = scan_binding();
  g.real = t;
  // The scripted slots open no port, so the library has no cause to add.
  port_error_text() = nullptr;
  t.IsConneted = [] { return g.connected; };
  t.get_MachineInfo = [](char16_t* out) {
    std::copy(g.info.begin(), g.info.end(), out);
    out[g.info.size()] = 0;
    return g.info_result;
  };
  t.GetError = [] { return g.conflict_waiting ? 36 : g.error; };
  t.GetUploadProgress = [] { return next_progress(); };
  t.GetUpgradeProgress = [] { return next_progress(); };
  t.ResetUploadProgress = [] {};
  t.ClearError = [] { g.error = 0; };
  t.DownloadConfFile = [](const char16_t*) {
    g.calls.push_back("DownloadConfFile");
    return 0;
  };
  t.UploadConfig = [] {
    g.calls.push_back("UploadConfig");
    return 0;
  };
  t.SetParamConflictChoice = [](int choice) {
    g.calls.push_back("SetParamConflictChoice " + std::to_string(choice));
    g.real.SetParamConflictChoice(choice);  // scan keeps a remembered choice in config.ini
    g.conflict_waiting = false;
  };
  t.KVNSetDateTime = [](int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
    const int v[6] = {y, mo, d, h, mi, s};
    std::copy(v, v + 6, g.date);
    g.calls.push_back("KVNSetDateTime");
    return 0;
  };
  t.ExitHostLinkMode = [] {
    g.calls.push_back("ExitHostLinkMode");
    return 0;
  };
  t.IfEngine = [] { return 0; };
  t.IfDirectUpgMode = [] { return 0; };
  t.ResetUpgradeProgress = [] {
    g.calls.push_back("ResetUpgradeProgress");
    return 0;
  };
  t.DisConnectWithoutExitHostlink = [] {
    g.calls.push_back(std::string("DisConnectWithoutExitHostlink lock ") + (g.host->held ? "held" : "free"));
    return 0;
  };
  t.Upgrade = [](const char16_t*) {
    g.calls.push_back(std::string("Upgrade lock ") + (g.host->held ? "held" : "free"));
    return 0;
  };
}

size_t index_of(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

class Operations : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    select(u"KESTRAVON A334", u"1.00.05");
  }
  void TearDown() override {
    // Get Information and the tests leave the connection open: close it
    // before its simulator goes.
    load_scan_library();
    scan_binding().ExitHostLinkMode();
    sim.reset();
    DocsTest::TearDown();
  }
  void start_sim(std::vector<std::string> args) {
    sim = std::make_unique<SimProcess>(args, 7);
    ASSERT_TRUE(sim->running());
  }
  bool ended() const { return op.covers_hidden > 0 || (op.covers_shown == 0 && !op.status.empty()); }
  // Runs the flow until the cover goes (or an error ends it), giving the
  // library's threads a millisecond between timers.
  bool run_operation(uint64_t limit_ms = 600000) {
    return timers.run_until([this] { return timers.pending() == 0 || op.covers_hidden > 0; }, limit_ms, 1);
  }
  // The host frames that leave host link (80 05 01 without data).
  size_t exit_host_link_frames() {
    size_t n = 0;
    for (const auto& f : sim->host_frames()) {
      for (size_t i = 0; i + 2 < f.size(); ++i) {
        if (f[i] == 0x80 && f[i + 1] == 0x05 && f[i + 2] == 0x01 && f.size() - i <= 8) {
          ++n;
          break;
        }
      }
    }
    return n;
  }
  kv::scan::SettingCell& cell(const char16_t* key) {
    BoundSettingRows rows;
    return *rows.row(rows.id_by_name(key));
  }

  std::unique_ptr<SimProcess> sim;
};

const std::vector<std::string> kA334 = {"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware", "KV2-1.00-1.00.05"};

// The first tree row of a tree section of the shipped map.
std::string first_tree_row(const std::string& section) {
  const std::string map = read_file(std::string(KV_BIN_DIR) + "/param.map");
  size_t at = map.find("[" + section + "]");
  if (at == std::string::npos) return {};
  at = map.find('\n', at) + 1;
  while (map.compare(at, 2, "//") == 0) at = map.find('\n', at) + 1;
  return map.substr(at, map.find(',', at) - at);
}

TEST_F(Operations, UploadFromTheSimulatorBuildsThePage) {
  start_sim(kA334);
  set_current_configuration(u"", u"");
  flow.on_operations_page_button(kButtonUpload);
  EXPECT_EQ(op.covers_shown, 1);
  EXPECT_TRUE(host.held);
  ASSERT_TRUE(run_operation());

  EXPECT_EQ(u8(op.status), "Connecting ...\nGet Information: \nZEVO KESTRAVON A334 1.00.05\n");
  EXPECT_EQ(op.count("text1 Connecting ...\n"), 1u);
  EXPECT_EQ(op.count("text1 Get Information: \n"), 1u);
  // The polls: one bar step per 50 ms poll at most, never back, the finish
  // only after the step counter passed 100.
  std::vector<RecordingOperationView::Progress> polls;
  for (const auto& p : op.progress)
    if (p.maximum == 100 && p.position > 2) polls.push_back(p);
  ASSERT_GE(polls.size(), 100u);
  for (size_t i = 1; i + 1 < polls.size(); ++i) {
    EXPECT_LE(polls[i].position, polls[i - 1].position + 1) << i;
    EXPECT_GE(polls[i].position, polls[i - 1].position) << i;
  }
  EXPECT_EQ(polls[polls.size() - 2].position, 101);
  EXPECT_EQ(polls.back().position, 100);  // the finish sets maximum of maximum
  EXPECT_EQ(polls.back().at - polls[polls.size() - 2].at, 50u);

  ASSERT_FALSE(doc.titles.empty());
  EXPECT_EQ(u8(doc.titles.back()), " A334 1.00.05");
  EXPECT_EQ(u8(current_model_name()), "KESTRAVON A334");
  EXPECT_EQ(u8(current_revision()), "1.00.05");
  const kv::scan::TreeRow* tree = current_tab_list();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(u8(tree->text), first_tree_row("TREE-2D"));
  EXPECT_EQ(came_from_scanner(), 1);
  EXPECT_EQ(op.covers_hidden, 1);
  EXPECT_FALSE(host.held);
  EXPECT_EQ(exit_host_link_frames(), 1u);
  std::vector<std::string> reply;
  ASSERT_TRUE(sim->command("host-link show", reply));
  EXPECT_EQ(reply.back().find("off") != std::string::npos, true) << reply.back();
}

// A sheet carries exactly what its list changed from the defaults of the
// configuration it was made from: after a Read the scanner's own, after New
// or Open those of the configuration's model and revision, whatever was
// read before. The scanner here has defaults of its own (Interleaved 2 of 5
// Disable, the map's A334 image says Enable), so a sheet counted from the
// wrong defaults carries that byte, or leaves out a change that equals it.
// Each path through the user's commands: nothing changed, no sheet ("No
// parameters been change !"); then one setting changed, that byte alone.
TEST_F(Operations, ASheetCarriesTheChangesFromTheDefaultsItsConfigurationWasMadeFrom) {
  auto& b = scan_binding();
  // The scanner: the A334 image with Interleaved 2 of 5 off; the A334BT
  // file to open.
  std::string image = read_file(std::string(KV_BIN_DIR) + "/bin/ZEVO_2D_A334.bin");
  const size_t own = static_cast<size_t>(b.get_chars(u"Interleaved25Enable") - b.GetCurrentParamBuffer());
  ASSERT_LT(own, image.size());
  ASSERT_EQ(image[own], 1);
  image[own] = 0;
  write_file(temp.path("scanner.bin"), image);
  start_sim({"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware", "KV2-1.00-1.00.05", "--defaults",
             temp.path("scanner.bin")});
  std::filesystem::create_directories(temp.path("c/work"));
  const std::u16string work = u16(temp.path("c/work/"));
  select(u"KESTRAVON A334BT", u"3.00");
  ASSERT_EQ(b.SaveConfigFileAs((work + u"A334BT.conf").c_str()), 0);

  ConfigurationServices page_services = configuration_page_services();
  kv::sheet::SheetFlow sheet_flow = make_sheet_flow(page_services);
  sheet_flow.hooks().sheet_path = [this](char16_t* out, size_t capacity, const char16_t*) {
    const std::u16string p = u16(temp.path("sheet.rtf"));
    out[p.copy(out, capacity - 1)] = 0;
    return out;
  };
  // The user's commands; a question about unsaved changes is answered No.
  auto command = [&](int c) {
    const size_t boxes = doc.boxes.size();
    commands.request_document_command(c);
    if (doc.boxes.size() > boxes) doc.answer(kAnswerNo);
  };
  auto read = [&] {
    // The user scans the "Host Link" code: the Read before left host link.
    std::vector<std::string> reply;
    ASSERT_TRUE(sim->command("host-link on", reply));
    op.covers_hidden = 0;
    flow.on_operations_page_button(kButtonUpload);
    ASSERT_TRUE(run_operation());
    ASSERT_EQ(came_from_scanner(), 1) << u8(op.status);
  };
  auto make_new = [&](const char16_t* model, const char16_t* row) {
    command(kCommandNew);
    ASSERT_TRUE(doc.chooser);
    const RevisionChoice choice{row, model, model};
    ASSERT_EQ(doc.chooser(&choice), 0);
    ASSERT_TRUE(doc.mode_dialog);
    doc.mode_dialog(1);  // Work off-line
  };
  auto open = [&](const char16_t* name, const char* image_file) {
    command(kCommandOpen);
    ASSERT_EQ(doc.choose(work, name), 0);
    // The library loads the model's default image from bin/ beside the
    // program: plenzo's folder, where the images are; a test program's
    // libraries look beside the test program, so the test puts it in.
    const std::string defaults = read_file(std::string(KV_BIN_DIR) + "/bin/" + image_file);
    ASSERT_FALSE(defaults.empty());
    std::memset(b.GetDefaultBuffer(), 0, 4096);
    std::memcpy(b.GetDefaultBuffer(), defaults.data(), std::min<size_t>(defaults.size(), 4096));
  };
  struct Row {
    const char* path;
    std::function<void()> steps;
    const char16_t* setting;  // the one change: this setting's key and option, on its parameter's byte
    int option;
    const char16_t* param;
  };
  const Row rows[] = {
      {"Read, New of the same model", [&] { read(); make_new(u"KESTRAVON A334", u"Revision 1.00.05"); },
       u"ID_C39_EN", 0, u"Code39Enable"},
      {"Read, New of another model", [&] { read(); make_new(u"KESTRAVON A334BT", u"Revision 3.00"); },
       u"ID_BT_RADIOBEEP", 1, u"BTRadioBeep"},
      {"Read, New of the other generation", [&] { read(); make_new(u"KESTRAVON F314", u"Revision 1.00 above"); },
       u"ID_C39_EN", 0, u"Code39Enable"},
      {"Read, Open", [&] { read(); open(u"A334BT.conf", "ZEVO_2D_A334BT.bin"); },
       u"ID_BT_RADIOBEEP", 1, u"BTRadioBeep"},
      {"Open, Read", [&] { open(u"A334BT.conf", "ZEVO_2D_A334BT.bin"); read(); },
       u"ID_C39_EN", 0, u"Code39Enable"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    put_back_scan_rows();
    row.steps();
    if (HasFatalFailure()) return;
    // Nothing changed: no sheet, and no byte for its symbols.
    EXPECT_EQ(run_nulvo_button(sheet_flow, page_services).kind, NulvoButtonResult::kNothingChanged);
    auto build = std::make_unique<kv::sheet::NulvoBuild>();
    sheet_flow.build_nulvo_sheet(*build);
    EXPECT_EQ(build->changes.count, 0);
    const uint8_t* current = b.GetCurrentParamBuffer();
    const std::vector<uint8_t> shown(current, current + kv::sheet::kComparedPositions);

    BoundSettingRows setting_rows;
    const int32_t id = setting_rows.id_by_name(row.setting);
    ASSERT_GT(id, 0);
    set_setting_value(id, row.option);
    ASSERT_EQ(run_nulvo_button(sheet_flow, page_services).kind, NulvoButtonResult::kStartViewer);
    // The change is that one byte of the list's image ...
    const size_t at = static_cast<size_t>(b.get_chars(row.param) - current);
    std::vector<int> changed;
    for (size_t p = 0; p < shown.size(); ++p)
      if (current[p] != shown[p]) changed.insert(changed.end(), {int(p >> 8), int(p & 0xFF), int{current[p]}});
    ASSERT_EQ(changed, (std::vector<int>{int(at >> 8), int(at & 0xFF), int{current[at]}}));
    // ... and all that the sheet's symbols carry.
    ASSERT_EQ(sheet_flow.build_nulvo_sheet(*build), kv::sheet::kNulvoWritten);
    EXPECT_EQ(std::vector<int>(build->changes.triples, build->changes.triples + 3 * build->changes.count), changed);
  }
}

TEST_F(Operations, UploadWhoseLibraryIsDoneAtOnceStillStepsToTheEnd) {
  install_script(host);
  g.progress = {99999999};
  flow.on_operations_page_button(kButtonUpload);
  const uint64_t started = timers.now();
  ASSERT_TRUE(run_operation());
  // 2 -> 101 in 99 polls, the finish at the 100th: 10 ms, then 99 x 50 ms.
  std::vector<int> positions;
  for (const auto& p : op.progress)
    if (p.maximum == 100 && p.position > 2) positions.push_back(p.position);
  ASSERT_EQ(positions.size(), 100u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(positions[static_cast<size_t>(i)], i + 3);
  EXPECT_EQ(positions.back(), 100);
  EXPECT_EQ(op.progress.back().at - started, 20u + 99u * 50u);
  EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "ExitHostLinkMode"), 1);
  EXPECT_EQ(u8(doc.titles.back()), " A334 1.00.05");
}

// The finish cannot read the identity: the code is shown, the cover goes
// once and the lock once.
TEST_F(Operations, UploadFinishWithoutMachineInfoReportsTheError) {
  install_script(host);
  g.progress = {99999999};
  flow.on_operations_page_button(kButtonUpload);
  ASSERT_TRUE(timers.run_until([] { return std::count(g.calls.begin(), g.calls.end(), "UploadConfig") == 1; },
                               1000));
  g.info_result = 16;
  ASSERT_TRUE(run_operation());
  EXPECT_NE(u8(op.status).find("Error : Failed to get information.\n"), std::string::npos) << u8(op.status);
  EXPECT_EQ(op.covers_hidden, 1);
  EXPECT_EQ(host.drops, 1);
  EXPECT_FALSE(host.held);
  EXPECT_TRUE(doc.titles.empty());
  EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "ExitHostLinkMode"), 1);
}

TEST_F(Operations, ALockHeldElsewhereStopsTheUploadBeforeAnything) {
  start_sim(kA334);
  host.other_holds_lock = true;
  flow.on_operations_page_button(kButtonUpload);
  timers.advance(10000);
  EXPECT_EQ(u8(op.status), "Error : " + u8(error_code_text(31)) + "\n");
  EXPECT_EQ(op.covers_shown, 0);
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_TRUE(sim->host_frames().empty());
  // AutoDetect gets the box instead.
  flow.on_operations_page_button(kButtonAutoDetect);
  EXPECT_EQ(op.count("error-box 31"), 1u);
  EXPECT_EQ(op.count("autodetect-dialog"), 0u);
}

TEST_F(Operations, DownloadWithAConflictAsksOnceAndSetsTheClock) {
  install_script(host);
  kv::scan::SettingCell& date = cell(u"ID_TS_SETDATE");
  set_current_text(date, u"2024/05/06 07:08");
  date.keep_flag = 0;
  const std::string conf = temp.path("Send.conf");
  write_file(conf, "x");
  flow.set_operation_file(kPageDownload, u16(conf));
  EXPECT_NE(u8(op.status).find("Configuration File: \n" + conf + " ("), std::string::npos);
  g.progress = {2, 10, 20};
  g.conflict_waiting = true;
  flow.on_operations_page_button(kButtonDownload);
  ASSERT_TRUE(timers.run_until([this] { return op.conflict_dialogs > 0; }, 5000));
  timers.advance(1000);  // 36 on every poll meanwhile
  EXPECT_EQ(op.conflict_dialogs, 1);
  g.progress = {99999999};
  g.next = 0;
  flow.on_conflict_choice_made(1, true);
  ASSERT_TRUE(run_operation());
  EXPECT_EQ(op.conflict_dialogs, 1);
  EXPECT_EQ(index_of(g.calls, "SetParamConflictChoice 129") < g.calls.size(), true);
  // In the user's data folder, not in the folder plenzo was started from.
  EXPECT_EQ(read_file(temp.path("c/home/.local/share/ZEVO/config.ini")), "conflict=129\n\r");
  EXPECT_FALSE(exists("config.ini"));
  EXPECT_NE(u8(op.status).find("Finish.\n"), std::string::npos);
  EXPECT_EQ(op.progress.back().position, 100);
  EXPECT_EQ(op.progress.back().maximum, 100);
  ASSERT_LT(index_of(g.calls, "KVNSetDateTime"), g.calls.size());
  EXPECT_EQ(std::vector<int>(g.date, g.date + 6), (std::vector<int>{2024, 5, 6, 7, 8, 0}));
  EXPECT_FALSE(host.held);

  // Kept by the scanner: no clock.
  g.calls.clear();
  date.keep_flag = 1;
  g.progress = {99999999};
  g.next = 0;
  op.covers_hidden = 0;
  flow.on_operations_page_button(kButtonDownload);
  ASSERT_TRUE(run_operation());
  EXPECT_EQ(index_of(g.calls, "KVNSetDateTime"), g.calls.size());
}

TEST_F(Operations, UpgradeSizesPicturesAndTheOneShotWait) {
  install_script(host);
  const std::string package = temp.path("fw.pkg");
  write_file(package, std::string(204800, 'p'));
  flow.set_operation_file(kPageUpgrade, u16(package));
  EXPECT_NE(u8(op.status).find("Bin File: \n" + package + "\n"), std::string::npos);
  g.progress = {5, 21, 71, kUpgradeDone};
  flow.on_operations_page_button(kButtonUpgrade);
  ASSERT_GE(op.progress.size(), 2u);
  EXPECT_EQ(op.progress[1].position, 1);
  EXPECT_EQ(op.progress[1].maximum, 212);
  ASSERT_TRUE(run_operation());

  // Connection and lock go before Upgrade.
  const size_t disconnect = index_of(g.calls, "DisConnectWithoutExitHostlink lock held");
  const size_t upgrade = index_of(g.calls, "Upgrade lock free");
  ASSERT_LT(disconnect, g.calls.size());
  ASSERT_LT(upgrade, g.calls.size());
  EXPECT_LT(disconnect, upgrade);
  EXPECT_EQ(op.progress[2].position, 2);
  EXPECT_EQ(op.progress[2].maximum, 220);

  // The polls' pictures: 21 -> 0x5745, 71 -> 0x5747 (above 220 - 150).
  std::vector<std::string> after_upgrade(op.events.begin() + static_cast<std::ptrdiff_t>(index_of(op.events, "progress 2/220")),
                                         op.events.end());
  EXPECT_LT(index_of(after_upgrade, "picture 5745 0"), index_of(after_upgrade, "progress 23/220"));
  EXPECT_LT(index_of(after_upgrade, "progress 23/220"), index_of(after_upgrade, "picture 5747 0"));
  EXPECT_LT(index_of(after_upgrade, "picture 5747 0"), index_of(after_upgrade, "progress 73/220"));
  // Finished 3000 ms after the poll that saw the end, not before.
  EXPECT_NE(u8(op.status).find("Finish.\n"), std::string::npos);
  const auto& last = op.progress.back();
  EXPECT_EQ(last.position, 100);
  EXPECT_EQ(last.maximum, 100);
  const uint64_t end_poll = op.progress[op.progress.size() - 2].at + 500;
  EXPECT_EQ(last.at, end_poll + 3000);
  EXPECT_EQ(op.covers_hidden, 1);
}

TEST_F(Operations, ATinyPackageGivesTheBarARange) {
  install_script(host);
  const std::string package = temp.path("tiny.scp");
  write_file(package, std::string(1000, 's'));
  flow.set_operation_file(kPageUpgrade, u16(package));
  EXPECT_NE(u8(op.status).find("Script File: \n"), std::string::npos);
  g.progress = {0, kUpgradeDone};
  flow.on_operations_page_button(kButtonUpgrade);
  ASSERT_TRUE(run_operation());
  for (const auto& p : op.progress) EXPECT_GT(p.maximum, 0) << p.position;
  EXPECT_NE(u8(op.status).find("Finish.\n"), std::string::npos);
  // An unreadable package: code 4 before connecting.
  op.status.clear();
  flow.set_operation_file(kPageUpgrade, u16(temp.path("gone.pkg")));
  op.status.clear();
  flow.on_operations_page_button(kButtonUpgrade);
  EXPECT_EQ(u8(op.status), "Error : Failed to open file.\n");
}

TEST_F(Operations, TestsAndGetInformationAgainstTheSimulator) {
  start_sim(kA334);
  static std::vector<std::string> tests;
  tests.clear();
  static ScanBindingTable real;
  real = scan_binding();
  scan_binding().SplashLight = [](int a, int b) {
    tests.push_back("SplashLight " + std::to_string(a) + " " + std::to_string(b));
    return real.SplashLight(a, b);
  };
  scan_binding().SoundBuzzer = [](const char* pattern, int n) {
    tests.push_back(std::string("SoundBuzzer ") + pattern + " " + std::to_string(n));
    return real.SoundBuzzer(pattern, n);
  };
  flow.on_operations_page_button(kButtonLightTest);
  ASSERT_TRUE(run_operation());
  EXPECT_EQ(tests, std::vector<std::string>{"SplashLight 4 5"});
  EXPECT_NE(u8(op.status).find("Test is successful, if the light source blinks 5 times.\n"), std::string::npos)
      << u8(op.status);
  EXPECT_EQ(op.count("autodetect 0"), 1u);
  EXPECT_FALSE(host.held);
  // Host link stays: the buzzer test runs on the open connection.
  op.covers_hidden = 0;
  flow.on_operations_page_button(kButtonBuzzerTest);
  ASSERT_TRUE(run_operation());
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[1], "SoundBuzzer 050505041010050505041010050505041010 1");
  EXPECT_NE(u8(op.status).find("Test is successful, if the buzzer beeps 3 times.\n"), std::string::npos);
  EXPECT_EQ(exit_host_link_frames(), 0u);
}

TEST_F(Operations, OldFirmwareGetsInformationButNotTheLightTest) {
  start_sim({"--vendor", "ZEVO", "--id", "A334", "--firmware", "KV2-1.00-1.00.03"});
  flow.on_operations_page_button(kButtonInformation);
  ASSERT_TRUE(run_operation());
  EXPECT_EQ(u8(op.status), "Connecting ...\nGet Information: \nZEVO A334 1.00.03\n");
  op.status.clear();
  op.covers_hidden = 0;
  flow.on_operations_page_button(kButtonLightTest);
  ASSERT_TRUE(run_operation());
  EXPECT_NE(u8(op.status).find("Error : " + u8(error_code_text(35)) + "\n"), std::string::npos) << u8(op.status);
  EXPECT_FALSE(host.held);
}

SimProcess* g_sim = nullptr;
ScanBindingTable g_real;

TEST_F(Operations, TracingAddsTheNakCodeToTheError) {
  start_sim(kA334);
  scan_binding().SetTraceinfile(1);
  // Once the scanner has told what it is, it refuses the block reads.
  g_sim = sim.get();
  g_real = scan_binding();
  scan_binding().get_MachineInfo = [](char16_t* out) {
    const int r = g_real.get_MachineInfo(out);
    g_sim->command("fault nak 0x21");
    return r;
  };
  flow.on_operations_page_button(kButtonUpload);
  ASSERT_TRUE(run_operation());
  scan_binding().SetTraceinfile(0);
  const std::string status = u8(op.status);
  const size_t error = status.find("Error : ");
  ASSERT_NE(error, std::string::npos) << status;
  EXPECT_NE(status.find(".\r\nNakErrorCode:33 \r\n\n", error), std::string::npos) << status;
  // Without tracing the code is not added.
  EXPECT_EQ(scan_binding().IfTraceOn(), 0);
  std::u16string text;
  format_error_message(16, text);
  EXPECT_EQ(u8(text), "Failed to get information.");
}

TEST_F(Operations, NoScannerOnThePortReports17) {
  start_sim(kA334);
  op.port = u"COM9";
  flow.on_operations_page_button(kButtonInformation);
  ASSERT_TRUE(run_operation());
  EXPECT_NE(u8(op.status).find("Error : " + u8(error_code_text(17)) + "\n"), std::string::npos) << u8(op.status);
  EXPECT_FALSE(host.held);
  EXPECT_FALSE(op.cover);
}

// A port another program holds: 17 on the page, followed by why the library
// could not open the port; the cause goes with the codes of a failed
// exchange with the scanner (10 to 17), not with the others.
TEST_F(Operations, APortInUseAddsWhyTo17) {
  start_sim(kA334);
  auto holder = kv::SerialPort::open("COM7");
  ASSERT_TRUE(holder);
  flow.on_operations_page_button(kButtonInformation);
  ASSERT_TRUE(run_operation());
  const std::string why = "COM7 (" + kv::port_device_path(7) + ") is in use by another program: close it, or choose "
                          "another port.";
  EXPECT_NE(u8(op.status).find("Error : " + u8(error_code_text(17)) + "\r\n" + why + "\n"), std::string::npos)
      << u8(op.status);
  for (int code : {10, 16, 17}) {
    std::u16string text;
    format_error_message(code, text);
    EXPECT_EQ(u8(text), u8(error_code_text(code)) + "\r\n" + why) << code;
  }
  for (int code : {4, 9, 18, 35}) {
    std::u16string text;
    format_error_message(code, text);
    EXPECT_EQ(text, error_code_text(code)) << code;
  }
  // Without the library's word 17 stands alone.
  port_error_text() = nullptr;
  std::u16string text;
  format_error_message(17, text);
  EXPECT_EQ(text, error_code_text(17));
}

// A scanner unplugged in the middle of a Read: its pseudo-terminal closes
// once the scanner has said what it is. The block reads fail (16), and the
// page and the error box say that the port went away.
TEST_F(Operations, AScannerUnpluggedDuringAReadSaysThePortWentAway) {
  start_sim(kA334);
  const std::string why =
      "COM7 (" + kv::port_device_path(7) + ") went away: the scanner was unplugged or switched off.";
  g_sim = sim.get();
  g_real = scan_binding();
  scan_binding().get_MachineInfo = [](char16_t* out) {
    const int r = g_real.get_MachineInfo(out);
    g_sim->stop();
    return r;
  };
  flow.on_operations_page_button(kButtonUpload);
  // The block reads wait out their time-outs: give the library that long.
  ASSERT_TRUE(run_operation(60000000));
  const std::string said = u8(error_code_text(16)) + "\r\n" + why;
  EXPECT_NE(u8(op.status).find("Error : " + said + "\n"), std::string::npos) << u8(op.status);
  EXPECT_EQ(u8(error_box_text(16)), said + "\n");
}

TEST_F(Operations, TheSearchTakesThePortNumberAndTheUpgradeFlag) {
  install_script(host);
  static std::vector<std::string> seen;
  seen.clear();
  ScanBindingTable& t = scan_binding();
  t.Check2DScanner = [] { return -2; };  // keep the bound library
  t.SetUpgradeCom = [](int port) {
    seen.push_back("SetUpgradeCom " + std::to_string(port));
    return 0;
  };
  t.SearchComPort = [](const char16_t* port, int flag) {
    seen.push_back("SearchComPort " + u8(port) + " " + std::to_string(flag));
    return -1;
  };
  g.connected = 0;
  op.port = u"COM12345678";  // the combo's text is read up to 8 characters
  write_file(temp.path("fw.bin"), "x");
  flow.set_operation_file(kPageUpgrade, u16(temp.path("fw.bin")));
  for (int button : {kButtonInformation, kButtonUpgrade, kButtonDownload}) {
    op.status.clear();
    op.covers_hidden = 0;
    flow.on_operations_page_button(button);
    ASSERT_TRUE(run_operation());
    // A search that cannot start is error 17.
    EXPECT_EQ(u8(op.status), "Connecting ...\nError : " + u8(error_code_text(17)) + "\n");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"SetUpgradeCom 12345", "SearchComPort COM12345 0", "SetUpgradeCom 12345",
                                            "SearchComPort COM12345 1", "SetUpgradeCom 12345",
                                            "SearchComPort COM12345 0"}));
  EXPECT_FALSE(host.held);
}

TEST_F(Operations, AnUploadErrorEndsThePollsAndTheFlag) {
  install_script(host);
  set_came_from_scanner(1);
  g.progress = {10, 59};
  flow.on_operations_page_button(kButtonUpload);
  ASSERT_TRUE(timers.run_until([] { return g.next >= 2; }, 1000));
  g.error = 16;
  ASSERT_TRUE(run_operation());
  EXPECT_NE(u8(op.status).find("Error : Failed to get information.\n"), std::string::npos);
  EXPECT_EQ(operations.upload_step, 2);
  EXPECT_EQ(came_from_scanner(), 0);
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_TRUE(doc.titles.empty());
  // The status picture turns to the error one.
  EXPECT_EQ(op.pictures.back(), std::make_pair(kStatusError, -1));
}

TEST_F(Operations, TheFirstGenerationBuzzerPattern) {
  ASSERT_EQ(load_first_generation_library(), LoadOutcome::kBound);
  install_script(host);
  scan_binding().DisConnectWithoutExitHostlink = nullptr;  // Scanvira lacks it
  static std::vector<std::string> beeps;
  beeps.clear();
  scan_binding().SoundBuzzer = [](const char* pattern, int n) {
    beeps.push_back(std::string(pattern) + " " + std::to_string(n));
    return 0;
  };
  flow.on_operations_page_button(kButtonBuzzerTest);
  ASSERT_TRUE(run_operation());
  EXPECT_EQ(beeps, std::vector<std::string>{"05050504 3"});
  EXPECT_NE(u8(op.status).find("Test is successful, if the buzzer beeps 3 times.\n"), std::string::npos);
}

TEST_F(Operations, AbortGoesBackToAPageBehindATempFile) {
  install_script(host);
  flow.set_operation_file(kPageDownload, u"/tmp/x/_temp_.conf");
  op.configuration_page_exists = true;
  flow.on_operations_page_button(kButtonAbort);
  EXPECT_EQ(op.count("return-to-page"), 1u);
  EXPECT_EQ(op.count("config-page-closed 1"), 0u);
  EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "ExitHostLinkMode"), 1);
  flow.set_operation_file(kPageDownload, u"/tmp/x/Other.conf");
  flow.on_operations_page_button(kButtonAbort);
  EXPECT_EQ(op.count("config-page-closed 1"), 1u);
}

TEST_F(Operations, TheDownloaderGetsOneAndTheCoverWaitsForIt) {
  TestTimers clock(TestTimers::Clock::kPlatform);
  RecordingOperationView tools(clock);
  OperationFlow tools_flow(tools, operations, commands);
  host.replacement = KV_TOOL_STUB;
  const std::string log = temp.path("argv.txt");
  setenv("KV_TOOL_STUB_LOG", log.c_str(), 1);

  tools_flow.start_tool(1);
  ASSERT_EQ(host.started.size(), 1u);
  char16_t dir[4096];
  kv::host::exe_directory(dir, 4096);
  EXPECT_EQ(host.started[0].first, u8(dir) + "Ferroquill/Downloader");
  EXPECT_EQ(host.started[0].second, std::vector<std::string>{"1"});
  EXPECT_EQ(tools.covers_shown, 1);
  // Polls at 500 and 600 ms find it running; the first after its end uncovers.
  std::vector<std::pair<uint64_t, bool>> polls;
  while (clock.pending() > 0 && clock.now() < 10000) {
    const bool covered = tools.cover;
    clock.run_until([] { return false; }, clock.next_deadline() - clock.now());
    polls.emplace_back(clock.now(), covered && !tools.cover);
    if (!tools.cover) break;
  }
  ASSERT_GE(polls.size(), 3u);
  EXPECT_FALSE(polls[0].second);  // 500 ms
  EXPECT_FALSE(polls[1].second);  // 600 ms
  EXPECT_TRUE(polls.back().second);
  EXPECT_GE(polls.back().first, 650u);
  EXPECT_EQ(tools.covers_hidden, 1);
  EXPECT_EQ(read_file(log), "1\n1\n");  // exactly one argument, "1"
  // The click into the window.
  int downs = 0;
  for (const auto& r : host.queue()) downs += r.type == kv::host::kEventLeftDown;
  EXPECT_EQ(downs, 10);
  unsetenv("KV_TOOL_STUB_LOG");
}

}  // namespace
}  // namespace kv::test
