// Engine comm settings and their INI file.
#include <gtest/gtest.h>

#include <cstring>

#include <platform/text.h>

#include "plain_test_support.h"
#include "replace_checks.h"
#include "scan/comm_ini.h"
#include "scan/plain_state.h"

using namespace kv::scan;

namespace {

// Each test runs in its own temporary folder and starts from the default comm settings, since
// g_plain.comm is shared by the whole process and the tests below write into it.
class CommIni : public plain_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_comm();
  }
  // The settings as the library starts with them, for each case of a table.
  static void reset_comm() {
    auto& c = g_plain.comm;
    // With these values GetCommParamString gives "COM1:9600,8,n,1": parity 0 shows as n, and
    // stop_code 0 shows as one stop bit.
    c.port = 1, c.rate = 9600, c.data_bits = 8, c.parity = 0, c.stop_code = 0, c.engine_flag = 0;
  }
  // Writes the text as engine.ini in the test folder and returns its path in UTF-16, the form the
  // INI exports take.
  std::u16string ini(const std::string& text) {
    plain_test::write_file(path("engine.ini"), text);
    return kv::text::from_utf8(path("engine.ini"));
  }
  std::string param_string() {
    char buf[kCommParamChars];
    int n = GetCommParamString(buf);
    // The return value must equal the length of the text written, so a caller can rely on either
    // one.
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
  }
};

TEST_F(CommIni, DefaultsAndParityLetters) {
  EXPECT_EQ(param_string(), "COM1:9600,8,n,1");
  g_plain.comm.parity = 2;
  g_plain.comm.stop_code = 1;
  // Parity 2 shows as e, and stop_code 1 shows as 2: the text gives stop_code plus one.
  EXPECT_EQ(param_string(), "COM1:9600,8,e,2");
  g_plain.comm.parity = 5;
  char buf[kCommParamChars] = "untouched";
  // Parity 5 has no letter, so the call returns 0 and leaves the buffer as it was.
  EXPECT_EQ(GetCommParamString(buf), 0);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(GetCommParamString(nullptr), 0);
}

TEST_F(CommIni, ReadsSettingsAndRefusesBadValues) {
  struct Case {
    const char* text;
    int result;
    const char* param;  // GetCommParamString afterwards ("" = not checked)
    int engine;
  };
  // The second case shows what reading skips or accepts: lines starting with # or // and lines
  // without = are skipped, and keys of any case are read with spaces around the value and CRLF
  // line ends, giving COM4:19200,7,o,1. An empty value or an unknown key changes nothing and still
  // returns 1. Stop bits 3, data bits 9, port 0 or parity 5 make the read return 0, and IfEngine
  // then gives 0.
  const Case cases[] = {
      {"STOPBIT=2\n", 1, "COM1:9600,8,n,2", 1},
      {"# comment=1\n// BPS=1\nnoequals\nbps = 19200 \r\ncomport=4\r\nDATABIT=7\r\nPARITY=1\r\n", 1,
       "COM4:19200,7,o,1", 1},
      {"KEY=\nOTHER=5\n", 1, "COM1:9600,8,n,1", 1},
      {"STOPBIT=3\n", 0, "", 0},
      {"BPS=19200\nDATABIT=9\nPARITY=2\n", 0, "", 0},
      {"COMPORT=0\n", 0, "", 0},
      {"PARITY=5\n", 0, "", 0},
  };
  for (const Case& c : cases) {
    // A refused read still writes into g_plain, so each case starts again from the defaults.
    reset_comm();
    char out[kCommParamChars] = "";
    EXPECT_EQ(SetEngineCommStateByINI(ini(c.text).c_str(), out), c.result) << c.text;
    EXPECT_EQ(IfEngine(), c.engine) << c.text;
    if (c.result) {
      EXPECT_STREQ(out, c.param) << c.text;
    }
  }
}

TEST_F(CommIni, RefusedValueStaysInItsFieldAndEarlierLinesKeepTheirs) {
  char out[kCommParamChars] = "";
  EXPECT_EQ(SetEngineCommStateByINI(ini("STOPBIT=3\n").c_str(), out), 0);
  // The refused number is stored as written, unlike an accepted STOPBIT=2, which becomes stop_code
  // 1.
  EXPECT_EQ(g_plain.comm.stop_code.load(), 3);
  reset_comm();
  // Reading stops at the first refused line: BPS before it is kept, DATABIT=9 is stored, and
  // PARITY after it is not read.
  EXPECT_EQ(SetEngineCommStateByINI(ini("BPS=19200\nDATABIT=9\nPARITY=2\n").c_str(), out), 0);
  EXPECT_EQ(g_plain.comm.rate.load(), 19200);
  EXPECT_EQ(g_plain.comm.data_bits.load(), 9);
  EXPECT_EQ(g_plain.comm.parity.load(), 0);  // never reached
}

