// The scanner-library binding against the real libscan.so and
// libscanvira.so: slots, tables, refusal, first-load initialisation, the
// library choice before a connection, switching and remembering.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "logic_support.h"
#include "platform/dynlib.h"
#include "plenzo/binding/scan_binding.h"
#include "pty_pair.h"
#include "scan/conf_file.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/comm_ini.h"
#include "scan/parameter_image.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/text_params.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"
#include "scan/upgrav_binding.h"
#include "sim_process.h"

using namespace plenzo;
using namespace kv::test;

// Every slot has the type of scan's own declaration of that export.
#define KV_CHECK_SLOT(name, result, args)                                                     \
  static_assert(std::is_same_v<decltype(ScanBindingTable::name), decltype(&::name)>, #name);
KV_SCAN_BINDING_SLOTS(KV_CHECK_SLOT)
#undef KV_CHECK_SLOT

namespace {

struct Box {
  std::string text, title;
  int style;
};
std::vector<Box> g_boxes;
void record_box(const char16_t* text, const char16_t* title, int style) { g_boxes.push_back({u8(text), u8(title), style}); }

std::string g_hidden;        // a name that the lookup hides in every library
void* g_hidden_in = nullptr;  // ... or only in this one

void* test_lookup(void* library, const char* name) {
  if (name == g_hidden && (g_hidden_in == nullptr || g_hidden_in == library)) return nullptr;
  void* p = dlsym(library, name);
  if (p == nullptr && std::strcmp(name, "Upgrade") == 0)
    return reinterpret_cast<void*>(&upgrade_stand_in);
  return p;
}

void* raw(void* fn) { return fn; }

// Slots as addresses, in binding order.
std::vector<void*> slot_addresses() {
  std::vector<void*> v;
  const ScanBindingTable& t = scan_binding();
#define KV_SLOT_ADDRESS(name, result, args) v.push_back(reinterpret_cast<void*>(t.name));
  KV_SCAN_BINDING_SLOTS(KV_SLOT_ADDRESS)
#undef KV_SLOT_ADDRESS
  return v;
}

std::set<std::string> empty_slots() {
  std::set<std::string> names;
  std::vector<void*> v = slot_addresses();
  for (int i = 0; i < kScanBindingSlots; ++i)
    if (v[static_cast<size_t>(i)] == nullptr) names.insert(kScanBindingNames[i]);
  return names;
}

const std::set<std::string> kSixSecondGenerationNames = {"KVNSetDateTime", "IfHandHeldMode", "get_BatchRule",
                                                          "put_BatchRule",  "GetNakLastErr",
                                                          "DisConnectWithoutExitHostlink"};

class Binding : public ScanBound {
 protected:
  Binding() : ScanBound(test_lookup) {}
  void SetUp() override {
    g_boxes.clear();
    g_hidden.clear();
    g_hidden_in = nullptr;
    binding.set_message_box(record_box);
    ScanBound::SetUp();
  }
  static void* library(const char* logical) { return kv::dynlib::load(logical, KV_BIN_DIR); }
  static std::u16string title_of_current() { return std::u16string(scan_tables().families[0].title_text); }
};

int answer_0() { return 0; }
int answer_1() { return 1; }
int answer_minus_2() { return -2; }
int g_checks = 0;
int counted_answer_0() {
  ++g_checks;
  return 0;
}

}  // namespace

TEST(BindingNames, SeventySevenNamesInOrderSixOfThemSecondGenerationOnly) {
  std::set<std::string> all(kScanBindingNames, kScanBindingNames + kScanBindingSlots);
  EXPECT_EQ(all.size(), 77u);
  EXPECT_STREQ(kScanBindingNames[0], "KVNSetDateTime");
  EXPECT_STREQ(kScanBindingNames[8], "InitDLLConfig");
  EXPECT_STREQ(kScanBindingNames[64], "DisConnectWithoutExitHostlink");
  EXPECT_STREQ(kScanBindingNames[76], "SetParamConflictChoice");
  std::set<std::string> only;
  for (const char* n : kScanBindingNames)
    if (is_second_generation_only(n)) only.insert(n);
  EXPECT_EQ(only, kSixSecondGenerationNames);
  EXPECT_EQ(sizeof(ScanBindingTable), 77 * sizeof(void*));
}

TEST_F(Binding, ScanBindsEverySlotAndTheSevenTablesInPlace) {
  EXPECT_TRUE(empty_slots().empty());
  EXPECT_EQ(is_2d_library_loaded(), 1);
  EXPECT_EQ(current_library(), LibraryKind::kScan);
  EXPECT_EQ(scan_init_status(), 0);
  EXPECT_TRUE(g_boxes.empty());
  void* scan = library("scan.dll");
  ASSERT_NE(scan, nullptr);
  std::vector<void*> v = slot_addresses();
  for (int i = 0; i < kScanBindingSlots; ++i)
    EXPECT_EQ(v[static_cast<size_t>(i)], dlsym(scan, kScanBindingNames[i])) << kScanBindingNames[i];
  const ScanTables& t = scan_tables();
  EXPECT_EQ(t.versions, dlsym(scan, "g_VerList"));
  EXPECT_EQ(t.families, dlsym(scan, "g_FullList"));
  EXPECT_EQ(t.modules, dlsym(scan, "g_ZevoModuelList"));
  EXPECT_EQ(t.trees, dlsym(scan, "g_aTreeList"));
  EXPECT_EQ(t.tabs, dlsym(scan, "g_aConfTabList"));
  EXPECT_EQ(raw(t.settings), dlsym(scan, "g_aSetting"));
  EXPECT_EQ(t.barcodes, dlsym(scan, "g_BarCode"));
  // The configuration map beside the program was loaded.
  EXPECT_EQ(u8(title_of_current()), "Kestravon Dravelkit");
  EXPECT_EQ(scan_binding().GetIDByName(u"ID_DW_RULE") - 1000,
            scan_binding().GetIDByName(u"ID_BATRULE_NAME") - 1000 - 1);
}

TEST_F(Binding, AScopedBindingStartsAsAtProgramStartAndTheOuterOneComesBack) {
  scan_binding().Check2DScanner = answer_0;  // a slot of the test's own, kept by the outer binding
  binding.set_force_2d(1);
  const std::vector<void*> outer = slot_addresses();
  {
    ScopedScanBinding inner(binding_settings());
    EXPECT_EQ(empty_slots().size(), 77u);
    EXPECT_EQ(current_library(), LibraryKind::kNone);
    EXPECT_EQ(scan_tables().settings, nullptr);
    EXPECT_EQ(inner.force_2d(), 0);
    EXPECT_EQ(binding_settings().folder, KV_BIN_DIR);
    EXPECT_EQ(binding_settings().lookup, test_lookup);
    EXPECT_EQ(binding_settings().message_box, record_box);
    // What changes here stays here.
    scan_binding().Check2DScanner = answer_1;
    inner.set_message_box(nullptr);
  }
  EXPECT_EQ(slot_addresses(), outer);
  EXPECT_EQ(scan_binding().Check2DScanner, answer_0);
  EXPECT_EQ(current_library(), LibraryKind::kScan);
  EXPECT_EQ(binding.force_2d(), 1);
  EXPECT_EQ(binding_settings().folder, KV_BIN_DIR);
  EXPECT_EQ(binding_settings().message_box, record_box);
  binding.set_force_2d(0);
}

TEST_F(Binding, MissingLibraryChangesNothing) {
  std::string empty = make_temp_dir("nolib");
  BindingSettings settings = binding_settings();
  settings.folder = empty;
  ScopedScanBinding fresh(settings);
  EXPECT_EQ(load_scan_library(), LoadOutcome::kMissing);
  EXPECT_EQ(empty_slots().size(), 77u);
  EXPECT_EQ(is_2d_library_loaded(), 0);
  EXPECT_TRUE(g_boxes.empty());
  // Only plenzo's own folder counts: a library elsewhere on the search path
  // is never taken.
  EXPECT_EQ(access((empty + "/libscan.so").c_str(), F_OK), -1);
  remove_tree(empty);
}

TEST_F(Binding, ScanLackingASharedNameIsRefused) {
  ScopedScanBinding fresh(binding_settings());
  g_hidden = "GetNulvo";
  EXPECT_EQ(load_scan_library(), LoadOutcome::kRefused);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Invalid scan.dll \r\nPlease reinstall software!");
  EXPECT_EQ(g_boxes[0].title, "Error");
  EXPECT_EQ(g_boxes[0].style, 1);
  EXPECT_EQ(empty_slots().size(), 77u);  // nothing was bound from it
  EXPECT_EQ(scan_tables().settings, nullptr);
}

TEST_F(Binding, ScanviraLackingASharedNameIsRefusedAndScanStays) {
  std::vector<void*> before = slot_addresses();
  g_hidden = "IsConneted";
  g_hidden_in = library("scanvira.dll");
  ASSERT_NE(g_hidden_in, nullptr);
  EXPECT_EQ(load_first_generation_library(), LoadOutcome::kRefused);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Invalid scanvira.dll \r\nPlease reinstall software!");
  EXPECT_EQ(slot_addresses(), before);
  EXPECT_EQ(is_2d_library_loaded(), 1);
  // A first-generation scanner then stays with scan.
  scan_binding().Check2DScanner = answer_0;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
}

TEST_F(Binding, TheRealLibscanviraIsTakenExactlyWhenItHasTheSharedNames) {
  // Without the tests' stand-in: the library as built. It is complete once
  // it exports Upgrade; until then it must be refused, never half bound.
  // So a binding with the plain lookup, scan bound in it as at start-up.
  BindingSettings settings = binding_settings();
  settings.lookup = nullptr;
  ScopedScanBinding plain(settings);
  ASSERT_EQ(load_scan_library(), LoadOutcome::kBound);
  void* v = library("scanvira.dll");
  ASSERT_NE(v, nullptr);
  bool complete = true;
  for (const char* n : kScanBindingNames)
    if (!is_second_generation_only(n) && dlsym(v, n) == nullptr) complete = false;
  LoadOutcome r = load_first_generation_library();
  if (complete) {
    EXPECT_EQ(r, LoadOutcome::kBound);
    EXPECT_EQ(empty_slots(), kSixSecondGenerationNames);
  } else {
    EXPECT_EQ(r, LoadOutcome::kRefused);
    EXPECT_EQ(is_2d_library_loaded(), 1);
    EXPECT_TRUE(empty_slots().empty());
  }
}

TEST_F(Binding, SwitchingBindsScanviraWithExactlySixEmptySlotsAndInitialisesEachLibraryOnce) {
  void* scan_settings = scan_tables().settings;
  // A mark in scan's rows: a second InitDLLConfig would rebuild them.
  scan_tables().settings[0].modified_flag = 7;

  switch_scan_library();
  EXPECT_EQ(current_library(), LibraryKind::kScanvira);
  EXPECT_EQ(is_2d_library_loaded(), 0);
  EXPECT_EQ(empty_slots(), kSixSecondGenerationNames);
  EXPECT_TRUE(g_boxes.empty());
  void* v = library("scanvira.dll");
  EXPECT_EQ(raw(scan_tables().settings), dlsym(v, "g_aSetting"));
  EXPECT_NE(raw(scan_tables().settings), scan_settings);
  EXPECT_EQ(u8(title_of_current()), "Kestravon Dravelkit");  // its first load read the map
  scan_tables().settings[0].modified_flag = 9;

  switch_scan_library();
  EXPECT_EQ(current_library(), LibraryKind::kScan);
  EXPECT_TRUE(empty_slots().empty());
  EXPECT_EQ(raw(scan_tables().settings), scan_settings);
  EXPECT_EQ(scan_tables().settings[0].modified_flag, 7);

  switch_scan_library();
  EXPECT_EQ(scan_tables().settings[0].modified_flag, 9);
  EXPECT_EQ(is_2d_library_loaded(), 0);
}

TEST_F(Binding, LibraryChoiceByTheCheckAnswer) {
  // scan current: 0 binds Scanvira; Scanvira current: -2 keeps it, 0 keeps
  // it, 1 binds scan. Each fake answers through the slot of the library
  // that is current when it is asked.
  scan_binding().Check2DScanner = answer_minus_2;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
  scan_binding().Check2DScanner = answer_1;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
  scan_binding().Check2DScanner = answer_0;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 0);
  scan_binding().Check2DScanner = answer_minus_2;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 0);
  scan_binding().Check2DScanner = answer_0;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 0);
  scan_binding().Check2DScanner = answer_1;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
}

