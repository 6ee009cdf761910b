// First-generation firmware files: the header's fields through the format's
// writer and reader, its faults, and the parameter block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bin_writer.h"
#include "fifo_feeder.h"
#include "firmware_file.h"
#include "package_scramble.h"
#include "package_writer.h"
#include "pty_pair.h"
#include "scanvira/boot_upgrade.h"
#include "scanvira/firmware_reader.h"

namespace {

// Each test gets a fresh temporary folder, removed afterwards; write stores bytes there and
// returns the path, and a failed write is reported but does not stop the test.
class FirmwareFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = kv::test::make_temp_dir("fwfile"); }
  void TearDown() override { kv::test::remove_tree(dir_); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string p = dir_ + "/" + name;
    EXPECT_TRUE(kv::test::write_file(p, bytes));
    return p;
  }
  std::string dir_;
};

}  // namespace

TEST_F(FirmwareFile, FieldsSectionsAndTheParameterBlock) {
  kv::FirmwareFileRecipe recipe;
  recipe.vendor = "ZEVO KESTRAVON Fab Cde";  // hexadecimal letters take the letters' key
  recipe.model = "KESTRAVON F384BT";
  recipe.identifier = "ID-0123456789ABCDEF";
  recipe.version = "1.B3";
  recipe.main_image.assign(5000, 0x11);
  recipe.param_block.resize(4096);
  for (size_t i = 0; i < 4096; ++i) recipe.param_block[i] = static_cast<uint8_t>(i);
  recipe.param_offset = 2048;
  recipe.sections = {{'C', 0, 0x8000, 0x2000}, {'z', 16, 0x100, 0x4000}};
  recipe.section_data.assign(16, 0x22);
  const std::vector<uint8_t> file = kv::BuildFirmwareFile(recipe);
  // The 5000-byte main image is rounded up to 5120 (main_length below), and the 16 section bytes
  // follow it.
  ASSERT_EQ(file.size(), 1024u + 5120 + 16);
  // The texts are not stored in the clear.
  const std::string raw(file.begin(), file.begin() + 512);
  EXPECT_EQ(raw.find("KESTRAVON"), std::string::npos);
  EXPECT_EQ(raw.find("1.B3"), std::string::npos);

  kv::FirmwareHeader h;
  ASSERT_EQ(kv::ParseFirmwareHeader(file.data(), &h), 0);
  EXPECT_EQ(h.vendor, recipe.vendor);
  EXPECT_EQ(h.model, recipe.model);
  EXPECT_EQ(h.identifier, recipe.identifier);
  EXPECT_EQ(h.version, recipe.version);
  EXPECT_EQ(h.main_length, 5120u);
  ASSERT_EQ(h.sections.size(), 2u);
  EXPECT_EQ(h.sections[1].type, uint32_t{'z'});
  EXPECT_EQ(h.sections[1].size, 0x4000u);
  const std::string path = write("fw.bin", file);
  uint8_t block[4096];
  // Offset 2048 plus 4096 is 6144, within the 6160-byte file; the header's image key unscrambles
  // the block back to the recipe's bytes.
  ASSERT_EQ(kv::ReadFirmwareParamBlock(path, 2048, h.image_key, block), 0);
  EXPECT_EQ(std::memcmp(block, recipe.param_block.data(), 4096), 0);
  EXPECT_NE(std::memcmp(file.data() + 2048, recipe.param_block.data(), 4096), 0) << "stored scrambled";
  // From offset 4000 the block would end at 8096, past the end of the file.
  EXPECT_EQ(kv::ReadFirmwareParamBlock(path, 4000, h.image_key, block), kv::kFirmwareBadHeader) << "short";
  EXPECT_EQ(kv::ReadFirmwareParamBlock(dir_ + "/none.bin", 1024, 0, block), kv::kFirmwareNoFile);

  // No main image staged, no section table.
  recipe.staged_main = false;
  recipe.sections.clear();
  ASSERT_EQ(kv::ParseFirmwareHeader(kv::BuildFirmwareFile(recipe).data(), &h), 0);
  // Without a staged main image, the length field holds the kFirmwareNoMainImage value rather than
  // a size.
  EXPECT_EQ(h.main_length, kv::kFirmwareNoMainImage);
  EXPECT_TRUE(h.sections.empty());
}

