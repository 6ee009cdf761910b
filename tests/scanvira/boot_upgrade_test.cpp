// The boot-loader upgrade against scanner-sim's first-generation boot loader:
// the commands in order, the bytes stored per upload address, sections, the
// identity checks, failures, the USB port that goes away and comes back, and
// the downloader's calls through libscanvira.so.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "firmware_file.h"
#include "package_scramble.h"
#include "package_writer.h"
#include "platform/text.h"
#include "scan/plain_api.h"
#include "scanvira/boot_loader.h"
#include "scanvira/boot_upgrade.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"
#include "scanvira/upgrade_progress.h"
#include "scriptpkg/payload.h"
#include "sim_fixture.h"

using namespace kv::scanvira;
using kv::test::SimProcess;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return b;
}

// The bytes a receiver keeps of `data`: padded with 0x1A to whole blocks.
Bytes padded(Bytes data, size_t block) {
  data.resize((data.size() + block - 1) / block * block, 0x1A);
  return data;
}

kv::FirmwareFileRecipe f384(const char* version = "1.05", size_t main = 22000) {
  kv::FirmwareFileRecipe s;
  s.vendor = "ZEVO";
  s.model = "KESTRAVON F384";
  s.identifier = "F384-TEST";
  s.version = version;
  s.main_image = pattern(main, 3);
  return s;
}

uint8_t image_key(const Bytes& file) {
  kv::FirmwareHeader h;
  EXPECT_EQ(kv::ParseFirmwareHeader(file.data(), &h), 0);
  return h.image_key;
}

// Firmware of the old boards.
kv::FirmwareFileRecipe f344() {
  kv::FirmwareFileRecipe r = f384();
  r.vendor = "ZEVO KESTRAVON F344";
  r.model = "KESTRAVON F344";
  return r;
}

// The image after the header as the old boards' loader takes it: each
// 128-byte chunk descrambled.
Bytes descrambled(const Bytes& file) {
  Bytes image(file.begin() + 1024, file.end());
  for (size_t at = 0; at < image.size(); at += 128)
    kv::XorRunningKey(image.data() + at, std::min<size_t>(128, image.size() - at), image_key(file),
                      kv::version_key_step());
  return image;
}

