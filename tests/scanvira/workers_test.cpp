// Scanvira's upload and download workers against scanner-sim, and its
// configuration files: .conf files and default images from "BIN" files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bin_writer.h"
#include "package_writer.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "scan/text_params.h"
#include "scan/trace_log.h"
#include "scan/conf_file.h"
#include "scan/plain_api.h"
#include "scan/transfer.h"
#include "scanvira/lookups.h"
#include "scanvira/named_blocks.h"
#include "scanvira/trace_file.h"
#include "sim_fixture.h"

using namespace kv::scanvira;
using kv::test::hex;
using kv::test::SimProcess;
using sv_test::SimTest;

namespace {

// The observer can run while the worker does, so both the appends and the tests' clear take this
// lock.
std::mutex g_progress_lock;
std::vector<int32_t> g_progress;
void record_progress(int32_t value) {
  std::lock_guard lk(g_progress_lock);
  g_progress.push_back(value);
}

class Workers : public SimTest {
 protected:
  // The library is built with settings whose progress observer records every value into
  // g_progress.
  Workers() : SimTest(watching_progress()) {}
  static kv::scan::LibrarySettings watching_progress() {
    kv::scan::LibrarySettings settings;
    settings.progress_observer = record_progress;
    return settings;
  }
  // Waits for the worker to finish (99999999) or to stop with an error.
  static bool wait_worker() {
    // Polls every 20 ms for up to 120 s of the scaled clock. kPlainConflictWait is not a failure,
    // because the worker stops there until SetParamConflictChoice; any other nonzero error ends
    // the wait with false.
    const uint64_t until = kv::clock::now_ms() + 120000;
    while (kv::clock::now_ms() < until) {
      if (GetUploadProgress() == kv::scan::kProgressFinished) return true;
      const int e = GetError();
      if (e != 0 && e != kv::scan::kPlainConflictWait) return false;
      kv::clock::sleep(20);
    }
    return false;
  }
  static std::vector<uint8_t> block(SimProcess& sim, const std::string& name) {
    std::vector<std::string> reply;
    // The simulator's last reply line must start with "ok " and hold the block in hex after it.
    // Any other answer gives an empty vector.
    if (!sim.command("gen1 show " + name, reply) || reply.empty() || reply.back().rfind("ok ", 0) != 0) return {};
    return hex(reply.back().substr(3));
  }
  // The last exchange of a name in the simulator's log.
  static std::vector<uint8_t> last_exchange(SimProcess& sim, const std::string& name) {
    std::vector<uint8_t> found;
    // Each match overwrites the one before, so the final exchange of that name wins. Frames under
    // six bytes are skipped, and no match gives an empty vector.
    for (const auto& f : sim.host_frames())
      if (f.size() >= 6 && std::string(f.begin(), f.begin() + 6) == name) found = f;
    return found;
  }
  void connect(SimProcess& sim) {
    ASSERT_TRUE(sim.running());
    // The search must accept the port name at once (0) and then end connected.
    ASSERT_EQ(SearchComPort(kv::text::from_utf8(sim.port_name()).c_str(), 0), 0);
    ASSERT_TRUE(wait_search());
  }
};

// A .conf file as scan writes it: tag, header text, both images, keep flags.
std::vector<uint8_t> conf_bytes(const std::string& header) {
  // The layout is the tag, the header's length in one byte (so headers stay under 256 bytes),
  // three zero bytes and the header. Then come 8194 bytes of 0xFF: two 4096-byte images and the
  // two keep flags. The 33-byte scan header used below gives 8 + 33 + 8194 = 8235 bytes.
  std::string b = "ZEVO" + std::string(1, static_cast<char>(header.size())) + std::string(3, '\0') + header;
  b.append(2 * 4096 + 2, '\xFF');
  return std::vector<uint8_t>(b.begin(), b.end());
}

}  // namespace

