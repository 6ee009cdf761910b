// The packager: its rules below the window (limits, rows, moves, the security
// script, Pack through the real encrypt, Import, Clean, drops) and the window
// (start-up, layout, control states, row drawing, tips).
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <memory>

#include "fifo_feeder.h"
#include "packager_window.h"
#include "platform/text.h"
#include "scriptpkg/runner.h"
#include "test_main.h"
#include "tools_test_support.h"

using namespace kv::packager;
using kv::tools::test::ReadFile;
using kv::tools::test::ScriptedPackagerHost;
using kv::tools::test::ToolsFolder;
using kv::tools::test::WriteFile;

namespace {

std::string Utf8(const std::u16string& s) { return kv::text::to_utf8(s); }

// A packager over a temporary folder of scripts, with the real encrypt.
struct Bench {
  QTemporaryDir dir;
  ScriptedPackagerHost host;
  kv::SpawnRunner runner;
  kv::PrivateTempSpace temp;
  Packager core{ToolsFolder().toStdString(), host, runner, temp};

  explicit Bench(uint8_t platform = 0) { core.SetPlatform(platform); }
  std::string put(const QString& name, const std::string& bytes) {
    WriteFile(dir.filePath(name), bytes);
    return dir.filePath(name).toStdString();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& r : core.rows()) n.push_back(Utf8(r.name));
    return n;
  }
  std::string last_box() const { return host.boxes.empty() ? "" : host.boxes.back().text; }
  std::string pack(const QString& name) {
    host.save.push_back(dir.filePath(name).toStdString());
    core.Pack();
    return ReadFile(dir.filePath(name));
  }
  void clean() {
    host.yes_no_cancel.push_back(Answer::kYes);
    core.Clean();
  }
};

std::string DateOf(const std::string& path) {
  QProcess p;
  p.start(QStringLiteral("date"), {QStringLiteral("-r"), QString::fromStdString(path), QStringLiteral("+%m/%d/%Y  %H:%M")});
  p.waitForFinished();
  return p.readAllStandardOutput().trimmed().toStdString();
}

uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

}  // namespace

class PackagerCore : public QObject {
  Q_OBJECT
 private slots:
  void limitsOn1D() {
    Bench b;
    const std::string body(5000, 'A');
    const auto s1 = b.put("s1.ds1", body), s2 = b.put("s2.ds1", body), s3 = b.put("s3.ds1", std::string(100, 'B'));
    b.core.AddFiles({s1, s2});
    QCOMPARE(b.core.row_count(), size_t{2});
    QCOMPARE(b.core.running_size(), 10088u);
    QVERIFY(b.host.boxes.empty());
    b.core.AddFiles({s3});
    QCOMPARE(b.last_box(), std::string("Package size limit (10k) reached."));
    QVERIFY(b.host.boxes.back().icon == Icon::kError);
    QCOMPARE(b.core.row_count(), size_t{2});
    QCOMPARE(b.core.running_size(), 10088u);

    // The ninth script; the running size keeps only the eight.
    b.clean();
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(b.put(QStringLiteral("n%1.ds1").arg(i), "X = 1\r\n"));
    b.host.boxes.clear();
    b.core.AddFiles(nine);
    QCOMPARE(b.core.row_count(), size_t{8});
    QCOMPARE(b.host.texts(), std::vector<std::string>{"You have reached the limit of files."});
    QCOMPARE(b.core.running_size(), 8u * (7 + 44));

    // An empty file is reported and the other chosen files still come in.
    b.clean();
    b.host.boxes.clear();
    const auto empty = b.put("empty.ds1", "");
    b.core.AddFiles({b.put("a.ds1", "A = 1\r\n"), empty, b.put("b.ds1", "B = 2\r\n")});
    QCOMPARE(b.host.texts(), std::vector<std::string>{"Can not add an empty file: " + empty + "."});
    QCOMPARE(b.names(), (std::vector<std::string>{"a", "b"}));

    // Wrong extensions are refused silently; a name without one passes.
    b.host.boxes.clear();
    QCOMPARE(b.core.AddScriptToList(b.put("c.ds2", "C = 1\r\n")), -1);
    QCOMPARE(b.core.AddScriptToList(b.put("c.txt", "C = 1\r\n")), -1);
    QCOMPARE(b.core.AddScriptToList(b.put("c.DS1", "C = 1\r\n")), -1);
    QVERIFY(b.host.boxes.empty());
    QCOMPARE(b.core.AddScriptToList(b.put("noext", "D = 1\r\n")), 0);
    const std::string missing = b.dir.filePath("gone.ds1").toStdString();
    QCOMPARE(b.core.AddScriptToList(missing), -1);
    QCOMPARE(b.last_box(), "Can not open file(2): " + missing + ".");
    // Nor is a fifo a script, and nothing waits on it.
    const std::string fifo = b.dir.filePath("pipe.ds1").toStdString();
    QVERIFY(kv::test::make_fifo(fifo));
    QCOMPARE(kv::test::through_fifo(fifo, "E = 1\r\n", [&] { return b.core.AddScriptToList(fifo); }), -1);
    QCOMPARE(b.last_box(), "Can not open file(22): " + fifo + ".");
    QCOMPARE(b.names(), (std::vector<std::string>{"a", "b", "noext"}));
  }

