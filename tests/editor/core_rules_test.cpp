// The editor's rules without a window: the settings record and the company
// setting, file rules, the command line, the text forms of run results, the
// Code ID table, the port and baud lists, tabs, error lines, the column, the
// layout, and the edit-box text codec.
#include <QtTest/QtTest>

#include "editor_core/dialog_rules.h"
#include "editor_core/edit_rules.h"
#include "editor_core/script_files.h"
#include "editor_core/settings.h"
#include "editor_core/simulation.h"
#include "editor_test_support.h"
#include "editor_window/edit_text.h"
#include "fifo_feeder.h"
#include "replace_checks.h"
#include "test_main.h"

using namespace kv::editor;
using namespace kv::editor::test;

namespace {

// Builds the array from the string's size rather than from a terminating zero, so records padded
// with NUL bytes compare in full.
QByteArray bytes_of(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Encodes a default EditorSettings record, hands its bytes to the caller to patch, and returns the
// patched copy; the rows below use it to get an otherwise valid 344-byte record.
std::string record_with(const std::function<void(std::string&)>& change) {
  EditorSettings s;
  const auto rec = EncodeSettings(s);
  std::string b(reinterpret_cast<const char*>(rec.data()), rec.size());
  change(b);
  return b;
}

}  // namespace

class CoreRules : public QObject {
  Q_OBJECT
 private slots:
  // Pins the record byte for byte: a 256-byte header padded with NULs, then little-endian 32-bit
  // integers for live_input at 256, com_port at 260, baud at 264, symbology_id at 268 and code_id
  // at 272, the label as NUL-terminated text from 276, and timeout_ms at 340. For example 9600 is
  // 0x2580, stored as 0x80 0x25, and 1092 is 0x0444, stored as 0x44 0x04.
  void settingsRecordLayout() {
    EditorSettings s;
    s.live_input = 1;
    s.com_port = 7;
    s.baud = 9600;
    s.code_id = 0x18;
    s.symbology_id = 1092;
    s.code_label = "Codablock F";
    const auto rec = EncodeSettings(s);
    QCOMPARE(rec.size(), size_t(344));
    const std::string header(reinterpret_cast<const char*>(rec.data()), 256);
    QCOMPARE(header, std::string("ZEVO Edit Script Editor Setting Version0.1") + std::string(256 - 42, '\0'));
    const uint8_t want[12] = {1, 0, 0, 0, 7, 0, 0, 0, 0x80, 0x25, 0, 0};
    QVERIFY(std::memcmp(&rec[256], want, 12) == 0);
    const uint8_t ids[8] = {0x44, 0x04, 0, 0, 0x18, 0, 0, 0};
    QVERIFY(std::memcmp(&rec[268], ids, 8) == 0);
    // The label field runs from 276 up to the timeout at 340, so it holds 64 bytes; reading it as
    // C text relies on the NUL after the label.
    QCOMPARE(std::string(reinterpret_cast<const char*>(&rec[276])), std::string("Codablock F"));
    // timeout_ms was never set, so 0xF4 0x01, which is 500, is the default that the record
    // carries.
    const uint8_t timeout[4] = {0xF4, 0x01, 0, 0};
    QVERIFY(std::memcmp(&rec[340], timeout, 4) == 0);
    // Decoding the same bytes must give back the values set above, together with the 500 ms
    // default.
    const auto back = DecodeSettings(rec.data(), rec.size());
    QVERIFY(back);
    QCOMPARE(back->com_port, 7);
    QCOMPARE(back->baud, 9600);
    QCOMPARE(back->code_label, std::string("Codablock F"));
    QCOMPARE(back->timeout_ms, 500);
  }