class BootTest : public sv_test::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    tmp_ = path("tmp");
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    sv_test::start_recording();
  }
  void TearDown() override {
    SimTest::TearDown();
    ::unsetenv("TMPDIR");
  }

  // A first-generation simulator on COM`port` sharing the test's clock
  // scale, optionally sitting in its boot loader from the start.
  std::unique_ptr<SimProcess> sim(int port, bool at_boot_prompt, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--first-gen", "--clock-scale", "4"};
    if (at_boot_prompt) args.insert(args.end(), {"--cmd", "gen1 boot-prompt on"});
    args.insert(args.end(), more.begin(), more.end());
    auto s = std::make_unique<SimProcess>(args, port, ports_);
    EXPECT_TRUE(s->running());
    return s;
  }
  static void cmd(SimProcess& s, const std::string& line) { ASSERT_TRUE(s.command(line)) << line; }
  // An old board: the older loader, whose whoru record does not check out.
  std::unique_ptr<SimProcess> old_board(int port) {
    auto s = sim(port, false, {"--gen1-hardware", "ZEVO KESTRAVON F344", "--gen1-host", "F344"});
    cmd(*s, "boot loader older");
    cmd(*s, "boot fault whoru-sum");
    return s;
  }
  // A search of the port (with the upgrade flag at the boot prompt). A port
  // left open by an earlier upgrade is closed first: the search would try it
  // before any other.
  static bool connect(SimProcess& s, int flag) {
    SerialClose();
    SetConnectionMarker(-1);
    ClearError();
    const std::u16string port = kv::text::from_utf8(s.port_name());
    if (SearchComPort(port.c_str(), flag) != 0) return false;
    return wait_search();
  }
  // The search types its returns in eights and stops reading at the first
  // prompt, so the loader's answers to the others are still on their way.
  // A fault switched on now must not meet them: wait until every return is
  // answered and all the loader sent has reached the port's ring, then drop
  // it. (Call with the simulator's log cleared before the search.)
  static void settle_after_search(SimProcess& s, size_t traced_before) {
    const std::string prompt = kBootPrompt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a broken link waits it out
    size_t returns = 0, prompts = 0, sent = 0, received = 0;
    while (std::chrono::steady_clock::now() < until) {
      returns = prompts = sent = received = 0;
      for (const kv::test::LoggedFrame& f : s.frames()) {
        if (f.from_host) {
          returns += static_cast<size_t>(std::count(f.bytes.begin(), f.bytes.end(), '\r'));
        } else {
          sent += f.bytes.size();
          if (std::string(f.bytes.begin(), f.bytes.end()) == prompt) ++prompts;
        }
      }
      const std::vector<sv_test::TracedLine> lines = sv_test::traced();
      for (size_t i = traced_before; i < lines.size(); ++i) {
        int n = 0;
        if (std::sscanf(lines[i].text.c_str(), "Received len=%d", &n) == 1) received += static_cast<size_t>(n);
      }
      if (returns > 0 && returns % 8 == 0 && prompts == returns && received >= sent) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(returns > 0 && returns % 8 == 0 && prompts == returns && received >= sent)
        << returns << " returns, " << prompts << " prompts, " << sent << " bytes sent, " << received << " received";
    SerialFlush();
  }
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string p = path(name);
    EXPECT_TRUE(kv::test::write_file(p, bytes));
    return p;
  }
  // Starts an upgrade and waits for its end: the code in GetError (0 once
  // the progress reads 99999999), or -1. `seen` collects the progress values
  // polled before the end.
  int run_upgrade(const std::string& file, std::vector<int>* seen = nullptr) {
    const std::u16string p = kv::text::from_utf8(file);
    const int started = Upgrade(p.c_str());
    if (started != 0) return 1000 + started;
    // The last upgrade's end never reads as this one's.
    EXPECT_NE(GetUpgradeProgress(), kUpgradeFinished);
    const uint64_t until = kv::clock::now_ms() + 900000;
    int result = -1;
    while (kv::clock::now_ms() < until) {
      const int progress = GetUpgradeProgress();
      if (GetError() != 0) {
        result = GetError();
        staged_at_end_ = staged_left();
        break;
      }
      if (progress == kUpgradeFinished) {
        result = 0;
        staged_at_end_ = staged_left();
        break;
      }
      if (seen) seen->push_back(progress);
      kv::clock::sleep(20);
    }
    // The thread ends (and removes its files) before it lets the port go.
    ExchangeLock lock = LockExchange();
    return result;
  }
  static std::vector<std::string> commands(SimProcess& s) {
    std::vector<std::string> reply;
    s.command("boot commands", reply);
    if (!reply.empty()) reply.pop_back();
    return reply;
  }
  Bytes stored(SimProcess& s, uint32_t address) {
    char a[16];
    std::snprintf(a, sizeof a, "%X", address);
    const std::string out = path(std::string("stored_") + a);
    if (!s.command(std::string("boot save ") + a + " " + out)) return {};
    const std::string data = sv_test::read_file(out);
    return Bytes(data.begin(), data.end());
  }
  size_t staged_left() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(tmp_))
      if (e.path().filename().string().rfind(kStagePrefix, 0) == 0) ++n;
    return n;
  }
  // The virtual time of the first trace line starting with `prefix`, or 0.
  static uint64_t traced_at(const std::string& prefix) {
    for (const auto& l : sv_test::traced())
      if (l.text.rfind(prefix, 0) == 0) return l.ms;
    return 0;
  }
  std::string tmp_;
  size_t staged_at_end_ = 0;  // staged files when run_upgrade saw the end
};

}  // namespace

