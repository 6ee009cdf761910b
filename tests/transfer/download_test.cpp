// Writing a .conf configuration to scanner-sim: master defaults, merge, the
// default-conflict hand-shake, the checksum of the block as sent, and the
// ways a download stops.
#include <set>

#include "transfer_fixture.h"

using namespace kv::scan;

namespace transfer_test {
namespace {


class Download : public TransferTest {
 protected:
  // The configuration's defaults D (bin/<family>), the scanner's defaults S
  // (block 7: D but for one configured byte) and the configuration P (D but
  // for that byte, set to a third value).
  void prepare_conflict() {
    ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
    // A configured byte of its own: no other parameter shares its offset.
    conflict_index_ = param_index_named("eTriggerDelay");
    ASSERT_GT(conflict_index_, 0);
    ASSERT_GT(param_offset(conflict_index_), 9);
    conflict_at_ = static_cast<size_t>(param_offset(conflict_index_));
    defaults_ = pattern(1792, 5);
    defaults_.resize(2048, 0);
    scanner_ = defaults_;
    scanner_[conflict_at_] = static_cast<uint8_t>(defaults_[conflict_at_] ^ 0x55);
    config_ = defaults_;
    config_[conflict_at_] = static_cast<uint8_t>(defaults_[conflict_at_] ^ 0xAA);
    set_block(7, scanner_);
    sim_command("block 1 fill 33");  // master default replaces it with block 7

    std::filesystem::create_directories(std::filesystem::path(bin_image_path()).parent_path());
    write_bytes(bin_image_path(), Bytes(defaults_.begin(), defaults_.begin() + 1792));
    {
      // P saved from images of its own; the fixture's state opens the file.
      ScopedLibraryState saving;
      ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
      std::memcpy(parameter_image(), config_.data(), config_.size());
      formats_ = pattern(2048, 9);
      std::memcpy(formatting_image(), formats_.data(), formats_.size());
      ASSERT_EQ(SaveConfigFileAs(conf_path().c_str()), 0);
    }
    ASSERT_EQ(OpenConfFile(conf_path().c_str()), 0);
    ASSERT_EQ(image(default_image(), 2048), defaults_);
    std::vector<uint8_t> mask(kImageSize);
    GetMask(mask.data(), static_cast<int32_t>(mask.size()), 0);
    ASSERT_NE(mask[conflict_at_], 0);
  }

  std::u16string conf_path() const { return wide(path("x.conf")); }

  std::string expected_log_line() const {
    char line[200];
    std::snprintf(line, sizeof line,
                  "config file defult value conflict ! offset 0x%x(%d) ParamIdx:%d scanner def: 0x%x dk def: 0x%x\n\r",
                  static_cast<unsigned>(conflict_at_), static_cast<int>(conflict_at_), conflict_index_, scanner_[conflict_at_],
                  defaults_[conflict_at_]);
    return line;
  }

  // The written parameter block: the scanner's defaults but for the
  // conflicting byte `value`, the OutputInterface byte (rewritten from its
  // list index) and the checksum of the block as sent.
  void expect_written_parameter_block(uint8_t value) {
    Bytes written = written_block(0);
    ASSERT_EQ(written.size(), 2048u);
    EXPECT_EQ(written[conflict_at_], value);
    const int oi = param_offset_named("OutputInterface");
    for (size_t i = 0; i < 2048; ++i) {
      if (i == conflict_at_ || i == 0x6FE || i == 0x6FF || static_cast<int>(i) == oi) continue;
      ASSERT_EQ(written[i], scanner_[i]) << "byte " << i;
    }
    uint16_t sum = block_checksum(written);
    EXPECT_EQ(written[0x6FE], sum & 0xFF);
    EXPECT_EQ(written[0x6FF], sum >> 8);
    // The ParameterImage holds what was sent, checksum included.
    EXPECT_EQ(image(parameter_image(), 2048), written);
    Bytes formats = written_block(2);
    EXPECT_EQ(formats, formats_);
  }