  void largeScriptsOn2D() {
    Bench b(1);
    QCOMPARE(b.core.max_files(), size_t{16});
    // 40000 bytes after stripping: added, with the warning; the v2 flag is set.
    const auto big = b.put("big.ds2", std::string(40000, 'A'));
    QCOMPARE(b.core.AddScriptToList(big), 0);
    QCOMPARE(b.host.texts(),
             std::vector<std::string>{big + ".\r\nPlease ensure scanner F/W is supported.\r\n"
                                            "Scanner Ferroquill Premium Rev. 0.9-2.0-0.90.02\r\n"});
    QVERIFY(b.host.boxes.back().icon == Icon::kWarning);
    QCOMPARE(b.core.v2_flag(), uint8_t{2});
    // 131072 bytes after stripping: too large, and nothing changes but the warning.
    const auto huge = b.put("huge.ds2", std::string(131072, 'A'));
    b.host.boxes.clear();
    QCOMPARE(b.core.AddScriptToList(huge), -1);
    QCOMPARE(b.host.boxes.size(), size_t{2});
    QCOMPARE(b.last_box(), "File is too large: " + huge + ".");
    QCOMPARE(b.core.row_count(), size_t{1});
    QCOMPARE(b.core.running_size(), 40044u);
    // The flag is set before the limits are looked at: a refused script sets it too.
    Bench fresh(1);
    QCOMPARE(fresh.core.AddScriptToList(fresh.put("huge.ds2", std::string(131072, 'A'))), -1);
    QCOMPARE(fresh.core.v2_flag(), uint8_t{2});
    QCOMPARE(fresh.core.row_count(), size_t{0});
  }

  void rowTexts() {
    const std::pair<uint32_t, const char*> sizes[] = {{0, "0 B"},           {1, "1 B"},          {1024, "1024 B"},
                                                      {1025, "1.000 KB"},   {1536, "1.500 KB"}, {2047, "1.999 KB"},
                                                      {10240, "10.000 KB"}, {131071, "127.999 KB"}};
    for (const auto& [size, text] : sizes) QCOMPARE(Utf8(FormatSize(size)), std::string(text));
    QCOMPARE(Utf8(FormatNumber(1)), std::string("   1"));
    QCOMPARE(Utf8(FormatNumber(16)), std::string("   16"));

    Bench b;
    const auto path = b.put("dated.ds1", "'Description: two words\r\nA = 1\r\n");
    QCOMPARE(b.core.AddScriptToList(path), 0);
    const RowTexts& r = b.core.rows().front();
    QCOMPARE(Utf8(r.no), std::string("   1"));
    QCOMPARE(Utf8(r.name), std::string("dated"));
    QCOMPARE(Utf8(r.size), std::string("9 B"));  // CR LF, then "A = 1" CR LF
    QCOMPARE(Utf8(r.date.substr(0, kDateChars)), DateOf(path));
    QCOMPARE(Utf8(r.date.substr(kDateChars)), std::string(" two words"));
    QCOMPARE(Utf8(RowTip(r.date)), std::string(" two words"));
    QVERIFY(RowTip(r.date.substr(0, kDateChars)).empty());

    // The name cut: 10 pixels a character fits 16 characters; 3 fits 53, but at most 40 are kept.
    const auto ten = [](const std::u16string& s) { return static_cast<int>(s.size()) * 10; };
    const auto three = [](const std::u16string& s) { return static_cast<int>(s.size()) * 3; };
    const std::u16string sixty(60, u'n');
    QCOMPARE(CutName(u"sixteen_chars_ok", ten), std::u16string(u"sixteen_chars_ok"));
    QCOMPARE(CutName(u"seventeen_chars_x", ten), std::u16string(u"seventeen_chars_..."));
    QCOMPARE(CutName(sixty, three), std::u16string(40, u'n') + u"...");
    QCOMPARE(CutName(std::u16string(53, u'n'), three), std::u16string(53, u'n'));
  }