TEST_F(Workers, UploadTakesTheBlocksAsLongAsTheScannerSendsThem) {
  // The simulator serves 2048-byte first-generation blocks, and the pokes set known bytes in three
  // of them before the search.
  SimProcess sim({"--first-gen", "--gen1-size", "2048"}, 4, ports_);
  ASSERT_TRUE(sim.command("gen1 poke SYSPRM 16 06 00 2A"));
  ASSERT_TRUE(sim.command("gen1 poke FERQIL 0 01 02 FF FF"));
  ASSERT_TRUE(sim.command("gen1 poke SYSDEF 16 09"));
  connect(sim);
  // Stale bytes behind a 2048-byte reply must not reach the images.
  std::memset(BlockBuffer(), 0xAA, kBlockBufferSize);
  {
    std::lock_guard lk(g_progress_lock);
    g_progress.clear();
  }
  ResetUploadProgress();
  ASSERT_EQ(UploadConfig(), 0);
  ASSERT_TRUE(wait_worker()) << GetError();
  // The last value is kProgressFinished.
  EXPECT_EQ(g_progress, (std::vector<int32_t>{2, 10, 9, 59, 99, 99999999}));
  EXPECT_EQ(GetError(), 0);

  const auto prm = block(sim, "SYSPRM"), fql = block(sim, "FERQIL"), def = block(sim, "SYSDEF");
  ASSERT_EQ(prm.size(), 2048u);
  // Each image's first 2048 bytes equal the block the scanner holds.
  EXPECT_TRUE(std::equal(prm.begin(), prm.end(), kv::scan::parameter_image()));
  EXPECT_TRUE(std::equal(fql.begin(), fql.end(), get_Ferroquill()));
  EXPECT_TRUE(std::equal(def.begin(), def.end(), kv::scan::scanner_default_copy()));
  // Bytes past the reply must be 0, 0xFF and 0 rather than the planted 0xAA, which shows the
  // images were not filled from the buffer's leftovers.
  for (size_t i = 2048; i < 4096; ++i) {
    ASSERT_EQ(kv::scan::parameter_image()[i], 0) << i;
    ASSERT_EQ(get_Ferroquill()[i], 0xFF) << i;
    ASSERT_EQ(kv::scan::scanner_default_copy()[i], 0) << i;
  }
  EXPECT_EQ(get_ConfigParam(index_of("TriggerMode")), 3) << "byte 6";
  EXPECT_EQ(kv::scan::selected_configuration().module, "KESTRAVON F384");
  // Resetting through the upgrade call clears the upload counter too.
  EXPECT_EQ(GetUpgradeProgress(), 99999999) << "one counter for upload and upgrade";
  EXPECT_EQ(ResetUpgradeProgress(), 0);
  EXPECT_EQ(GetUploadProgress(), 0);
}

// The scanner is unplugged between the search and the upload: the block
// reads fail, and GetPortErrorText says that the port went away, as scan's
// does.
TEST_F(Workers, AScannerUnpluggedBeforeAnUploadSaysThePortWentAway) {
  SimProcess sim({"--first-gen", "--gen1-size", "2048"}, 4, ports_);
  // The device path is taken while the port still exists, for the expected text.
  const std::string device = kv::port_device_path(4);
  connect(sim);
  sim.stop();
  ResetUploadProgress();
  // The worker starts (0) even though the scanner is gone, and the failure shows later through
  // GetError.
  ASSERT_EQ(UploadConfig(), 0);
  EXPECT_FALSE(wait_worker());
  EXPECT_EQ(GetError(), kv::scan::kPlainBlockRead);
  char16_t text[512] = {};
  GetPortErrorText(text, 512);
  EXPECT_EQ(kv::text::to_utf8(text), "COM4 (" + device + ") went away: the scanner was unplugged or switched off.");
}

// Another user planted links at the names a traced search and upload write
// in the current folder: the upload ends as without them and the linked
// file keeps its text.
TEST_F(Workers, PlantedLinksAtTheTraceFilesAreNotFollowed) {
  namespace fs = std::filesystem;
  SimProcess sim({"--first-gen", "--gen1-size", "2048"}, 4, ports_);
  ASSERT_TRUE(sim.running());
  const std::string stream = TraceStreamName(kv::text::from_utf8(sim.port_name()));
  // The trace stream's file is named by the stream name less its first two characters.
  const std::string files[] = {path("upload.raw"), path(stream.substr(2))};
  for (const std::string& f : files) {
    std::ofstream(f + ".victim", std::ios::binary) << "keep";
    fs::create_symlink(f + ".victim", f);
  }
  SetTraceinfile(1);
  connect(sim);
  ResetUploadProgress();
  ASSERT_EQ(UploadConfig(), 0);
  const bool done = wait_worker();
  // Tracing goes off before the assert, so a failed upload does not leave it on for later tests.
  SetTraceinfile(0);
  ASSERT_TRUE(done) << GetError();
  EXPECT_EQ(GetError(), 0);
  for (const std::string& f : files) {
    // The victims keep their text and the links stay links, so the trace files were neither
    // written through nor replaced.
    EXPECT_EQ(sv_test::read_file(f + ".victim"), "keep") << f;
    EXPECT_TRUE(fs::is_symlink(f)) << f;
  }
}

