// INI documents and files, drive letters and old-style paths, local time,
// and folder walks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/dir_walk.h"
#include "platform/drives.h"
#include "platform/ini.h"
#include "platform/link_target.h"
#include "platform/local_time.h"
#include "replace_checks.h"

namespace fs = std::filesystem;

namespace {

// The text uses CRLF line ends, a comment line, a duplicate key, a second section with the same
// name in other case, and values with blanks, quotes and '='.
TEST(Ini, ReadsTheWayTheProfileFunctionsDid) {
  const kv::ini::Document doc(
      "; comment\r\n"
      "[ZEVO Ombrelay]\r\n"
      "  Port =  COM3  \r\n"
      "Quoted=\"  spaced  \"\r\n"
      "Single='x'\r\n"
      "Equals=a=b\r\n"
      "Empty=\r\n"
      "Port=second\r\n"
      "[Other]\r\n"
      "Port=other\r\n"
      "[zevo ombrelay]\r\n"
      "Late=1\r\n");
  struct Case {
    const char* section;
    const char* key;
    // nullopt means that get must find no such key.
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"ZEVO Ombrelay", "Port", "COM3"},  // the first one; blanks trimmed
      {"zevo OMBRELAY", "PORT", "COM3"},  // names compare without case
      {"ZEVO Ombrelay", "Quoted", "  spaced  "},
      {"ZEVO Ombrelay", "Single", "x"},
      {"ZEVO Ombrelay", "Equals", "a=b"},
      {"ZEVO Ombrelay", "Empty", ""},
      {"Other", "Port", "other"},
      {"ZEVO Ombrelay", "Late", std::nullopt},  // only the first section of a name counts
      {"ZEVO Ombrelay", "; comment", std::nullopt},
      {"Missing", "Port", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(doc.get(c.section, c.key), c.value) << c.section << "/" << c.key;
  // keys lists the key lines of the first section with that name in order, duplicates included;
  // "Late" belongs to the later section of the same name and is missing.
  EXPECT_EQ(doc.keys("zevo ombrelay"), (std::vector<std::string>{"Port", "Quoted", "Single", "Equals", "Empty", "Port"}));
}

TEST(Ini, ChangesKeepEveryOtherLine) {
  kv::ini::Document doc("; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
  // The existing line x=1 matches without case and is rewritten with the new spelling, giving
  // X=10.
  EXPECT_TRUE(doc.set("a", "X", "10"));  // replaces, in place
  EXPECT_TRUE(doc.set("A", "z", "3"));   // after the section's last key, before the blank line
  EXPECT_TRUE(doc.set("C", "w", "4"));   // a new section at the end
  EXPECT_EQ(doc.text(), "; keep me\n[A]\nX=10\nz=3\n\n[B]\ny=2\n[C]\nw=4\n");
  EXPECT_TRUE(doc.remove("B", "Y"));
  EXPECT_FALSE(doc.remove("B", "y"));
  // The section goes with its keys and the blank line that followed it; [B] stays although its
  // last key is gone.
  EXPECT_TRUE(doc.remove_section("a"));
  EXPECT_FALSE(doc.remove_section("A"));
  EXPECT_EQ(doc.text(), "; keep me\n[B]\n[C]\nw=4\n");

  // Nothing that would add or break a line.
  for (auto [section, key, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"A", "k", "a\nb=c"}, {"A", "k", "a\rb"}, {"A", "k=v", "1"}, {"A]", "k", "1"}, {"A", "", "1"},
           {"", "k", "1"}, {"A\n[B", "k", "1"}, {"A", "[k]", "1"}}) {
    // Each case would put a line break into the file, an '=' into a key, a ']' into a section
    // name, a '[' at the start of a key, or an empty name; set refuses it and the text is
    // unchanged.
    kv::ini::Document d("[A]\n");
    EXPECT_FALSE(d.set(section, key, value)) << section << "/" << key << "/" << value;
    EXPECT_EQ(d.text(), "[A]\n");
  }
  // Line ends and a missing final one are kept.
  kv::ini::Document crlf("[A]\r\nx=1");
  crlf.set("A", "y", "2");
  // The new line takes the document's CRLF: x=1 gains one, and the new last line again has none.
  EXPECT_EQ(crlf.text(), "[A]\r\nx=1\r\ny=2");
}

TEST(Ini, FilesAreReplacedWhole) {
  // The process id keeps concurrent runs out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("kv-ini-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "local.ini").string();
  EXPECT_EQ(kv::ini::read_value(path, "S", "k"), std::nullopt);
  EXPECT_TRUE(kv::ini::write_value(path, "S", "k", std::string_view("v")));
  EXPECT_TRUE(kv::ini::write_value(path, "S", "j", std::string_view("w")));
  EXPECT_EQ(kv::ini::read_value(path, "s", "K"), "v");
  EXPECT_TRUE(kv::ini::write_value(path, "S", "k", std::nullopt));
  EXPECT_TRUE(kv::ini::write_value(path, "S", "gone", std::nullopt)) << "nothing to remove is fine";
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "[S]\nj=w\n");
  // The file is restricted to owner read and write so the check below shows that rewriting the
  // whole file keeps a non-default mode.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(kv::ini::write_value(path, "S", "k", std::string_view("again")));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
      << "the file keeps its permissions";
  // write_value fails when the folder does not exist.
  EXPECT_FALSE(kv::ini::write_value((dir / "no" / "such.ini").string(), "S", "k", std::string_view("v")));
  // The file is rewritten by way of a work file, and that work file must be gone afterwards.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "local.ini") << "no work file left";
  fs::remove_all(dir);
}

TEST(Ini, FilesAreReplacedThePlatformsWay) {
  const auto faults = kv::test::replace_faults(
      [](const std::string& path) { return kv::ini::write_value(path, "S", "k", std::string_view("new")); }, "local.ini");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST(Ini, LoneCarriageReturnsAtTheEndAreKept) {
  // A last line without LF keeps its CRs, however often the file is written.
  for (const std::string text : {"[ZEVO Ombrelay]\r\nPort=COM3\r\r", "[ZEVO Ombrelay]\nPort=x\r\r", "[A]\nk=1\r",
                                 "k=1\r\r\r", "\r"}) {
    kv::ini::Document doc(text);
    EXPECT_EQ(doc.text(), text);
    // Parsing the written text again must also give back the same bytes.
    EXPECT_EQ(kv::ini::Document(doc.text()).text(), text);
  }
  // Adding a key after such a line keeps its value.
  for (const std::string text : {"[ZEVO Ombrelay]\r\nPort=COM3\r\r", "[ZEVO Ombrelay]\nPort=COM3\r\r"}) {
    kv::ini::Document doc(text);
    // Of the two trailing CRs, one ends the line and the other stays in the value.
    ASSERT_EQ(doc.get("ZEVO Ombrelay", "Port"), "COM3\r");
    ASSERT_TRUE(doc.set("ZEVO Ombrelay", "Other", "1"));
    ASSERT_TRUE(doc.set("New", "k", "2"));
    const kv::ini::Document again(doc.text());
    EXPECT_EQ(again.get("ZEVO Ombrelay", "Port"), "COM3\r") << doc.text();
    EXPECT_EQ(again.get("ZEVO Ombrelay", "Other"), "1");
    EXPECT_EQ(again.get("New", "k"), "2");
    // rfind with position 0 tests for a prefix: new lines are only added after the untouched
    // original text.
    EXPECT_EQ(doc.text().rfind(text, 0), 0u) << "the old text stays in front";
  }
}

TEST(Ini, SaveThroughALinkReplacesTheFileItLeadsTo) {
  const fs::path dir = fs::temp_directory_path() / ("kv-ini-link-" + std::to_string(getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "real.ini") << "[S]\nk=old\n";
  // A relative link is resolved against its own folder, sub, and not against the current folder.
  fs::create_symlink("../real.ini", dir / "sub" / "hop.ini");  // relative to its own folder
  fs::create_symlink(dir / "sub" / "hop.ini", dir / "local.ini");
  fs::create_symlink("missing.ini", dir / "dangling.ini");
  fs::create_symlink("loop.ini", dir / "loop.ini");
  // The chain local.ini, then sub/hop.ini, then ../real.ini is followed to its end, and the result
  // is left unnormalised, with "..".
  EXPECT_EQ(kv::save_target((dir / "local.ini").string()), (dir / "sub" / ".." / "real.ini").string());
  EXPECT_EQ(kv::save_target((dir / "dangling.ini").string()), (dir / "missing.ini").string());
  // A link that leads to itself yields its own path.
  EXPECT_EQ(kv::save_target((dir / "loop.ini").string()), (dir / "loop.ini").string());
  EXPECT_EQ(kv::save_target((dir / "real.ini").string()), (dir / "real.ini").string());
  // A name that is no link, even one that does not exist, comes back unchanged.
  EXPECT_EQ(kv::save_target("plain.ini"), "plain.ini");

  EXPECT_TRUE(kv::ini::write_value((dir / "local.ini").string(), "S", "k", std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(dir / "local.ini"));
  EXPECT_EQ(kv::ini::read_value((dir / "real.ini").string(), "S", "k"), "new");
  EXPECT_TRUE(kv::ini::write_value((dir / "dangling.ini").string(), "S", "k", std::string_view("v")));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
  EXPECT_EQ(kv::ini::read_value((dir / "missing.ini").string(), "S", "k"), "v");
  fs::remove_all(dir);
}

TEST(Drives, ConfiguredLettersAndNativePaths) {
  // Entries are split at ';' and trimmed; letters are matched without case; entries with no '=',
  // an empty root or a non-letter are dropped; a repeated letter keeps its first root, so C=/other
  // is ignored; only C, D and F remain.
  setenv("KESTRAVON_DRIVES", "c=/srv/c/; D = /media/d;bad;E=;1=/x;C=/other;F=relative", 1);
  const auto drives = kv::drives::configured();
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].root, "/srv/c/");
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].root, "/media/d") << "the first folder of a letter counts";
  // The third entry is F, and its relative root is kept as written.
  EXPECT_EQ(drives[2].root, "relative");
  // Backslashes become slashes. A bare "C:" drops the root's trailing slash. An unconfigured
  // letter such as Z keeps its prefix, and a UNC name becomes "//server/share".
  const std::map<std::string, std::string> cases = {
      {"C:\\Users\\x.txt", "/srv/c/Users/x.txt"},
      {"C:", "/srv/c"},
      {"c:\\", "/srv/c/"},
      {"C:rel\\f", "/srv/c/rel/f"},
      {"D:/a", "/media/d/a"},
      {"Z:\\a", "Z:/a"},
      {".\\COM3-commlog.txt", "./COM3-commlog.txt"},
      {"\\\\server\\share", "//server/share"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kv::drives::native_path(in), out) << in;
  unsetenv("KESTRAVON_DRIVES");
  // With the variable unset there is one drive, C, mapped to "/", and "C:\tmp" joins to "/tmp"
  // without a doubled slash.
  ASSERT_EQ(kv::drives::configured().size(), 1u);
  EXPECT_EQ(kv::drives::root('c'), "/");
  EXPECT_EQ(kv::drives::native_path("C:\\tmp"), "/tmp");
}

TEST(LocalTime, ConvertsAndAddsOnTheCalendar) {
  const char* old = std::getenv("TZ");
  // TZ is saved so that it can be restored, and tzset called again, after the conversion.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // EST5 is a fixed offset of five hours west of UTC with no summer time, so 09:05 UTC reads as
  // 04:05 local.
  setenv("TZ", "EST5", 1);
  tzset();
  const kv::LocalTime t = kv::local_time_of(1551949500);  // 2019-03-07 09:05 UTC
  EXPECT_EQ(t.year, 2019);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 4);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.weekday, 4);
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // One millisecond carries through seconds, minutes, hours and day; 2020 is a leap year, so the
  // result is February 29, not March 1, and the weekday is worked out again.
  const kv::LocalTime leap = kv::add_ms({2020, 2, 28, 23, 59, 59, 999, 5}, 1);
  EXPECT_EQ(std::make_tuple(leap.year, leap.month, leap.day, leap.hour, leap.minute, leap.second, leap.millisecond),
            std::make_tuple(2020, 2, 29, 0, 0, 0, 0));
  EXPECT_EQ(leap.weekday, 6);
  // Subtracting one millisecond borrows back across the year boundary.
  const kv::LocalTime back = kv::add_ms({2021, 1, 1, 0, 0, 0, 0, 5}, -1);
  EXPECT_EQ(std::make_tuple(back.year, back.month, back.day, back.hour), std::make_tuple(2020, 12, 31, 23));
  const kv::LocalTime now = kv::local_time_now();
  // The current time is checked only against loose bounds.
  EXPECT_GE(now.year, 2024);
  EXPECT_LT(now.millisecond, 1000);
}

