// .conf files, new configurations from default images (.bin and packages)
// and the file information texts.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fifo_feeder.h"
#include "firmware_package.h"
#include "package_writer.h"
#include "paramimage_fixture.h"
#include "replace_checks.h"
#include "scan/comm_ini.h"
#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/text_helpers.h"

using namespace kv::scan;
using paramimage_test::ParamImageTest;
using paramimage_test::read_bytes;
using paramimage_test::write_bytes;

namespace fs = std::filesystem;

namespace {

// Byte i is seed + 7 * i cut to 8 bits, so seed 1 gives 1, 8, 15, 22 and wraps after passing 255.
// Different seeds give different images, so a comparison can tell the parameter image from the
// formatting image, or a real default image from a stray copy.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Copies exactly kImageSize bytes from p so a whole image can be saved before a call and compared
// with EXPECT_EQ afterwards; p must point to at least that many bytes.
std::vector<uint8_t> image(const uint8_t* p) { return std::vector<uint8_t>(p, p + kImageSize); }

// Reads four bytes at `at` as a little-endian value, low byte first; for example 1C 00 00 00 gives
// 28. The top byte is cast to uint32_t before the 24-bit shift so a byte of 0x80 or more does not
// land in the sign bit of a promoted int. The caller keeps at + 3 inside b.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A .conf built by hand: tag, length field, header, then `tail` bytes.
std::vector<uint8_t> conf_bytes(uint32_t length_field, const std::string& header, size_t tail) {
  std::vector<uint8_t> b = {'K', 'e', 's', 't'};
  // The length field is written low byte first, the order le32 reads back. It does not depend on
  // header.size(), so a case can state a length that disagrees with the header actually written.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length_field >> (8 * i)));
  b.insert(b.end(), header.begin(), header.end());
  // A tail of 8194 bytes holds two 4096-byte images and both keep-flag bytes; shorter tails make
  // truncated files.
  std::vector<uint8_t> rest = pattern(tail, 0x31);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// Directory iteration order is unspecified, so the bare file names are sorted before they are
// compared with a sorted expected list. Subfolders are listed too.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// fill_images puts seed 1 in the parameter image and seed 2 in the formatting image, so a file
// that stores them in the wrong order, or reads one into the other, fails a byte comparison.
class ConfFiles : public ParamImageTest {
 protected:
  void fill_images() {
    std::vector<uint8_t> p = pattern(kImageSize, 1), f = pattern(kImageSize, 2);
    std::memcpy(parameter_image(), p.data(), kImageSize);
    std::memcpy(formatting_image(), f.data(), kImageSize);
  }
};

}  // namespace

TEST_F(ConfFiles, SaveWritesTheHeaderImagesAndKeepFlags) {
  select("AD", "A3.05");
  fill_images();
  SetBtKeepFlags(0x0100);
  ASSERT_EQ(SaveConfigFileAs(wide(path("a.conf")).c_str()), 0);
  std::vector<uint8_t> file = read_bytes(path("a.conf"));
  // 8230 bytes are 4 tag bytes, 4 length bytes, the 28-byte header, two 4096-byte images and 2
  // keep-flag bytes.
  ASSERT_EQ(file.size(), 8230u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Kest");
  // The length field equals the length of the header text checked on the next line, 28 characters.
  EXPECT_EQ(le32(file, 4), 28u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 36), "Kestravon A334|1.00.05|A3.05");
  EXPECT_TRUE(std::equal(file.begin() + 36, file.begin() + 36 + 4096, parameter_image()));
  EXPECT_TRUE(std::equal(file.begin() + 36 + 4096, file.begin() + 36 + 8192, formatting_image()));
  // Keep flags 0x0100 end the file as 00 01, low byte first.
  EXPECT_EQ(file[8228], 0x00);
  EXPECT_EQ(file[8229], 0x01);
  // Only the saved file and the fixture's map folder are present, so the save left no temporary
  // file behind.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.conf", "map"}));

  // Without a code the header ends in "|".
  select("AD_NOCODE");
  ASSERT_EQ(SaveConfigFileAs(wide(path("b.conf")).c_str()), 0);
  file = read_bytes(path("b.conf"));
  // 23 is the length of the header without a code, which still ends with its separator.
  EXPECT_EQ(le32(file, 4), 23u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 31), "Kestravon A334|1.00.06|");
  ConfHeader header;
  ASSERT_EQ(ReadConfHeader(wide(path("b.conf")).c_str(), &header), 0);
  EXPECT_EQ(header.first, "Kestravon A334");
  EXPECT_EQ(header.version, "1.00.06");
  EXPECT_EQ(header.code, "");
  // Besides the three header parts, ReadConfHeader also fills in a size text, "8Kb" here.
  EXPECT_EQ(header.size_text, "8Kb");

