// Scanner identity, the Nulvo rules over access_right.db3 (made with the
// sqlite3 shell, as a maker would), the per-user folders and the text helpers.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fifo_feeder.h"
#include "logic_support.h"
#include "plenzo/identity/identity.h"
#include "pty_pair.h"

// Declared for posix_spawnp below, so the sqlite3 shell runs with this process's environment,
// including the XDG_DATA_HOME set here.
extern char** environ;

using namespace plenzo;
using namespace kv::test;

namespace {

// One data home for the whole program.
const std::string& data_home() {
  // The lambda runs once, on the first call. It makes a fresh temporary folder and points
  // XDG_DATA_HOME at it before the code under test reads the variable, so every data folder the
  // tests touch lies inside it.
  static const std::string home = [] {
    std::string h = make_temp_dir("xdgdata");
    setenv("XDG_DATA_HOME", h.c_str(), 1);
    return h;
  }();
  return home;
}

// The data home goes when the program's tests are over.
class DataHomeRemoval : public ::testing::Environment {
 public:
  // Registered as a global environment, this runs once after every test has finished and removes
  // the whole temporary data home.
  void TearDown() override { std::filesystem::remove_all(data_home()); }
};
// Registering during static initialisation hands the environment to the test framework, which owns
// and deletes it; the pointer exists only so the call has a place to run.
[[maybe_unused]] ::testing::Environment* const data_home_removal =
    ::testing::AddGlobalTestEnvironment(new DataHomeRemoval);

std::string db_path() { return data_home() + "/ZEVO/access_right.db3"; }

// Runs the sqlite3 shell with the path and the SQL as separate arguments and no command shell
// between, so quotes in the SQL reach sqlite3 unchanged. It answers true only when the program
// started and exited with status 0.
bool sqlite_shell(const std::string& path, const std::string& sql) {
  std::vector<std::string> args = {"sqlite3", path, sql};
  std::vector<char*> argv;
  // argv needs mutable char pointers; they point into args, which lives until after the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Waiting for the child means the database file is complete before the caller opens it.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the file as raw bytes; a file that cannot be opened gives an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Identity : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called first so XDG_DATA_HOME is set before data_folder() reads it; removing the vendor
    // folder next makes each test start without a data folder.
    data_home();
    std::filesystem::remove_all(data_home() + "/ZEVO");
    ASSERT_EQ(data_folder(), "");  // none until it is made
  }
  void TearDown() override { std::filesystem::remove_all(data_home() + "/ZEVO"); }
  // The table with its rows; NULL stays NULL.
  void make_db(const std::string& rows) {
    // The folder is made first because sqlite3 creates only the file; the rows arrive as further
    // statements after the table definition, in the same shell call.
    std::filesystem::create_directories(data_home() + "/ZEVO");
    ASSERT_TRUE(sqlite_shell(db_path(),
                             "create table access_right (model_id text, enable_nulvo text, "
                             "disable_nulvo_rev_list text);" + rows))
        << "the sqlite3 shell is needed for these fixtures";
  }
  static int available(const std::string& model, const std::string& revision) {
    // is_nulvo_available reads the stored pair, so storing must come first.
    store_model_and_revision(model, revision);
    return is_nulvo_available();
  }
};

}  // namespace

TEST_F(Identity, WithoutADatabaseTheFixedRulesDecideAndNoFileIsMade) {
  EXPECT_EQ(available("F814", "1.05.02"), 1);  // "05": available whatever the model
  EXPECT_EQ(available("ZZZ", "1.05.02"), 1);
  EXPECT_EQ(available("PA2", "1.03.00"), 1);
  EXPECT_EQ(available("A7", "1.03.00"), 1);
  EXPECT_EQ(available("ORV2X", "1.03.00"), 1);
  EXPECT_EQ(available("F814", "1.03.00"), 0);
  EXPECT_EQ(available("ORV1", "1.03.00"), 0);
  EXPECT_EQ(query_access_right("F814", "1.03.00"), -1);
  // Neither the queries nor the fixed rules created the data folder.
  EXPECT_FALSE(std::filesystem::exists(data_home() + "/ZEVO"));
}