TEST_F(Binding, ForceSecondGenerationKeepsScanWithoutAsking) {
  binding.set_force_2d(1);
  g_checks = 0;
  scan_binding().Check2DScanner = counted_answer_0;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
  EXPECT_EQ(g_checks, 0);
  // The switch also goes to scan while the flag is set.
  switch_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
  binding.set_force_2d(0);
}

TEST_F(Binding, MissingScanviraLeavesAFirstGenerationScannerWithScan) {
  // plenzo's folder holds scan and its map, but no Scanvira.
  std::string dir = make_temp_dir("noscanvira");
  std::filesystem::create_symlink(std::string(KV_BIN_DIR) + "/libscan.so", dir + "/libscan.so");
  std::filesystem::create_symlink(std::string(KV_BIN_DIR) + "/param.mmap", dir + "/param.mmap");
  BindingSettings settings = binding_settings();
  settings.folder = dir;
  ScopedScanBinding fresh(settings);
  ASSERT_EQ(load_scan_library(), LoadOutcome::kBound);
  scan_binding().Check2DScanner = answer_0;
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
  EXPECT_TRUE(g_boxes.empty());
  remove_tree(dir);
}

TEST_F(Binding, RememberedKindComesBack) {
  switch_scan_library();  // Scanvira
  remember_library_kind();
  switch_scan_library();  // scan
  EXPECT_EQ(is_2d_library_loaded(), 1);
  reload_remembered_library();
  EXPECT_EQ(is_2d_library_loaded(), 0);
  switch_scan_library();
  remember_library_kind();
  switch_scan_library();
  reload_remembered_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
}