  Bytes defaults_, scanner_, config_, formats_;
  int conflict_index_ = 0;
  size_t conflict_at_ = 0;
};

TEST_F(Download, ZeroBlockIsSentWithTheChecksumOfTheBlockAsSent) {
  connect();
  sim_command("block 1 fill 00");  // the kept scanner values are zeros too
  ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
  parameter_image()[0x6FE] = 0x12;  // a stale checksum in the file
  parameter_image()[0x6FF] = 0x34;
  ASSERT_EQ(SaveConfigFileAs(conf_path().c_str()), 0);
  // No default image is loaded (its first 64 bytes are 0): no master
  // default, no merge, the file's image goes out as it is.
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_worker());
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(progress_values(), (std::vector<int32_t>{2, 10, 9, 59, 99, 99999999}));
  Bytes expect(2048, 0);
  expect[0x6FE] = 0xFE;
  expect[0x6FF] = 0x01;
  EXPECT_EQ(written_block(0), expect);
  EXPECT_EQ(parameter_image()[0x6FE], 0xFE);
  EXPECT_EQ(parameter_image()[0x6FF], 0x01);
  EXPECT_EQ(written_block(2), Bytes(2048, 0));
  EXPECT_EQ(device_value("master-defaults"), "0");
  EXPECT_EQ(device_value("stored"), "1");
  EXPECT_FALSE(std::filesystem::exists(data_path("conflict.log")));
}

TEST_F(Download, KeptScannerValuesAreSentAndCountedInTheChecksum) {
  connect();
  ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
  Bytes scanner(2048, 0);
  const int keep = param_offset_named("BTLocalAddr");
  ASSERT_GE(keep, 0);
  for (int i = 0; i < 6; ++i) scanner[static_cast<size_t>(keep + i)] = static_cast<uint8_t>(0xA1 + i);
  set_block(1, scanner);
  ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
  ASSERT_EQ(SaveConfigFileAs(conf_path().c_str()), 0);
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_worker());
  ASSERT_EQ(GetError(), 0);
  Bytes written = written_block(0);
  ASSERT_EQ(written.size(), 2048u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(written[static_cast<size_t>(keep + i)], 0xA1 + i);
  uint16_t sum = block_checksum(written);
  EXPECT_EQ(written[0x6FE], sum & 0xFF);
  EXPECT_EQ(written[0x6FF], sum >> 8);
  EXPECT_EQ(parameter_image()[0x6FE], sum & 0xFF);
  EXPECT_EQ(parameter_image()[0x6FF], sum >> 8);
}

// A conflict with no remembered choice stops the download until the caller
// answers; the answer decides the waiting download's byte.
TEST_F(Download, ConflictWaitsForTheAnswerWhichDecidesThisDownload) {
  struct Case {
    const char* name;
    std::function<void()> answer;
    bool file_value;
    const char* config_ini;  // nullptr: not written
  };
  const Case cases[] = {
      {"0x81", [] { SetParamConflictChoice(0x81); }, true, "conflict=129\n\r"},
      {"0x80", [] { SetParamConflictChoice(0x80); }, false, "conflict=128\n\r"},
      {"0x01", [] { SetParamConflictChoice(0x01); }, true, nullptr},
      {"ClearError", [] { ClearError(); }, false, nullptr},
  };
  connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare_conflict();
    g_plain.conflict_choice = 0;
    std::filesystem::remove(data_path("config.ini"));
    std::filesystem::remove(data_path("conflict.log"));
    sim_command("block-writes clear");
    ClearError();

    ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
    ASSERT_TRUE(wait_until([] { return GetError() != 0; }, 30000));
    ASSERT_EQ(GetError(), 36);
    EXPECT_EQ(read_text(data_path("conflict.log")), expected_log_line());
    EXPECT_NE(device_value("master-defaults"), "0");
    kv::clock::sleep(150);  // the worker looks for the answer every 50 ms of this clock
    EXPECT_EQ(GetError(), 36);  // still waiting
    EXPECT_TRUE(page_writes().empty());

    c.answer();
    ASSERT_TRUE(wait_worker());
    ASSERT_EQ(GetError(), 0);
    expect_written_parameter_block(c.file_value ? config_[conflict_at_] : scanner_[conflict_at_]);
    if (c.config_ini)
      EXPECT_EQ(read_text(data_path("config.ini")), c.config_ini);
    else
      EXPECT_FALSE(std::filesystem::exists(data_path("config.ini")));
  }
}