TEST_F(Workers, DownloadToHostAdWithDefaultsAndAConflict) {
  // SYSDEF starts as 4096 zero bytes and the firmware is 2.00. The saved .conf carries TriggerMode
  // 2.
  SimProcess sim({"--first-gen", "--gen1-firmware", "2.00", "--cmd", "gen1 block SYSDEF fill 4096 0"}, 4, ports_);
  connect(sim);
  ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON F384", "2.00"), 0);
  ASSERT_EQ(put_ConfigParam(index_of("TriggerMode"), 2), 0);  // byte 2
  ASSERT_EQ(SaveConfigFileAs(kv::text::from_utf8(path("ad.conf")).c_str()), 0);
  // A default image: equal to the scanner's defaults where the mask looks.
  std::memset(GetDefaultBuffer(), 0, 4096);
  // An all-zero buffer counts as no default image, as the next test shows. Byte 20 makes one
  // present here.
  GetDefaultBuffer()[20] = 1;

  // Clearing the log leaves only the download's exchanges in names.
  sim.clear_log();
  ResetUploadProgress();
  ASSERT_EQ(DownloadConfFile(kv::text::from_utf8(path("ad.conf")).c_str()), 0);
  ASSERT_TRUE(wait_worker()) << GetError();
  EXPECT_EQ(GetError(), 0);
  std::vector<std::string> names;
  for (const auto& f : sim.host_frames()) names.emplace_back(f.begin(), f.begin() + 6);
  const std::vector<std::string> order = {"SYSINF", "SYSPRM", "DFTMAS", "SYSPRM", "SYSPRM", "SYSPRM", "FERQIL"};
  EXPECT_EQ(names, order);

  const std::vector<uint8_t> written = last_exchange(sim, "SYSPRM");
  // The frame is an 8-byte header, 4096 data bytes and two more bytes. Header bytes 6 and 7 follow
  // the data size: 10 00 here, and 08 00 for the 2048 bytes in the next test.
  ASSERT_EQ(written.size(), 8u + 4096 + 2);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 8), hex("53 59 53 50 52 4D 10 00"));
  std::vector<uint8_t> data(written.begin() + 8, written.end() - 2);
  const auto sysinf = block(sim, "SYSINF");
  ASSERT_EQ(sysinf.size(), 256u);
  // The 256-byte identity block ends the data, since 3840 + 256 = 4096.
  EXPECT_TRUE(std::equal(sysinf.begin(), sysinf.end(), data.begin() + 3840)) << "the identity block as read";
  // The checksum of the block as sent, its own two bytes counted as FF FF.
  std::vector<uint8_t> summed(data.begin(), data.begin() + 2048);
  // Offsets 0x6FE and 0x6FF are 1790 and 1791, inside the first 2048 bytes. Summing them as FF FF
  // adds 510. The 16-bit sum wraps and is stored low byte first at 0x6FE.
  summed[0x6FE] = summed[0x6FF] = 0xFF;
  uint16_t sum = 0;
  for (uint8_t b : summed) sum = static_cast<uint16_t>(sum + b);
  EXPECT_EQ(data[0x6FE] | data[0x6FF] << 8, sum);
  // The host's parameter image keeps the same checksum bytes as were sent.
  EXPECT_EQ(kv::scan::parameter_image()[0x6FE], data[0x6FE]);
  EXPECT_EQ(kv::scan::parameter_image()[0x6FF], data[0x6FF]);
  EXPECT_EQ(data[static_cast<size_t>(offset_of("TriggerMode"))], 2);
  EXPECT_EQ(last_exchange(sim, "FERQIL").size(), 8u + 4096 + 2);

  // The scanner's default differs from the configuration's where the mask
  // looks: the worker waits at 36 until the caller chooses.
  ASSERT_TRUE(sim.command("gen1 poke SYSDEF 16 05"));
  // With SYSDEF byte 16 now 5 against the configuration's 0, this download stops at the conflict,
  // and conflict.log records both values.
  ResetUploadProgress();
  ASSERT_EQ(DownloadConfFile(kv::text::from_utf8(path("ad.conf")).c_str()), 0);
  const uint64_t until = kv::clock::now_ms() + 120000;
  while (GetError() != kv::scan::kPlainConflictWait && kv::clock::now_ms() < until) kv::clock::sleep(20);
  ASSERT_EQ(GetError(), kv::scan::kPlainConflictWait);
  kv::clock::sleep(500);  // ten of the worker's looks for the choice, on this clock
  EXPECT_EQ(GetError(), kv::scan::kPlainConflictWait) << "held until the choice";
  // While held, the progress never reaches kProgressFinished.
  EXPECT_NE(GetUploadProgress(), kv::scan::kProgressFinished);
  EXPECT_NE(sv_test::read_file(data_path("conflict.log")).find("scanner def: 0x5 pt def: 0x0"), std::string::npos);
  // Choice 1 resumes the worker, and data byte 16, at 8 + 16 in the frame, then carries 2.
  SetParamConflictChoice(1);
  ASSERT_TRUE(wait_worker()) << GetError();
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(last_exchange(sim, "SYSPRM")[8 + 16], 2) << "the configuration's value, as chosen";
}