TEST_F(Binding, AMapThatDoesNotOpenLeavesScanBoundWithoutTables) {
  std::string dir = make_temp_dir("nomap");
  std::filesystem::create_symlink(std::string(KV_BIN_DIR) + "/libscan.so", dir + "/libscan.so");
  BindingSettings settings = binding_settings();
  settings.folder = dir;
  ScopedScanBinding fresh(settings);
  EXPECT_EQ(load_scan_library(), LoadOutcome::kInitFailed);
  EXPECT_EQ(scan_init_status(), -1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Invalid scan.dll \r\nPlease reinstall software!");
  EXPECT_EQ(is_2d_library_loaded(), 1);
  EXPECT_EQ(scan_tables().settings, nullptr);
  // Loaded once: binding it again neither initialises nor complains.
  g_boxes.clear();
  EXPECT_EQ(load_scan_library(), LoadOutcome::kBound);
  EXPECT_TRUE(g_boxes.empty());
  remove_tree(dir);
}

// The real check on real ports: a port where nothing answers binds Scanvira,
// scanner-sim's port binds scan again, a port that does not open keeps what
// is bound, and "2D!!" keeps scan on the silent port.
TEST_F(Binding, SilentPortBindsScanviraAndTheSimulatorsPortBindsScan) {
  PtyPair silent(9);
  ASSERT_TRUE(silent.ok());
  SimProcess sim({}, 7, silent.port_dir());
  ASSERT_TRUE(sim.running());

  scan_binding().SetUpgradeCom(9);
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 0);
  EXPECT_EQ(empty_slots(), kSixSecondGenerationNames);

  scan_binding().SetUpgradeCom(12);  // no such port
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 0);

  scan_binding().SetUpgradeCom(7);
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
  EXPECT_TRUE(empty_slots().empty());

  binding.set_force_2d(1);
  scan_binding().SetUpgradeCom(9);
  select_scan_library();
  EXPECT_EQ(is_2d_library_loaded(), 1);
  binding.set_force_2d(0);
  EXPECT_TRUE(g_boxes.empty());
}

TEST(NoBinding, CallsAnswerAsIfNoLibraryCouldBeLoaded) {
  // Outside every binding nothing is loaded, bound or remembered.
  EXPECT_EQ(load_scan_library(true), LoadOutcome::kMissing);
  EXPECT_EQ(load_first_generation_library(), LoadOutcome::kMissing);
  EXPECT_EQ(init_scan_library(), -3);
  select_scan_library();
  switch_scan_library();
  reload_remembered_library();
  rebind_library(LibraryKind::kScan);
  EXPECT_EQ(current_library(), LibraryKind::kNone);
  EXPECT_EQ(is_2d_library_loaded(), 0);
  EXPECT_EQ(scan_init_status(), 0);
  EXPECT_EQ(scan_tables().settings, nullptr);
  EXPECT_EQ(scan_tables().trees, nullptr);
  EXPECT_TRUE(binding_settings().folder.empty());
  // A slot to write needs a binding to keep it.
  EXPECT_DEATH(scan_binding().Check2DScanner = nullptr, "without a scanner-library binding in force");
  EXPECT_DEATH(port_error_text() = nullptr, "without a scanner-library binding in force");
}