TEST_F(BootTest, FirmwareThroughTheNewerLoader) {
  auto s = sim(7, false);
  const Bytes file = kv::BuildFirmwareFile(f384());
  ASSERT_FALSE(file.empty());
  const uint8_t key = image_key(file);
  const std::string fw = write("fw.bin", file);
  cmd(*s, "boot address 08005000 08005000 800 08004000");
  cmd(*s, "boot addressex 08000000 20000 20004000 0");
  cmd(*s, "boot key " + std::to_string(key));
  ASSERT_TRUE(connect(*s, 0)) << GetError();

  std::vector<int> seen;
  ASSERT_EQ(run_upgrade(fw, &seen), 0) << LastFailureText();
  EXPECT_EQ(exchange_names(*s).back(), "UPGRAD");
  const auto c = commands(*s);
  ASSERT_EQ(c.size(), 9u) << ::testing::PrintToString(c);
  const std::vector<std::string> want = {"ver", "address", "addressex", "whoru", "", "erase 8005000 c",
                                         "erase 8004000 1", "uploadex 8005000", "go 8005000"};
  for (size_t i = 0; i < want.size(); ++i) {
    if (i != 4) {
      EXPECT_EQ(c[i], want[i]) << i;
    }
  }
  // The getid code carries the image key.
  EXPECT_EQ(kv::CheckCodeToKey(c[4].c_str()), key) << c[4];

  // The main image without its header, in 1 KB blocks.
  const Bytes main(file.begin() + 1024, file.begin() + 1024 + 22000);
  EXPECT_EQ(stored(*s, 0x8005000), padded(main, 1024));
  // Kilobytes while it ran; the end 4500 ms after "go".
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 22);
  EXPECT_EQ(GetUpgradeProgress(), kUpgradeFinished);
  const uint64_t go = traced_at("after last r tick"), done = traced_at("after ui_progress tick");
  ASSERT_TRUE(go && done);
  EXPECT_GE(done - go, 4500u);
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(LastFailureText(), "Upgrade is completed successfully.");
  EXPECT_EQ(staged_left(), 0u);
  EXPECT_EQ(staged_at_end_, 0u) << "removed before the end was published";
  // The new firmware's configuration is selected.
  EXPECT_EQ(kv::scan::selected_configuration().module, "KESTRAVON F384");
}

TEST_F(BootTest, WideParameterAreaAndTheSmallBlocks) {
  auto s = sim(8, false);
  // A section table whose first entry has length 0 ends after the main image.
  kv::FirmwareFileRecipe recipe = f384();
  recipe.sections = {{'A', 0, 0x08060000, 0}, {'A', 16, 0x08070000, 0}};
  recipe.section_data = pattern(16, 4);
  const Bytes file = kv::BuildFirmwareFile(recipe);
  const std::string fw = write("fw.bin", file);
  // 0x10000 AND 0xF000 is 0: no "addressex"; a parameter area at 0x805C000
  // erases up to 0x8040000 and takes 8 units; no 1 KB blocks.
  cmd(*s, "boot address 08010000 08010000 800 0805C000");
  ASSERT_TRUE(connect(*s, 0));
  std::vector<int> seen;
  ASSERT_EQ(run_upgrade(fw, &seen), 0) << LastFailureText();
  const auto c = commands(*s);
  ASSERT_EQ(c.size(), 8u) << ::testing::PrintToString(c);
  EXPECT_EQ(c[2], "whoru");
  EXPECT_EQ(c[4], "erase 8010000 60") << "(0x8040000 - 0x8010000) / 0x800 beats 12 units";
  EXPECT_EQ(c[5], "erase 805c000 8");
  EXPECT_EQ(c[6], "upload 8010000");
  EXPECT_EQ(c[7], "go 8010000");
  EXPECT_EQ(stored(*s, 0x8010000), padded(Bytes(file.begin() + 1024, file.end() - 16), 128));
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 172 * 128 / 1024);
}