  void movesAndDeletes() {
    Bench b;
    for (const char* n : {"a", "b", "c", "d"}) b.core.AddScriptToList(b.put(QString(n) + ".ds1", std::string(n) + "=1\r\n"));
    QCOMPARE(b.core.MoveUp(1), 0);
    QCOMPARE(b.names(), (std::vector<std::string>{"b", "a", "c", "d"}));
    QCOMPARE(b.core.MoveDown(2), 3);
    QCOMPARE(b.names(), (std::vector<std::string>{"b", "a", "d", "c"}));
    QCOMPARE(b.core.MoveToBottom(0), 3);
    QCOMPARE(b.names(), (std::vector<std::string>{"a", "d", "c", "b"}));
    QCOMPARE(b.core.MoveToTop(2), 0);
    QCOMPARE(b.names(), (std::vector<std::string>{"c", "a", "d", "b"}));
    // Rows that cannot move stay.
    QCOMPARE(b.core.MoveUp(0), 0);
    QCOMPARE(b.core.MoveDown(3), 3);
    QCOMPARE(Utf8(b.core.rows()[3].no), std::string("   4"));
    // The list stays linked right to its tail: one more added goes last.
    b.core.AddScriptToList(b.put("e.ds1", "e=1\r\n"));
    QCOMPARE(b.names(), (std::vector<std::string>{"c", "a", "d", "b", "e"}));

    // Several rows: no selection afterwards; one row: the row now at its place.
    QVERIFY(b.core.DeleteRows({1, 3}).empty());
    QCOMPARE(b.names(), (std::vector<std::string>{"c", "d", "e"}));
    QCOMPARE(Utf8(b.core.rows()[2].no), std::string("   3"));
    QCOMPARE(b.core.DeleteRows({1}), std::vector<int>{1});
    QCOMPARE(b.core.DeleteRows({1}), std::vector<int>{0});
    QCOMPARE(b.names(), std::vector<std::string>{"c"});
    QCOMPARE(b.core.running_size(), 5u + 44);
    QVERIFY(b.core.DeleteRows({0}).empty());
    QCOMPARE(b.core.running_size(), 0u);
    QCOMPARE(b.core.MoveToBottom(0), 0);
  }

  void securityScript() {
    Bench b;
    const std::string long_name(40, 's');
    const auto sec = b.put(QString::fromStdString(long_name) + ".ssc", "'Description: guard\r\nS = 1\r\n");
    QCOMPARE(b.core.AddSecurityScript(sec), 0);
    QVERIFY(b.core.HasSecurity());
    QCOMPARE(Utf8(b.core.SecurityBoxText()), std::string(32, 's'));
    QCOMPARE(Utf8(b.core.SecurityTip()), std::string(" guard"));
    const uint32_t first = b.core.running_size();
    QCOMPARE(first, 9u + 44);
    // A replacement that cannot be opened changes nothing.
    QCOMPARE(b.core.AddSecurityScript(b.dir.filePath("none.ssc").toStdString()), -1);
    QVERIFY(b.core.HasSecurity());
    QCOMPARE(b.core.running_size(), first);
    // A refused replacement (empty) also removes the one set before.
    QCOMPARE(b.core.AddSecurityScript(b.put("empty.ssc", "")), -1);
    QVERIFY(!b.core.HasSecurity());
    QVERIFY(b.core.SecurityBoxText().empty());
    QCOMPARE(b.core.running_size(), 0u);
    // A replacement takes the place of the old one in the running size.
    QCOMPARE(b.core.AddSecurityScript(sec), 0);
    QCOMPARE(b.core.AddSecurityScript(b.put("two.ssc", "T = 22\r\n")), 0);
    QCOMPARE(Utf8(b.core.SecurityBoxText()), std::string("two"));
    QCOMPARE(b.core.running_size(), 8u + 44);
    b.core.DeleteSecurity();
    QVERIFY(!b.core.HasSecurity());
    QCOMPARE(b.core.running_size(), 0u);
    // Drops on the box: only .ssc files.
    b.core.DropOnSecurity({b.put("x.txt", "X=1\r\n"), b.put("g.ssc", "G=1\r\n")});
    QCOMPARE(Utf8(b.core.SecurityBoxText()), std::string("g"));
  }