TEST_F(Download, RememberedChoiceFromConfigIniDoesNotStop) {
  SetParamConflictChoice(0x81);
  ASSERT_EQ(read_text(data_path("config.ini")), "conflict=129\n\r");
  // The next load of the map reads it back.
  ResetEngineState();
  ASSERT_EQ(g_plain.conflict_choice.load(), 0);
  load_map();
  ASSERT_EQ(g_plain.conflict_choice.load(), 0x81);

  connect();
  prepare_conflict();
  ClearError();
  bool saw_wait = false;
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_until(
      [&] {
        saw_wait |= GetError() == 36;
        return GetUploadProgress() > 9998 || (GetError() != 0 && GetError() != 36);
      },
      30000));
  EXPECT_FALSE(saw_wait);
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(read_text(data_path("conflict.log")), expected_log_line());  // logged all the same
  expect_written_parameter_block(config_[conflict_at_]);
}

TEST_F(Download, RememberedScannerChoiceKeepsTheScannerValue) {
  connect();
  prepare_conflict();
  g_plain.conflict_choice = 0x80;
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_worker());
  ASSERT_EQ(GetError(), 0);
  expect_written_parameter_block(scanner_[conflict_at_]);
}

TEST_F(Download, ClosedConnectionEndsTheConflictWaitWith17) {
  connect();
  prepare_conflict();
  g_plain.conflict_choice = 0;
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_until([] { return GetError() != 0; }, 30000));
  ASSERT_EQ(GetError(), 36);
  ExitHostLinkMode();
  ASSERT_TRUE(wait_until([] { return GetError() != 36; }, 5000));
  EXPECT_EQ(GetError(), 17);
  EXPECT_TRUE(page_writes().empty());
  EXPECT_EQ(GetUploadProgress(), 10);
  ClearError();
  EXPECT_EQ(GetError(), 0);
}

TEST_F(Download, FailedRereadAfterMasterDefaultWritesNothing) {
  connect();
  prepare_conflict();
  sim_command("fault nak 0x21");
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_worker());
  EXPECT_EQ(GetError(), 16);
  EXPECT_EQ(GetUploadProgress(), 10);
  sim_command("fault clear");
  EXPECT_TRUE(page_writes().empty());
  EXPECT_EQ(image(parameter_image(), 2048), config_);  // no merge with a zero image
}

TEST_F(Download, FileChecksAndAFailedSelectionStartNoThread) {
  connect();
  ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
  ASSERT_EQ(SaveConfigFileAs(wide(path("good.CONF")).c_str()), 0);
  // The same file with a version the model check accepts (same first three
  // characters) but no configuration exists for.
  std::string conf = read_text(path("good.CONF"));
  const std::string header = "Kestravon A334|1.00.05|A3.05";
  ASSERT_EQ(conf.substr(8, header.size()), header);
  conf.replace(8 + header.find('|') + 1, 7, "1.00.09");
  write_bytes(path("other.conf"), Bytes(conf.begin(), conf.end()));

  sim_->clear_log();
  EXPECT_EQ(DownloadConfFile(nullptr), 4);
  EXPECT_EQ(DownloadConfFile(wide(path("x.cfg")).c_str()), 5);
  EXPECT_EQ(DownloadConfFile(wide(path("missing.conf")).c_str()), 4);
  EXPECT_EQ(GetError(), 4);
  ClearError();
  ResetUploadProgress();
  const int threads = kv::running_thread_count();
  EXPECT_EQ(DownloadConfFile(wide(path("other.conf")).c_str()), 2);
  EXPECT_EQ(GetError(), 2);
  EXPECT_EQ(GetUploadProgress(), 2);
  EXPECT_EQ(kv::running_thread_count(), threads) << "no worker started";
  EXPECT_TRUE(sim_->host_frames().empty());

  // Upper-case suffix accepted.
  ClearError();
  EXPECT_EQ(DownloadConfFile(wide(path("good.CONF")).c_str()), 0);
  ASSERT_TRUE(wait_worker());
  EXPECT_EQ(GetError(), 0);
}