TEST_F(BootTest, UpgradeRefusals) {
  auto s = sim(9, false);
  ASSERT_TRUE(connect(*s, 0));
  kv::FirmwareFileRecipe other = f384();
  other.vendor = "ACME";
  EXPECT_EQ(Upgrade(kv::text::from_utf8(write("acme.bin", kv::BuildFirmwareFile(other))).c_str()), 2);
  EXPECT_EQ(Upgrade(nullptr), 4);
  EXPECT_EQ(Upgrade(u"firmware.txt"), 5);
  EXPECT_EQ(Upgrade(kv::text::from_utf8(write("plain.pkg", Bytes(30000, 0x55))).c_str()), 5) << "no header";
  EXPECT_EQ(Upgrade(kv::text::from_utf8(path("missing.bin")).c_str()), 5);
  EXPECT_TRUE(SerialIsOpen());
  for (const auto& n : exchange_names(*s)) EXPECT_NE(n, "UPGRAD") << "nothing sent to the scanner";
  // A firmware file below 20480 bytes: 5, and the port is closed.
  EXPECT_EQ(Upgrade(kv::text::from_utf8(write("small.BIN", kv::BuildFirmwareFile(f384("1.05", 512)))).c_str()), 5);
  EXPECT_EQ(GetError(), 5);
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(BootTest, ScriptPackagesSkipTheFirmwareSteps) {
  // A package whose payload header parses as a firmware header goes the
  // script's way all the same.
  Bytes scp = kv::BuildFirmwareFile(f384("1.05", 1000));
  scp.resize(1024);
  const Bytes body = pattern(3000, 9);
  scp.insert(scp.end(), body.begin(), body.end());
  auto s = sim(10, false);
  cmd(*s, "boot address 08004000 08004000 800 08003000");
  ASSERT_TRUE(connect(*s, 0));
  ASSERT_EQ(run_upgrade(write("small.scp", scp)), 0) << LastFailureText();
  EXPECT_EQ(commands(*s), (std::vector<std::string>{"ver", "address", "erase 806c000 2", "uploadex 806c000",
                                                    "go 8004000"}))
      << "0x4000: no addressex";
  EXPECT_EQ(stored(*s, 0x806C000), padded(body, 1024));
  EXPECT_EQ(staged_left(), 0u);

  // encrypt's payload, to the older loader of a scanner at its prompt.
  const Bytes payload = kv::BuildPayload(body.data(), body.size(), 77);
  ASSERT_EQ(payload.size(), 1024u + 3000);
  auto old = sim(11, true);
  cmd(*old, "boot loader older");
  ASSERT_TRUE(connect(*old, 1));
  ASSERT_EQ(IfDirectUpgMode(), 1);
  ASSERT_EQ(run_upgrade(write("DL.SCP", payload)), 0) << LastFailureText();
  EXPECT_EQ(commands(*old), (std::vector<std::string>{"ver", "erase 2000 1", "upload 2000", "go 5000"}));
  EXPECT_EQ(stored(*old, 0x2000), padded(Bytes(payload.begin() + 1024, payload.end()), 128));
}

TEST_F(BootTest, WhoruRecordsTheOldBoardsAndTheBootPrompt) {
  // An invalid record: 14.
  auto s = sim(12, false);
  ASSERT_TRUE(connect(*s, 0));
  cmd(*s, "boot fault whoru-sum");
  const Bytes file = kv::BuildFirmwareFile(f384());
  EXPECT_EQ(run_upgrade(write("fw.bin", file)), 14);
  EXPECT_EQ(LastFailureText(), "Got a invalid scanner ID");
  EXPECT_EQ(commands(*s).back(), "whoru");
  EXPECT_FALSE(SerialIsOpen());

  // The old boards' loader gives no valid record: the descrambled image goes
  // to its old addresses without getid.
  auto old = old_board(13);
  const Bytes old_file = kv::BuildFirmwareFile(f344());
  ASSERT_TRUE(connect(*old, 0)) << GetError();
  ASSERT_EQ(run_upgrade(write("f344.bin", old_file)), 0) << LastFailureText();
  EXPECT_EQ(commands(*old), (std::vector<std::string>{"ver", "whoru", "erase 2000 6", "erase 70000 1", "upload 2000",
                                                      "go 5000"}));
  EXPECT_EQ(stored(*old, 0x2000), padded(descrambled(old_file), 128));
  EXPECT_EQ(staged_left(), 0u);

  // At the boot prompt the record's software ID decides: 1.9 takes 2.0, not 1.8.
  auto direct = sim(14, true);
  cmd(*direct, "boot whoru software 1.9");
  const std::string v20 = write("v20.bin", kv::BuildFirmwareFile(f384("2.0")));
  const std::string v18 = write("v18.bin", kv::BuildFirmwareFile(f384("1.8")));
  ASSERT_TRUE(connect(*direct, 1));
  EXPECT_EQ(run_upgrade(v18), 2);
  EXPECT_EQ(LastFailureText(), "Mismatch Software ID");
  EXPECT_EQ(commands(*direct).back(), "whoru");
  EXPECT_FALSE(SerialIsOpen());
  cmd(*direct, "boot reset");
  // An "addressex" of another length leaves the extended addresses unset.
  cmd(*direct, "boot fault addressex-short");
  ASSERT_TRUE(connect(*direct, 1));
  ASSERT_EQ(run_upgrade(v20), 0) << LastFailureText();
  EXPECT_EQ(commands(*direct)[2], "addressex");
  EXPECT_EQ(commands(*direct).back(), "go 8005000");
  EXPECT_EQ(Boot().addr.ext_base, 0u);
  EXPECT_EQ(Boot().addr.lzma_scratch, 0u);
}

// The folder the next hook swaps staged files in.
std::string g_swap_folder;

// At the start of every XMODEM send, another user (who may write to a
// temporary folder without the sticky bit) puts a file of their own under
// each staged file's name.
void swap_staged_files(const char* text) {
  if (std::string(text) != "xmsend\n\r") return;
  for (const auto& e : fs::directory_iterator(g_swap_folder)) {
    if (e.path().filename().string().rfind(kStagePrefix, 0) != 0) continue;
    const auto size = fs::file_size(e.path());
    fs::remove(e.path());
    kv::test::write_file(e.path().string(), Bytes(size, 0x55));
  }
}

// The old boards' descrambled image (and the main image of a newer loader)
// go to the scanner as staged, whatever stands under the staged name when the
// send starts.
TEST_F(BootTest, StagedImagesAreSentAsStaged) {
  g_swap_folder = tmp_;
  kv::scanvira::set_trace_hook(swap_staged_files);
  struct Restore {
    ~Restore() { sv_test::start_recording(); }
  } restore;
  auto old = old_board(15);
  const Bytes old_file = kv::BuildFirmwareFile(f344());
  ASSERT_TRUE(connect(*old, 0)) << GetError();
  ASSERT_EQ(run_upgrade(write("f344.bin", old_file)), 0) << LastFailureText();
  EXPECT_EQ(stored(*old, 0x2000), padded(descrambled(old_file), 128));

  auto s = sim(16, false);
  const Bytes file = kv::BuildFirmwareFile(f384());
  cmd(*s, "boot address 08005000 08005000 800 08004000");
  cmd(*s, "boot addressex 08000000 20000 20004000 0");
  cmd(*s, "boot key " + std::to_string(image_key(file)));
  ASSERT_TRUE(connect(*s, 0)) << GetError();
  ASSERT_EQ(run_upgrade(write("fw.bin", file)), 0) << LastFailureText();
  EXPECT_EQ(stored(*s, 0x8005000), padded(Bytes(file.begin() + 1024, file.begin() + 1024 + 22000), 1024));
  EXPECT_EQ(staged_left(), 0u);
}

TEST_F(BootTest, SectionsAfterTheMainImage) {
  auto s = sim(15, true);
  cmd(*s, "boot address 08005000 08005000 800 08004000");
  cmd(*s, "boot addressex 08000000 20000 20004000 0");
  kv::FirmwareFileRecipe recipe = f384("1.05", 21000);
  const Bytes a = pattern(3000, 1), z = pattern(2500, 2), x = pattern(1500, 5);
  recipe.sections = {{'C', 1, 0x08040000, 0x3000},
                   {'c', 1, 0x100000, 0x30000},
                   {'A', 3000, 0x08060000, 0},
                   {'z', 2500, 0x200000, 0x50000},
                   {'x', 1500, 0x300000, 0}};
  recipe.section_data = a;
  recipe.section_data.insert(recipe.section_data.end(), z.begin(), z.end());
  recipe.section_data.insert(recipe.section_data.end(), x.begin(), x.end());
  const Bytes file = kv::BuildFirmwareFile(recipe);
  const uint8_t key = image_key(file);
  cmd(*s, "boot key " + std::to_string(key));
  ASSERT_TRUE(connect(*s, 1));
  ASSERT_EQ(run_upgrade(write("sections.pkg", file)), 0) << LastFailureText();
  std::vector<std::string> c = commands(*s);
  // Every getid code carries the image key; then they read as "getid".
  for (std::string& line : c)
    if (line.size() == 9 && line[0] == 'C' && line[5] == '#') {
      EXPECT_EQ(kv::CheckCodeToKey(line.c_str()), key) << line;
      line = "getid";
    }
  const std::vector<std::string> want = {
      "ver", "address", "addressex", "whoru", "getid", "erase 8005000 b", "erase 8004000 1", "uploadex 8005000",
      "getid", "erase 8040000 6",                                            // 'C': 0x3000 / 0x800
      "getid", "eraseex 8100000 2",                                          // 'c': 0x30000 / 0x20000
      "getid", "erase 8060000 2", "uploadex 8060000",                        // 'A': 3000 bytes in 0x800 units
      "getid", "eraseex 8200000 3", "uploadex 20004000", "unlzma 8200000 20004000 9c4",  // 'z'
      "getid", "eraseex 8300000 1", "uploadex 8300000",                      // any other type
      "go 8005000"};
  EXPECT_EQ(c, want);
  EXPECT_EQ(stored(*s, 0x8060000), padded(a, 1024));
  EXPECT_EQ(stored(*s, 0x20004000), padded(z, 1024));
  EXPECT_EQ(stored(*s, 0x8300000), padded(x, 1024));
  EXPECT_EQ(staged_left(), 0u);
}

namespace {

// One failure: what the simulator is set to, the file, the code, and the
// last command the loader ran.
struct Failure {
  const char* what;
  std::vector<std::string> setup;
  std::string file;
  int want;
  const char* last;  // "getid" for a getid code; nullptr: not looked at
};

class BootFailures : public BootTest {
 protected:
  // Each failure leaves its code in GetError, the progress where it stopped,
  // the port closed and no staged file behind.
  void run_cases(SimProcess& s, const std::vector<Failure>& cases) {
    for (const Failure& c : cases) {
      SCOPED_TRACE(c.what);
      cmd(s, "boot reset");
      cmd(s, "boot fault none");
      cmd(s, "boot marks 2");
      cmd(s, "xmodem fault none");
      s.clear_log();
      const size_t traced_before = sv_test::traced().size();
      ASSERT_TRUE(connect(s, 1));
      settle_after_search(s, traced_before);
      for (const std::string& line : c.setup) cmd(s, line);
      EXPECT_EQ(run_upgrade(c.file), c.want) << LastFailureText();
      EXPECT_FALSE(SerialIsOpen());
      EXPECT_NE(GetUpgradeProgress(), kUpgradeFinished);
      EXPECT_EQ(staged_left(), 0u);
      EXPECT_EQ(staged_at_end_, 0u) << "removed before the failure was published";
      const auto run = commands(s);
      if (!c.last) {
        EXPECT_TRUE((c.want != 10 && c.want != 15) || run.empty()) << "no command ran";
      } else {
        ASSERT_FALSE(run.empty());
        if (std::string(c.last) == "getid") {
          EXPECT_EQ(run.back()[0], 'C');
        } else {
          EXPECT_EQ(run.back().rfind(c.last, 0), 0u) << run.back();
        }
      }
    }
  }
  std::string fw() { return write("fw.bin", kv::BuildFirmwareFile(f384())); }
};

}  // namespace

TEST_F(BootFailures, BeforeTheTransfer) {
  auto s = sim(16, true);
  const std::string f = fw();
  run_cases(*s, {
                    {"no prompt", {"boot fault no-prompt on"}, f, 10, nullptr},
                    {"wrong echo", {"boot fault echo-wrong 1"}, f, 15, nullptr},
                    {"address of 38 bytes", {"boot fault address-length 38"}, f, 9, "address"},
                    {"address of 40 bytes", {"boot fault address-length 40"}, f, 9, "address"},
                    {"erase without ^_^", {"boot fault no-smile"}, f, 11, "erase 8005000 c"},
                    {"marks slower than the time-out", {"boot marks 11000"}, f, 11, "erase 8005000 c"},
                });
}

TEST_F(BootFailures, TransferAndGo) {
  auto s = sim(19, true);
  const std::string f = fw();
  run_cases(*s, {
                    {"transfer refused", {"xmodem fault can-block 3"}, f, 13, "uploadex 8005000"},
                });
  EXPECT_EQ(GetUpgradeProgress(), 2) << "two blocks went";
  run_cases(*s, {
                    {"wrong prompt before go", {"boot fault go-prompt wrong"}, f, 13, "uploadex 8005000"},
                    {"no prompt before go", {"boot fault go-prompt none"}, f, 16, "uploadex 8005000"},
                });
  // The next upgrade counts its own kilobytes only.
  cmd(*s, "boot reset");
  cmd(*s, "boot fault none");
  cmd(*s, "xmodem fault none");
  ASSERT_TRUE(connect(*s, 1));
  std::vector<int> seen;
  ASSERT_EQ(run_upgrade(f, &seen), 0);
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 22);
}

