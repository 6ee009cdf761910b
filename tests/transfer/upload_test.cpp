// Reading the configuration from scanner-sim: progress, images, selection
// and the ways an upload fails.
#include "transfer_fixture.h"

using namespace kv::scan;

namespace transfer_test {
namespace {

class Upload : public TransferTest {
 protected:
  // Presets the parameter, formatting and default blocks with distinct bytes.
  void preset_blocks() {
    params_ = pattern(2048, 1);
    formats_ = pattern(2048, 2);
    defaults_ = pattern(2048, 3);
    set_block(1, params_);
    set_block(2, formats_);
    set_block(7, defaults_);
  }
  Bytes params_, formats_, defaults_;
};

TEST_F(Upload, ProgressRunsThroughItsValuesAndTheImagesEqualTheBlocks) {
  connect();
  preset_blocks();
  ASSERT_EQ(UploadConfig(), 0);
  ASSERT_TRUE(wait_worker());
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(progress_values(), (std::vector<int32_t>{2, 10, 9, 59, 99, 99999999}));
  EXPECT_EQ(GetUploadProgress(), 99999999);

  // Each block fills the first half of its image; the rest is the device
  // block buffer's zeros.
  Bytes expect_params = params_, expect_formats = formats_, expect_defaults = defaults_;
  expect_params.resize(kImageSize, 0);
  expect_formats.resize(kImageSize, 0);
  EXPECT_EQ(image(parameter_image(), kImageSize), expect_params);
  EXPECT_EQ(image(formatting_image(), kImageSize), expect_formats);
  EXPECT_EQ(image(scanner_default_copy(), 2048), expect_defaults);
  EXPECT_EQ(image(default_image(), 2048), expect_defaults);
  EXPECT_EQ(block(1), params_);  // read, not written
  EXPECT_TRUE(page_writes().empty());

  SelectedConfiguration sel = selected_configuration();
  EXPECT_EQ(sel.family, "Kestravon");
  EXPECT_EQ(sel.module, "A334");
  EXPECT_EQ(sel.version, "1.00.05");
  EXPECT_FALSE(std::filesystem::exists(path("upload.raw")));  // tracing is off
}

TEST_F(Upload, TracingLeavesBothImagesInUploadRaw) {
  connect();
  preset_blocks();
  SetTraceinfile(1);
  ASSERT_EQ(UploadConfig(), 0);
  bool done = wait_worker();
  SetTraceinfile(0);
  ASSERT_TRUE(done);
  ASSERT_EQ(GetError(), 0);
  Bytes expect = image(parameter_image(), kImageSize);
  Bytes f = image(formatting_image(), kImageSize);
  expect.insert(expect.end(), f.begin(), f.end());
  EXPECT_EQ(read_bytes(path("upload.raw")), expect);
}

TEST_F(Upload, VersionWithoutConfigurationReadsBothImagesAndEndsAt99WithError2) {
  // The map supports both texts (the model check passes) but selects no 2D
  // configuration for them: a version part of no row, a first-generation row.
  for (const char* firmware : {"KV2-1.00-7.77-1.00.05", "KV2-1.00-2.00"}) {
    SCOPED_TRACE(firmware);
    connect(firmware);
    preset_blocks();
    ClearError();
    ResetUploadProgress();
    StoreSelection(SelectedConfiguration{});  // nothing selected
    ASSERT_EQ(UploadConfig(), 0);
    ASSERT_TRUE(wait_until([] { return GetError() != 0; }, 30000));
    EXPECT_EQ(GetError(), 2);
    EXPECT_EQ(GetUploadProgress(), 99);
    EXPECT_EQ(image(parameter_image(), 2048), params_);
    EXPECT_EQ(image(formatting_image(), 2048), formats_);
    EXPECT_FALSE(configuration_selected());
    disconnect();
  }
}

TEST_F(Upload, ModelCheckRefusesBeforeAnyThread) {
  // No scanner known: 17 from the check, progress stays 2.
  EXPECT_EQ(UploadConfig(), 17);
  EXPECT_EQ(GetError(), 17);
  EXPECT_EQ(GetUploadProgress(), 2);
  EXPECT_EQ(progress_values(), (std::vector<int32_t>{2}));
  // A scanner whose model the map does not serve: 2.
  ScannerIdentity id;
  std::strcpy(id.module, "Other");
  std::strcpy(id.host, "A334");
  std::strcpy(id.version, "KV2-1.00-1.00.05");
  set_scanner_identity(id);
  EXPECT_EQ(UploadConfig(), 2);
  EXPECT_EQ(GetError(), 2);
}

TEST_F(Upload, FailedDefaultsReadIsABlockReadFailure) {
  connect();
  preset_blocks();
  // Once the formatting block is in, the scanner refuses everything.
  set_progress_hook([this](int32_t v) {
    if (v == 99) sim_->command("fault nak 0x21");
  });
  ASSERT_EQ(UploadConfig(), 0);
  ASSERT_TRUE(wait_worker());
  set_progress_hook(nullptr);
  EXPECT_EQ(GetError(), 16);  // not the protocol's NAK result 6
  EXPECT_EQ(GetUploadProgress(), 99);
  EXPECT_EQ(image(formatting_image(), 2048), formats_);
}

TEST_F(Upload, BlockReadFailuresAndALostConnection) {
  connect();
  preset_blocks();
  sim_command("misc-cut 10");  // every block read comes back short
  ASSERT_EQ(UploadConfig(), 0);
  ASSERT_TRUE(wait_worker());
  EXPECT_EQ(GetError(), 16);
  EXPECT_EQ(GetUploadProgress(), 9);  // the last value reached
  EXPECT_EQ(image(parameter_image(), kImageSize), Bytes(kImageSize, 0));
  EXPECT_EQ(image(formatting_image(), kImageSize), Bytes(kImageSize, 0xFF));

  // The identity is still known, so the check passes; the worker finds no connection.
  ClearError();
  DisconnectGlobal();
  ASSERT_EQ(UploadConfig(), 0);
  ASSERT_TRUE(wait_worker());
  EXPECT_EQ(GetError(), 17);
}

}  // namespace
}  // namespace transfer_test
