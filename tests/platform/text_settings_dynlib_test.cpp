/*
 * Tests how kv::text converts between UTF-16, UTF-8 and the ANSI code page, how kv::settings reads
 * values from the environment, and how kv::dynlib finds and loads libraries. EnvVar scopes each
 * environment change, so a test sees a known value and the old state is put back when it ends. The
 * code-page tests set KESTRAVON_CODEPAGE before calling the text functions that read it. The
 * dynlib tests need libplatform_probe.so beside the program, and the last test restores the
 * program folder with set_program_dir("").
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/dynlib.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace {

// Sets or clears an environment variable for one scope.
class EnvVar {
 public:
  // A null value unsets the variable, so a test can also measure its absence.
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied into old_ before setenv runs, because setenv may invalidate the
    // pointer getenv returned.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores whichever state was there before, so a variable that was unset stays unset instead of
  // becoming empty.
  ~EnvVar() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the caller's string must outlive the EnvVar; the string literals
  // used here do.
  const char* name_;
  std::string old_;
  // Tells "was unset" apart from "was set to an empty string", which old_ alone cannot.
  bool had_ = false;
};

TEST(Text, AnsiIsWindows1252ByDefault) {
  // Unsetting the variable makes the default the thing measured, whatever the surrounding
  // environment holds.
  EnvVar cp("KESTRAVON_CODEPAGE", nullptr);
  EXPECT_EQ(kv::text::ansi_codepage(), "WINDOWS-1252");
  EXPECT_EQ(kv::text::ansi_codepage_number(), 1252);
  EXPECT_EQ(kv::text::to_ansi(u"Caf\u00e9 \u20ac\u0178"), "Caf\xE9 \x80\x9F");
  EXPECT_EQ(kv::text::from_ansi("Caf\xE9 \x80\x9F"), u"Caf\u00e9 \u20ac\u0178");
  // Characters the code page lacks become '?', one per character (a
  // surrogate pair is one character).
  EXPECT_EQ(kv::text::to_ansi(u"a\u4e2d\U0001F600b"), "a??b");
  EXPECT_EQ(kv::text::to_ansi(u""), "");
}

TEST(Text, CodePageFromTheSetting) {
  {
    EnvVar cp("KESTRAVON_CODEPAGE", "936");
    EXPECT_EQ(kv::text::ansi_codepage(), "CP936");
    EXPECT_EQ(kv::text::ansi_codepage_number(), 936);
    EXPECT_EQ(kv::text::to_ansi(u"\u4e2d\u6587 ok"), "\xD6\xD0\xCE\xC4 ok");
    EXPECT_EQ(kv::text::from_ansi("\xD6\xD0\xCE\xC4 ok"), u"\u4e2d\u6587 ok");
    EXPECT_EQ(kv::text::from_ansi("x\xD6"), u"x?");  // a lead byte cut off at the end
  }
  {
    EnvVar cp("KESTRAVON_CODEPAGE", "CP932");
    EXPECT_EQ(kv::text::ansi_codepage_number(), 932);
    EXPECT_EQ(kv::text::to_ansi(u"\u65e5"), "\x93\xfa");
  }
  {
    EnvVar cp("KESTRAVON_CODEPAGE", "no-such-codepage");
    // An unknown name falls back to the default instead of failing.
    EXPECT_EQ(kv::text::ansi_codepage(), "WINDOWS-1252");
  }
  struct Case {
    int number;
    const char* name;
  } names[] = {{936, "CP936"}, {65001, "UTF-8"}, {1252, "WINDOWS-1252"}, {1250, "WINDOWS-1250"},
               {28591, "ISO-8859-1"}, {950, "CP950"}, {437, "CP437"}};
  for (const Case& c : names) EXPECT_EQ(kv::text::codepage_name(c.number), c.name);
}

TEST(Text, Utf8AndConvert) {
  std::u16string s = u"Path \u00e9\u4e2d\U0001F600";
  std::string u8 = kv::text::to_utf8(s);
  EXPECT_EQ(u8, "Path \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(kv::text::from_utf8(u8), s);
  // Each bad spot yields one U+FFFD: the invalid 0xFF byte and the lead byte 0xC3, which has
  // nothing after it.
  EXPECT_EQ(kv::text::from_utf8("a\xFF" "b\xC3"), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(kv::text::from_utf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  // An unpaired high surrogate comes out as the UTF-8 form of U+FFFD.
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_EQ(kv::text::to_utf8(lone), "x\xEF\xBF\xBDy");
  EXPECT_EQ(kv::text::u16len(u"abc"), 3u);
  EXPECT_EQ(kv::text::u16len(nullptr), 0u);

  EXPECT_EQ(kv::text::convert("\xE9", "WINDOWS-1252", "UTF-8"), std::optional<std::string>("\xC3\xA9"));
  EXPECT_EQ(kv::text::convert("\xE4\xB8\xAD", "UTF-8", "CP936"), std::optional<std::string>("\xD6\xD0"));
  EXPECT_FALSE(kv::text::convert("\xE4\xB8\xAD", "UTF-8", "WINDOWS-1252"));  // no such character
  EXPECT_FALSE(kv::text::convert("\xFF", "UTF-8", "CP936"));                 // bad input
  EXPECT_FALSE(kv::text::convert("a", "UTF-8", "NO-SUCH"));
  // Empty input converts to an empty string, not to a failure.
  EXPECT_EQ(kv::text::convert("", "UTF-8", "CP936"), std::optional<std::string>(""));
}

TEST(Settings, ReadFromTheEnvironment) {
  EnvVar a("KESTRAVON_TEST_SETTING", "12");
  // get_or treats an empty value like a missing one.
  EnvVar b("KESTRAVON_TEST_EMPTY", "");
  EnvVar c("KESTRAVON_TEST_MISSING", nullptr);
  EnvVar d("KESTRAVON_TEST_WORD", "12x");
  EXPECT_EQ(kv::settings::get("KESTRAVON_TEST_SETTING"), std::optional<std::string>("12"));
  EXPECT_EQ(kv::settings::get("KESTRAVON_TEST_MISSING"), std::nullopt);
  EXPECT_EQ(kv::settings::get_or("KESTRAVON_TEST_EMPTY", "dflt"), "dflt");
  EXPECT_EQ(kv::settings::get_or("KESTRAVON_TEST_MISSING", "dflt"), "dflt");
  EXPECT_EQ(kv::settings::get_int("KESTRAVON_TEST_SETTING", 5), 12);
  // "12x" is not wholly a number, so the default is returned.
  EXPECT_EQ(kv::settings::get_int("KESTRAVON_TEST_WORD", 5), 5);
  EXPECT_EQ(kv::settings::get_int("KESTRAVON_TEST_MISSING", 5), 5);
}

TEST(Dynlib, LoadsByLogicalNameFromTheGivenFolderOnly) {
  // file_name drops ".dll" whatever its case and adds "lib" and ".so"; a name already in that form
  // is left as it is.
  EXPECT_EQ(kv::dynlib::file_name("scan.dll"), "libscan.so");
  EXPECT_EQ(kv::dynlib::file_name("Upgrav.DLL"), "libUpgrav.so");
  EXPECT_EQ(kv::dynlib::file_name("libfoo.so"), "libfoo.so");
  std::string dir = kv::dynlib::program_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::exists(dir + "/libplatform_probe.so")) << dir;
  // An address inside the test program maps to the program folder.
  EXPECT_EQ(kv::dynlib::module_dir(reinterpret_cast<const void*>(&kv::dynlib::program_dir)), dir);

  // From a library: its own folder.
  void* self = kv::dynlib::load("platform_probe.dll", dir);
  ASSERT_NE(self, nullptr);
  // An address of an exported symbol maps to the folder of the library holding it.
  EXPECT_EQ(kv::dynlib::module_dir(kv::dynlib::symbol(self, "platform_probe_answer")), dir);

  void* h = kv::dynlib::load("platform_probe.dll", dir);
  ASSERT_NE(h, nullptr);
  auto answer = reinterpret_cast<int (*)()>(kv::dynlib::symbol(h, "platform_probe_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(kv::dynlib::symbol(h, "platform_probe_hidden"), nullptr);  // not exported
  // The library sits beside the program, where a search would find it: a
  // different folder must still not load it.
  EXPECT_EQ(kv::dynlib::load("platform_probe.dll", "/tmp"), nullptr);
  // An empty folder loads nothing, rather than falling back to a search.
  EXPECT_EQ(kv::dynlib::load("platform_probe.dll", ""), nullptr);
  // A path inside the name is refused, even one that leads back to the same folder.
  EXPECT_EQ(kv::dynlib::load("../bin/platform_probe.dll", dir), nullptr);
}

TEST(Dynlib, ASetProgramFolderStandsForTheProgramsOwn) {
  const std::string own = kv::dynlib::program_dir();
  kv::dynlib::set_program_dir("/opt/elsewhere");
  EXPECT_EQ(kv::dynlib::program_dir(), "/opt/elsewhere");
  // The program's own code counts as in that folder; a library keeps its own.
  EXPECT_EQ(kv::dynlib::module_dir(reinterpret_cast<const void*>(&kv::dynlib::program_dir)), "/opt/elsewhere");
  void* probe = kv::dynlib::load("platform_probe.dll", own);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(kv::dynlib::module_dir(kv::dynlib::symbol(probe, "platform_probe_answer")), own);
  // An empty string clears the override, so later tests see the real folder again.
  kv::dynlib::set_program_dir("");
  EXPECT_EQ(kv::dynlib::program_dir(), own);
}

}  // namespace