  StoreSelection(SelectedConfiguration{});  // nothing selected
  // With an empty selection the save returns 2 and creates no file at all.
  EXPECT_EQ(SaveConfigFileAs(wide(path("c.conf")).c_str()), 2);
  EXPECT_FALSE(fs::exists(path("c.conf")));
  // The keep flags are set through a library-wide setter, so the test puts them back to 0.
  SetBtKeepFlags(0);
}

TEST_F(ConfFiles, OpenReadsBackImagesKeepFlagsSelectionAndDefaults) {
  select("AD", "A3.05");
  fill_images();
  SetBtKeepFlags(0x0001);
  std::vector<uint8_t> saved_p = image(parameter_image()), saved_f = image(formatting_image());
  // The upper-case .CONF suffix is accepted both by this save and by the open below.
  ASSERT_EQ(SaveConfigFileAs(wide(path("x.CONF")).c_str()), 0);

  // The default image comes from bin/ beside the program.
  fs::path bin_dir = fs::path(GetExeDirectory()) / "bin";
  // Records whether bin/ existed, so that cleanup removes only a folder this test created.
  bool made_dir = !fs::exists(bin_dir);
  fs::create_directories(bin_dir);
  std::vector<uint8_t> defaults = pattern(1792, 9);
  write_bytes((bin_dir / "ZEVO_2D_PITEST.bin").string(), defaults);

  // The images, keep flags and selection are cleared first, so every value checked after the open
  // must come from x.CONF or from the bin/ default image.
  std::memset(parameter_image(), 0, kImageSize);
  std::memset(formatting_image(), 0, kImageSize);
  SetBtKeepFlags(0);
  StoreSelection(SelectedConfiguration{});  // nothing selected
  int r = OpenConfFile(wide(path("x.CONF")).c_str());
  std::error_code ec;
  // The default image is removed right after the open and before the first ASSERT, because a
  // failing ASSERT returns from the test and would leave the file in bin/ beside the program.
  fs::remove(bin_dir / "ZEVO_2D_PITEST.bin", ec);
  // The error_code overload reports an error instead of throwing. On a directory, remove succeeds
  // only when it is empty, so a bin/ that holds other files stays.
  if (made_dir) fs::remove(bin_dir, ec);  // only when empty
  ASSERT_EQ(r, 0);
  EXPECT_EQ(image(parameter_image()), saved_p);
  EXPECT_EQ(image(formatting_image()), saved_f);
  EXPECT_EQ(GetBtKeepFlags(), 0x0001);
  SelectedConfiguration sel = selected_configuration();
  EXPECT_EQ(sel.module, "A334");
  EXPECT_EQ(sel.version, "1.00.05");
  // The code text "A3.05" is stored as the code bytes 3 and 5.
  EXPECT_EQ(sel.code[0], 3);
  EXPECT_EQ(sel.code[1], 5);
  // The open also loads the default image of the restored selection: exactly 1792 bytes, with the
  // byte after them left at 0.
  EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), default_image()));
  EXPECT_EQ(default_image()[1792], 0);

  char16_t info[kInfoTextChars];
  EXPECT_EQ(get_ConfFileInfo(wide(path("x.CONF")).c_str(), info), 0);
  // The info text joins the three header parts with spaces instead of "|".
  EXPECT_EQ(std::u16string(info), u"Kestravon A334 1.00.05 A3.05");
  // A null output buffer is accepted and still returns 0; a null path returns 4.
  EXPECT_EQ(get_ConfFileInfo(wide(path("x.CONF")).c_str(), nullptr), 0);
  EXPECT_EQ(get_ConfFileInfo(nullptr, info), 4);
  SetBtKeepFlags(0);
}