  void packThroughEncrypt() {
    Bench b;
    b.core.AddScriptToList(b.put("first.ds1", "'Description: one\r\nA = 1 ' note\r\n"));
    b.core.AddScriptToList(b.put("second.ds1", "B = 2\r\n"));
    b.core.AddSecurityScript(b.put("guard.ssc", "S = 3\r\n"));
    b.pack("out.SCP");
    const std::string file = ReadFile(b.dir.filePath("out.scp"));
    const uint32_t c = 3, S = 10 + 7 + 7;  // stripped: CR LF "A = 1 " CR LF; "B = 2" CR LF; "S = 3" CR LF
    const uint32_t L = 24 + 44 * c + S + 8;
    QCOMPARE(file.size(), size_t{24 + 300 * c + 1024 + L});
    const std::string written = b.dir.filePath("out.scp").toStdString();
    QCOMPARE(b.last_box(), "Package out.scp has been saved to " + written + ".");
    QVERIFY(b.host.boxes.back().icon == Icon::kInformation);
    QCOMPARE(U32(file, 0), 0x20130712u);
    QCOMPARE(file[12], char{0});
    QCOMPARE(file[13], char{0});
    QCOMPARE(U32(file, 8), 24 + 300 * c);
    QCOMPARE(file.substr(24 + 44 * c, 4), std::string(" one"));

    // A script carrying the marker makes every later package v2, Clean or not.
    b.core.AddScriptToList(b.put("v2.ds1", "'.v2' \r\nC = 3\r\n"));
    QVERIFY(b.host.boxes.back().icon == Icon::kWarning);
    QCOMPARE(b.pack("v2.scp")[13], char{2});
    b.clean();
    QVERIFY(b.core.row_count() == 0 && !b.core.HasSecurity());
    b.core.AddScriptToList(b.put("plain.ds1", "D = 4\r\n"));
    QCOMPARE(b.pack("after_clean.scp")[13], char{2});

    // Nothing listed: Pack does nothing at all.
    Bench none;
    none.core.Pack();
    QVERIFY(none.host.boxes.empty());
  }