  // Only a record of exactly 344 bytes whose whole header matches is read. A byte too few or too
  // many, another first character or an empty file all give the defaults.
  void settingsFileGivesDefaultsUnlessExact_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("read");
    // Bytes 340 and 341 become 0x10 0x27, the little-endian form of 0x2710, so a file that was
    // read can be told apart from the 500 ms default.
    const std::string good = record_with([](std::string& b) { b[340] = 0x10; b[341] = 0x27; });  // 10000 ms
    QTest::newRow("exact record") << bytes_of(good) << true;
    QTest::newRow("343 bytes") << bytes_of(good.substr(0, 343)) << false;
    QTest::newRow("345 bytes") << bytes_of(good + "x") << false;
    std::string other = good;
    other[0] = 'X';
    QTest::newRow("other header") << bytes_of(other) << false;
    std::string longer = good;
    longer[42] = '!';  // the header text runs on
    QTest::newRow("longer header text") << bytes_of(longer) << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  // LoadEditorSettings is given the folder and reads config.ini in it. A rejected file must give
  // every default, not a mix of default and file values.
  void settingsFileGivesDefaultsUnlessExact() {
    QFETCH(QByteArray, file);
    QFETCH(bool, read);
    QTemporaryDir dir;
    WriteFile(dir.filePath("config.ini"), std::string(file.constData(), static_cast<size_t>(file.size())));
    const EditorSettings s = LoadEditorSettings(Std(dir.path()));
    QCOMPARE(s.timeout_ms, read ? 10000 : 500);
    if (!read) {
      QCOMPARE(s.code_id, 0);
      QCOMPARE(s.code_label, std::string("None"));
      // 1097 is the "None" row of the Code ID table, which matches code_id 0 and the "None" label.
      QCOMPARE(s.symbology_id, 1097);
      QCOMPARE(s.live_input, 0);
    }
  }

  // config.ini and cfg.ini must be files: a fifo at either name gives the
  // defaults (a reader that took it for a file would get these records).
  void fifosAreNoSettingsFiles() {
    QTemporaryDir dir;
    const std::string settings = Std(dir.filePath("config.ini")), cfg = Std(dir.filePath("cfg.ini"));
    QVERIFY(kv::test::make_fifo(settings));
    QVERIFY(kv::test::make_fifo(cfg));
    const std::string good = record_with([](std::string& b) { b[340] = 0x10; b[341] = 0x27; });
    // The offered record sets 10000 ms, so getting 500 shows the fifo was not read as the record.
    QCOMPARE(kv::test::through_fifo(settings, good, [&] { return LoadEditorSettings(Std(dir.path())).timeout_ms; }),
             500);
    // The offered cfg.ini text names a company, so finding any value here would mean the fifo had
    // been read.
    QVERIFY(!kv::test::through_fifo(cfg, "[Global]\nCompany=ZEVO\n",
                                    [&] { return ReadIniValue(cfg, "Global", "Company", 31).has_value(); }));
  }

  // replace_faults runs the save against a path ending in config.ini and returns a list of faults.
  // The lambda cuts off the file name because SaveEditorSettings takes the folder. An empty list
  // passes; otherwise the joined list is the failure message.
  void settingsFileIsReplacedThePlatformsWay() {
    const auto faults = kv::test::replace_faults(
        [](const std::string& path) {
          EditorSettings s;
          s.timeout_ms = 777;
          return SaveEditorSettings(path.substr(0, path.rfind('/')), s);
        },
        "config.ini");
    QVERIFY2(faults.empty(), kv::test::joined(faults).c_str());
  }

  // The rows show the reading rules. Section and key names match in any case, blanks around key
  // and value are trimmed, and a line starting with ';' is skipped. The value is compared exactly,
  // so "vorn" in lower case gives 1 rather than 2. The 36-character value is cut to 31 characters
  // and so no longer equals the OEM value.
  void companySetting_data() {
    QTest::addColumn<QByteArray>("ini");  // "-": no file
    QTest::addColumn<int>("company");     // 0 none, 1 maker, 2 OEM
    QTest::newRow("maker") << QByteArray("[Global]\r\nCompany=ZEVO\r\n") << 1;
    QTest::newRow("OEM, any case of names, blanks trimmed") << QByteArray("[global]\nCOMPANY =  VORN  \n") << 2;
    QTest::newRow("value compared exactly") << QByteArray("[Global]\nCompany=vorn\n") << 1;
    QTest::newRow("other section") << QByteArray("[Other]\nCompany=VORN\n") << 0;
    QTest::newRow("empty value") << QByteArray("[Global]\nCompany=\n") << 0;
    QTest::newRow("no key") << QByteArray("[Global]\nName=VORN\n") << 0;
    QTest::newRow("comment skipped") << QByteArray("[Global]\n;Company=ZEVO\nCompany=VORN\n") << 2;
    QTest::newRow("cut at 31 characters") << QByteArray("[Global]\nCompany=VORNVORNVORNVORNVORNVORNVORNVORNVORN\n") << 1;
    QTest::newRow("no file") << QByteArray("-") << 0;
  }
  void companySetting() {
    QFETCH(QByteArray, ini);
    QFETCH(int, company);
    QTemporaryDir dir;
    // The "-" row leaves the folder without a cfg.ini.
    if (ini != "-") WriteFile(dir.filePath("cfg.ini"), ini.toStdString());
    const auto c = ReadCompanySetting(Std(dir.path()));
    // No company reads as 0; otherwise the enum's value is compared as 1 or 2.
    QCOMPARE(c ? static_cast<int>(*c) : 0, company);
    // For the long row, ReadIniValue with a limit of 31 must return exactly 31 of the 36
    // characters.
    if (ini == "[Global]\nCompany=VORNVORNVORNVORNVORNVORNVORNVORNVORN\n") {
      QCOMPARE(ReadIniValue(Std(dir.filePath("cfg.ini")), "Global", "Company", 31)->size(), size_t(31));
    }
  }