TEST_F(Workers, DownloadElsewhereSendsTwoKilobytesWithTheIdentityAt1792) {
  // F314 with firmware 1.04 takes the two-kilobyte layout, with the identity at 1792 = 2048 - 256,
  // the block's last 256 bytes.
  SimProcess sim({"--first-gen", "--gen1-host", "KESTRAVON F314", "--gen1-firmware", "1.04"}, 4, ports_);
  connect(sim);
  ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON F314", "1.04"), 0);
  ASSERT_EQ(SaveConfigFileAs(kv::text::from_utf8(path("rs.conf")).c_str()), 0);
  std::memset(GetDefaultBuffer(), 0, 4096);  // no default image: no master defaults
  sim.clear_log();
  ResetUploadProgress();
  ASSERT_EQ(DownloadConfFile(kv::text::from_utf8(path("rs.conf")).c_str()), 0);
  ASSERT_TRUE(wait_worker()) << GetError();
  const std::vector<uint8_t> written = last_exchange(sim, "SYSPRM");
  ASSERT_EQ(written.size(), 8u + 2048 + 2);
  EXPECT_EQ(written[6], 0x08);
  EXPECT_EQ(written[7], 0x00);
  const auto sysinf = block(sim, "SYSINF");
  EXPECT_TRUE(std::equal(sysinf.begin(), sysinf.end(), written.begin() + 8 + 1792));
  // With the default buffer all zero, no DFTMAS exchange goes out.
  EXPECT_TRUE(last_exchange(sim, "DFTMAS").empty());

  // A .conf of another scanner is refused before anything is sent.
  ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON F384", "2.00"), 0);
  // Saving under F384 makes a .conf whose scanner differs from the connected F314.
  ASSERT_EQ(SaveConfigFileAs(kv::text::from_utf8(path("other.conf")).c_str()), 0);
  EXPECT_EQ(DownloadConfFile(kv::text::from_utf8(path("other.conf")).c_str()), 2);
  // The refusal code is also left in GetError.
  EXPECT_EQ(GetError(), 2);
  // A null path gives 4, and a.txt gives 5.
  EXPECT_EQ(DownloadConfFile(nullptr), 4);
  EXPECT_EQ(DownloadConfFile(u"a.txt"), 5);
}