TEST_F(BootFailures, SectionsAndStaging) {
  auto s = sim(20, true);
  kv::FirmwareFileRecipe recipe = f384();
  recipe.sections = {{'z', 100, 0x200000, 0x50000}};
  recipe.section_data = pattern(100, 6);
  const std::string z = write("z.bin", kv::BuildFirmwareFile(recipe));
  // A main-image length of 0xFFFFFC00: staging 4 GiB fails, it does not wrap.
  Bytes huge = kv::BuildFirmwareFile(f384());
  size_t at = kv::kFirmwareFieldsAt;
  for (const char* t : {"ZEVO", "KESTRAVON F384", "F384-TEST", "1.05"}) at += 15 + std::strlen(t);
  at += 7;
  ASSERT_EQ(huge[at] | huge[at + 1] << 8, 22000);
  huge[at] = 0x00, huge[at + 1] = 0xFC, huge[at + 2] = 0xFF, huge[at + 3] = 0xFF;
  const std::string big = write("big.bin", huge);
  // A zero-length entry after the first: 5.
  recipe.sections = {{'A', 16, 0x08060000, 0}, {'A', 0, 0x08070000, 0}};
  recipe.section_data = pattern(16, 4);
  const std::string second = write("zero.bin", kv::BuildFirmwareFile(recipe));
  // A section the file lacks: its staging fails.
  recipe.sections = {{'A', 4096, 0x08060000, 0}};
  const std::string lacking = write("lacking.bin", kv::BuildFirmwareFile(recipe));
  run_cases(*s, {
                    {"no 0 after unlzma", {"boot fault unlzma"}, z, 18, "unlzma 8200000 20004000 64"},
                    {"4 GiB main image", {}, big, 6, "getid"},
                    {"zero-length second section", {}, second, 5, "uploadex 8060000"},
                    {"section missing from the file", {}, lacking, 6, "uploadex 8005000"},
                });
  EXPECT_EQ(LastFailureText(), "Cannot create temporary file when upgrade stage 2");
}