  // WithFamilyExtension puts the family's extension (1 gives .ds1, 2 gives .ds2) in place of a
  // .ds1, .ds2 or other extension. It leaves .ssc alone, as well as paths with no period in their
  // last part and family 0. FamilyOfExtension maps only lower-case .ds1 and .ds2 to 1 and 2; every
  // other ending shown gives 0.
  void familyExtensions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("saved");  // WithFamilyExtension(path, family)
    QTest::addColumn<int>("selects");    // FamilyOfExtension(path)
    QTest::newRow("ds1 under 2D") << "/d/a.ds1" << 2 << "/d/a.ds2" << 1;
    QTest::newRow("ds2 under 1D") << "/d/a.ds2" << 1 << "/d/a.ds1" << 2;
    QTest::newRow("ssc stays") << "/d/b.ssc" << 2 << "/d/b.ssc" << 0;
    QTest::newRow("matching") << "/d/a.ds2" << 2 << "/d/a.ds2" << 2;
    QTest::newRow("other extension") << "/d/a.txt" << 1 << "/d/a.ds1" << 0;
    QTest::newRow("upper case is another extension") << "/d/a.DS2" << 2 << "/d/a.ds2" << 0;
    QTest::newRow("no period") << "/d/script" << 2 << "/d/script" << 0;
    QTest::newRow("period only in the folder") << "/d.x/script" << 2 << "/d.x/script" << 0;
    QTest::newRow("no family") << "/d/a.ds1" << 0 << "/d/a.ds1" << 1;
  }
  void familyExtensions() {
    QFETCH(QString, path);
    QFETCH(int, family);
    QFETCH(QString, saved);
    QFETCH(int, selects);
    QCOMPARE(QString::fromStdString(WithFamilyExtension(Std(path), family)), saved);
    QCOMPARE(FamilyOfExtension(Std(path)), selects);
  }

