// Upgrade through scan: scan's Upgrade export hands the package to Upgrav
// and reports the outcome through GetUpgradeProgress and GetError.
// Skipped while libscan.so lacks the exports it needs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "package_writer.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "pty_pair.h"
#include "sim_process.h"

using namespace kv::test;

namespace {

struct ScanApi {
  int (*SetUpgradeCom)(int) = nullptr;
  int (*Upgrade)(const char16_t*) = nullptr;
  int (*GetUpgradeProgress)() = nullptr;
  int (*ResetUpgradeProgress)() = nullptr;
  int (*GetError)() = nullptr;
  void (*ClearError)() = nullptr;
  bool ok() const { return SetUpgradeCom && Upgrade && GetUpgradeProgress && ResetUpgradeProgress && GetError && ClearError; }
};

ScanApi load_scan() {
  ScanApi a;
  void* h = kv::dynlib::load("scan.dll", KV_BIN_DIR);
  if (!h) return a;
  auto get = [&](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(kv::dynlib::symbol(h, name)); };
  get(a.SetUpgradeCom, "SetUpgradeCom");
  get(a.Upgrade, "Upgrade");
  get(a.GetUpgradeProgress, "GetUpgradeProgress");
  get(a.ResetUpgradeProgress, "ResetUpgradeProgress");
  get(a.GetError, "GetError");
  get(a.ClearError, "ClearError");
  return a;
}

// Polls like the configuration program: every 500 ms until the progress shows
// a finished upgrade or an error is set, or `limit_ms` passes.
void poll(const ScanApi& a, uint32_t limit_ms, int& progress, int& error) {
  for (uint32_t waited = 0; waited <= limit_ms; waited += 500) {
    progress = a.GetUpgradeProgress();
    error = a.GetError();
    if (progress >= 0x3200000 || error != 0) return;
    kv::clock::sleep(500);
  }
}

// scan's upgrade thread ends by telling the scanner to leave host link
// (80 05 01 without data): waits until the simulator has seen `count` of them.
bool wait_leave_host_link(SimProcess& sim, size_t count, uint32_t limit_ms) {
  for (uint32_t waited = 0;; waited += 50) {
    size_t n = 0;
    for (const auto& f : sim.host_frames())
      if (f.size() == 9 && f[1] == 0x80 && f[2] == 0x05 && f[3] == 0x01) ++n;
    if (n >= count) {
      kv::clock::sleep(300);  // the disconnect right after it
      return true;
    }
    if (waited >= limit_ms) return false;
    kv::clock::sleep(50);
  }
}

}  // namespace

TEST(UpgradeThroughScan, GoodPackageFinishesAndRefusedTransferIs13) {
  ScanApi a = load_scan();
  ASSERT_TRUE(a.ok()) << "libscan.so lacks Upgrade or one of its companions";
  SimProcess sim({}, 5);
  ASSERT_TRUE(sim.running());
  ASSERT_TRUE(sim.command("id vendor ZEVO"));
  ASSERT_TRUE(sim.command("id model KESTRAVON A334"));
  ASSERT_TRUE(sim.command("id firmware 1-2.07-2.01"));
  const std::string dir = make_temp_dir("scanupg");
  PackageRecipe recipe;
  recipe.total_size = 64 * 1024;
  const std::string path = dir + "/FW.PKG";
  ASSERT_TRUE(write_file(path, build_package(recipe)));
  const std::u16string wide(path.begin(), path.end());

  a.SetUpgradeCom(5);
  a.ResetUpgradeProgress();
  a.ClearError();
  ASSERT_EQ(a.Upgrade(wide.c_str()), 0);
  int progress = 0, error = 0;
  poll(a, 30000, progress, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(progress, 52428800);
  // The thread reopens the port after the upgrade: the next upgrade must not meet it there.
  ASSERT_TRUE(wait_leave_host_link(sim, 1, 20000));

  // The scanner refuses the programmed file: the transfer failed, which
  // scan reports as 13 (Upgrav's -7).
  ASSERT_TRUE(sim.command("upgrade final nak 49"));
  a.ResetUpgradeProgress();
  a.ClearError();
  ASSERT_EQ(a.Upgrade(wide.c_str()), 0);
  poll(a, 30000, progress, error);
  EXPECT_EQ(error, 13);
  EXPECT_LT(progress, 52428800);
  EXPECT_TRUE(wait_leave_host_link(sim, 2, 20000));  // scan's upgrade thread is done with the port
  remove_tree(dir);
}