namespace {

// The maker's USB ids behind the simulator's pseudo-terminal, in the fake sysfs.
void make_usb(const std::string& sys, SimProcess& s) {
  const std::string dev = fs::read_symlink(s.port_dir() + "/" + s.port_name()).string();
  const std::string usb = sys + "/devices/usb1/1-" + std::to_string(s.port());
  fs::create_directories(usb + "/1-1:1.0");
  sv_test::write_text(usb + "/idVendor", "f0e1\n");
  sv_test::write_text(usb + "/idProduct", "3600\n");
  const std::string tty = sys + "/class/tty/" + fs::path(dev).filename().string();
  fs::create_directories(tty);
  fs::create_symlink(usb + "/1-1:1.0", tty + "/device");
}

}  // namespace

TEST_F(BootTest, UsbPortGoesAndComesBack) {
  auto s = sim(17, false);
  make_usb(path("sys"), *s);
  cmd(*s, "boot usb on gone 300 back 1500");
  ASSERT_TRUE(connect(*s, 0));
  ASSERT_EQ(run_upgrade(write("fw.bin", kv::BuildFirmwareFile(f384()))), 0) << LastFailureText();
  EXPECT_NE(traced_at("Upgrade bUSBCOM 1"), 0u);
  EXPECT_GT(traced_at("after  InitComm success"), traced_at("Upgrade bUSBCOM 1"));
  // Only the wait for the port is idle work: the reopened port and the
  // upgrade run at the caller's priority (at idle priority a busy machine
  // starved the echo reads).
  const int mine = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  bool reopened = false;
  for (const auto& l : sv_test::traced()) {
    reopened = reopened || l.text.rfind("after  InitComm success", 0) == 0;
    if (reopened) {
      EXPECT_EQ(l.nice, mine) << l.text;
    }
  }
  const auto ran = commands(*s);
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.front(), "ver");
  EXPECT_EQ(ran.back(), "go 8005000");
  EXPECT_TRUE(SerialIsOpen()) << "the reopened port";
  EXPECT_EQ(ReopenAfterUpgrade(), 0);
  EXPECT_TRUE(SerialIsOpen());

  // A port that never comes back: 17 after 60 s.
  cmd(*s, "boot reset");
  cmd(*s, "boot usb on gone 300 back never");
  ASSERT_TRUE(connect(*s, 0));
  const std::u16string p = kv::text::from_utf8(path("fw.bin"));
  ASSERT_EQ(Upgrade(p.c_str()), 0);
  kv::clock::set_scale(50);  // the minute in about a second
  const uint64_t start = kv::clock::now_ms();
  // Only a hang guard: the waiting thread runs at idle priority, so a busy
  // machine may give it its minute many real seconds late.
  while (GetError() == 0 && kv::clock::now_ms() - start < 6000000) kv::clock::sleep(100);
  EXPECT_EQ(GetError(), 17);
  EXPECT_GE(kv::clock::now_ms() - start, 60000u);
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_TRUE(commands(*s).empty());
  kv::clock::set_scale(4);
  kv::scan::set_stored_port_text(u"");
  EXPECT_EQ(UsbCom(), 17);
  EXPECT_EQ(ReopenAfterUpgrade(), 17);
}