TEST_F(FirmwareFile, FaultsOfTheHeader) {
  kv::FirmwareFileRecipe recipe;
  recipe.vendor = "ZEVO";
  recipe.model = "KESTRAVON F384";
  recipe.version = "2.00";
  std::vector<uint8_t> good = kv::BuildFirmwareFile(recipe);
  ASSERT_FALSE(good.empty());

  // Texts over their limits are refused by the writer, and by the reader.
  kv::FirmwareFileRecipe longer = recipe;
  longer.version = std::string(16, '1');
  // A 16-character version is over its limit, so the writer gives an empty file rather than a
  // partial one.
  EXPECT_TRUE(kv::BuildFirmwareFile(longer).empty());
  std::vector<uint8_t> bad = good;
  bad[36 + 14] = 48;  // the vendor field's length byte
  // A vendor length of 48 or of 255 is refused; the header is not parsed into any struct.
  EXPECT_EQ(kv::ParseFirmwareHeader(bad.data(), nullptr), kv::kFirmwareBadHeader);
  bad = good;
  bad[36 + 14] = 255;
  EXPECT_EQ(kv::ParseFirmwareHeader(bad.data(), nullptr), kv::kFirmwareBadHeader);
  // A field's code that is not valid.
  bad = good;
  bad[36] = '#';
  EXPECT_EQ(kv::ParseFirmwareHeader(bad.data(), nullptr), kv::kFirmwareBadCode);
  bad = good;
  // A changed first byte only has to fail with a code other than kFirmwareBadHeader; which one is
  // left open.
  bad[0] = 'X';
  EXPECT_NE(kv::ParseFirmwareHeader(bad.data(), nullptr), 0);
  EXPECT_NE(kv::ParseFirmwareHeader(bad.data(), nullptr), kv::kFirmwareBadHeader);

  // A 1000-byte file is too short for a header.
  EXPECT_EQ(kv::ReadFirmwareHeaderFile(write("short.bin", std::vector<uint8_t>(good.begin(), good.begin() + 1000)),
                                       nullptr),
            kv::kFirmwareBadHeader);
  EXPECT_EQ(kv::ReadFirmwareHeaderFile(dir_ + "/none.bin", nullptr), kv::kFirmwareNoFile);
  EXPECT_EQ(kv::scanvira::ReadFirmwareHeader(write("good.bin", good)), 0);
  EXPECT_EQ(kv::scanvira::KeptFirmwareHeader().model, "KESTRAVON F384");
  // This reader reports a missing file as 4, not as kFirmwareNoFile.
  EXPECT_EQ(kv::scanvira::ReadFirmwareHeader(dir_ + "/none.bin"), 4);
  EXPECT_EQ(kv::scanvira::KeptFirmwareHeader().model, "KESTRAVON F384") << "a failed read keeps the last header";
}

// Every reader of a firmware file the user names, given a fifo that would
// deliver a good file: no file that opens, and nothing waits.
TEST_F(FirmwareFile, FifosAreFilesThatDoNotOpen) {
  kv::FirmwareFileRecipe recipe;
  recipe.vendor = "ZEVO";
  recipe.model = "KESTRAVON F384";
  recipe.version = "2.00";
  recipe.main_image.assign(5000, 0x11);
  recipe.param_block.assign(4096, 0x22);
  recipe.param_offset = 2048;
  const std::vector<uint8_t> good = kv::BuildFirmwareFile(recipe);
  ASSERT_FALSE(good.empty());
  const std::string fifo = dir_ + "/f.bin";
  // A fifo is used because opening one for reading blocks until a writer opens it, so a reader
  // that opens it would hang.
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  using namespace kv::scanvira;
  char vendor[128], model[128], version[128];
  uint8_t block[4096];
  // Pairs of a name and a call, so that a failure says which reader returned the wrong code.
  const std::vector<std::pair<const char*, std::function<int()>>> readers = {
      {"ReadFirmwareHeader", [&] { return ReadFirmwareHeader(fifo); }},
      {"ReadFirmwareInfo", [&] { return ReadFirmwareInfo(fifo, vendor, model, version); }},
      {"ReadFirmwareParamBlock", [&] { return ReadFirmwareParamBlock(fifo, block); }},
      {"BootUpgrade", [&] { return BootUpgrade(fifo); }},
  };
  for (const auto& [what, read] : readers)
    EXPECT_EQ(kv::test::through_fifo(fifo, std::string(good.begin(), good.end()), read), 4) << what;
}