TEST_F(ConfFiles, DamagedOrForeignFilesAreRefused) {
  select("AD", "A3.05");
  fill_images();
  const std::string good_header = "Kestravon A334|1.00.05|A3.05";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  };
  // cut.conf claims 40 header bytes but holds only 28 and nothing after them. nokeep.conf's
  // 8193-byte tail holds both images but only one of the two keep bytes. other.conf's length of 19
  // matches its header, so only the unknown model makes it fail, and it fails with 2 rather than
  // 5.
  const Case cases[] = {
      {"x.cfg", conf_bytes(28, good_header, 8194), 5},                 // wrong suffix
      {"long.conf", conf_bytes(300, std::string(300, 'A'), 8194), 5},  // header over 255 bytes
      {"cut.conf", conf_bytes(40, good_header, 0), 5},                 // header shorter than N
      {"nokeep.conf", conf_bytes(28, good_header, 8193), 5},           // ends before the keep bytes
      {"short.conf", conf_bytes(28, good_header, 5000), 5},            // images short
      {"tiny.conf", {'K', 'e'}, 5},                                    // no length field
      {"other.conf", conf_bytes(19, "Kestravon A999|1.00", 8194), 2},  // model not in the map
  };
  // Both images are saved once. Every refused file must leave them unchanged, so a read that fails
  // part-way must not have written any image bytes.
  std::vector<uint8_t> before_p = image(parameter_image()), before_f = image(formatting_image());
  for (const Case& c : cases) {
    write_bytes(path(c.name), c.bytes);
    EXPECT_EQ(OpenConfFile(wide(path(c.name)).c_str()), c.result) << c.name;
    EXPECT_EQ(image(parameter_image()), before_p) << c.name;
    EXPECT_EQ(image(formatting_image()), before_f) << c.name;
  }
  // A null path and a path that does not exist both give 4, the same code the fifo cases below
  // expect.
  EXPECT_EQ(OpenConfFile(nullptr), 4);
  EXPECT_EQ(OpenConfFile(wide(path("missing.conf")).c_str()), 4);
  // ReadConfHeader refuses the over-long header with 5 even when given no output. ReadConfFile
  // applies the same length and keep-byte checks.
  EXPECT_EQ(ReadConfHeader(wide(path("long.conf")).c_str(), nullptr), 5);
  EXPECT_EQ(ReadConfFile(wide(path("long.conf")).c_str()), 5);
  EXPECT_EQ(ReadConfFile(wide(path("nokeep.conf")).c_str()), 5);

  // A 30-byte header: the images start at byte 38.
  std::vector<uint8_t> b = conf_bytes(30, std::string(30, 'h'), 8194);
  // The images begin right after the 8 + 30 header bytes, at byte 38. ReadConfFile accepts a
  // header that names no model, whereas OpenConfFile refuses an unknown model with 2.
  write_bytes(path("h30.conf"), b);
  ASSERT_EQ(ReadConfFile(wide(path("h30.conf")).c_str()), 0);
  EXPECT_TRUE(std::equal(b.begin() + 38, b.begin() + 38 + 4096, parameter_image()));
  EXPECT_TRUE(std::equal(b.begin() + 38 + 4096, b.begin() + 38 + 8192, formatting_image()));
}

// A save that cannot finish leaves the old file whole and no temporary file.
TEST_F(ConfFiles, SaveThroughALinkReplacesTheFileItLeadsTo) {
  select("AD", "A3.05");
  fill_images();
  write_bytes(path("real.conf"), {1, 2, 3});
  fs::create_directory(path("sub"));
  // The target is relative and resolves from sub/, so the link leads to real.conf in dir_.
  fs::create_symlink("../real.conf", path("sub/link.conf"));  // relative to the link's folder
  ASSERT_EQ(SaveConfigFileAs(wide(path("sub/link.conf")).c_str()), 0);
  // After the save the link is still a link and real.conf holds the full 8230 bytes; neither
  // folder gains a temporary file.
  EXPECT_TRUE(fs::is_symlink(path("sub/link.conf")));
  EXPECT_EQ(read_bytes(path("real.conf")).size(), 8230u);
  EXPECT_EQ(names_in(path("sub")), (std::vector<std::string>{"link.conf"}));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"map", "real.conf", "sub"}));
}