TEST_F(Workers, ConfigurationFilesAndDefaultImages) {
  const std::u16string conf = kv::text::from_utf8(path("a.conf"));
  // With no configuration selected, the save fails with 2.
  EXPECT_EQ(SaveConfigFileAs(conf.c_str()), 2) << "nothing selected";
  ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON F384", "2.00"), 0);
  ASSERT_EQ(SaveConfigFileAs(conf.c_str()), 0);
  const std::string bytes = sv_test::read_file(path("a.conf"));
  const std::string header = "ZEVO KESTRAVON F384|2.00|";
  ASSERT_GE(bytes.size(), 8 + header.size());
  // Byte 4 holds the header's length and the header starts at 8, as in conf_bytes.
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), header.size());
  EXPECT_EQ(bytes.substr(8, header.size()), header);
  char16_t info[kInfoTextChars];
  ASSERT_EQ(get_ConfFileInfo(conf.c_str(), info), 0);
  // The info joins vendor, model and version with spaces.
  EXPECT_EQ(kv::text::to_utf8(info), "ZEVO KESTRAVON F384 2.00");
  // A .conf written by scan: the first two header fields.
  ASSERT_TRUE(kv::test::write_file(path("scan.conf"), conf_bytes("ZEVO KESTRAVON A334|1.00.05|A3.05")));
  // Only the first two header fields show, and the third is dropped.
  ASSERT_EQ(get_ConfFileInfo(kv::text::from_utf8(path("scan.conf")).c_str(), info), 0);
  EXPECT_EQ(kv::text::to_utf8(info), "ZEVO KESTRAVON A334 1.00.05");
  EXPECT_EQ(get_ConfFileInfo(nullptr, info), 4);
  // OpenConfFile refuses with 2 the same scan-written file that get_ConfFileInfo read.
  EXPECT_EQ(OpenConfFile(kv::text::from_utf8(path("scan.conf")).c_str()), 2) << "a second-generation file";
  EXPECT_EQ(OpenConfFile(kv::text::from_utf8(path("a.conf")).c_str()), 0);
  EXPECT_EQ(OpenConfFile(u"a.txt"), 5);
  EXPECT_EQ(OpenConfFile(nullptr), 4);

  // Default-setting files: the parameter block at 9216 for HOST_AD and
  // HOST_AD_OLD models, else at 1024.
  struct Case {
    // The second case splits its names differently, with vendor "ZEVO KESTRAVON F344" and module
    // and host given as "ZEVO KESTRAVON" and "F344", yet the expected info text is the same.
    const char* file;
    const char* vendor;
    const char* model;
    const char* version;
    size_t at;
    const char16_t* module;
    const char16_t* host;
    const char* info;
  } cases[] = {
      {"KV1D_F384.bin", "ZEVO", "KESTRAVON F384", "2.00", 9216, u"ZEVO", u"KESTRAVON F384",
       "ZEVO KESTRAVON F384 2.00 Default Setting File"},
      {"KV1D_F344.bin", "ZEVO KESTRAVON F344", "KESTRAVON F344", "1.05", 9216, u"ZEVO KESTRAVON", u"F344",
       "ZEVO KESTRAVON F344 1.05 Default Setting File"},
      {"KV1D_F314.bin", "ZEVO", "KESTRAVON F314", "1.02", 1024, u"ZEVO", u"KESTRAVON F314",
       "ZEVO KESTRAVON F314 1.02 Default Setting File"},
  };
  const std::string folder = path("defaults");
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    kv::test::BinFileRecipe recipe;
    recipe.vendor = c.vendor;
    recipe.model = c.model;
    recipe.version = c.version;
    recipe.param_at = c.at;
    // Byte i is (7i + at) mod 256. Both 9216 and 1024 are multiples of 256, so each case gets 7i
    // mod 256; for example, i = 40 gives 24.
    for (size_t i = 0; i < 4096; ++i) recipe.param_block[i] = static_cast<uint8_t>(i * 7 + c.at);
    // The block's place elsewhere holds other bytes, so a read from the wrong place shows.
    recipe.total_size = 20000;
    // A 20000-byte file reaches past 9216 + 4096 = 13312, so the block fits at either offset.
    const std::vector<uint8_t> file = kv::test::build_bin_file(recipe);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(kv::test::write_file(folder + "/" + c.file, file));
    // NewConfig with this folder must fill both the parameter image and the default buffer from
    // the block at the case's offset, and leave Ferroquill starting at 0xFF.
    ASSERT_EQ(NewConfig(c.module, c.host, u"1.0x", kv::text::from_utf8(folder).c_str()), 0) << c.file;
    EXPECT_TRUE(std::equal(recipe.param_block.begin(), recipe.param_block.end(), kv::scan::parameter_image())) << c.file;
    EXPECT_TRUE(std::equal(recipe.param_block.begin(), recipe.param_block.end(), GetDefaultBuffer())) << c.file;
    EXPECT_EQ(get_Ferroquill()[0], 0xFF);
    ASSERT_EQ(get_BinFileInfo(kv::text::from_utf8(folder + "/" + c.file).c_str(), info), 0);
    EXPECT_EQ(kv::text::to_utf8(info), c.info);
  }
  // A missing or null folder gives 4. A model with no file here (A334) or a null module gives 2.
  EXPECT_EQ(NewConfig(u"ZEVO", u"KESTRAVON F384", u"2.00", u"/no/such/folder"), 4);
  EXPECT_EQ(NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00", kv::text::from_utf8(folder).c_str()), 2);
  EXPECT_EQ(NewConfig(nullptr, u"KESTRAVON F384", u"2.00", u"x"), 2);
  EXPECT_EQ(NewConfig(u"ZEVO", u"KESTRAVON F384", u"2.00", nullptr), 4);
}