  void importAndClean() {
    Bench maker(1);
    maker.core.AddScriptToList(maker.put("one.ds1", "'Description: first\r\nA = 1\r\n"));
    maker.core.AddScriptToList(maker.put("two.ds2", "B = 2\r\n"));
    maker.core.AddSecurityScript(maker.put("sec.ssc", "S = 1\r\n"));
    maker.pack("pkg.scp");
    const std::string pkg = maker.dir.filePath("pkg.scp").toStdString();

    // The 1D packager is asked; Cancel keeps its own list.
    Bench b;
    b.core.AddScriptToList(b.put("mine.ds1", "M = 1\r\n"));
    b.host.ok_cancel.push_back(false);
    QVERIFY(!b.core.ImportPath(pkg));
    QCOMPARE(b.host.questions.back(),
             std::string("The selected package does not match current platform, do you want to change to Ferroquill "
                         "Premium 2.0 platform?"));
    QCOMPARE(b.names(), std::vector<std::string>{"mine"});
    QVERIFY(!b.core.view_only());
    // A damaged package leaves an editable list as it was.
    QVERIFY(!b.core.ImportPath(b.put("bad.scp", std::string(30, 'x'))));
    QCOMPARE(b.last_box(), std::string("Unkonw packet !"));
    QCOMPARE(b.names(), std::vector<std::string>{"mine"});

    // OK: the platform changes, the list is for viewing, dates are the package's.
    QVERIFY(b.core.ImportPath(pkg));
    QCOMPARE(b.core.platform(), uint8_t{1});
    QCOMPARE(std::string(b.core.PlatformName()), std::string("2D Scanner"));
    QCOMPARE(b.core.max_files(), size_t{16});
    QVERIFY(b.core.view_only());
    QCOMPARE(b.names(), (std::vector<std::string>{"one", "two"}));
    QCOMPARE(Utf8(b.core.rows()[0].date.substr(0, kDateChars)), DateOf(pkg));
    QCOMPARE(Utf8(RowTip(b.core.rows()[0].date)), std::string(" first"));
    QCOMPARE(Utf8(b.core.SecurityBoxText()), std::string("sec"));
    QCOMPARE(b.core.running_size(), (9u + 44) + (7u + 44) + (7u + 44));
    ControlStates only;
    only.clean = true;
    QCOMPARE(b.core.States({0}), only);
    // Nothing is added, dropped, moved or packed while viewing.
    b.core.DropOnList({b.put("drop.ds1", "D=1\r\n")});
    QCOMPARE(b.core.row_count(), size_t{2});
    QVERIFY(b.core.DeleteRows({0}) == std::vector<int>{0});
    QCOMPARE(b.core.MoveUp(1), 1);

    // Clean asks; No keeps everything, Yes empties and leaves the view.
    b.host.yes_no_cancel.push_back(Answer::kNo);
    b.core.Clean();
    QCOMPARE(b.host.questions.back(), std::string("Are you sure you want to remove all the scripts ?"));
    QCOMPARE(b.core.row_count(), size_t{2});
    b.clean();
    QCOMPARE(b.core.row_count(), size_t{0});
    QVERIFY(!b.core.view_only() && !b.core.HasSecurity());
    QCOMPARE(b.core.running_size(), 0u);
    QCOMPARE(b.core.platform(), uint8_t{1});

    // A failed import that empties the list leaves the view with it.
    QVERIFY(b.core.ImportPath(pkg));
    std::string broken = ReadFile(QString::fromStdString(pkg));
    broken[24 + 44 + 8] = 7;  // the second entry's type
    QVERIFY(!b.core.ImportPath(b.put("broken.scp", broken)));
    QCOMPARE(b.last_box(), std::string("Wrong script type !"));
    QCOMPARE(b.core.row_count(), size_t{0});
    QVERIFY(!b.core.view_only() && !b.core.HasSecurity());
    QCOMPARE(b.core.running_size(), 0u);
  }

  void dropsOnTheList() {
    Bench b;
    b.core.DropOnList({b.put("skip.ds2", "S=1\r\n"), b.put("readme.txt", "R=1\r\n"), b.put("a.ds1", "A=1\r\n"),
                       b.put("later.txt", "L=1\r\n"), b.put("c.ds1", "C=1\r\n")});
    // The .ds2 and the first text file are skipped; after a script the text
    // file goes to the add, whose silent refusal ends the drop.
    QCOMPARE(b.names(), std::vector<std::string>{"a"});
    QVERIFY(b.host.boxes.empty());
    b.core.DropOnList({b.put("d.ds1", "D=1\r\n"), b.put("plain", "P=1\r\n")});
    QCOMPARE(b.names(), (std::vector<std::string>{"a", "d", "plain"}));
  }
};

class PackagerUi : public QObject {
  Q_OBJECT

  struct WindowBench {
    QTemporaryDir dir;
    ScriptedPackagerHost host;
    kv::SpawnRunner runner;
    kv::PrivateTempSpace temp;
    std::unique_ptr<kv::packager::PackagerWindow> w;
    explicit WindowBench(const std::string& cfg = "[Global]\r\nCompany=ZEVO\r\n") {
      if (!cfg.empty()) WriteFile(dir.filePath("cfg.ini"), cfg);
      w = std::make_unique<kv::packager::PackagerWindow>(dir.path(), host, runner, temp);
    }
    std::string put(const QString& name, const std::string& bytes) {
      WriteFile(dir.filePath(name), bytes);
      return dir.filePath(name).toStdString();
    }
    bool enabled(int id) const { return w->button(id)->isEnabled(); }
    void select(int row) { w->list()->SelectOnly(row); }
  };