TEST_F(ConfFiles, SavesReplaceFilesThePlatformsWay) {
  select("AD", "A3.05");
  fill_images();
  // replace_faults runs the given save against "a.conf" and returns what it found. The lambda
  // reports success when SaveConfigFileAs returns 0, and an empty list passes.
  const auto faults = kv::test::replace_faults(
      [](const std::string& p) { return SaveConfigFileAs(wide(p).c_str()) == 0; }, "a.conf");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(ConfFiles, FailedSaveKeepsTheOldFile) {
  select("AD", "A3.05");
  fill_images();
  ASSERT_EQ(SaveConfigFileAs(wide(path("keep.conf")).c_str()), 0);
  std::vector<uint8_t> old_file = read_bytes(path("keep.conf"));
  // The image is changed so that any replacement of keep.conf, even a partial one, would differ
  // from old_file.
  std::memset(parameter_image(), 0xAB, kImageSize);

  // A file-size limit below the .conf size makes the write short.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
  // process. 4000 bytes is below the 8230-byte file, so the save's write comes up short.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int r = SaveConfigFileAs(wide(path("keep.conf")).c_str());
  // The limit and the handler are restored before any EXPECT, so later saves here and in other
  // tests run without the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  // A short write returns 7, the old file stays byte for byte, and no temporary file remains.
  EXPECT_EQ(r, 7);
  EXPECT_EQ(read_bytes(path("keep.conf")), old_file);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"keep.conf", "map"}));

  // A folder that does not exist gives 6.
  EXPECT_EQ(SaveConfigFileAs(wide(path("no/such/dir/x.conf")).c_str()), 6);

  // A good save replaces the file whole.
  ASSERT_EQ(SaveConfigFileAs(wide(path("keep.conf")).c_str()), 0);
  std::vector<uint8_t> new_file = read_bytes(path("keep.conf"));
  ASSERT_EQ(new_file.size(), 8230u);
  // Byte 36 is the first parameter-image byte after the 8 + 28 header bytes, now 0xAB from the
  // memset.
  EXPECT_EQ(new_file[36], 0xAB);
}

TEST_F(ConfFiles, NewConfigStartsFromTheDefaultImage) {
  fs::create_directories(path("cfg"));
  // The file is 1800 bytes, but only the first 1792 are loaded; byte 1792 of the image stays 0.
  std::vector<uint8_t> defaults = pattern(1800, 4);  // only 1792 bytes count
  write_bytes(path("cfg/ZEVO_2D_PITEST.bin"), defaults);
  // The folder is tried with and without a trailing slash, and both spellings must reach the same
  // file.
  for (const std::string& folder : {path("cfg"), path("cfg/")}) {
    // Each pass starts from zeroed images and no selection; the 0x66 fill then shows that the
    // loaded bytes overwrite the image.
    ScopedLibraryState fresh;  // zero images and nothing selected, each folder
    std::memset(parameter_image(), 0x66, kImageSize);
    ASSERT_EQ(NewConfig(u"Kestravon", u"A334", u"1.00.05", wide(folder).c_str()), 0) << folder;
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.begin() + 1792, parameter_image())) << folder;
    EXPECT_EQ(parameter_image()[1792], 0);
    // After NewConfig the default image equals the parameter image, and the formatting image is
    // all 0xFF.
    EXPECT_EQ(image(parameter_image()), image(default_image()));
    EXPECT_TRUE(std::all_of(formatting_image(), formatting_image() + kImageSize, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(selected_configuration().version, "1.00.05");
  }
  // A missing default image is no error: the images stay cleared.
  fs::remove(path("cfg/ZEVO_2D_PITEST.bin"));
  // The 0x66 fill shows that the image is cleared to 0 even when no default image is found.
  std::memset(parameter_image(), 0x66, kImageSize);
  EXPECT_EQ(NewConfig(u"Kestravon", u"A334", u"1.00.05", wide(path("cfg")).c_str()), 0);
  EXPECT_TRUE(std::all_of(parameter_image(), parameter_image() + kImageSize, [](uint8_t b) { return b == 0; }));

  // A null family, model or version gives 2, a null folder gives 4, and a model the map lacks
  // gives 2.
  EXPECT_EQ(NewConfig(nullptr, u"A334", u"1.00.05", u"/tmp"), 2);
  EXPECT_EQ(NewConfig(u"Kestravon", nullptr, u"1.00.05", u"/tmp"), 2);
  EXPECT_EQ(NewConfig(u"Kestravon", u"A334", nullptr, u"/tmp"), 2);
  EXPECT_EQ(NewConfig(u"Kestravon", u"A334", u"1.00.05", nullptr), 4);
  EXPECT_EQ(NewConfig(u"Kestravon", u"A999", u"1.00.05", u"/tmp"), 2);

  // A default-image name that would leave the folder is refused.
  write_bytes(path("escape.bin"), pattern(1792, 1));
  std::memset(parameter_image(), 0x66, kImageSize);
  EXPECT_EQ(NewConfig(u"Kestravon", u"A334", u"6.00", wide(path("cfg/sub")).c_str()), 5);
  EXPECT_EQ(parameter_image()[0], 0x66);
}