TEST_F(CommIni, TheLargestRefusedStopBitValueIsShownAndWrittenWhole) {
  char out[kCommParamChars] = "";
  EXPECT_EQ(SetEngineCommStateByINI(ini("STOPBIT=2147483647\n").c_str(), out), 0);
  EXPECT_EQ(GetCommParamString(out), 24);
  // stop_code 2147483647 plus one is shown as 2147483648 without wrapping, which makes the text 24
  // characters long.
  EXPECT_STREQ(out, "COM1:9600,8,n,2147483648");
  auto p = ini("STOPBIT=1\n");
  // The rewrite puts the current settings in place of the file's STOPBIT line, in the same shown
  // form, and adds the other three setting lines with it.
  SyncEngineCommStateWithINI(p.c_str());
  EXPECT_EQ(plain_test::read_file(path("engine.ini")), "BPS=9600\r\nDATABIT=8\r\nPARITY=0\r\nSTOPBIT=2147483648\r\n");
}

TEST_F(CommIni, MissingFileGivesZero) {
  char out[kCommParamChars] = "";
  std::u16string missing = kv::text::from_utf8(path("none.ini"));
  EXPECT_EQ(SetEngineCommStateByINI(missing.c_str(), out), 0);
  EXPECT_EQ(IfEngine(), 0);
  SyncEngineCommStateWithINI(missing.c_str());  // no file is created
  EXPECT_FALSE(std::filesystem::exists(path("none.ini")));
}

TEST_F(CommIni, LongLineIsReadWhole) {
  // A line longer than any fixed buffer must not be split into a second line.
  std::string text = "NOTE=" + std::string(600, 'x') + "STOPBIT=3\nSTOPBIT=2\n";
  char out[kCommParamChars] = "";
  // The NOTE line, over 600 bytes long, holds STOPBIT=3 inside it. Read whole, it is one unknown
  // key, so only STOPBIT=2 counts and the result is 1.
  EXPECT_EQ(SetEngineCommStateByINI(ini(text).c_str(), out), 1);
  EXPECT_STREQ(out, "COM1:9600,8,n,2");
}

TEST_F(CommIni, RewriteKeepsCommentsAndModuleLinesAndReplacesSettings) {
  g_plain.comm.rate = 38400;
  g_plain.comm.data_bits = 7;
  g_plain.comm.parity = 2;
  g_plain.comm.stop_code = 1;
  auto p = ini("  # engine\n\nMODULE=x\nBPS=9600\r\nCOMPORT=3\ngarbage\nDATABIT=8\nVERSION=1\nfoo=bar\n");
  SyncEngineCommStateWithINI(p.c_str());
  // The four setting lines take the place of the first one found (BPS), and DATABIT's old line
  // goes. COMPORT stays as written although the port is 1. The blank line and the lines garbage
  // and foo=bar are dropped, the comment loses its leading spaces, and every line ends in CRLF.
  EXPECT_EQ(plain_test::read_file(path("engine.ini")),
            "# engine\r\nMODULE=x\r\nBPS=38400\r\nDATABIT=7\r\nPARITY=2\r\nSTOPBIT=2\r\n"
            "COMPORT=3\r\nVERSION=1\r\n");
}

TEST_F(CommIni, RewritesReplaceFilesThePlatformsWay) {
  // A rewrite counts as done when the file no longer holds its old text, and the test asks that
  // the helper report no faults.
  const auto faults = kv::test::replace_faults(
      [](const std::string& path) {
        SyncEngineCommStateWithINI(kv::text::from_utf8(path).c_str());
        return plain_test::read_file(path) != "# old\n";  // the export says nothing of its outcome
      },
      "engine.ini", "# old\n");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(CommIni, RewriteWithoutSettingLinesAddsNone) {
  auto p = ini("# c\nCOMPORT=3\nMODULE=x\n");
  SyncEngineCommStateWithINI(p.c_str());
  // With no setting line in the file, the rewrite changes only the line ends.
  EXPECT_EQ(plain_test::read_file(path("engine.ini")), "# c\r\nCOMPORT=3\r\nMODULE=x\r\n");
}

TEST_F(CommIni, RewriteHasNoSizeLimit) {
  // Far more than 512 bytes of kept lines, and lines longer than 127 bytes.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "# comment line " + std::to_string(i) + std::string(150, '-') + "\n";
  text += "MODULE=" + std::string(300, 'm') + "\nBPS=1\n";
  auto p = ini(text);
  // Every kept line comes through whole; BPS=1 is replaced by the current 9600, and the other
  // three settings follow it.
  SyncEngineCommStateWithINI(p.c_str());
  std::string out = plain_test::read_file(path("engine.ini"));
  std::string expect;
  for (int i = 0; i < 40; ++i) expect += "# comment line " + std::to_string(i) + std::string(150, '-') + "\r\n";
  expect += "MODULE=" + std::string(300, 'm') + "\r\nBPS=9600\r\nDATABIT=8\r\nPARITY=0\r\nSTOPBIT=1\r\n";
  EXPECT_EQ(out, expect);
}

TEST(CommInfo, TestingPortInfoShowsTheSearchRate) {
  // 115200 is also the rate in the port text that a successful search stores.
  EXPECT_EQ(kv::text::to_utf8(GetTestingComPortInfo()), "Testing: BPS:115200");
}

}  // namespace