 private slots:
  void startUp() {
    {
      WindowBench b("[Global]\r\nOther=1\r\n");
      QVERIFY(!b.w->Start());
      QCOMPARE(b.host.texts(), std::vector<std::string>{"Init file not found!"});
      QVERIFY(!QFile::exists(b.dir.filePath("cfg.ini")));
      QVERIFY(!b.w->isVisible());
    }
    {
      // The OEM variant's dialog; 2D chosen.
      WindowBench b("[Global]\r\nCompany=VORN\r\n");
      b.host.on_modal = [](QDialog& d) {
        auto* two = d.findChild<QRadioButton*>("140");
        if (!two || !d.findChild<QRadioButton*>("139")->isChecked()) return 0;
        two->setChecked(true);
        d.findChild<QPushButton*>("1")->click();
        return d.result();
      };
      QVERIFY(b.w->Start());
      QCOMPARE(b.host.modals, std::vector<QString>{"141"});
      QCOMPARE(b.w->core().platform(), uint8_t{1});
      QVERIFY(b.w->isVisible());
      QCOMPARE(b.w->windowTitle(), QStringLiteral("Packager"));
    }
    {
      WindowBench b;
      b.host.on_modal = [](QDialog& d) {
        d.findChild<QPushButton*>("2")->click();
        return d.result();
      };
      QVERIFY(!b.w->Start());
      QCOMPARE(b.host.modals, std::vector<QString>{"138"});
    }
  }