TEST_F(ConfFiles, ImageFileNamesFromTheMap) {
  struct Case { const char* name; bool safe; };
  // Single dots, as in "ZEVO_2D.x.pkg", pass; "ZEVO_2D..bin" fails on two dots in a row even with
  // no separator. Empty names, "..", "/" and "\" all fail.
  const Case cases[] = {{"ZEVO_2D_A334.bin", true}, {"ZEVO_2D.x.pkg", true}, {"", false},
                        {"../x.bin", false},        {"a/b.bin", false},      {"a\\b.bin", false},
                        {"ZEVO_2D..bin", false}};
  for (const Case& c : cases) EXPECT_EQ(SafeImageFileName(c.name), c.safe) << c.name;
}

TEST_F(ConfFiles, PackageDefaultImageIsLeftBesideThePackage) {
  kv::test::PackageRecipe recipe;
  // The configuration section is 2048 bytes, more than the 1792 bytes a .bin receives.
  recipe.config = pattern(2048, 3);
  fs::create_directories(path("my.dir"));
  ASSERT_TRUE(kv::test::write_file(path("my.dir/ZEVO_2D_PITEST_BT.pkg"), kv::test::build_package(recipe)));

  // For this model and version the default image comes from the .pkg, and all 2048 section bytes
  // reach the parameter image.
  ASSERT_EQ(NewConfig(u"Kestravon", u"KESTRAVON A334", u"3.00", wide(path("my.dir")).c_str()), 0);
  EXPECT_TRUE(std::equal(recipe.config.begin(), recipe.config.end(), parameter_image()));
  // A .bin holding the first 1792 section bytes is written beside the package, and the folder
  // holds nothing else.
  std::vector<uint8_t> bin = read_bytes(path("my.dir/ZEVO_2D_PITEST_BT.bin"));
  EXPECT_EQ(bin, std::vector<uint8_t>(recipe.config.begin(), recipe.config.begin() + 1792));
  EXPECT_EQ(names_in(path("my.dir")),
            (std::vector<std::string>{"ZEVO_2D_PITEST_BT.bin", "ZEVO_2D_PITEST_BT.pkg"}));

  // An existing .bin with other bytes is never replaced.
  std::vector<uint8_t> own = pattern(1792, 200);
  // A .bin that already exists with other bytes is left as it is, while the read still returns the
  // package's section in out.
  write_bytes(path("my.dir/ZEVO_2D_PITEST_BT.bin"), own);
  uint8_t out[2048] = {};
  EXPECT_EQ(ReadDefaultImageFile(path("my.dir/ZEVO_2D_PITEST_BT.pkg"), out), 0);
  EXPECT_TRUE(std::equal(recipe.config.begin(), recipe.config.end(), out));
  EXPECT_EQ(read_bytes(path("my.dir/ZEVO_2D_PITEST_BT.bin")), own);
  EXPECT_EQ(names_in(path("my.dir")).size(), 2u);

  // A package without a configuration section: 4.
  recipe.config.clear();
  ASSERT_TRUE(kv::test::write_file(path("none.pkg"), kv::test::build_package(recipe)));
  // A package without a configuration section gives 4 and writes no .bin.
  EXPECT_EQ(ReadDefaultImageFile(path("none.pkg"), out), 4);
  EXPECT_FALSE(fs::exists(path("none.bin")));
}

