// The file browser's model: listing by mask with the libraries'
// descriptions, shown names against real names, the name checks, the
// documents folder, lazy expansion and the refresh.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "docs_support.h"
#include "lease_holder.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/documents/documents.h"
#include "plenzo/documents/file_browser.h"
#include "plenzo/page/document_state.h"

namespace kv::test {
namespace {

using plenzo::FileBrowser;
using plenzo::FileRow;
using plenzo::FolderNode;

class Browser : public DocsTest {
 protected:
  // A .conf file of the shipped map's A334 1.00.05, saved by scan.
  void save_conf(const std::string& path) {
    select(u"KESTRAVON A334", u"1.00.05");
    ASSERT_EQ(plenzo::scan_binding().SaveConfigFileAs(u16(path).c_str()), 0);
  }
  std::u16string folder(const std::string& name) {
    std::filesystem::create_directories(temp.path(name));
    return u16(temp.path(name) + "/");
  }
  static std::vector<std::string> shown(const std::vector<FileRow>& rows) {
    std::vector<std::string> out;
    for (const FileRow& r : rows) out.push_back(u8(r.shown));
    std::sort(out.begin(), out.end());
    return out;
  }
  static const FileRow* row(const std::vector<FileRow>& rows, const std::string& shown_name) {
    for (const FileRow& r : rows)
      if (u8(r.shown) == shown_name) return &r;
    return nullptr;
  }
};

TEST(FileNames, ClassifyAndShowByMask) {
  using plenzo::classify_file_by_extension;
  struct Case {
    const char16_t* name;
    int mask;
    int kind;
    const char* shown;
  } cases[] = {
      {u"A.conf", 2, 0x5720, "A.CONF"},  {u"b.CONF", 2, 0x5720, "b.CONF"}, {u"c.txt", 2, -1, "c.TXT"},
      {u"c.txt", 1, 0x5721, "c.TXT"},    {u"fw.bin", 4, 0x5722, "fw.BIN"}, {u"pack.scp", 4, 0x5722, "pack.SCP"},
      {u"x.pkg", 4, 0x5722, "x.PKG"},    {u"x.pkg", 2, -1, "x.PKG"},       {u"k.kbl", 8, 0x5723, "k.KBL"},
      {u"noext", 15, -1, "noext"},       {u"a.b.conf", 2, 0x5720, "a.b.CONF"}, {u"conf", 2, -1, "conf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_file_by_extension(c.name, c.mask), c.kind) << u8(c.name) << " mask " << c.mask;
    EXPECT_EQ(u8(plenzo::shown_file_name(c.name)), c.shown);
  }
}

TEST_F(Browser, ConfigurationMaskListsConfFilesWithDescriptionsAndChoosesTheRealName) {
  const std::u16string dir = folder("c/confs");
  save_conf(temp.path("c/confs/A.conf"));
  save_conf(temp.path("c/confs/b.CONF"));
  write_file(temp.path("c/confs/c.txt"), "text");
  write_file(temp.path("c/confs/broken.conf"), "not a configuration");

  FileBrowser b(plenzo::kMaskConfiguration);
  ASSERT_TRUE(b.open_folder(dir));
  EXPECT_EQ(shown(b.rows()), (std::vector<std::string>{"A.CONF", "b.CONF", "broken.CONF"}));
  const FileRow* a = row(b.rows(), "A.CONF");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, plenzo::kKindConfiguration);
  // scan's header text: module, host, version.
  char16_t expect[512] = {};
  ASSERT_EQ(plenzo::scan_binding().get_ConfFileInfo(u16(temp.path("c/confs/A.conf")).c_str(), expect), 0);
  EXPECT_EQ(a->description, std::u16string(expect));
  EXPECT_NE(a->description.find(u"1.00.05"), std::u16string::npos) << u8(a->description);
  EXPECT_EQ(u8(row(b.rows(), "broken.CONF")->description), "Unknown Format");

  // Choosing the row puts the file's own name in the name field.
  const size_t index = static_cast<size_t>(a - b.rows().data());
  b.select_row(index);
  EXPECT_EQ(u8(b.name()), "A.conf");
  EXPECT_TRUE(exists(u8(b.chosen_file_path())));
  EXPECT_EQ(b.chosen_file_path(), dir + u"A.conf");
}

TEST_F(Browser, PackageMaskListsBinScpPkgWithTheirDescriptions) {
  const std::u16string dir = folder("c/pk");
  std::filesystem::copy_file(std::string(KV_BIN_DIR) + "/bin/ZEVO_1D_F384.bin", temp.path("c/pk/fw.bin"));
  write_file(temp.path("c/pk/pack.scp"), std::string(100, 'x'));
  write_file(temp.path("c/pk/x.pkg"), std::string(100, 'y'));
  write_file(temp.path("c/pk/a.conf"), "");
  FileBrowser b(plenzo::kMaskPackage);
  ASSERT_TRUE(b.open_folder(dir));
  EXPECT_EQ(shown(b.rows()), (std::vector<std::string>{"fw.BIN", "pack.SCP", "x.PKG"}));
  EXPECT_EQ(u8(row(b.rows(), "pack.SCP")->description), "Script File");
  EXPECT_EQ(u8(row(b.rows(), "x.PKG")->description), "Unknown Format");
  // The first-generation file scan cannot read is described by Scanvira,
  // and scan is bound again afterwards.
  char16_t by_scan[512] = {};
  EXPECT_NE(plenzo::scan_binding().get_BinFileInfo(u16(temp.path("c/pk/fw.bin")).c_str(), by_scan), 0);
  const std::string fw = u8(row(b.rows(), "fw.BIN")->description);
  EXPECT_NE(fw, "Unknown Format");
  EXPECT_NE(fw.find("Default Setting File"), std::string::npos) << fw;
  EXPECT_EQ(plenzo::current_library(), plenzo::LibraryKind::kScan);
  EXPECT_EQ(plenzo::is_2d_library_loaded(), 1);
}

// Another program (a file server) holds leases on files of the folder and
// keeps them when the kernel asks, until the test lets them go: the listing
// and its refresh give every row while the holders still hold them, the
// files being broken undescribed for now. Opening one of them still waits
// its lease out and loads it whole.
TEST_F(Browser, FilesUnderALeaseAreListedAtOnceAndOpeningOneWaitsItOut) {
  const std::u16string dir = folder("c/held");
  save_conf(temp.path("c/held/held.conf"));
  save_conf(temp.path("c/held/free.conf"));
  std::filesystem::copy_file(std::string(KV_BIN_DIR) + "/bin/ZEVO_1D_F384.bin", temp.path("c/held/fw.bin"));
  const std::vector<std::string> all = {"free.CONF", "fw.BIN", "held.CONF"};
  auto described = [](const std::vector<FileRow>& rows, const std::string& name) {
    const FileRow* r = row(rows, name);
    return r && u8(r->description) != "Unknown Format";
  };
  {
    const auto conf = kv::test::lease_kept(temp.path("c/held/held.conf"), ::geteuid());
    const auto package = kv::test::lease_kept(temp.path("c/held/fw.bin"), ::geteuid());
    FileBrowser b(plenzo::kMaskConfiguration | plenzo::kMaskPackage);
    ASSERT_TRUE(b.open_folder(dir));
    EXPECT_EQ(shown(b.rows()), all);
    EXPECT_TRUE(described(b.rows(), "free.CONF"));
    EXPECT_FALSE(described(b.rows(), "held.CONF"));
    EXPECT_FALSE(described(b.rows(), "fw.BIN"));
    b.refresh();
    EXPECT_EQ(shown(b.rows()), all);
    EXPECT_FALSE(described(b.rows(), "held.CONF"));
    conf->go();
    package->go();
    EXPECT_EQ(conf->wait(), 0) << "the .conf's lease was asked for and still held after the listing";
    EXPECT_EQ(package->wait(), 0) << "the package's lease was asked for and still held after the listing";
    b.refresh();
    EXPECT_TRUE(described(b.rows(), "held.CONF"));
    EXPECT_TRUE(described(b.rows(), "fw.BIN"));
  }
  // Open Configuration, the file chosen in the listed folder and then held:
  // the holder lets go at the kernel's asking, and the file is loaded.
  commands.request_document_command(plenzo::kCommandOpen);
  ASSERT_TRUE(doc.browser_open);
  ASSERT_TRUE(documents.browser->open_folder(dir));
  documents.browser->set_name(u"held.conf");
  const auto holder = kv::test::lease_held(temp.path("c/held/held.conf"), ::geteuid(), F_WRLCK);
  EXPECT_EQ(doc.browser_result(false), 0);
  EXPECT_TRUE(doc.error_codes.empty());
  EXPECT_EQ(u8(plenzo::document_name()), temp.path("c/held/held.conf"));
  EXPECT_EQ(holder->wait(), 0) << "the kernel asked for the lease";
}

TEST_F(Browser, OtherMasksAndTheirFixedDescriptions) {
  const std::u16string dir = folder("c/mixed");
  write_file(temp.path("c/mixed/list.TXT"), "x");
  write_file(temp.path("c/mixed/de.kbl"), "x");
  FileBrowser b(plenzo::kMaskInformation);
  ASSERT_TRUE(b.open_folder(dir));
  ASSERT_EQ(shown(b.rows()), (std::vector<std::string>{"list.TXT"}));
  EXPECT_EQ(u8(b.rows()[0].description), "Information File");
  b.set_mask(plenzo::kMaskKeyboardLayout);
  b.refresh();
  ASSERT_EQ(shown(b.rows()), (std::vector<std::string>{"de.KBL"}));
  EXPECT_EQ(u8(b.rows()[0].description), "Layout File");
  EXPECT_EQ(b.rows()[0].size_text, u"1K");
}

TEST_F(Browser, NameChecksAndTheChosenPath) {
  FileBrowser b;
  struct Case {
    const char16_t* name;
    int valid;
  } cases[] = {{u"", 0},      {u"a/b", 0},     {u"a:b", 0},  {u"a\"b", 0}, {u"a\\b", 0}, {u"a*b", 0},
               {u"a?b", 0},   {u"a<b", 0},     {u"a|b", 0},  {u"a b", 1},  {u"Sample", 1}};
  for (const Case& c : cases) {
    b.set_name(c.name);
    EXPECT_EQ(b.is_valid_file_name(), c.valid) << u8(c.name);
  }
  ASSERT_NE(b.selected(), nullptr);
  b.set_name(u"a b");
  EXPECT_EQ(b.chosen_file_path(), b.selected()->path + u"a b");
  b.set_name(u"");
  EXPECT_TRUE(b.chosen_file_path().empty());

  // Over the system's limits the path is refused, never cut.
  EXPECT_TRUE(plenzo::path_within_limits(u"/tmp/" + std::u16string(255, u'n')));
  EXPECT_FALSE(plenzo::path_within_limits(u"/tmp/" + std::u16string(256, u'n')));
  std::u16string deep = u"/";
  while (deep.size() < 4100) deep += std::u16string(200, u'd') + u"/";
  EXPECT_FALSE(plenzo::path_within_limits(deep + u"x.conf"));
  b.set_name(std::u16string(300, u'n'));
  std::u16string path;
  EXPECT_EQ(plenzo::checked_chosen_path(b, path), 8);
  EXPECT_TRUE(path.empty());
}

TEST_F(Browser, OpensTheDocumentsFolderAndCreatesItsTwoFolders) {
  FileBrowser b;
  const std::string expect = temp.path("c/home/Documents/ZEVO/Kestravon Dravelkit/");
  EXPECT_TRUE(std::filesystem::is_directory(expect));
  ASSERT_NE(b.selected(), nullptr);
  EXPECT_EQ(u8(b.selected()->path), expect);
  // The drives are the roots, captioned with their letters.
  ASSERT_EQ(b.roots().size(), 2u);
  EXPECT_EQ(u8(b.roots()[0]->caption), "C:");
  EXPECT_EQ(u8(b.roots()[0]->path), temp.path("c") + "/");
  EXPECT_EQ(u8(b.roots()[1]->caption), "D:");
  EXPECT_EQ(b.roots()[1]->picture, plenzo::kPictureDrive);
  // Only the path to the documents folder was walked.
  EXPECT_TRUE(b.roots()[0]->expanded);
  EXPECT_FALSE(b.roots()[1]->expanded);
}

TEST_F(Browser, WithoutADocumentsFolderTheHomeFolderIsSelected) {
  std::filesystem::remove_all(temp.path("c/home/Documents"));
  {
    FileBrowser b;
    ASSERT_NE(b.selected(), nullptr);
    EXPECT_EQ(u8(b.selected()->path), temp.path("c/home/"));
  }
  // A home outside every drive: the first drive.
  const std::string home = getenv("HOME");
  setenv("HOME", "/nonexistent-home", 1);
  FileBrowser b;
  setenv("HOME", home.c_str(), 1);
  ASSERT_NE(b.selected(), nullptr);
  EXPECT_EQ(b.selected(), b.roots()[0].get());
}

TEST_F(Browser, FoldersAndFilesAreListedByName) {
  for (const char* n : {"d/list/beta", "d/list/Alpha", "d/list/gamma", "d/list/alpha2"})
    std::filesystem::create_directories(temp.path(n));
  for (const char* n : {"d/list/c.txt", "d/list/B.txt", "d/list/a.txt"}) write_file(temp.path(n), "text");
  FileBrowser b(plenzo::kMaskInformation);
  ASSERT_TRUE(b.open_folder(u16(temp.path("d/list/"))));
  std::vector<std::string> folders, files;
  for (const auto& c : b.selected()->children) folders.push_back(u8(c->caption));
  for (const FileRow& r : b.rows()) files.push_back(u8(r.name));
  EXPECT_EQ(folders, (std::vector<std::string>{"Alpha", "alpha2", "beta", "gamma"}));
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "B.txt", "c.txt"}));

  // Folders made while the browser is open take their places by name too.
  for (const char* n : {"d/list/Mmm-new", "d/list/zz-new", "d/list/aaa-new", "d/list/Beta2"})
    std::filesystem::create_directories(temp.path(n));
  b.refresh();
  folders.clear();
  for (const auto& c : b.selected()->children) folders.push_back(u8(c->caption));
  EXPECT_EQ(folders,
            (std::vector<std::string>{"aaa-new", "Alpha", "alpha2", "beta", "Beta2", "gamma", "Mmm-new", "zz-new"}));
}

