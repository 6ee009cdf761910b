// Upgrade through scan with the scripted Upgrav stand-in: the file checks,
// the mapping of start_upgrade's results, the final progress after success,
// and the reopen that makes the scanner leave host link.
#include <protocol/frame_codec.h>

#include "../scan_plain/upgrav_stub/upgrav_stub.h"
#include "package_writer.h"
#include "transfer_fixture.h"

using namespace kv::scan;

namespace transfer_test {
namespace {

class UpgradeTest : public TransferTest {
 protected:
  UpgradeTest() : TransferTest(UPGRAV_STUB_DIR) {}
  void SetUp() override {
    TransferTest::SetUp();
    ASSERT_TRUE(stub_.load(UPGRAV_STUB_DIR));
    stub_.set("reset", 0);
    kv::test::PackageRecipe recipe;
    recipe.total_size = 30000;
    ASSERT_TRUE(kv::test::write_file(path("fw.pkg"), kv::test::build_package(recipe)));
  }
  std::u16string pkg() const { return wide(path("fw.pkg")); }

  // The upgrade thread ends with ExitHostLinkMode, which sets the ready
  // marker to -1: mark it first, then wait for that.
  static void mark_ready() { g_plain.ready = 1; }
  static bool wait_thread_end(int ms = 20000) { return wait_until([] { return g_plain.ready.load() == -1; }, ms); }

  std::string host_link() {
    std::vector<std::string> reply;
    sim_->command("host-link show", reply);
    return reply.empty() ? "" : reply.back();
  }

  // Host frames with this command, sub-command and second sub-command.
  size_t host_frames_of(uint8_t cmd, uint8_t sub, uint8_t sub2, bool no_data = false) {
    size_t n = 0;
    for (const auto& bytes : sim_->host_frames()) {
      auto f = kv::proto::decode_frame(bytes.data(), bytes.size());
      if (f && f->head.cmd == cmd && f->head.sub == sub && f->head.sub2 == sub2 && (!no_data || f->data.empty()))
        ++n;
    }
    return n;
  }

  kv::test::UpgravStub stub_;
};

TEST_F(UpgradeTest, FileChecks) {
  kv::clock::set_scale(20);
  stub_.set("upgrade_result", -7);
  EXPECT_EQ(Upgrade(nullptr), 4);
  write_bytes(path("fw.zip"), Bytes(30000, 1));
  EXPECT_EQ(Upgrade(wide(path("fw.zip")).c_str()), 5);
  // Not a package, and no file at all: the version block cannot be read.
  write_bytes(path("raw.pkg"), kv::test::pseudo_random_bytes(30000, 3));
  EXPECT_EQ(Upgrade(wide(path("raw.pkg")).c_str()), 5);
  EXPECT_EQ(Upgrade(wide(path("none.bin")).c_str()), 5);
  EXPECT_EQ(GetError(), 0);  // these leave the plain error alone
  EXPECT_EQ(stub_.get("upgrade_calls"), 0);

  // A firmware file below 20480 bytes also closes the connection.
  connect();
  write_bytes(path("short.bin"), Bytes(20479, 0));
  EXPECT_EQ(Upgrade(wide(path("short.bin")).c_str()), 5);
  EXPECT_EQ(GetError(), 5);
  EXPECT_FALSE(has_connection_handle());
  EXPECT_EQ(stub_.get("upgrade_calls"), 0);
  ClearError();

  // Accepted: any case of the suffix; a script package is not examined.
  std::filesystem::copy_file(path("fw.pkg"), path("FW2.PKG"));
  write_bytes(path("s.scp"), Bytes(100, 7));
  for (const char* name : {"FW2.PKG", "s.scp"}) {
    SCOPED_TRACE(name);
    ClearError();
    mark_ready();
    EXPECT_EQ(Upgrade(wide(path(name)).c_str()), 0);
    ASSERT_TRUE(wait_thread_end());
    EXPECT_EQ(GetError(), 13);
    char last[512];
    stub_.last_path(last, sizeof last);
    EXPECT_EQ(std::string(last), path(name));
  }
  EXPECT_EQ(stub_.get("upgrade_calls"), 2);
}

TEST_F(UpgradeTest, StartUpgradeResultsBecomePlainErrors) {
  kv::clock::set_scale(10);
  connect();
  const std::pair<int, int> cases[] = {{-1, 4}, {-2, 17}, {-3, 2}, {-4, 2}, {-5, 34}, {-6, 3}, {-7, 13}, {5, 13}};
  for (const auto& [result, error] : cases) {
    SCOPED_TRACE(result);
    sim_command("host-link on");
    stub_.set("upgrade_result", result);
    stub_.set("progress", 7);
    ClearError();
    DisConnectWithoutExitHostlink();
    mark_ready();
    ASSERT_EQ(Upgrade(pkg().c_str()), 0);
    ASSERT_TRUE(wait_thread_end());
    EXPECT_EQ(GetError(), error);
    EXPECT_EQ(GetUpgradeProgress(), 7);  // no progress change
    EXPECT_EQ(host_link(), "ok off");    // told to leave host link in every case
    EXPECT_EQ(IsConneted(), 0);
  }
}

TEST_F(UpgradeTest, SuccessGivesTheFinalProgressAfter5500msThenLeavesHostLink) {
  connect();
  DisConnectWithoutExitHostlink();  // as the configuration program does, so Upgrav can open the port
  sim_->clear_log();
  stub_.set("upgrade_result", 0);
  auto start = Clock::now();
  ASSERT_EQ(Upgrade(pkg().c_str()), 0);
  ASSERT_TRUE(wait_until([] { return GetUpgradeProgress() == 100; }, 2000));  // the stand-in's own count
  EXPECT_EQ(GetError(), 0);
  // Only a guard against a value that never comes: it is due after 5500 ms.
  ASSERT_TRUE(wait_until([] { return GetUpgradeProgress() == 52428800; }, 120000));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(ms, 5450);
  EXPECT_EQ(GetError(), 0);

  // Then the port is opened once more, without identification, and the
  // scanner is told to leave host link.
  ASSERT_TRUE(wait_until([this] { return host_frames_of(0x80, 0x05, 0x01, true) == 1; }, 5000));
  EXPECT_EQ(host_link(), "ok off");
  EXPECT_EQ(host_frames_of(0xD6, 0x00, 0x01), 0u);  // no Get ID
  ASSERT_TRUE(wait_until([] { return !has_connection_handle(); }, 2000));
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(IfDirectUpgMode(), 0);
}

TEST_F(UpgradeTest, MissingUpgravOrStartUpgradeGives13) {
  kv::clock::set_scale(20);
  std::filesystem::create_directories(path("empty"));
  for (const std::string& dir : {path("empty"), std::string(UPGRAV_STUB_BARE_DIR)}) {
    SCOPED_TRACE(dir);
    ScopedLibraryState upgrav_there({.progress_observer = record_progress, .upgrav_dir = dir});
    const bool bare = dir != path("empty");
    ClearError();
    mark_ready();
    ASSERT_EQ(Upgrade(pkg().c_str()), 0);
    ASSERT_TRUE(wait_until([] { return GetError() != 0; }, 5000));
    EXPECT_EQ(GetError(), 13);
    // Without the library the thread ends at once; the bare one still reopens
    // the port and leaves host link, which must be over before the next case.
    if (bare) {
      ASSERT_TRUE(wait_thread_end());
    }
    ASSERT_TRUE(wait_workers_left());  // before its library state goes
  }
}

}  // namespace
}  // namespace transfer_test
