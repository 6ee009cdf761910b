// scan's binding to the upgrade library, against the scripted stand-in.
#include <gtest/gtest.h>

#include <platform/dynlib.h>
#include <platform/text.h>

#include "plain_test_support.h"
#include "upgrav_stub/upgrav_stub.h"
#include "scan/library_state.h"
#include "scan/plain_api.h"
#include "scan/plain_state.h"
#include "scan/upgrav_binding.h"

using namespace kv::scan;

namespace {

// state_ points scan at UPGRAV_STUB_DIR, and stub_ loads the library copy from that folder, so
// values scripted through stub_ are the ones scan's binding reads.
class UpgravBinding : public plain_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(stub_.load(UPGRAV_STUB_DIR));
    // The library's globals live as long as the process, so every test first puts them back to
    // their defaults.
    stub_.set("reset", 0);
  }
  ScopedLibraryState state_{{.upgrav_dir = UPGRAV_STUB_DIR}};
  kv::test::UpgravStub stub_;
};

TEST_F(UpgravBinding, SetUpgradeComStoresPortTextAndCallsSetcom) {
  // The return is the length of the stored port text, not setcom's own answer: "COM3:115200" has
  // 11 characters.
  EXPECT_EQ(SetUpgradeCom(3), 11);
  EXPECT_EQ(kv::text::to_utf8(stored_port_text()), "COM3:115200");
  EXPECT_EQ(stub_.get("setcom_port"), 3);
  EXPECT_EQ(stub_.get("setcom_calls"), 1);
}

TEST_F(UpgravBinding, Check2DScannerPassesTheAnswerThrough) {
  for (int answer : {1, 0, -2}) {
    stub_.set("check2d", answer);
    EXPECT_EQ(Check2DScanner(), answer);
  }
}

TEST_F(UpgravBinding, ProgressPassesThrough) {
  stub_.set("progress", 42);
  EXPECT_EQ(GetUpgradeProgress(), 42);
  ResetUpgradeProgress();
  EXPECT_EQ(stub_.get("progress"), 0);
  // A value wider than 16 bits comes back from GetUpgradeProgress unchanged.
  upgrav::set_progress(0x3200000);
  EXPECT_EQ(GetUpgradeProgress(), 0x3200000);
  stub_.set("upgrade_result", -4);
  // start_upgrade yields an optional holding the library's result, here the scripted -4.
  EXPECT_EQ(upgrav::start_upgrade("/tmp/fw.pkg"), -4);
  EXPECT_EQ(stub_.get("upgrade_calls"), 1);
}

TEST_F(UpgravBinding, MissingLibraryGivesNeutralAnswers) {
  // dir_ is this test's empty temp folder, so nothing loads; this nested state replaces state_
  // until it leaves scope.
  ScopedLibraryState missing({.upgrav_dir = dir_});  // an empty folder
  EXPECT_FALSE(upgrav::loaded());
  EXPECT_EQ(Check2DScanner(), 0);
  EXPECT_EQ(GetUpgradeProgress(), 0);
  ResetUpgradeProgress();
  EXPECT_FALSE(upgrav::start_upgrade("x.pkg").has_value());
  // Without the library the text is still stored and its length returned: "COM12:115200" is 12
  // characters.
  EXPECT_EQ(SetUpgradeCom(12), 12);  // the port text is still stored
  EXPECT_EQ(kv::text::to_utf8(stored_port_text()), "COM12:115200");
  EXPECT_EQ(stub_.get("setcom_calls"), 0);
}

TEST_F(UpgravBinding, MissingFunctionsGiveNeutralAnswers) {
  // The bare build exports setcom but not CheckIf2D, start_upgrade or the progress calls, so the
  // library loads while those calls fall back to neutral answers.
  ScopedLibraryState bare({.upgrav_dir = UPGRAV_STUB_BARE_DIR});
  EXPECT_TRUE(upgrav::loaded());
  EXPECT_EQ(Check2DScanner(), 0);
  EXPECT_EQ(GetUpgradeProgress(), 0);
  EXPECT_FALSE(upgrav::start_upgrade("x.pkg").has_value());
  // setcom exists in the bare build, and the answer is again the text length of "COM5:115200".
  EXPECT_EQ(SetUpgradeCom(5), 11);
}

TEST(UploadProgress, ResetSetsZero) {
  // Upload progress is kept in g_plain itself, with no library call involved.
  g_plain.upload_progress = 59;
  EXPECT_EQ(GetUploadProgress(), 59);
  ResetUploadProgress();
  EXPECT_EQ(GetUploadProgress(), 0);
}

}  // namespace

namespace {

// libscan.so loads the upgrade library from its own folder: a copy of
// libscan.so beside the stand-in talks to the stand-in.
TEST_F(UpgravBinding, LibscanLoadsUpgravFromItsOwnFolder) {
  namespace fs = std::filesystem;
  std::string bin = kv::dynlib::program_dir();
  ASSERT_TRUE(fs::exists(bin + "/libscan.so")) << "build the scan target";
  // With both libraries copied into one folder, scan can only reach the scripted library if it
  // resolves it from its own location.
  fs::copy_file(bin + "/libscan.so", path("libscan.so"));
  fs::copy_file(std::string(UPGRAV_STUB_DIR) + "/libUpgrav.so", path("libUpgrav.so"));
  // load takes the platform-neutral name and the folder; the copy made above is what it has to
  // find there.
  void* scan = kv::dynlib::load("scan.dll", dir_);
  ASSERT_NE(scan, nullptr);
  kv::test::UpgravStub stub;
  // Loading from dir_ gives this test the copy the copied libscan uses, so the values set below
  // reach it.
  ASSERT_TRUE(stub.load(dir_));
  auto check = reinterpret_cast<int (*)()>(kv::dynlib::symbol(scan, "Check2DScanner"));
  auto set_com = reinterpret_cast<int (*)(int)>(kv::dynlib::symbol(scan, "SetUpgradeCom"));
  ASSERT_TRUE(check && set_com);
  stub.set("check2d", 1);
  EXPECT_EQ(check(), 1);
  stub.set("check2d", -2);
  EXPECT_EQ(check(), -2);
  // "COM9:115200" is 11 characters, and setcom must have seen port 9.
  EXPECT_EQ(set_com(9), 11);
  EXPECT_EQ(stub.get("setcom_port"), 9);
}

}  // namespace