TEST_F(Browser, LazyExpansionAndRefreshFollowTheFolders) {
  std::filesystem::create_directories(temp.path("d/one/inner"));
  std::filesystem::create_directories(temp.path("d/three"));
  FileBrowser b;
  FolderNode* d = b.roots()[1].get();
  EXPECT_TRUE(d->children.empty());  // not walked until expanded
  b.expand(d);
  auto captions = [](const FolderNode* n) {
    std::vector<std::string> out;
    for (const auto& c : n->children) out.push_back(u8(c->caption));
    return out;
  };
  std::vector<std::string> got = captions(d);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"one", "three"}));
  FolderNode* one = b.find_node(u16(temp.path("d/one/")));
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->expandable);
  EXPECT_FALSE(b.find_node(u16(temp.path("d/three/")))->expandable);
  b.expand(one);
  b.select(one->children[0].get());  // d/one/inner

  // Folders come and go; the refresh follows them.
  std::filesystem::remove_all(temp.path("d/one"));
  std::filesystem::create_directories(temp.path("d/two"));
  std::filesystem::create_directories(temp.path("d/three/deep"));
  write_file(temp.path("d/x.conf"), "");
  b.refresh();
  got = captions(d);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"three", "two"}));
  EXPECT_EQ(b.find_node(u16(temp.path("d/one/"))), nullptr);
  EXPECT_TRUE(b.find_node(u16(temp.path("d/three/")))->expandable);
  // The selection moved up to the drive, whose file is listed.
  EXPECT_EQ(b.selected(), d);
  EXPECT_EQ(shown(b.rows()), (std::vector<std::string>{"x.CONF"}));
  EXPECT_TRUE(b.name().empty());

  // A drive that goes loses its node, one that comes gets a node.
  std::filesystem::remove_all(temp.path("d"));
  b.refresh();
  ASSERT_EQ(b.roots().size(), 1u);
  EXPECT_EQ(b.selected(), nullptr);
  EXPECT_TRUE(b.rows().empty());
  std::filesystem::create_directories(temp.path("d"));
  b.refresh();
  ASSERT_EQ(b.roots().size(), 2u);
  EXPECT_EQ(u8(b.roots()[1]->caption), "D:");
}

}  // namespace
}  // namespace kv::test