  void layout() {
    WindowBench b;
    b.host.platforms.push_back(1);
    QVERIFY(b.w->Start());
    QCOMPARE(b.w->size(), QSize(648, 468));
    // Each button 8 pixels wider than the old 93, so that the longest
    // caption, "Move to Bottom", keeps a margin inside its edges.
    const std::tuple<int, QString, QRect> buttons[] = {
        {134, "Import", {177, 15, 101, 24}},       {111, "Pack", {288, 15, 101, 24}},
        {112, "Clean", {399, 15, 101, 24}},        {113, "About", {510, 15, 101, 24}},
        {114, "Add", {510, 72, 101, 24}},          {115, "Delete", {510, 120, 101, 24}},
        {116, "Move Up", {510, 168, 101, 24}},     {117, "Move Down", {510, 216, 101, 24}},
        {118, "Move to Top", {510, 264, 101, 24}}, {119, "Move to Bottom", {510, 312, 101, 24}},
        {120, "Add", {399, 381, 101, 24}},         {121, "Delete", {510, 381, 101, 24}}};
    for (const auto& [id, text, rect] : buttons) {
      QPushButton* button = b.w->button(id);
      QVERIFY(button);
      QCOMPARE(button->text(), text);
      QCOMPARE(button->geometry(), rect);
      // The caption as drawn, in the window's face, clear of both edges.
      const int caption = QFontMetrics(button->font()).horizontalAdvance(text);
      QVERIFY2(rect.width() - caption >= 2 * 5, qPrintable(text + QStringLiteral(": %1 px").arg(caption)));
    }
    QCOMPARE(b.w->list()->geometry(), QRect(40, 73, 451, 262));
    QCOMPARE(b.w->security_box()->geometry(), QRect(40, 383, 337, 20));
    QCOMPARE(b.w->findChild<QGroupBox*>("132")->geometry(), QRect(20, 50, 603, 301));
    QCOMPARE(b.w->findChild<QGroupBox*>("133")->title(), QStringLiteral(" Security Script "));
    const int widths[] = {38, 206, 70, 133};
    const char* headers[] = {"NO.", "Name", "Size", "Date"};
    for (int c = 0; c < 4; ++c) {
      QCOMPARE(b.w->list()->columnWidth(c), widths[c]);
      QCOMPARE(b.w->list()->horizontalHeaderItem(c)->text(), QString::fromLatin1(headers[c]));
    }
    QCOMPARE(b.w->list()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    QStringList menu;
    for (QAction* a : b.w->popup()->actions()) menu << a->objectName() + "=" + a->text();
    QCOMPARE(menu, (QStringList{"32775=Add", "32772=Delete", "32773=Move Up", "32774=Move Down", "32776=Move to Top",
                                "32777=Move to Bottom"}));
    // The platform name is painted in black at (32, 19).
    const QImage shot = b.w->grab().toImage();
    int dark = 0;
    for (int y = 19; y < 36; ++y)
      for (int x = 32; x < 110; ++x) dark += qGray(shot.pixel(x, y)) < 60;
    QVERIFY2(dark > 30, qPrintable(QString::number(dark)));
  }

  void controlStates() {
    WindowBench b;
    b.host.platforms.push_back(1);
    QVERIFY(b.w->Start());
    // Nothing listed: only Import, About, Add and the security Add.
    for (int id : {134, 113, 114, 120}) QVERIFY(b.enabled(id));
    for (int id : {111, 112, 115, 116, 117, 118, 119, 121}) QVERIFY(!b.enabled(id));
    b.host.open.push_back({b.put("a.ds1", "A=1\r\n"), b.put("b.ds1", "B=2\r\n")});
    b.w->Command(kCmdAdd);
    QCOMPARE(b.w->list()->rowCount(), 2);
    b.select(0);
    QVERIFY(!b.enabled(116) && !b.enabled(118));
    QVERIFY(b.enabled(117) && b.enabled(119) && b.enabled(115) && b.enabled(111) && b.enabled(112));
    QVERIFY(!b.w->action(kMenuMoveUp)->isEnabled() && b.w->action(kMenuMoveBottom)->isEnabled());
    // Move Down through the menu: the row follows and stays selected.
    b.w->action(kMenuMoveDown)->trigger();
    QCOMPARE(b.w->list()->item(0, 1)->text(), QStringLiteral("b"));
    QCOMPARE(b.w->list()->SelectedRows(), std::vector<int>{1});
    QVERIFY(b.enabled(116) && !b.enabled(117));
    // Delete the selected row: the last row is selected and the list has the focus.
    b.w->activateWindow();
    b.w->button(kCmdDelete)->click();
    QCOMPARE(b.w->list()->rowCount(), 1);
    QCOMPARE(b.w->list()->SelectedRows(), std::vector<int>{0});

    // After Import only Import, Clean and About.
    QTemporaryDir other;
    {
      Bench maker(1);
      maker.core.AddScriptToList(maker.put("x.ds1", "X=1\r\n"));
      maker.pack("x.scp");
      QFile::copy(maker.dir.filePath("x.scp"), other.filePath("x.scp"));
    }
    b.host.open.push_back({other.filePath("x.scp").toStdString()});
    b.w->Command(kCmdImport);
    QVERIFY(b.w->core().view_only());
    const std::pair<int, bool> viewing[] = {{134, true},  {112, true},  {113, true},  {111, false},
                                            {114, false}, {115, false}, {116, false}, {117, false},
                                            {118, false}, {119, false}, {120, false}, {121, false}};
    for (const auto& [id, on] : viewing) QVERIFY2(b.enabled(id) == on, qPrintable(QString::number(id)));
    b.select(0);
    for (int id : {115, 116, 117}) QVERIFY(!b.enabled(id));
  }

  void rowsAsDrawn() {
    WindowBench b;
    b.host.platforms.push_back(2);
    QVERIFY(b.w->Start());
    b.host.open.push_back({b.put("first.ds1", "'Description: the tip text\r\nA=1\r\n"), b.put("second.ds1", "B=2\r\n")});
    b.w->Command(kCmdAdd);
    b.select(1);
    QCoreApplication::processEvents();
    ScriptListView* list = b.w->list();
    const QImage shot = list->viewport()->grab().toImage();
    const int row_h = list->rowHeight(0);
    QCOMPARE(row_h, list->fontMetrics().height() + 4 + 3);
    // The selected row is filled blue; separators at x 38, 244 and 314.
    QCOMPARE(QColor(shot.pixel(200, row_h + row_h / 2)).rgb(), QColor(kSelectedFill).rgb());
    for (int x : {38, 244, 314}) QCOMPARE(QColor(shot.pixel(x, row_h / 2)).rgb(), QColor(kSeparator).rgb());
    QCOMPARE(QColor(shot.pixel(100, row_h - 1)).rgb(), QColor(kSeparator).rgb());
    // The tip shows the description only.
    QVERIFY(list->item(0, 1)->toolTip().contains(QStringLiteral("the tip text")));
    QVERIFY(!list->item(0, 1)->toolTip().contains(list->item(0, 3)->text().left(17)));
    QVERIFY(list->item(1, 3)->toolTip().isEmpty());
    QCOMPARE(list->item(0, 3)->text().left(17).size(), 17);
    // More rows than a page: the Date column narrows for the scroll bar.
    QCOMPARE(list->columnWidth(3), 133);
    std::vector<std::string> more;
    for (int i = 0; i < 14; ++i) more.push_back(b.put(QStringLiteral("m%1.ds1").arg(i), "M=1\r\n"));
    b.host.open.push_back(more);
    b.w->Command(kCmdAdd);
    QCOMPARE(list->rowCount(), 16);
    QVERIFY(list->RowsExceedPage());
    QCOMPARE(list->columnWidth(3), 115);
    // The About dialog.
    b.w->Command(kv::packager::kCmdAbout);
    QCOMPARE(b.host.modals.back(), QStringLiteral("103"));
  }

  // The platform dialog centres over the main window, which stands centred
  // on the screen by then.
  void platformDialogInTheScreenCentre() {
    WindowBench b;
    QPoint window_centre, dialog_centre;
    b.host.on_modal = [&](QDialog& d) {
      window_centre = b.w->frameGeometry().center();
      dialog_centre = d.frameGeometry().center();
      d.findChild<QPushButton*>("1")->click();
      return d.result();
    };
    QVERIFY(b.w->Start());
    const QPoint screen_centre = QGuiApplication::primaryScreen()->geometry().center();
    QVERIFY2((window_centre - screen_centre).manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(window_centre.x()).arg(window_centre.y())));
    QVERIFY2((dialog_centre - screen_centre).manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(dialog_centre.x()).arg(dialog_centre.y())));
  }

  // Add, the security script's Add, Import and Save open where the editor
  // saves (the documents folder), not in the packager's own folder, unless
  // that holds files of the dialog's kind.
  void fileDialogsStartInTheDocumentsFolder() {
    struct DialogHost : QtPackagerHost {
      QStringList folders;
      int RunModal(QDialog& d) override {
        if (auto* f = qobject_cast<QFileDialog*>(&d)) folders << f->directory().absolutePath();
        return QDialog::Rejected;
      }
    } host;
    kv::editor::test::UserFolders user;
    const FileFilter scripts{"Script(*.ds1; *.ds2)", "*.ds1;*.ds2"}, security{"Security Script(*.ssc)", "*.ssc"},
        package{"Package(*.scp)", "*.scp"};
    QVERIFY(host.OpenFiles(scripts, true).empty());
    QVERIFY(host.OpenFiles(security, false).empty());
    QVERIFY(host.OpenFiles(package, false).empty());
    QVERIFY(!host.SaveFile(package));
    QCOMPARE(host.folders, QStringList(4, user.documents()));
    WriteFile(user.install.filePath(QStringLiteral("a.ds2")), "Sub Main\r\nEnd Sub\r\n");
    host.folders.clear();
    QVERIFY(host.OpenFiles(scripts, true).empty());
    QVERIFY(host.OpenFiles(security, false).empty());
    QCOMPARE(host.folders, (QStringList{user.install.path(), user.documents()}));
  }

  // A package name typed without an extension gets ".scp"; the file type
  // shows its pattern once.
  void saveDialogAddsThePackageExtension() {
    struct DialogHost : QtPackagerHost {
      QString type;
      QStringList filters;
      int RunModal(QDialog& d) override {
        auto* f = qobject_cast<QFileDialog*>(&d);
        if (!f) return QDialog::Rejected;
        filters = f->nameFilters();
        f->setOption(QFileDialog::DontUseNativeDialog);
        f->show();
        auto* name = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return QDialog::Rejected;
        name->setText(type);
        static_cast<QDialog*>(f)->accept();  // QFileDialog::accept checks and completes the name
        return f->result();
      }
    } host;
    QTemporaryDir dir;
    for (const auto& [typed, chosen] : {std::pair<QString, QString>{"out", "out.scp"}, {"out.scp", "out.scp"}}) {
      host.type = dir.filePath(typed);
      const auto path = host.SaveFile({"Package(*.scp)", "*.scp"});
      QVERIFY(path.has_value());
      QCOMPARE(QString::fromStdString(*path), dir.filePath(chosen));
      QCOMPARE(host.filters, QStringList{QStringLiteral("Package (*.scp)")});
    }
  }
};

EDITOR_TEST_CLASS(PackagerCore)
EDITOR_TEST_CLASS(PackagerUi)

#include "packager_test.moc"