TEST_F(ConfFiles, BinFileInfoNamesSmallPackagesDefaultSettingFiles) {
  struct Case { size_t size; const char16_t* text; };
  const Case cases[] = {{102400, u"ZEVO KESTRAVON A334 1-2.07-2.01 Default Setting File"},
                        {102401, u"ZEVO KESTRAVON A334 1-2.07-2.01"}};
  for (const Case& c : cases) {
    kv::test::PackageRecipe recipe;
    // total_size fixes the package size, which the ASSERT confirms, so the boundary is really
    // tested: 102400 bytes gets the " Default Setting File" suffix and 102401 bytes does not.
    recipe.total_size = c.size;
    std::vector<uint8_t> pkg = kv::test::build_package(recipe);
    ASSERT_EQ(pkg.size(), c.size);
    ASSERT_TRUE(kv::test::write_file(path("p.pkg"), pkg));
    char16_t info[kInfoTextChars] = {};
    EXPECT_EQ(get_BinFileInfo(wide(path("p.pkg")).c_str(), info), 0);
    EXPECT_EQ(std::u16string(info), c.text) << c.size;
    EXPECT_EQ(get_BinFileInfo(wide(path("p.pkg")).c_str(), nullptr), 0);
  }
  write_bytes(path("bad.pkg"), pattern(200, 1));
  // 200 pattern bytes are no package and give -1; a null path gives 4.
  EXPECT_EQ(get_BinFileInfo(wide(path("bad.pkg")).c_str(), nullptr), -1);
  EXPECT_EQ(get_BinFileInfo(nullptr, nullptr), 4);
}

TEST_F(ConfFiles, ScannerDefaultsBecomeTheConfiguration) {
  std::vector<uint8_t> d = pattern(kImageSize, 5);
  // ConverParamByDefault copies the scanner default copy into the parameter image and fills the
  // formatting image with 0xFF.
  std::memcpy(scanner_default_copy(), d.data(), kImageSize);
  ConverParamByDefault();
  EXPECT_EQ(image(parameter_image()), d);
  EXPECT_TRUE(std::all_of(formatting_image(), formatting_image() + kImageSize, [](uint8_t b) { return b == 0xFF; }));
}

// A redirected copy in the user's VirtualStore would hide the real default
// image; NewConfig removes it first. Only a store under $APPDATA is touched.
TEST_F(ConfFiles, NewConfigRemovesTheVirtualStoreCopy) {
  fs::create_directories(path("cfg"));
  write_bytes(path("cfg/ZEVO_2D_PITEST.bin"), pattern(1792, 4));
  std::string image_path = path("cfg/ZEVO_2D_PITEST.bin");

  // With APPDATA unset there is no store to look in, and DeleteVirtualStoreCopy returns 0.
  EXPECT_EQ(unsetenv("APPDATA"), 0);
  EXPECT_EQ(DeleteVirtualStoreCopy(image_path), 0);

  ASSERT_EQ(setenv("APPDATA", path("user/Roaming").c_str(), 1), 0);
  // The copy's path begins with user/Local/VirtualStore/, a sibling of the Roaming folder APPDATA
  // names. rfind at position 0 tests for that prefix.
  std::string copy = VirtualStorePathOf(image_path);
  ASSERT_EQ(copy.rfind(path("user/Local/VirtualStore/"), 0), 0u) << copy;
  fs::create_directories(fs::path(copy).parent_path());
  // The copy holds seed 99 and the real image holds seed 4, so the loaded first byte shows which
  // file NewConfig read.
  write_bytes(copy, pattern(1792, 99));
  int r = NewConfig(u"Kestravon", u"A334", u"1.00.05", wide(path("cfg")).c_str());
  // APPDATA is cleared before any check, so it never outlives the call it was set for.
  unsetenv("APPDATA");
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(image_path));
  EXPECT_EQ(parameter_image()[0], pattern(1, 4)[0]);
}

// Opening a file whose version names an unsafe default-image file still opens
// it, but reads no default image: the DefaultImage is left cleared.
TEST_F(ConfFiles, OpenRefusesAnUnsafeDefaultImageName) {
  // Selects version 6.00, whose default-image name is refused, and saves a file that names that
  // version.
  ASSERT_EQ(SelectConfiguration("Kestravon A334", nullptr, "6.00", nullptr), 0);
  fill_images();
  ASSERT_EQ(SaveConfigFileAs(wide(path("six.conf")).c_str()), 0);
  // The 0x44 fill shows that the open clears the default image even though it loads none.
  std::memset(default_image(), 0x44, kImageSize);
  EXPECT_EQ(OpenConfFile(wide(path("six.conf")).c_str()), 0);
  EXPECT_EQ(selected_configuration().version, "6.00");
  EXPECT_TRUE(std::all_of(default_image(), default_image() + kImageSize, [](uint8_t b) { return b == 0; }));
}