TEST_F(Download, ScannerAnsweringTheCapabilityQueryGetsNoParameterBlock) {
  connect();
  sim_command("cap 00112233445566778899AABBCCDDEEFF");
  ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
  std::memset(formatting_image(), 0x5A, 2048);
  ASSERT_EQ(SaveConfigFileAs(conf_path().c_str()), 0);
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_worker());
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(progress_values(), (std::vector<int32_t>{2, 10, 9, 59, 99, 99999999}));
  EXPECT_TRUE(written_block(0).empty());
  EXPECT_EQ(written_block(2), Bytes(2048, 0x5A));
}

TEST_F(Download, RefusedFormattingWriteIsTriedAgain) {
  connect();
  ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "1.00.05", nullptr), 0);
  ASSERT_EQ(SaveConfigFileAs(conf_path().c_str()), 0);
  // After the parameter block: the buzzer volume and the first formatting
  // page are refused, the second try goes through.
  set_progress_hook([this](int32_t v) {
    if (v == 59) sim_->command("fault nak 0x21 times 2");
  });
  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_worker());
  set_progress_hook(nullptr);
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(GetUploadProgress(), 99999999);
  EXPECT_EQ(written_block(2).size(), 2048u);
}

// The remembered choice and the conflict log are the user's own files: they
// go to the user's data folder, made when it is missing, and the folder the
// program was started from (a project folder, the install folder) gets
// nothing.
TEST_F(Download, ConflictFilesGoToTheUsersDataFolderNotTheCurrentFolder) {
  namespace fs = std::filesystem;
  auto entries = [](const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
    return names;
  };
  connect();
  prepare_conflict();
  g_plain.conflict_choice = 0;
  ClearError();
  ASSERT_FALSE(fs::exists(data_path("")));
  const std::set<std::string> before = entries(dir_);

  ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
  ASSERT_TRUE(wait_until([] { return GetError() != 0; }, 30000));
  ASSERT_EQ(GetError(), 36);
  SetParamConflictChoice(0x81);
  ASSERT_TRUE(wait_worker());
  ASSERT_EQ(GetError(), 0);

  EXPECT_EQ(read_text(data_path("conflict.log")), expected_log_line());
  EXPECT_EQ(read_text(data_path("config.ini")), "conflict=129\n\r");
  EXPECT_EQ(entries(dir_), before);
  // The next run, started from any folder, finds the choice there.
  ResetEngineState();
  load_map();
  EXPECT_EQ(g_plain.conflict_choice.load(), 0x81);
}

// Another user planted links in the current folder at the names scan
// writes, or wrote there before: each operation ends as without them and the
// linked file keeps its text.
TEST_F(Download, PlantedLinksAtItsFilesAreNotFollowed) {
  namespace fs = std::filesystem;
  const std::string victim = path("victim");
  struct Case {
    const char* file;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"config.ini",
       [&] {
         SetParamConflictChoice(0x81);
         EXPECT_EQ(g_plain.conflict_choice.load(), 0x81) << "the choice holds for this run";
       }},
      {"conflict.log",
       [&] {
         prepare_conflict();
         g_plain.conflict_choice = 0x81;
         ClearError();
         ASSERT_EQ(DownloadConfFile(conf_path().c_str()), 0);
         ASSERT_TRUE(wait_worker());
         EXPECT_EQ(GetError(), 0);
         expect_written_parameter_block(config_[conflict_at_]);
       }},
      {"upload.raw",
       [&] {
         SetTraceinfile(1);
         ClearError();
         ASSERT_EQ(UploadConfig(), 0);
         const bool done = wait_worker();
         SetTraceinfile(0);
         ASSERT_TRUE(done);
         EXPECT_EQ(GetError(), 0);
       }},
  };
  connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(victim, std::ios::binary | std::ios::trunc) << "keep";
    fs::remove(path(c.file));
    fs::create_symlink(victim, path(c.file));
    c.operation();
    EXPECT_EQ(read_text(victim), "keep");
    EXPECT_TRUE(fs::is_symlink(path(c.file)));
  }
}

}  // namespace
}  // namespace transfer_test