  // At level 2, SaveBytes puts the "'.v2' " marker in front of the text once. The marker stands on
  // a line of its own when the text starts with code, joins the first line when that line is a
  // comment, and is written alone with CR LF for empty text. Text already starting with the
  // marker, and every other level, is written unchanged with the flag false.
  void v2Marker_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("marked");
    QTest::newRow("code first: a line of its own") << QByteArray("Sub Main\r\nEnd Sub\r\n") << 2
                                                   << QByteArray("'.v2' \r\nSub Main\r\nEnd Sub\r\n") << true;
    QTest::newRow("comment first: joins it") << QByteArray("'Description:\r\nSub Main\r\n") << 2
                                             << QByteArray("'.v2' 'Description:\r\nSub Main\r\n") << true;
    QTest::newRow("already marked") << QByteArray("'.v2' 'x\r\n") << 2 << QByteArray("'.v2' 'x\r\n") << false;
    QTest::newRow("empty text") << QByteArray("") << 2 << QByteArray("'.v2' \r\n") << true;
    QTest::newRow("level 1") << QByteArray("Sub Main\r\n") << 1 << QByteArray("Sub Main\r\n") << false;
    QTest::newRow("level 6 is not 2") << QByteArray("Sub Main\r\n") << 6 << QByteArray("Sub Main\r\n") << false;
  }
  void v2Marker() {
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(QByteArray, written);
    QFETCH(bool, marked);
    // m starts opposite to the expected flag, so the comparison proves that SaveBytes wrote it.
    bool m = !marked;
    QCOMPARE(bytes_of(SaveBytes(text.toStdString(), level, m)), written);
    QCOMPARE(m, marked);
  }

  // Caption takes the name after the last '/' or '\' and adds '*' when the script is modified; an
  // empty path shows only "Editor".
  void captionsAndCommandLine() {
    QCOMPARE(Caption("/x/a.ds2", false), std::string("a.ds2 - Editor"));
    QCOMPARE(Caption("/x/a.ds2", true), std::string("a.ds2* - Editor"));
    QCOMPARE(Caption("C:\\x\\b.ssc", false), std::string("b.ssc - Editor"));
    QCOMPARE(Caption("", false), std::string("Editor"));
    struct Case {
      std::vector<std::string> args;
      int family;
      std::string path;
    };
    // Only "1" and "2" choose a family, and "3" and the bare word "abc" give nothing. A path, or
    // quoted text such as "ab", becomes the path with its quotes removed and its blanks kept.
    const Case cases[] = {
        {{}, 0, ""},
        {{"1"}, 1, ""},
        {{"2"}, 2, ""},
        {{"3"}, 0, ""},
        {{"abc"}, 0, ""},
        {{"/tmp/x.ds1"}, 0, "/tmp/x.ds1"},
        {{"\"/tmp/a b.ds2\""}, 0, "/tmp/a b.ds2"},
        {{"\"ab\""}, 0, "ab"},
    };
    for (const Case& c : cases) {
      const CommandLine cl = ParseCommandLine(c.args);
      QCOMPARE(cl.family, c.family);
      QCOMPARE(cl.path, c.path);
    }
  }

  // Each dump line is an eight-digit offset with "h:", then each of up to 16 bytes as two
  // lower-case hex digits and a blank, then "; " and the characters. A short line is padded with
  // three blanks per missing byte: "AB" leaves 14 missing, so 42 blanks. Bytes below 0x20 show as
  // '.', and 0x7F and above show as '?'. Lines are joined with CR LF, and empty data gives the
  // bare offset.
  void hexDump_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("dump");
    QTest::newRow("empty") << QByteArray() << QByteArray("00000000h:");
    QTest::newRow("AB") << QByteArray("AB") << QByteArray("00000000h: 41 42 ") + QByteArray(42, ' ') + "; AB";
    // Seven bytes leave nine missing, so the line gets 27 blanks.
    QTest::newRow("ABC123 CR") << QByteArray("ABC123\r")
                               << QByteArray("00000000h: 41 42 43 31 32 33 0d ") + QByteArray(27, ' ') + "; ABC123.";
    QTest::newRow("one full line") << QByteArray("0123456789:;<=>?")
                                   << QByteArray("00000000h: 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f ; 0123456789:;<=>?");
    // The second line starts at offset 0x10; its four bytes leave 12 missing, so it gets 36
    // blanks.
    QTest::newRow("second line, control and high bytes")
        << QByteArray("0123456789abcdef\x00\x7f\x80~", 20)
        << QByteArray("00000000h: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 ; 0123456789abcdef\r\n"
                      "00000010h: 00 7f 80 7e ") +
               QByteArray(36, ' ') + "; .??~";
  }
  void hexDump() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, dump);
    QCOMPARE(bytes_of(HexDump(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()))),
             dump);
  }

  void outputResultAndSummary() {
    // ShowOutputResult follows the dump's character rules: 0x00 and 0x1F become '.', 0x20 stays a
    // blank, and 0x7F and 0xFF become '?'.
    const uint8_t out[] = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0xFF, 'A'};
    QCOMPARE(ShowOutputResult(out, sizeof out), std::string(".. ~??A"));
    const uint8_t both[2] = {1, 1}, none[2] = {0, 0}, beeper[2] = {0, 1};
    // Every summary starts with "Finished.", two blanks, 42 '=' and CR LF, followed by the three
    // Sys flags as True or False.
    const std::string bar = "Finished.  " + std::string(42, '=') + "\r\n";
    QCOMPARE(RunSummary(1, both, 1), bar + "SysOutput: True  SysBeeper: True  SysIndicator: True");
    QCOMPARE(RunSummary(-1, none, -1), bar + "SysOutput: False  SysBeeper: False  SysIndicator: False");
    // The third call also appends the revision line and the firmware notice, each ended with CR
    // LF.
    QCOMPARE(RunSummary(2, beeper, 2), bar +
                                           "SysOutput: True  SysBeeper: True  SysIndicator: False\r\n"
                                           "Ferroquill Premium Rev : 1.00.02.0002\r\n"
                                           "Please make sure scanner firmware is updated.\r\n");
  }

  // The table has 53 rows in strictly rising control order, with one button per row. Each button
  // text starts with its Code ID as two hex digits before " | ", and LookupCodeId of the button's
  // control must equal that number.
  void codeIdTable() {
    QCOMPARE(kCodeIdTableSize, size_t(53));
    for (size_t i = 1; i < kCodeIdTableSize; ++i) QVERIFY(kCodeIdTable[i - 1].control < kCodeIdTable[i].control);
    QCOMPARE(SymbologyButtons().size(), size_t(53));
    int frames[4] = {0, 0, 0, 0};
    for (const SymbologyButton& b : SymbologyButtons()) {
      // The two hexadecimal digits in front of " | " are the button's Code ID.
      QCOMPARE(std::string(b.text).substr(2, 3), std::string(" | "));
      // std::string(b.text, 2) takes just the first two characters of the text, which std::stoi
      // reads in base 16.
      QCOMPARE(LookupCodeId(b.control), static_cast<int32_t>(std::stoi(std::string(b.text, 2), nullptr, 16)));
      // Buttons are counted by the integer value of their frame; index 3 is the place outside the
      // three frames.
      ++frames[static_cast<int>(b.frame)];
    }
    QCOMPARE(frames[3], 1);  // "None" outside the three frames
    QCOMPARE(LookupCodeId(1092), 0x18);
    QCOMPARE(LookupCodeId(1014), 0x01);
    QCOMPARE(LookupCodeId(1104), 0x44);
    QCOMPARE(LookupCodeId(1097), 0x00);
    // Control numbers that have no row give -1.
    for (int missing : {1000, 1013, 1067, 1084, 1094, 1095, 1105}) QCOMPARE(LookupCodeId(missing), -1);
    QCOMPARE(SymbologyLabel(1092), std::string("Codablock F"));
    QCOMPARE(SymbologyLabel(1057), std::string("QR Code/ Micro QR Code"));
    QCOMPARE(SymbologyLabel(1097), std::string("None"));
  }

  // SaveSymbology returns the new label only when the selection changes to a control that has a
  // row. It then stores that row's Code ID and control in the settings; the default selection is
  // 1097.
  void symbologySave() {
    EditorSettings s;
    QVERIFY(!SaveSymbology(s, 1097));  // unchanged selection
    QCOMPARE(s.code_label, std::string("None"));
    QCOMPARE(*SaveSymbology(s, 1092), std::string("Codablock F"));
    QCOMPARE(s.code_id, 0x18);
    QCOMPARE(s.symbology_id, 1092);
    QVERIFY(!SaveSymbology(s, 1092));  // the same again: nothing changes
    QVERIFY(!SaveSymbology(s, 1084));  // no row
    QCOMPARE(s.code_id, 0x18);
    QCOMPARE(*SaveSymbology(s, 1097), std::string("None"));
    QCOMPARE(s.code_id, 0);
  }

  // ListComPorts lists the port names in the given order and selects the index of the stored port
  // number, or index 0 when that port is gone.
  void portAndBaudLists() {
    const std::vector<kv::PortInfo> ports = {{3, "COM3", "/dev/a"}, {7, "COM7", "/dev/b"}, {12, "COM12", "/dev/c"}};
    ListChoice c = ListComPorts(ports, 7);
    QCOMPARE(c.entries, (std::vector<std::string>{"COM3", "COM7", "COM12"}));
    QCOMPARE(c.selected, 1);
    QCOMPARE(ListComPorts(ports, 1).selected, 0);  // the stored port is gone: the first
    // With no ports the list holds one empty entry, which NoPortListed detects; a real list is not
    // taken for that case, even when the stored port is 0.
    c = ListComPorts({}, 7);
    QCOMPARE(c.entries, std::vector<std::string>{""});
    QCOMPARE(c.selected, 0);
    QVERIFY(NoPortListed(c));
    QVERIFY(!NoPortListed(ListComPorts(ports, 0)));
    // The baud list holds eight rates, from 115200 down to 1200. 9600 is at index 4, and a rate
    // not in the list, such as 0 or 14400, selects index 0.
    const ListChoice b = FillBaudList(9600);
    QCOMPARE(b.entries, (std::vector<std::string>{"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"}));
    QCOMPARE(b.selected, 4);
    QCOMPARE(FillBaudList(0).selected, 0);
    QCOMPARE(FillBaudList(14400).selected, 0);

    EditorSettings s;
    // StoreInputSource takes the number after "COM" and the rate from the shown texts; empty texts
    // store 0 for both.
    StoreInputSource(s, true, "COM7", "9600");
    QCOMPARE(s.live_input, 1);
    QCOMPARE(s.com_port, 7);
    QCOMPARE(s.baud, 9600);
    StoreInputSource(s, false, "COM3", "1200");
    QCOMPARE(s.live_input, 0);
    QCOMPARE(s.com_port, 7);  // a disabled input keeps the port
    StoreInputSource(s, true, "", "");
    QCOMPARE(s.com_port, 0);
    QCOMPARE(s.baud, 0);
    // The live port text is the port name, a colon, the rate and a trailing comma.
    QCOMPARE(LivePortText(7, 115200), std::string("COM7:115200,"));
  }

  // Tab stops come every four columns, and a tab counts as one column. Tab inserts 4 - column % 4
  // blanks, so column 5 gets 3. Shift+Tab deletes only the blanks or tab just before the caret,
  // back to the previous stop and at most four: after "ab   " the caret is at 5 and the stop at 4,
  // so one blank goes.
  void softTabs_data() {
    QTest::addColumn<QString>("before");  // the line up to the caret
    QTest::addColumn<int>("tab");         // blanks a Tab inserts there
    QTest::addColumn<int>("backtab");     // characters Shift+Tab deletes
    QTest::newRow("column 0") << "" << 4 << 0;
    QTest::newRow("column 5") << "abcde" << 3 << 0;
    QTest::newRow("six blanks") << "      " << 2 << 2;
    QTest::newRow("four blanks") << "    " << 4 << 4;
    QTest::newRow("eight blanks: at most four") << "        " << 4 << 4;
    QTest::newRow("text then two blanks") << "x  " << 1 << 2;
    QTest::newRow("a tab") << "ab\t" << 1 << 1;
    QTest::newRow("blank run cut by column") << "ab   " << 3 << 1;
  }
  void softTabs() {
    QFETCH(QString, before);
    QFETCH(int, tab);
    QFETCH(int, backtab);
    // The column is the count of UTF-16 units before the caret.
    const size_t column = static_cast<size_t>(before.size());
    QCOMPARE(TabBlanks(column), tab);
    QCOMPARE(ShiftTabDelete(std::u16string_view(reinterpret_cast<const char16_t*>(before.utf16()), column), column),
             backtab);
  }

  // ErrorLineNumber reads the number between "(" and ")" after ">>> Error at line ". A message
  // without the parentheses, one with no ")" within 32 characters, or a short text gives 0.
  void errorLinesColumnAndLayout() {
    QCOMPARE(ErrorLineNumber(">>> Error at line (12): Syntax error \"x\""), 12);
    QCOMPARE(ErrorLineNumber(">>> Error at line (7): x"), 7);
    QCOMPARE(ErrorLineNumber(">>> Error : Main not found !"), 0);
    QCOMPARE(ErrorLineNumber(">>> Error at line 12: x"), 0);
    QCOMPARE(ErrorLineNumber(">>> Error at line (123456789012345"), 0);  // no ")" in 32 characters
    QCOMPARE(ErrorLineNumber("short"), 0);

    // With the flag false, the column comes from the first argument: 40 steps of 8 past 3 give
    // column 41, and one unit short still gives 41. With the flag true, the column is the third
    // argument plus one.
    QCOMPARE(ColumnOfCaret(3, false, 0), 1L);
    QCOMPARE(ColumnOfCaret(3 + 40 * 8, false, 50), 41L);
    QCOMPARE(ColumnOfCaret(3 + 40 * 8 - 1, false, 50), 41L);
    QCOMPARE(ColumnOfCaret(0, true, 50), 51L);

    // For an 800 by 600 area, the toolbar takes the top 24 and the status bar the bottom 23. The
    // output pane fills the 177 above the status bar, and the script box starts 60 in and runs
    // from under the toolbar down to y 400.
    const MainLayout l = LayoutFor(800, 600);
    QCOMPARE(l.script_edit, (Rect{60, 24, 740, 376}));
    QCOMPARE(l.output_pane, (Rect{0, 400, 800, 177}));
    QCOMPARE(l.status_bar, (Rect{0, 577, 800, 23}));
    QCOMPARE(l.toolbar, (Rect{0, 0, 5000, 24}));
    // The status bar parts end at 580 and 690; the third part's end is -1.
    QCOMPARE(l.status_part_ends[0], 580);
    QCOMPARE(l.status_part_ends[1], 690);
    QCOMPARE(l.status_part_ends[2], -1);
    // A window too small for all the parts gives the script box a height of 0 rather than a
    // negative one.
    QCOMPARE(LayoutFor(100, 100).script_edit.h, 0);

    QCOMPARE(ErrorMarkerY(12, 0, 24, 15), 24 + 15 * 11);
    QCOMPARE(ErrorMarkerY(12, 11, 24, 15), 24);
    QCOMPARE(ErrorMarkerY(12, 12, 24, 15), 0);  // scrolled above
    QCOMPARE(ErrorMarkerY(40, 0, 24, 15), 0);   // below the page
    QCOMPARE(ErrorMarkerY(0, 0, 24, 15), 0);
  }

  // CR LF pairs become a line break, while a lone CR or LF becomes the kLoneCr or kLoneLf
  // character, so the bytes come back exactly. A NUL ends the text. Other bytes map through code
  // page 1252, and the bytes it leaves undefined map to the code points of the same number.
  // ByteLength must equal the size that FromDisplay gives.
  void editText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("back");
    const QString cr(QChar(kv::edit_text::kLoneCr)), lf(QChar(kv::edit_text::kLoneLf));
    QTest::newRow("CR LF is a line break") << QByteArray("a\r\nb") << "a\nb" << QByteArray("a\r\nb");
    QTest::newRow("lone CR") << QByteArray("a\rb") << "a" + cr + "b" << QByteArray("a\rb");
    QTest::newRow("lone LF") << QByteArray("a\nb") << "a" + lf + "b" << QByteArray("a\nb");
    // The first CR has no LF after it and stays lone; the CR LF pair that follows is the line
    // break.
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << cr + "\n" << QByteArray("\r\r\n");
    QTest::newRow("LF CR") << QByteArray("\n\r") << lf + cr << QByteArray("\n\r");
    QTest::newRow("NUL ends the text") << QByteArray("ab\0cd", 5) << "ab" << QByteArray("ab");
    QTest::newRow("Windows-1252") << QByteArray("\x80\xe4\xff") << QString::fromUtf8("\u20ac\u00e4\u00ff")
                                  << QByteArray("\x80\xe4\xff");
    QTest::newRow("a byte 1252 leaves undefined") << QByteArray("\x81\x8d") << QString::fromUtf8("\u0081\u008d")
                                                  << QByteArray("\x81\x8d");
  }
  void editText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QByteArray, back);
    const std::u16string d = kv::edit_text::ToDisplay(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(QString::fromUtf16(d.data(), static_cast<qsizetype>(d.size())), shown);
    QCOMPARE(bytes_of(kv::edit_text::FromDisplay(d)), back);
    QCOMPARE(kv::edit_text::ByteLength(d), static_cast<size_t>(back.size()));
  }

  // Every byte from 1 to 255, plus mixed line ends, must survive the round trip; NUL is left out
  // because it ends the text.
  void everyByteSurvivesTheEdit() {
    std::string all;
    for (int b = 1; b < 256; ++b)
      if (b != '\r' && b != '\n') all += static_cast<char>(b);
    all += "\r\n\r\r\n\n";
    const std::u16string d = kv::edit_text::ToDisplay(all);
    QCOMPARE(kv::edit_text::FromDisplay(d), all);
    // Qt's own separators read as line breaks too.
    QCOMPARE(kv::edit_text::FromDisplay(u"a\u2029b\u2028c"), std::string("a\r\nb\r\nc"));
    // Position 4 is before "d": "ab" takes 2 bytes, the line break 2 bytes as CR LF, and "c" 1, so
    // the offset is 5.
    QCOMPARE(kv::edit_text::ByteOffsetOf(u"ab\ncd", 4), size_t(5));
    QCOMPARE(kv::edit_text::PositionOfByteOffset(u"ab\ncd", 5), size_t(4));
    QCOMPARE(kv::edit_text::PositionOfByteOffset(u"ab\ncd", 3), size_t(2));  // inside the CR LF pair
  }
};

EDITOR_TEST_CLASS(CoreRules)
#include "core_rules_test.moc"