TEST(DirWalk, KindsSizesAndStopping) {
  const fs::path dir = fs::temp_directory_path() / ("kv-walk-" + std::to_string(getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "f") << "12345";
  // The fifo is an entry that is neither a file nor a folder.
  ASSERT_EQ(mkfifo((dir / "p").c_str(), 0600), 0);
  fs::create_symlink(dir / "nowhere", dir / "broken");
  fs::create_symlink(dir / "f", dir / "link");
  std::map<std::string, std::pair<kv::dir::Kind, uint64_t>> seen;
  // The walk reports "." and "..", follows links (link shows as a 5-byte file, broken as Other),
  // and sizes are recorded for files only.
  EXPECT_TRUE(kv::dir::walk(dir.string(), [&](const kv::dir::Entry& e) {
    seen[e.name] = {e.kind, e.kind == kv::dir::Kind::File ? e.size : 0};
    return true;
  }));
  using K = kv::dir::Kind;
  EXPECT_EQ(seen, (std::map<std::string, std::pair<K, uint64_t>>{{".", {K::Folder, 0}},
                                                                  {"..", {K::Folder, 0}},
                                                                  {"sub", {K::Folder, 0}},
                                                                  {"f", {K::File, 5}},
                                                                  {"link", {K::File, 5}},
                                                                  {"p", {K::Other, 0}},
                                                                  {"broken", {K::Other, 0}}}));
  int calls = 0;
  EXPECT_TRUE(kv::dir::walk(dir.string(), [&](const kv::dir::Entry&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(kv::dir::walk((dir / "missing").string(), [](const kv::dir::Entry&) { return true; }));
  fs::remove_all(dir);
}

}  // namespace