TEST_F(BootTest, DownloaderCallsThroughTheLibrary) {
  auto s = sim(18, true);
  const Bytes body = pattern(5000, 11);
  const Bytes payload = kv::BuildPayload(body.data(), body.size(), 2024);
  const std::string dl = write("DL.scp", payload);
  // The library runs on its own copy of the clock: four times faster too.
  ::setenv("KESTRAVON_CLOCK_SCALE", "4", 1);
  void* lib = dlopen(KV_BIN_DIR "/libscanvira.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto fn = [lib](const char* name) {
    void* f = dlsym(lib, name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  };
  using Search = int (*)(const char16_t*, int);
  using IntFn = int (*)();
  using SetCom = int (*)(int);
  using Up = int (*)(const char16_t*);
  using VoidFn = void (*)();
  const auto search = reinterpret_cast<Search>(fn("SearchComPort"));
  const auto is_connected = reinterpret_cast<IntFn>(fn("IsConneted"));
  const auto get_error = reinterpret_cast<IntFn>(fn("GetError"));
  const auto clear_error = reinterpret_cast<VoidFn>(fn("ClearError"));
  const auto set_com = reinterpret_cast<SetCom>(fn("SetUpgradeCom"));
  const auto reset_progress = reinterpret_cast<IntFn>(fn("ResetUpgradeProgress"));
  const auto upgrade = reinterpret_cast<Up>(fn("Upgrade"));
  const auto progress = reinterpret_cast<IntFn>(fn("GetUpgradeProgress"));
  const auto leave = reinterpret_cast<IntFn>(fn("ExitHostLinkMode"));

  // No map is loaded: the downloader never calls InitDLLConfig.
  ASSERT_EQ(search(u"COM18", 1), 0);
  int error = 0;
  for (int i = 0; i < 2000 && !is_connected() && (error = get_error()) == 0; ++i) kv::clock::sleep(50);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(is_connected(), 1);
  clear_error();
  set_com(18);
  reset_progress();
  ASSERT_EQ(upgrade(kv::text::from_utf8(dl).c_str()), 0);
  int last = 0;
  for (int i = 0; i < 20000 && (error = get_error()) == 0 && (last = progress()) <= 10000; ++i) kv::clock::sleep(25);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(last, kUpgradeFinished);
  EXPECT_EQ(commands(*s), (std::vector<std::string>{"ver", "address", "addressex", "erase 806c000 3",
                                                    "uploadex 806c000", "go 8005000"}));
  // The scrambled bytes, as they are in the package.
  EXPECT_EQ(stored(*s, 0x806C000), padded(Bytes(payload.begin() + 1024, payload.end()), 1024));
  leave();
  // Kept loaded, as the downloader keeps it: the upgrade thread may still be
  // on its way out.
  ::unsetenv("KESTRAVON_CLOCK_SCALE");
}