TEST_F(Identity, DatabaseRowsDecideByRevision) {
  make_db(
      "insert into access_right values ('F814', '1.02.00', '0');"
      "insert into access_right values ('F815', 'all', '1.03.00');"
      "insert into access_right values ('A7', '0', '0');"
      "insert into access_right values ('F816', '1.02.00', 'all');");
  EXPECT_EQ(available("F814", "1.03.00"), 1);
  // 1.01.09 is below the lowest enabled revision 1.02.00, so it is not available.
  EXPECT_EQ(available("F814", "1.01.09"), 0);
  EXPECT_EQ(available("F814", "1.02.00"), 1);  // not below the lowest revision
  // This model is enabled for all revisions, but 1.03.00 is in its disable list; 1.03.01 is not.
  EXPECT_EQ(available("F815", "1.03.00"), 0);
  EXPECT_EQ(available("F815", "1.03.01"), 1);
  EXPECT_EQ(query_access_right("A7", "1.03.00"), -1);
  EXPECT_EQ(available("A7", "1.03.00"), 1);  // no decision: the model rule
  // Disabled for all revisions, which outweighs being enabled from 1.02.00.
  EXPECT_EQ(available("F816", "1.09.00"), 0);
  EXPECT_EQ(available("F999", "1.03.00"), 0);  // no row
}

TEST_F(Identity, EmptyColumnsTakeNoDecision) {
  make_db(
      "insert into access_right values ('F814', NULL, NULL);"
      "insert into access_right values ('F815', '', '');"
      "insert into access_right values ('A9', NULL, '0');");
  // NULL and empty strings both leave the query at -1, so F814 falls back to the fixed rules and
  // gets 0, as with no database.
  EXPECT_EQ(query_access_right("F814", "1.03.00"), -1);
  EXPECT_EQ(available("F814", "1.03.00"), 0);
  EXPECT_EQ(query_access_right("F815", "0.00.01"), -1);
  EXPECT_EQ(available("A9", "1.03.00"), 1);
}

TEST_F(Identity, TheModelIdIsAValueNotSql) {
  make_db("insert into access_right values ('F814', '1.02.00', '0');");
  // Pasted into the SQL, this id would match every row; as a bound value it matches none and is
  // answered like an unknown model.
  EXPECT_EQ(available("x'OR'1'='1", "1.03.00"), 0);
  EXPECT_EQ(query_access_right("x'OR'1'='1", "1.03.00"), -1);
  // A quote and a comment marker after a real id still match no row.
  EXPECT_EQ(query_access_right("F814' --", "1.03.00"), -1);
  EXPECT_EQ(query_access_right("F814", "1.03.00"), 1);
}

// A data folder that is not the user's alone (here one open to all, where
// anyone may have put them) is not used: its access rules decide nothing, its
// switch file turns on no log, and a log switched on before writes nothing.
TEST_F(Identity, ADataFolderOpenToOthersIsNotUsed) {
  make_db("insert into access_right values ('F814', '1.02.00', '0');");
  // An empty debug.txt is enough to turn the switch on.
  std::ofstream(data_home() + "/ZEVO/debug.txt") << "";
  init_debug_switch();
  ASSERT_EQ(debug_switch_on(), 1);
  ASSERT_EQ(available("F814", "1.03.00"), 1);
  // Opening the folder to all users makes it unusable as the data folder. The folder and database
  // paths turn empty, the switch that is already on stops logging, and reading the switch again
  // turns it off.
  ASSERT_EQ(::chmod((data_home() + "/ZEVO").c_str(), 0777), 0);
  EXPECT_EQ(data_folder(), "");
  EXPECT_EQ(access_right_db_path(), "");
  EXPECT_EQ(available("F814", "1.03.00"), 0);  // the fixed rules alone
  log_line("line");
  EXPECT_FALSE(std::filesystem::exists(data_home() + "/ZEVO/debug.log"));
  init_debug_switch();
  EXPECT_EQ(debug_switch_on(), 0);
}