// Every file the library reads by a name from outside, named to a fifo that
// would give a good file's bytes: each is no file that opens, and nothing waits.
TEST_F(ConfFiles, FifosAreFilesThatDoNotOpen) {
  select("AD", "A3.05");
  fill_images();
  const std::vector<uint8_t> before_p = image(parameter_image()), before_f = image(formatting_image());
  // Turns bytes into the string that through_fifo offers through the fifo.
  const auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  fs::create_directories(path("cfg"));
  struct Case {
    const char* what;
    std::string fifo;
    std::string bytes;  // what a reader taking the fifo for a file would get
    std::function<int()> read;
    int want;
  };
  // The buffer SetEngineCommStateByINI writes into.
  char comm[64] = {};
  // Each case puts a fifo where a file is expected and lets through_fifo offer a good file's bytes
  // through it. The expected results are 4 for the .conf and layout readers, -1 for the bin info
  // and the map loader, -EINVAL for LoadPackage, and 0 for FileExists and the comm reader.
  const std::vector<Case> cases = {
      {"OpenConfFile", path("p.conf"), text(conf_bytes(28, "Kestravon A334|1.00.05|A3.05", 8194)),
       [&] { return OpenConfFile(wide(path("p.conf")).c_str()); }, 4},
      {"get_ConfFileInfo", path("p.conf"), text(conf_bytes(28, "Kestravon A334|1.00.05|A3.05", 8194)),
       [&] { return get_ConfFileInfo(wide(path("p.conf")).c_str(), nullptr); }, 4},
      {"get_BinFileInfo", path("p.pkg"), text(kv::test::build_package(kv::test::PackageRecipe{})),
       [&] { return get_BinFileInfo(wide(path("p.pkg")).c_str(), nullptr); }, -1},
      {"the package reader", path("p.pkg"), text(kv::test::build_package(kv::test::PackageRecipe{})),
       [&] { return static_cast<int>(kv::LoadPackage(path("p.pkg").c_str())); }, -EINVAL},
      {"NewConfig's default image (its first byte)", path("cfg/ZEVO_2D_PITEST.bin"), text(pattern(1792, 9)),
       [&] {
         NewConfig(u"Kestravon", u"A334", u"1.00.05", wide(path("cfg")).c_str());
         // The result is the first parameter-image byte. 0 means the fifo's pattern, whose seed 9
         // would start at 9, was not loaded.
         return int{parameter_image()[0]};
       },
       0},
      {"set_Layout", path("layout.bin"), text(pattern(128, 1)),
       [&] { return LoadLayoutFile(wide(path("layout.bin")).c_str()); }, 4},
      {"FileExists", path("any"), "x", [&] { return FileExists(wide(path("any")).c_str()); }, 0},
      {"SetEngineCommStateByINI", path("comm.ini"), "BPS=9600\r\nCOMPORT=3\r\n",
       [&] { return SetEngineCommStateByINI(wide(path("comm.ini")).c_str(), comm); }, 0},
      {"InitDLLConfig", path("other.mmap"), paramimage_test::read_text(path("map/param.map.mmap")).substr(0, 60000),
       [&] { return LoadConfigMap(wide(path("other.mmap")).c_str()); }, -1},
  };
  for (const Case& c : cases) {
    // The images are refilled on each pass because the NewConfig case clears them.
    fill_images();
    ASSERT_TRUE(kv::test::make_fifo(c.fifo)) << c.what;
    EXPECT_EQ(kv::test::through_fifo(c.fifo, c.bytes, c.read), c.want) << c.what;
    // The fifo is removed so that a later case reusing p.conf or p.pkg can create it again.
    fs::remove(c.fifo);
    // NewConfig clears the images itself, so its case skips the comparison with the saved images.
    if (c.what == std::string("NewConfig's default image (its first byte)")) continue;
    EXPECT_EQ(image(parameter_image()), before_p) << c.what;
    EXPECT_EQ(image(formatting_image()), before_f) << c.what;
  }
}
