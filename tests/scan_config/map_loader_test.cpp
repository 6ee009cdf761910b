// Loading whole maps: the stored form, vendor texts, failures, capacities,
// the remembered conflict choice (config.ini in the user's data folder) and
// the name index under several threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acl.h"
#include "map_test_support.h"
#include "other_user.h"
#include "platform/user_folders.h"
#include "replace_checks.h"
#include "scan/plain_state.h"
#include "scan/transfer.h"
#include "scoped_env.h"

using namespace kv::scan;
using kv::test::kCustomOk;
using kv::test::MapTest;

namespace {

using LoaderTest = MapTest;

// Splits a stored file into its lines (each ends in CR LF) and unshifts them.
std::vector<std::string> unshift_stored(const std::string& stored) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < stored.size()) {
    size_t end = stored.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "stored line without CR LF";
    if (end == std::string::npos) break;
    std::string line = stored.substr(pos, end - pos);
    UnshiftMapLine(line.data(), line.size());
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

const char* kShortLinesMap =
    "0,1,A\n"
    "\n"
    "x\n"
    "0,2,B\n"
    "// [CUSTOM]\n"
    "ZEVO,KESTRAVON A334\n"
    "T\n"       // a short title line
    "\n"        // an empty product line
    "P2\n"
    "// [FullList]\n"
    "Fam,end\n"
    "a\n";      // short line outside the vendor texts: dropped

TEST_F(LoaderTest, StoredFormRoundTripsKeepsLongLinesAndEveryCustomLine) {
  ASSERT_EQ(load_plain(kShortLinesMap), 0);
  std::string stored = read(path("param.map.mmap"));
  std::vector<std::string> expect = {"0,1,A\n", "0,2,B\n", "// [CUSTOM]\n", "ZEVO,KESTRAVON A334\n",
                                     "T\n",     "\n",       "P2\n",          "// [FullList]\n",
                                     "Fam,end\n"};
  EXPECT_EQ(unshift_stored(stored), expect);
  // Shifted bytes never produce a line end or NUL inside a stored line.
  for (size_t i = 0; i + 2 < stored.size(); ++i)
    if (stored[i] == '\n') {
      EXPECT_EQ(stored[i - 1], '\r');
    }

  // The short title did not swallow the family tag.
  EXPECT_EQ(CustomTitleLine(), "T");
  EXPECT_EQ(CustomProductText(), "\nP2\n\n");
  EXPECT_EQ(narrow(g_FullList[0].name), "Fam");
  EXPECT_EQ(narrow(g_FullList[0].title_text), "T");
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_TRUE(RefusedMapLines().empty());
}

TEST_F(LoaderTest, CrLfMapStoresTheSameLinesAsLfMap) {
  std::string crlf;
  for (const char* p = kShortLinesMap; *p; ++p) {
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  std::u16string lf_path = kv::text::from_utf8(write("lf.map", kShortLinesMap));
  std::u16string crlf_path = kv::text::from_utf8(write("crlf.map", crlf));
  ASSERT_TRUE(ConvertMapToMmap(kv::text::to_utf8(lf_path)));
  ASSERT_TRUE(ConvertMapToMmap(kv::text::to_utf8(crlf_path)));
  EXPECT_EQ(read(path("lf.map.mmap")), read(path("crlf.map.mmap")));
  ASSERT_EQ(InitDLLConfig(crlf_path.c_str()), 0);
  EXPECT_EQ(CustomTitleLine(), "T");
}

TEST_F(LoaderTest, StoredMapsReplaceFilesThePlatformsWay) {
  const std::string plain = write("m.map", std::string("0,5,Speed\n") + kCustomOk);
  // Read by the user the checks act as.
  ::chmod(std::filesystem::path(plain).parent_path().c_str(), 0755);
  ::chmod(plain.c_str(), 0644);
  const auto faults = kv::test::replace_faults(
      [&](const std::string& stored) { return WriteStoredMap(plain, stored); }, "m.map.mmap");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(LoaderTest, StoredMapLoadsWithoutConversion) {
  ASSERT_TRUE(ConvertMapToMmap(write("m.map", std::string("0,5,Speed\n") + kCustomOk)));
  std::filesystem::remove(path("m.map"));
  std::u16string p = kv::text::from_utf8(path("m.map.mmap"));
  ASSERT_EQ(InitDLLConfig(p.c_str()), 0);
  EXPECT_EQ(ParamRange(0).max, 5);
  EXPECT_FALSE(std::filesystem::exists(path("m.map.mmap.mmap")));
}

TEST_F(LoaderTest, MissingMapGivesMinusOneAndCreatesNothing) {
  std::u16string p = kv::text::from_utf8(path("absent.map"));
  EXPECT_EQ(InitDLLConfig(p.c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(path("absent.map.mmap")));
  std::u16string stored = kv::text::from_utf8(path("absent.mmap"));
  EXPECT_EQ(InitDLLConfig(stored.c_str()), -1);
  EXPECT_EQ(InitDLLConfig(nullptr), -1);
}

TEST_F(LoaderTest, FamilyLineWithoutVendorPatternGivesMinusTwo) {
  EXPECT_EQ(load_plain("0,1,A\n// [CUSTOM]\nOTHER,KESTRAVON A334\nT\nP\nQ\n// [FullList]\nF,end\n"), -2);
  EXPECT_EQ(ParamCount(), 1);       // rows read before stay
  EXPECT_EQ(g_FullList[0].name[0], 0);  // nothing after
  set_vendor_pattern("NOTHING");
  EXPECT_EQ(load_plain("// [CUSTOM]\nOTHER,KESTRAVON A334\nT\nP\nQ\n", "b.map"), 0);
}

TEST_F(LoaderTest, CallersPathBufferIsNotExtended) {
  std::string file = write("p.map", kCustomOk);
  std::u16string buf = kv::text::from_utf8(file);
  buf.push_back(u'\0');
  buf.append(u"SENTINEL");
  std::u16string before = buf;
  ASSERT_EQ(InitDLLConfig(buf.c_str()), 0);
  EXPECT_EQ(buf, before);
}

TEST_F(LoaderTest, TagsCountOnlyInCommentLines) {
  const char* map =
      "// [CELL]\n"
      "[TAB],Caption,COMBOX,A|B,P\n"       // a data line of the cell section
      "ID_B,B,COMBOX,A|B,P\n"
      "// header [TAB] then [CELL]\n"      // cell section again, row 0
      "ID_C,C,COMBOX,A|B,P\n";
  ASSERT_EQ(load_plain(map), 0);
  EXPECT_EQ(LookupNameIndex("[TAB]"), 0);
  EXPECT_EQ(narrow(g_aSetting.rows[0].caption), "C");  // second section overwrote row 0
  EXPECT_EQ(narrow(g_aSetting.rows[1].caption), "B");
}

TEST_F(LoaderTest, ConflictChoiceIsReadFromConfigIniBeforeTheLoad) {
  std::filesystem::create_directories(data_path(""));
  std::ofstream(data_path("config.ini"), std::ios::binary) << "conflict=129\n\r";
  ASSERT_EQ(load_plain(kCustomOk), 0);
  EXPECT_EQ(g_plain.conflict_choice.load(), 0x81);

  std::ofstream(data_path("config.ini"), std::ios::binary) << "other=5\n";
  ResetEngineState();
  ASSERT_EQ(load_plain(kCustomOk), 0);
  EXPECT_EQ(g_plain.conflict_choice.load(), 0);

  WriteConflictChoice(0x85);
  EXPECT_EQ(read(data_path("config.ini")), "conflict=133\n\r");
  EXPECT_EQ(ReadConflictChoice(), 0x85);
}

// config.ini is the user's own setting in the user's data folder. One in
// the current folder (a project folder, the install folder, anyone's) is
// neither read nor written; what is no regular file at the name in the data
// folder counts as no file, holds nothing up and stays as it is: a link there
// is neither read nor written through. A file there that another user may
// write (an ACL that names them) is not the user's choice either; the user's
// own choice replaces it.
TEST_F(LoaderTest, ConfigIniIsTheDataFoldersNotTheCurrentFolders) {
  write("config.ini", "conflict=129\n\r");
  ASSERT_EQ(load_plain(kCustomOk), 0);
  EXPECT_EQ(g_plain.conflict_choice.load(), 0);
  EXPECT_EQ(ReadConflictChoice(), 0);
  WriteConflictChoice(0x85);
  EXPECT_EQ(read(path("config.ini")), "conflict=129\n\r");
  EXPECT_EQ(read(data_path("config.ini")), "conflict=133\n\r");

  namespace fs = std::filesystem;
  const std::string mine = write("mine.ini", "conflict=129\n\r");
  struct Case {
    const char* what;
    std::function<bool()> plant;
    fs::file_type left;
  };
  using E = kv::test::AclEntry;
  const bool acls = kv::test::acls_kept(fs::path(data_path("")).parent_path());
  const std::vector<Case> cases = {
      {"a fifo", [&] { return ::mkfifo(data_path("config.ini").c_str(), 0666) == 0; }, fs::file_type::fifo},
      {"a file of the user's whose ACL lets another user write",
       [&] {
         std::ofstream(data_path("config.ini"), std::ios::binary) << "conflict=129\n\r";
         return kv::test::set_acl(data_path("config.ini"), {{E::UserObj, 6},
                                                            {E::User, 6, kv::test::kOtherUid},
                                                            {E::GroupObj, 4},
                                                            {E::Mask, 6},
                                                            {E::Other, 4}});
       },
       fs::file_type::regular},
      {"a folder", [&] { return fs::create_directory(data_path("config.ini")); }, fs::file_type::directory},
      {"a link to a file of the user's", [&] { return ::symlink(mine.c_str(), data_path("config.ini").c_str()) == 0; },
       fs::file_type::symlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.left == fs::file_type::regular && !acls) continue;
    fs::remove(data_path("config.ini"));
    ResetEngineState();
    ASSERT_TRUE(c.plant());
    ASSERT_EQ(load_plain(kCustomOk), 0);
    EXPECT_EQ(g_plain.conflict_choice.load(), 0);
    EXPECT_EQ(ReadConflictChoice(), 0);
    WriteConflictChoice(0x80);
    EXPECT_EQ(fs::symlink_status(data_path("config.ini")).type(), c.left);
    EXPECT_EQ(read(mine), "conflict=129\n\r");
  }
  fs::remove(data_path("config.ini"));
}

// Another user who may write into the folder that holds the data folder (a
// group's shared XDG_DATA_HOME without the sticky bit) swaps the user's ZEVO
// with a folder of theirs, over and over, while the user remembers a choice
// and reads it back: nothing is written through the link in their folder,
// none of the user's work files is left there, and their choice is never
// read as the user's. The test swaps itself, from a second process, with a
// folder open to all standing for theirs.
TEST_F(LoaderTest, ADataFolderSwappedMeanwhileIsNeitherWrittenNorRead) {
  namespace fs = std::filesystem;
  constexpr int kRounds = 300;
  const fs::path zevo = fs::path(data_path("")).parent_path(), theirs = fs::path(data_home_) / "theirs";
  const std::string victim = write("victim.ini", "mine\n");
  ASSERT_TRUE(fs::create_directory(zevo));
  ASSERT_TRUE(fs::create_directory(theirs));
  ASSERT_EQ(::chmod(zevo.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (theirs / "config.ini").c_str()), 0);
  // Swaps the two until told to stop, then leaves each at its own name.
  auto swapping = [&](const kv::test::OtherUser::Child& child) {
    child.ready();
    unsigned long swaps = 0;
    pollfd stop{child.go_fd, POLLIN, 0};
    for (; ::poll(&stop, 1, 0) == 0; ++swaps)
      if (::renameat2(AT_FDCWD, zevo.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) != 0) return 1;
    return swaps % 2 == 0 || ::renameat2(AT_FDCWD, zevo.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0 ? 0 : 1;
  };
  auto names_in = [](const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  };

  {
    kv::test::OtherUser swapper(::geteuid(), swapping);
    ASSERT_TRUE(swapper.wait_ready());
    for (int i = 0; i < kRounds; ++i) SetParamConflictChoice(0x81);
    swapper.go();
    ASSERT_EQ(swapper.wait(), 0);
  }
  EXPECT_EQ(read(victim), "mine\n") << "written through the link in their folder";
  EXPECT_EQ(names_in(theirs), std::set<std::string>{"config.ini"}) << "the user's work files left in their folder";
  EXPECT_TRUE(fs::is_symlink(theirs / "config.ini"));
  EXPECT_EQ(names_in(zevo), std::set<std::string>{"config.ini"});
  EXPECT_EQ(read(data_path("config.ini")), "conflict=129\n\r");

  fs::remove(theirs / "config.ini");
  std::ofstream(theirs / "config.ini", std::ios::binary) << "conflict=5\n\r";
  int theirs_taken = 0;
  {
    kv::test::OtherUser swapper(::geteuid(), swapping);
    ASSERT_TRUE(swapper.wait_ready());
    for (int i = 0; i < kRounds; ++i) theirs_taken += ReadConflictChoice() == 5;
    swapper.go();
    ASSERT_EQ(swapper.wait(), 0);
  }
  EXPECT_EQ(theirs_taken, 0) << "their choice read as the user's";
  EXPECT_EQ(ReadConflictChoice(), 0x81);
}

// A data folder that is not the user's alone is not used: the routine that
// finds it refuses it, the choice another user planted there is not read as
// the user's, and the user's remembered choice is not written through what
// they planted (held for the session only). The same without a place for one.
TEST_F(LoaderTest, ADataFolderNotTheUsersAloneIsNotUsed) {
  namespace fs = std::filesystem;
  const fs::path zevo = fs::path(data_path("")).parent_path();
  const fs::path planted = zevo / "config.ini";
  const std::string mine = write("mine.ini", "mine\n");
  const uid_t other = kv::test::kOtherUid;
  auto folder = [&](const fs::path& dir, mode_t mode, uid_t owner) {
    ASSERT_TRUE(fs::create_directory(dir));
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
    ASSERT_EQ(::chown(dir.c_str(), owner, owner), 0);
  };
  auto choice_file = [&](const fs::path& file, uid_t owner) {
    std::ofstream(file, std::ios::binary) << "conflict=5\n\r";
    ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
  };
  struct Row {
    const char* what;
    bool other_user;  // root sets it up
    bool home;        // XDG_DATA_HOME and HOME set, else both unset
    std::function<void()> make;
    bool planted_choice;  // "conflict=5" at config.ini, which must stay
    bool acl = false;     // skipped where the file system keeps no ACLs
  };
  using E = kv::test::AclEntry;
  const std::vector<Row> rows = {
      {"another user's, open to all, a link to a file of the user's at config.ini", true, true,
       [&] {
         folder(zevo, 0777, other);
         ASSERT_EQ(::symlink(mine.c_str(), planted.c_str()), 0);
         ASSERT_EQ(::lchown(planted.c_str(), other, other), 0);
       },
       false},
      {"another user's, closed, with its own choice", true, true,
       [&] {
         folder(zevo, 0755, other);
         choice_file(planted, other);
       },
       true},
      {"a link to a folder", false, true,
       [&] {
         folder(path("elsewhere"), 0700, ::getuid());
         choice_file(path("elsewhere") + "/config.ini", ::getuid());
         ASSERT_EQ(::symlink(path("elsewhere").c_str(), zevo.c_str()), 0);
       },
       true},
      {"the user's own, mode 0777", false, true,
       [&] {
         folder(zevo, 0777, ::getuid());
         choice_file(planted, ::getuid());
       },
       true},
      {"the user's own, mode 0770 from an ACL that lets another user write", false, true,
       [&] {
         folder(zevo, 0700, ::getuid());
         ASSERT_TRUE(kv::test::set_acl(zevo, {{E::UserObj, 7},
                                              {E::User, 7, other},
                                              {E::GroupObj, 0},
                                              {E::Mask, 7},
                                              {E::Other, 0}}));
         choice_file(planted, ::getuid());
       },
       true, true},
      {"no HOME", false, false, [] {}, false},
  };
  const bool acls = kv::test::acls_kept(data_home_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if ((row.other_user && !kv::test::can_switch_user()) || (row.acl && !acls)) continue;
    fs::remove_all(zevo);
    fs::remove_all(path("elsewhere"));
    ResetEngineState();
    const auto set = [&](const std::string& v) { return row.home ? std::optional<std::string>(v) : std::nullopt; };
    kv::test::ScopedEnv data_home("XDG_DATA_HOME", set(data_home_));
    kv::test::ScopedEnv home("HOME", set(dir_));
    ASSERT_NO_FATAL_FAILURE(row.make());

    EXPECT_FALSE(kv::user_folders::open_data());
    EXPECT_FALSE(kv::user_folders::make_data());
    ASSERT_EQ(load_plain(kCustomOk), 0);
    EXPECT_EQ(g_plain.conflict_choice.load(), 0) << "another user's choice taken for the user's";
    SetParamConflictChoice(0x81);
    EXPECT_EQ(g_plain.conflict_choice.load(), 0x81);
    EXPECT_EQ(read(mine), "mine\n");
    if (row.planted_choice) {
      EXPECT_EQ(read(planted.string()), "conflict=5\n\r");
    }
    EXPECT_FALSE(fs::exists(path("config.ini")));
  }
  fs::remove_all(zevo);
}

// Everything a load fills: the exported tables' bytes, the counters, the
// name index and the vendor texts.
std::string loaded_state() {
  std::string out;
  auto add = [&](const auto& table) { out.append(reinterpret_cast<const char*>(&table), sizeof table); };
  add(g_aSetting);
  add(g_aConfTabList);
  add(g_aTreeList);
  add(g_aHostList);
  add(g_BarCode);
  add(g_aOffsetList);
  add(g_VerList);
  add(g_ZevoModuelList);
  add(g_FullList);
  for (int i = 0; i < ParamCount(); ++i) {
    const ParamLimits limits = ParamRange(i);
    add(limits);
  }
  for (size_t n : {size_t(TreeCount()), size_t(OffsetListCount()), size_t(HostListCount()), size_t(ParamCount()),
                   NameIndexSize(), RefusedMapLines().size()})
    out += std::to_string(n) + ",";
  return out + CustomFamilyLine() + "|" + CustomTitleLine() + "|" + CustomProductText();
}

TEST_F(LoaderTest, LoadingAgainGivesTheTablesOfOneLoad) {
  std::filesystem::copy_file(KV_PARAM_MAP, path("param.map"));
  const std::u16string shipped = kv::text::from_utf8(path("param.map"));
  ASSERT_EQ(InitDLLConfig(shipped.c_str()), 0);
  const std::string once = loaded_state();
  ASSERT_GT(TreeCount(), 0);
  ASSERT_EQ(InitDLLConfig(shipped.c_str()), 0);
  EXPECT_TRUE(loaded_state() == once) << "trees " << TreeCount();
  // After another map, too: nothing of it stays.
  ASSERT_EQ(load_plain(std::string("// [TREE-Other]\nx\n// [HOST_Other]\nh\n") + kCustomOk, "other.map"), 0);
  ASSERT_EQ(InitDLLConfig(shipped.c_str()), 0);
  EXPECT_TRUE(loaded_state() == once) << "trees " << TreeCount();
}

TEST_F(LoaderTest, TablePointersStayTheSameAcrossALoad) {
  SettingCell* s = GetSettingData();
  VersionRow* v = GetVersionData();
  ASSERT_EQ(load_plain(kCustomOk), 0);
  EXPECT_EQ(GetSettingData(), s);
  EXPECT_EQ(GetVersionData(), v);
  EXPECT_EQ(GetSettingData(), g_aSetting.rows);
  EXPECT_EQ(GetTreeListData(), g_aTreeList);
  EXPECT_EQ(GetHostInterfaceData(), &g_aHostList[0][0]);
  EXPECT_EQ(GetOffsetData(), &g_aOffsetList[0][0]);
  EXPECT_EQ(GetModuelData(), g_ZevoModuelList);
  EXPECT_EQ(GetFullData(), g_FullList);
  EXPECT_EQ(GetBarcodeData(), g_BarCode);
  EXPECT_EQ(GetConfTabData(), g_aConfTabList);
}

// Each case overflows one capacity by one; the loader must refuse the line,
// report it, and leave its neighbours intact (the sanitizer build checks that
// nothing is written past a table).
TEST_F(LoaderTest, LinesPastACapacityAreRefusedAndReported) {
  std::string map;
  for (int i = 0; i < 1025; ++i) map += "0,1,P" + std::to_string(i) + "\n";
  map += "// [CELL]\n";
  map += "ID_LONGCAP," + std::string(64, 'c') + ",COMBOX,A,P0\n";
  map += "ID_R," + std::string(8, 'n') + ",NUMINPUT,0|9,P0,12345678\n";  // range text of 8
  map += "ID_OK,Fine,COMBOX,A|B,P0\n";
  map += "#PAGECOPY#,ID_OK,ID_OK,2000\n";
  map += "// [TAB]\nTAB_BIG,Big";
  for (int i = 0; i < 65; ++i) map += ",ID_OK";
  map += "\n";
  map += "// [HOST_X]\n";
  for (int i = 0; i < 33; ++i) map += "Host " + std::to_string(i) + "\n";
  map += std::string(130, 'h') + "\n";
  map += "// [OFFSET_A]\n";
  // Lines stay under the reader's 1023 bytes; the third passes entry 1024.
  for (int line = 0; line < 3; ++line) {
    map += std::to_string(line + 1);
    for (int i = 1; i < 400; ++i) map += ",7";
    map += "\n";
  }
  for (int t = 0; t < 9; ++t) map += "// [TREE-" + std::to_string(t) + "]\nEntry,none,1\n";
  map += "// [Version]\nV1,1.00,ZEVO_2D,TREE-0,OFFSET_A,HOST_X\nV2,1.00,ZEVO_2D,TREE-0,P100,HOST_X\n";
  map += "// [Moduel]\nM1,none";
  for (int i = 0; i < 64; ++i) map += ",V1";
  map += "\n";
  map += kCustomOk;

  ASSERT_EQ(load_plain(map), 0);
  std::vector<RefusedMapLine> refused = RefusedMapLines();
  auto refused_with = [&](const std::string& start) {
    for (const RefusedMapLine& r : refused)
      if (r.text.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(refused_with("0,1,P1024"));
  EXPECT_EQ(ParamCount(), 1024);
  EXPECT_TRUE(refused_with("ID_LONGCAP"));
  EXPECT_TRUE(refused_with("ID_R,"));
  EXPECT_TRUE(refused_with("#PAGECOPY#"));
  EXPECT_TRUE(refused_with("TAB_BIG"));
  EXPECT_TRUE(refused_with("Host 32"));
  EXPECT_TRUE(refused_with("3,7,7"));
  EXPECT_TRUE(refused_with("// [TREE-8]"));
  EXPECT_TRUE(refused_with("V2,"));  // offset list name that is no list
  EXPECT_TRUE(refused_with("M1,"));
  EXPECT_FALSE(refused_with("ID_OK"));
  EXPECT_FALSE(refused_with("V1,"));

  EXPECT_EQ(g_aSetting.rows[0].id, 0);       // refused cells wrote nothing
  EXPECT_EQ(g_aSetting.rows[1].id, 0);
  EXPECT_EQ(g_aSetting.rows[2].id, 1002);    // the next cell takes its own row
  EXPECT_EQ(g_aSetting.rows[3].id, 0);       // the page copy wrote nothing
  EXPECT_EQ(g_aConfTabList[0].cells[0], 0);
  EXPECT_EQ(narrow(g_aHostList[0][31]), "Host 31");
  EXPECT_EQ(g_aOffsetList[0][400], 2);
  EXPECT_EQ(g_aOffsetList[0][800], 0);       // the third offset line wrote nothing
  EXPECT_EQ(narrow(g_aTreeList[7 * 64].text), "Entry");
  EXPECT_EQ(version_offset_list_number(g_VerList[0]), 0);
  EXPECT_EQ(g_VerList[1].offsets, 0u);
  EXPECT_EQ(g_ZevoModuelList[0].name[0], 0);
}

TEST_F(LoaderTest, NameIndexIsSafeWhileWorkersLookUpAndTheCallerRegisters) {
  ASSERT_EQ(load_plain("0,1,Alpha\n0,1,Beta\n0,1,Gamma\n"), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      while (!stop.load()) {
        if (LookupNameIndex("Beta") != 1 || LookupNameIndex("Gamma") != 2) wrong.fetch_add(1);
      }
    });
  for (int i = 0; i < 20000; ++i) {
    std::u16string name = u"unknown_" + kv::text::from_utf8(std::to_string(i));
    if (GetIDByName(name.c_str()) != 1000) wrong.fetch_add(1);
    NameIndexFindOrAdd("Beta", 77);  // first registration still wins
  }
  stop = true;
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(LookupNameIndex("Beta"), 1);
}

}  // namespace