// The access rules and the switch are files of the data folder itself: a
// link at their names there is none, wherever it leads.
TEST_F(Identity, ALinkInTheDataFolderIsNeitherRulesNorSwitch) {
  namespace fs = std::filesystem;
  make_db("insert into access_right values ('F814', '1.02.00', '0');");
  ASSERT_EQ(available("F814", "1.03.00"), 1);
  const std::string elsewhere = data_home() + "/elsewhere";
  fs::create_directories(elsewhere);
  // The database is moved out and linked back under its old name, so only its entry in the data
  // folder is a link; the query then answers -1 although the target holds the same rows.
  fs::rename(db_path(), elsewhere + "/access_right.db3");
  std::ofstream(elsewhere + "/debug.txt") << "";
  fs::create_symlink(elsewhere + "/access_right.db3", db_path());
  fs::create_symlink(elsewhere + "/debug.txt", data_home() + "/ZEVO/debug.txt");
  EXPECT_EQ(query_access_right("F814", "1.03.00"), -1);
  EXPECT_EQ(available("F814", "1.03.00"), 0);
  init_debug_switch();
  EXPECT_EQ(debug_switch_on(), 0);
  fs::remove_all(elsewhere);
}

TEST_F(Identity, QueriesNeverChangeTheFile) {
  make_db("insert into access_right values ('F814', '1.02.00', '0');");
  // Bytes and modification time are captured before any query so that both can be compared after
  // the reads.
  std::string before = file_bytes(db_path());
  auto mtime = std::filesystem::last_write_time(db_path());
  for (int i = 0; i < 3; ++i) {
    available("F814", "1.03.00");
    // A drop statement inside the model id would empty the table if it ran as SQL; the file must
    // stay as it was.
    available("x'; drop table access_right; --", "1.03.00");
  }
  EXPECT_EQ(file_bytes(db_path()), before);
  EXPECT_EQ(std::filesystem::last_write_time(db_path()), mtime);
  size_t files = 0;
  // The bool from is_regular_file adds 0 or 1, counting the plain files in the folder.
  for (auto& e : std::filesystem::directory_iterator(data_home() + "/ZEVO")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no journal or other file left beside it
  // A file that is not a database, and a database without the table.
  std::ofstream(db_path(), std::ios::trunc) << "not a database";
  EXPECT_EQ(query_access_right("F814", "1.03.00"), -1);
  std::filesystem::remove(db_path());
  ASSERT_TRUE(sqlite_shell(db_path(), "create table other (x text);"));
  EXPECT_EQ(query_access_right("F814", "1.03.00"), -1);
}

TEST_F(Identity, TheWrapperAnswersNothingWithoutADatabase) {
  AccessDb d;
  db_init(d);
  // Before db_open, every call answers its empty value: -1 for actions, 0 columns, 0 for an int
  // and null for text.
  EXPECT_EQ(db_prepare(d, "select 1"), -1);
  EXPECT_EQ(db_step(d), -1);
  EXPECT_EQ(db_exec(d, "select 1"), -1);
  EXPECT_EQ(db_column_count(d), 0);
  EXPECT_EQ(db_column_int(d, 0), 0);
  EXPECT_EQ(db_column_text(d, 0), nullptr);
  EXPECT_EQ(db_open(d, data_home() + "/ZEVO/none.db3"), -1);  // read-only: never created
  EXPECT_FALSE(std::filesystem::exists(data_home() + "/ZEVO/none.db3"));
  make_db("insert into access_right values ('A1', '2', '3');");
  ASSERT_EQ(db_open(d, db_path()), 0);
  // The wrapper opens read-only, so a write fails with -2 once it is open.
  EXPECT_EQ(db_exec(d, "insert into access_right values ('B', '0', '0')"), -2);  // read-only
  ASSERT_EQ(db_prepare(d, "select enable_nulvo, disable_nulvo_rev_list from access_right"), 0);
  EXPECT_EQ(db_step(d), 100);
  EXPECT_EQ(db_column_count(d), 2);
  // The row inserted above holds '2' and '3', read back as text and as an int.
  EXPECT_STREQ(db_column_text(d, 0), "2");
  EXPECT_EQ(db_column_int(d, 1), 3);
  db_destroy(d);
  // db_destroy clears the handle it closed.
  EXPECT_EQ(d.db, nullptr);
}

TEST_F(Identity, MachineInformationGivesVendorModelAndRevision) {
  // The first word becomes the vendor token, the third the model and the fourth the revision.
  ASSERT_EQ(parse_machine_info(u"ZEVO KESTRAVON F814 1.00.05 RS232"), 1);
  std::string model, revision;
  get_model_and_revision(model, revision);
  EXPECT_EQ(vendor_token(), "ZEVO");
  EXPECT_EQ(model, "F814");
  EXPECT_EQ(revision, "1.00.05");
  EXPECT_EQ(parse_machine_info(u"ZEVO KESTRAVON"), -1);  // fewer than three words: kept
  // A null text is refused the same way, and the model read next is still the one parsed above.
  EXPECT_EQ(parse_machine_info(nullptr), -1);
  get_model_and_revision(model, revision);
  EXPECT_EQ(model, "F814");
  // Only the last word of a two-word model text is kept, and setting the model leaves the vendor
  // token alone.
  set_model_and_revision(u"KESTRAVON A334", u"1.00.05");
  get_model_and_revision(model, revision);
  EXPECT_EQ(model, "A334");
  EXPECT_EQ(vendor_token(), "ZEVO");
  set_model_and_revision(u"A314", u"2.00.01");
  get_model_and_revision(model, revision);
  EXPECT_EQ(model, "A314");
  // The minor digits are the text between the first dot and the next: 05 from 1.05.02, 0 from 1.0,
  // and nothing when there is no dot.
  EXPECT_EQ(revision_minor_digits("1.05.02"), "05");
  EXPECT_EQ(revision_minor_digits("1.0"), "0");
  EXPECT_EQ(revision_minor_digits("105"), "");
}

TEST_F(Identity, FoldersFollowTheUserDirectories) {
  std::string config = make_temp_dir("xdgconfig");
  std::string home = make_temp_dir("home");
  // HOME is saved so it can be put back; XDG_CONFIG_HOME and HOME then point at empty temporary
  // folders.
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home != nullptr ? old_home : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  std::string out = "x";
  // With no user-dirs.dirs and no Documents folder, the answer is 0 and the stale x is cleared.
  EXPECT_EQ(documents_folder(out), 0);  // nothing named, no ~/Documents
  EXPECT_EQ(out, "");
  std::filesystem::create_directory(home + "/Documents");
  EXPECT_EQ(get_documents_folder(out), 1);
  EXPECT_EQ(out, home + "/Documents");
  // $HOME in the user-dirs file is replaced by the HOME set above, giving a path inside the
  // temporary home.
  std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(documents_folder(out), 1);
  EXPECT_EQ(out, home + "/Dokumente");
  // An absolute path is taken as written, less its trailing slash.
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n";
  EXPECT_EQ(documents_folder(out), 1);
  EXPECT_EQ(out, "/srv/docs");

  EXPECT_EQ(make_directory(home + "/made"), 1);
  EXPECT_EQ(create_folder(home + "/made"), 0);  // already there
  // The virtual store is the parent of the data home plus Local/: a data home of /tmp/xdgdataA
  // gives /tmp/Local/.
  EXPECT_EQ(virtual_store_path(), data_home().substr(0, data_home().rfind('/') + 1) + "Local/");
  EXPECT_EQ(get_virtual_store_folder("C:\\Program Files\\x"), virtual_store_folder() + "Program Files\\x");
  remove_tree(config);
  remove_tree(home);
  // Restoring the variables lets later tests see the user folders as before.
  setenv("HOME", saved_home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Identity, DebugLogOnlyWithTheSwitchFile) {
  // With no data folder yet, the line has nowhere to go and no log file appears.
  append_debug_log("before");
  EXPECT_FALSE(std::filesystem::exists(data_home() + "/ZEVO/debug.log"));
  std::filesystem::create_directories(data_home() + "/ZEVO");
  ASSERT_EQ(data_folder(), data_home() + "/ZEVO/");
  std::ofstream(data_folder() + "debug.txt") << "";
  note_program_folder("/opt/plenzo");
  remember_program_folder("/elsewhere");  // kept the first time
  EXPECT_EQ(get_program_folder(), "/opt/plenzo");
  EXPECT_EQ(debug_switch_on(), 1);
  log_line("one");
  append_debug_log("two");
  // Both writers append the line and a newline to the same file, in call order.
  EXPECT_EQ(file_bytes(data_folder() + "debug.log"), "one\ntwo\n");
}

// What another program planted at debug.log is left as it is: a link is
// not written through (nor a file made where a dangling one points), and a
// fifo neither holds the program up nor takes the line.
TEST_F(Identity, APlantedDebugLogIsNotWrittenThrough) {
  namespace fs = std::filesystem;
  fs::create_directories(data_home() + "/ZEVO");
  std::ofstream(data_folder() + "debug.txt") << "";
  init_debug_switch();
  ASSERT_EQ(debug_switch_on(), 1);
  const std::string log = data_folder() + "debug.log";
  const std::string victim = data_home() + "/victim", nowhere = data_home() + "/nowhere";
  int reader = -1;  // the fifo's: with it open, a writer's open does not wait
  // Each case plants something at debug.log, one append is tried, and left_alone checks that the
  // plant is unchanged.
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::function<bool()> left_alone;
  } cases[] = {
      {"link to a file",
       [&] {
         std::ofstream(victim) << "keep";
         fs::create_symlink(victim, log);
       },
       [&] { return file_bytes(victim) == "keep"; }},
      {"dangling link", [&] { fs::create_symlink(nowhere, log); }, [&] { return !fs::exists(nowhere); }},
      {"fifo",
       [&] {
         ASSERT_TRUE(make_fifo(log));
         // A non-blocking read open succeeds with no writer present and keeps the fifo open for a
         // writer.
         reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       },
       [&] {
         char got[16];
         // A read giving 0 or an error means no line came through the fifo.
         return ::read(reader, got, sizeof got) <= 0;
       }},
  };
  for (const Case& c : cases) {
    c.plant();
    append_debug_log("line");
    EXPECT_TRUE(c.left_alone()) << c.what;
    // Clearing the log name and the victim lets the next case plant at a free path.
    fs::remove(log);
    fs::remove(victim);
  }
  if (reader >= 0) ::close(reader);
  // Removing the switch and reading it again leaves logging off for later tests.
  fs::remove(data_folder() + "debug.txt");
  init_debug_switch();
}

// The switch file (and the database, by the same test) must be a file: a
// fifo there is none, and plenzo does not wait on it at start.
TEST_F(Identity, AFifoIsNoSwitchFile) {
  std::filesystem::create_directories(data_home() + "/ZEVO");
  const std::string fifo = data_folder() + "debug.txt";
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  // The switch is read through the fifo helper, and a fifo at debug.txt must count as no switch.
  EXPECT_EQ(kv::test::through_fifo(fifo, "",
                                   [] {
                                     init_debug_switch();
                                     return debug_switch_on();
                                   }),
            0);
}

TEST(NarrowText, Helpers) {
  EXPECT_EQ(trim_spaces("  ab  "), "ab");
  EXPECT_EQ(trim_spaces("    "), "");
  EXPECT_EQ(trim_left("  a b "), "a b ");
  EXPECT_EQ(trim_right(" a b  "), " a b");
  EXPECT_EQ(left_part("abc", 2), "ab");
  EXPECT_EQ(left_part("abc", 9), "abc");
  EXPECT_EQ(right_part("abc", 2), "bc");
  EXPECT_EQ(right_part("abc", 3), "abc");
  std::vector<std::string> list = {"stale"};
  // split_string clears the list first, so stale is gone; runs of spaces give no empty parts here,
  // while two commas give one.
  split_string("  a  b   c ", " ", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
  split_string("x,,y", ",", list);
  EXPECT_EQ(list, (std::vector<std::string>{"x", "", "y"}));
  // An empty text still gives one empty part.
  split_string("", " ", list);
  EXPECT_EQ(list, (std::vector<std::string>{""}));
  // `to` may contain `from`: replaced once, left to right.
  EXPECT_EQ(replace_all("a.b.c", ".", ".."), "a..b..c");
  EXPECT_EQ(replace_all("aaa", "a", "ba"), "bababa");
  EXPECT_EQ(replace_all("abab", "ab", ""), "");
  // An empty from leaves the text as it was.
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  EXPECT_EQ(replace_all("abc", "b", "b"), "abc");
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(file_exists("/no/such/file"));
  // /proc/self/status exists for every process on Linux, so the wide-path check has a file to
  // find.
  EXPECT_TRUE(file_exists_w(u"/proc/self/status"));
  EXPECT_EQ(wide_to_utf8(u"\u00e9"), "\xc3\xa9");
  EXPECT_EQ(wide_to_acp(u"\u00e9"), "\xe9");  // Windows-1252
  EXPECT_EQ(acp_to_wide("\xe9"), u"\u00e9");
}
