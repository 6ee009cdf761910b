// The simulation dialogs through the editor window: Run Script with its
// transcript and output, Hex View, Symbology Selection, Input Source with
// config.ini, input files, the scanner-family dialog, and the file dialogs.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QtTest>

#include "dialogs.h"
#include "editor_core/script_files.h"
#include "editor_test_support.h"
#include "platform/ports.h"
#include "test_main.h"

using namespace kv::editor;
using namespace kv::editor::test;

namespace {

// A port folder with COMn links to /dev/null (a character device), and a
// sysfs root where the legacy UART slots are empty, so only the links count.
struct PortFolder {
  // dir holds the COMn links and sysfs holds the fake tty tree; both folders are removed with the
  // struct.
  QTemporaryDir dir, sysfs;
  explicit PortFolder(std::initializer_list<int> ports) {
    for (int n : ports) QFile::link("/dev/null", dir.filePath(QStringLiteral("COM%1").arg(n)));
    // Four slots, ttyS0 to ttyS3, each get a type file holding 0.
    for (int i = 0; i < 4; ++i) {
      QDir(sysfs.path()).mkpath(QStringLiteral("class/tty/ttyS%1").arg(i));
      WriteFile(sysfs.filePath(QStringLiteral("class/tty/ttyS%1/type").arg(i)), "0\n");
    }
    // These variables point the port listing used by the dialogs at the two folders; the
    // destructor removes them, so later tests see the machine's own ports again.
    qputenv("KESTRAVON_PORT_DIR", dir.path().toUtf8());
    qputenv("KESTRAVON_SYSFS_ROOT", sysfs.path().toUtf8());
  }
  // The variables are unset before the member folders are deleted, because members are destroyed
  // after the destructor body runs.
  ~PortFolder() {
    qunsetenv("KESTRAVON_PORT_DIR");
    qunsetenv("KESTRAVON_SYSFS_ROOT");
  }
};

// The editor's file dialogs as the window runs them, looked at instead of shown.
struct FileDialogHost : QtUiHost {
  // These hold the values the last file dialog was set up with, read before it would be shown.
  QString folder, file;
  QStringList filters;
  QString selected_filter;
  // Any other dialog, and every file dialog once read, is rejected, so SaveFileName and
  // OpenFileName report no choice and nothing appears on screen.
  int RunModal(QDialog& d) override {
    auto* f = qobject_cast<QFileDialog*>(&d);
    if (!f) return QDialog::Rejected;
    f->setOption(QFileDialog::DontUseNativeDialog);
    folder = f->directory().absolutePath();
    // The first selected file is the name the dialog proposes.
    file = f->selectedFiles().value(0);
    filters = f->nameFilters();
    selected_filter = f->selectedNameFilter();
    return QDialog::Rejected;
  }
};

}  // namespace

class Dialogs : public QObject {
  Q_OBJECT
 private slots:
  // Runs a script through Run Script (dialog 135). Button 1000 runs it, box 1007 receives the
  // Print output followed by the run summary, and box 1006 receives the Output$ text, which is
  // empty here.
  void runScriptTranscript() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("r.ds2", "Sub Main\r\nPrint(\"a\" + Str(5))\r\nEnd Sub\r\n"));
    std::string debug, output;
    QString title;
    b.host.on_modal = [&](QDialog& d) {
      title = d.windowTitle();
      click(d, "1000");
      debug = Text(box(d, "1007"));
      output = Text(box(d, "1006"));
      return 0;
    };
    b.w->Command(kCmdRun);
    QCOMPARE(b.host.modals, std::vector<QString>{"135"});
    QCOMPARE(title, QStringLiteral("Run Script"));
    QCOMPARE(debug, "a5\nFinished.  " + std::string(42, '=') + "\r\nSysOutput: True  SysBeeper: True  SysIndicator: True");
    QCOMPARE(output, std::string());
    // The output pane only reports the parse, and the caption has no '*', so running does not mark
    // the script modified.
    QCOMPARE(Text(b.w->output_pane()), std::string("Parse succeeded.\r\n"));
    QCOMPARE(b.w->windowTitle(), QStringLiteral("r.ds2 - Editor"));
  }

  // Button 1001 opens Hex View (dialog 136), whose boxes 1098 and 1099 dump the input and the
  // output.
  void typedInputOutputAndHexView() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("h.ds2", "Sub Main\r\nOutput$ = Input$ + Chr(13)\r\nEnd Sub\r\n"));
    std::string in_hex, out_hex, output, empty_hex;
    b.host.on_modal = [&](QDialog& d) {
      if (d.objectName() == "136") {
        (empty_hex.empty() ? empty_hex : in_hex) = Text(box(d, "1098"));
        out_hex = Text(box(d, "1099"));
        return 0;
      }
      click(d, "1001");  // nothing yet: both dumps empty
      // Box 1005 holds the typed input.
      QTest::keyClicks(box(d, "1005"), "AB");
      click(d, "1000");
      output = Text(box(d, "1006"));
      click(d, "1001");
      return 0;
    };
    b.w->Command(kCmdRun);
    QCOMPARE(b.host.modals, (std::vector<QString>{"135", "136", "136"}));
    QCOMPARE(empty_hex, std::string("00000000h:"));
    // The trailing CR of the output is shown as '.'.
    QCOMPARE(output, std::string("AB."));
    QCOMPARE(in_hex, "00000000h: 41 42 " + std::string(42, ' ') + "; AB");
    // Three output bytes leave 13 missing, hence 39 blanks.
    QCOMPARE(out_hex, "00000000h: 41 42 0d " + std::string(39, ' ') + "; AB.");
  }

  // Setting SysOutput to False fails the run. Its summary says False, no output is shown or kept
  // in the session, and the state's level is -1.
  void failedRunShowsNoOutput() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("f.ds1", "Sub Main\r\nOutput$ = \"x\"\r\nSysOutput = False\r\nEnd Sub\r\n"));
    std::string debug, output;
    b.host.on_modal = [&](QDialog& d) {
      click(d, "1000");
      debug = Text(box(d, "1007"));
      output = Text(box(d, "1006"));
      return 0;
    };
    b.w->Command(kCmdRun);
    QVERIFY(debug.find("SysOutput: False") != std::string::npos);
    QCOMPARE(output, std::string());
    QCOMPARE(b.w->session().output_length(), size_t(0));
    QCOMPARE(b.w->state().level, -1);
  }

  // Button 1011 on the run dialog opens Symbology Selection (dialog 132), with one radio button
  // per table row. Picking 1092 and pressing 1015 stores that choice, and button 1011 takes its
  // label.
  void symbologySelection() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("s.ds2", "Sub Main\r\nEnd Sub\r\n"));
    QString label_before, label_after, label_again;
    int checked = 0;
    b.host.on_modal = [&](QDialog& d) {
      if (d.objectName() == "132") {
        auto* none = d.findChild<QAbstractButton*>("1097");
        // This is counted on each opening. Only the first opening, with the default selection, has
        // 1097 checked, so the count stays at 1.
        checked += none->isChecked() ? 1 : 0;
        DIALOG_COMPARE(d.findChildren<QRadioButton*>().size(), 53);
        click(d, "1092");
        click(d, "1015");
        return d.result();
      }
      auto* code = d.findChild<QPushButton*>("1011");
      label_before = code->text();
      code->click();
      label_after = code->text();
      code->click();  // the same symbology again
      label_again = code->text();
      return 0;
    };
    b.w->Command(kCmdRun);
    QCOMPARE(label_before, QStringLiteral("None"));
    QCOMPARE(checked, 1);
    QCOMPARE(label_after, QStringLiteral("Codablock F"));
    QCOMPARE(label_again, QStringLiteral("Codablock F"));
    QCOMPARE(b.w->settings().code_id, 0x18);
    QCOMPARE(b.w->settings().symbology_id, 1092);
    const std::string ini = b.get("config.ini");
    QCOMPARE(ini.size(), size_t(344));
    // Byte 272 holds the Code ID and 276 the label with its NUL, as in the settings record layout.
    QCOMPARE(static_cast<uint8_t>(ini[272]), uint8_t(0x18));
    QCOMPARE(ini.substr(276, 12), std::string("Codablock F\0", 12));
    // The run sees the Code ID.
    QVERIFY(b.open("c.ds2", "Sub Main\r\nOutput$ = Str(CodeId)\r\nEnd Sub\r\n"));
    std::string output;
    b.host.on_modal = [&](QDialog& d) {
      click(d, "1000");
      output = Text(box(d, "1006"));
      return 0;
    };
    b.w->Command(kCmdRun);
    // Code ID 0x18 is 24 in decimal, which the script outputs.
    QCOMPARE(output, std::string("24"));
  }

  // Input Source (dialog 134): ticking 1008 enables the port list 1003, filled with the two linked
  // ports, and the rate list 1004. Button 1 saves to config.ini.
  void inputSourceWritesConfig() {
    PortFolder ports({3, 7});
    WindowBench b;
    QVERIFY(b.start());
    b.host.on_modal = [&](QDialog& d) {
      auto* com = d.findChild<QCheckBox*>("1008");
      auto* port = d.findChild<QComboBox*>("1003");
      auto* baud = d.findChild<QComboBox*>("1004");
      DIALOG_VERIFY(!com->isChecked());
      DIALOG_VERIFY(!port->isEnabled());
      com->click();
      DIALOG_VERIFY(port->isEnabled() && baud->isEnabled());
      DIALOG_COMPARE(port->count(), 2);
      port->setCurrentText("COM7");
      baud->setCurrentText("9600");
      click(d, "1");
      return d.result();
    };
    b.w->Command(kCmdInputSource);
    QCOMPARE(b.host.modals, std::vector<QString>{"134"});
    const std::string ini = b.get("config.ini");
    QCOMPARE(ini.size(), size_t(344));
    QCOMPARE(ini.substr(0, 256), "ZEVO Edit Script Editor Setting Version0.1" + std::string(256 - 42, '\0'));
    // Live input 1, port 7 and 9600 (0x2580) are stored as little-endian integers.
    QCOMPARE(ini.substr(256, 12), std::string("\x01\0\0\0\x07\0\0\0\x80\x25\0\0", 12));
    // Opened again: the stored port and rate are selected; Cancel keeps them.
    b.host.on_modal = [&](QDialog& d) {
      DIALOG_VERIFY(d.findChild<QCheckBox*>("1008")->isChecked());
      DIALOG_COMPARE(d.findChild<QComboBox*>("1003")->currentText(), QStringLiteral("COM7"));
      DIALOG_COMPARE(d.findChild<QComboBox*>("1004")->currentText(), QStringLiteral("9600"));
      d.findChild<QCheckBox*>("1008")->click();
      click(d, "2");
      return d.result();
    };
    // Button 2 cancels, so unticking the box leaves live_input stored as 1.
    b.w->Command(kCmdInputSource);
    QCOMPARE(b.w->settings().live_input, 1);
  }

  // With no port, the box shows unticked even though live_input is stored as 1. Ticking it fails
  // with an error box, and OK stores live_input 0.
  void inputSourceWithoutPorts() {
    PortFolder ports({});
    // Any ports the machine has besides the folder would fill the list, so the test cannot run
    // there.
    if (!kv::list_serial_ports().empty()) QSKIP("this machine has serial ports of its own");
    WindowBench b;
    QVERIFY(b.start());
    b.w->settings().live_input = 1;  // stored on, but no port now
    b.host.on_modal = [&](QDialog& d) {
      auto* com = d.findChild<QCheckBox*>("1008");
      DIALOG_VERIFY(!com->isChecked());
      DIALOG_VERIFY(!d.findChild<QComboBox*>("1003")->isEnabled());
      com->click();
      DIALOG_VERIFY(!com->isChecked());
      click(d, "1");
      return d.result();
    };
    b.w->Command(kCmdInputSource);
    QCOMPARE(b.host.boxes.size(), size_t(1));
    QCOMPARE(b.host.boxes[0].text, std::string("No available COM Port."));
    QCOMPARE(b.host.boxes[0].icon, BoxIcon::kError);
    QCOMPARE(b.w->settings().live_input, 0);
  }

  // OpenBinaryFile returns -1 and shows a box for a missing file and for one of 0x4001 bytes. It
  // returns 0 for an empty file, a file with a NUL, and a file of exactly 0x4000 bytes. The file's
  // whole content becomes the input, though box 1005 shows it only up to the NUL.
  void binaryInputFiles() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("i.ds2", "Sub Main\r\nOutput$ = Input$\r\nEnd Sub\r\n"));
    b.put("zero.bin", "");
    b.put("nul.bin", std::string("AB\0CD", 5));
    b.put("big.bin", std::string(0x4001, 'q'));
    b.put("full.bin", std::string(0x4000, 'q'));
    // These names answer the open dialogs in this order, one per OpenBinaryFile call.
    b.host.open_names = {b.path("none.bin"), b.path("big.bin"), b.path("zero.bin"), b.path("nul.bin"),
                         b.path("full.bin")};
    std::vector<int> results;
    std::vector<std::string> shown, outputs;
    std::string hex_of_zero;
    b.host.on_modal = [&](QDialog& d) {
      if (d.objectName() == "136") {
        hex_of_zero = Text(box(d, "1098"));
        return 0;
      }
      auto& run = static_cast<RunScriptDialog&>(d);
      for (int i = 0; i < 5; ++i) {
        results.push_back(run.OpenBinaryFile());
        shown.push_back(Text(box(d, "1005")));
        // At i 2 the empty file is loaded, and its Hex View shows the bare offset.
        if (i == 2) click(d, "1001");
        // From i 3 on, the loaded file is run, so outputs 0 and 1 come from the NUL file and the
        // full one.
        if (i >= 3) {
          click(d, "1000");
          outputs.push_back(Text(box(d, "1006")));
        }
      }
      // Typing after a file: the typed text is the input.
      box(d, "1005")->clear();
      QTest::keyClicks(box(d, "1005"), "typed");
      click(d, "1000");
      outputs.push_back(Text(box(d, "1006")));
      return 0;
    };
    b.w->Command(kCmdRun);
    QCOMPARE(results, (std::vector<int>{-1, -1, 0, 0, 0}));
    QCOMPARE(b.host.boxes.size(), size_t(2));
    QCOMPARE(b.host.boxes[0].text, "Can not open file(2): " + b.path("none.bin"));
    QCOMPARE(b.host.boxes[1].text, "File is too large: " + b.path("big.bin"));
    QCOMPARE(b.host.open_filters[0][0].label, std::string("Input(*.bin)"));
    QCOMPARE(b.host.open_filters[0][1].label, std::string("All(*.*)"));
    QCOMPARE(hex_of_zero, std::string("00000000h:"));
    QCOMPARE(shown[3], std::string("AB"));  // shown up to the NUL
    // The NUL shows as '.' in the output.
    QCOMPARE(outputs[0], std::string("AB.CD"));  // the whole file is the input
    QCOMPARE(outputs[1], std::string(0x4000, 'q'));
    QCOMPARE(outputs[2], std::string("typed"));
  }

  // New's Save dialog and Open start in the documents folder, not in the
  // current (install) folder, unless that holds scripts of the dialog's kinds;
  // every file type shows its patterns once.
  void fileDialogsStartInTheDocumentsFolderWithEachPatternOnce() {
    // UserFolders gives the documents, home and install folders that the dialogs' starting folder
    // is compared with.
    UserFolders folders;
    FileDialogHost host;
    QVERIFY(!host.SaveFileName("New 1", SaveFilters(kFamily2D)));
    QCOMPARE(host.folder, folders.documents());
    // "New 1" as proposed, saved with the first type's extension.
    QCOMPARE(host.file, folders.documents() + QStringLiteral("/New 1.ds2"));
    QCOMPARE(host.filters, (QStringList{"Data Script (*.ds2)", "Security Script (*.ssc)"}));
    // The 3 selects the fourth pattern, counting from 0, which is the All pattern.
    QVERIFY(!host.OpenFileName(OpenFilters(), 3));
    QCOMPARE(host.folder, folders.documents());
    QCOMPARE(host.filters, (QStringList{"Data Script (*.ds1)", "Data Script (*.ds2)", "Security Script (*.ssc)",
                                        "All (*.ds1 *.ds2 *.ssc)"}));
    QCOMPARE(host.selected_filter, QStringLiteral("All (*.ds1 *.ds2 *.ssc)"));
    // A name with its folder keeps it.
    const QString elsewhere = folders.home.filePath(QStringLiteral("x.ds2"));
    QVERIFY(!host.SaveFileName(Std(elsewhere), SaveFilters(kFamily2D)));
    QCOMPARE(host.folder, folders.home.path());
    QCOMPARE(host.file, elsewhere);
    // A current folder with scripts of the dialog's kinds is where the user works.
    WriteFile(folders.install.filePath(QStringLiteral("a.ds1")), "Sub Main\r\nEnd Sub\r\n");
    QVERIFY(!host.OpenFileName(OpenFilters(), 3));
    QCOMPARE(host.folder, folders.install.path());
    QVERIFY(!host.SaveFileName("New 1", SaveFilters(kFamily1D)));
    QCOMPARE(host.folder, folders.install.path());
    QVERIFY(!host.SaveFileName("New 1", SaveFilters(kFamily2D)));  // no .ds2 or .ssc there
    QCOMPARE(host.folder, folders.documents());
  }

  // New for 2D scanners with "k1script" typed into its Save dialog saves the
  // new script as k1script.ds2, a name the Open dialog lists.
  void newScriptNamedWithoutAnExtensionGetsTheFamilysExtension() {
    UserFolders folders;
    // AskFamily always answers 2D, and each message box is recorded. On Save, the file dialog
    // types the name into Qt's own file-name field and accepts; on Open, it records the folder and
    // the patterns the file model filters by.
    struct Host : QtUiHost {
      QString typed;
      QStringList boxes;
      QString open_folder;
      QStringList open_patterns;
      int AskFamily(bool) override { return kFamily2D; }
      Answer Box(const std::string& text, const std::string&, BoxButtons, BoxIcon) override {
        boxes << QString::fromStdString(text);
        return Answer::kOk;
      }
      int RunModal(QDialog& d) override {
        auto* f = qobject_cast<QFileDialog*>(&d);
        if (!f) return QDialog::Rejected;
        f->setOption(QFileDialog::DontUseNativeDialog);
        f->show();
        if (f->acceptMode() == QFileDialog::AcceptSave) {
          auto* name = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          if (!name) return QDialog::Rejected;
          name->setText(typed);
          static_cast<QDialog*>(f)->accept();  // as the Save button does
          return f->result();
        }
        // Where the dialog lists, and the patterns its listing lets through.
        open_folder = f->directory().absolutePath();
        auto* model = f->findChild<QFileSystemModel*>();
        if (model) open_patterns = model->nameFilters();
        return QDialog::Rejected;
      }
    } host;
    QTemporaryDir dir;
    WriteCompany(dir);
    EditorWindow w(dir.path(), {}, host);
    QVERIFY(w.Start());
    host.typed = QStringLiteral("k1script");
    w.Command(kCmdNew);
    // No message box shows the save went through without a question or an error.
    QCOMPARE(host.boxes, QStringList());
    const QString saved = folders.documents() + QStringLiteral("/k1script.ds2");
    // The new script holds the template text, saved with .ds2 added to the typed name, and no file
    // without the extension is left.
    QCOMPARE(ReadFile(saved), kTemplate);
    QVERIFY(!QFile::exists(folders.documents() + QStringLiteral("/k1script")));
    QCOMPARE(w.windowTitle(), QStringLiteral("k1script.ds2 - Editor"));

    w.Command(kCmdOpen);
    QCOMPARE(host.open_folder, folders.documents());
    // QDir::match checks that at least one of the listing's patterns lets the saved name through.
    QVERIFY2(QDir::match(host.open_patterns, QStringLiteral("k1script.ds2")), qPrintable(host.open_patterns.join(u' ')));
  }

  // For both the editor and the OEM form, the dialog has its own object name and title, shows that
  // form's two series labels, and starts with 1106 checked, which OK returns as 1. Checking 1107
  // returns 2, and button 2 cancels with 0.
  void familyDialogs() {
    for (bool oem : {false, true}) {
      ScannerFamilyDialog d(nullptr, oem);
      QCOMPARE(d.objectName(), oem ? QStringLiteral("1108") : QStringLiteral("1105"));
      QCOMPARE(d.windowTitle(), oem ? QStringLiteral("Packager") : QStringLiteral("Editor"));
      QVERIFY(d.findChild<QAbstractButton*>("1106")->isChecked());
      QList<QLabel*> labels = d.findChildren<QLabel*>();
      QStringList texts;
      for (QLabel* l : labels) texts << l->text();
      QVERIFY(texts.contains(oem ? "(ORV 754 & 72x Series)" : "(Kestravon F, L & FM Series)"));
      QVERIFY(texts.contains(oem ? "(ORV 52x & 58x Series)" : "(Kestravon A & FA Series)"));
      d.show();
      click(d, "1");
      QCOMPARE(d.Choice(), 1);
    }
    ScannerFamilyDialog d(nullptr, false);
    d.show();
    click(d, "1107");
    click(d, "1");
    QCOMPARE(d.Choice(), 2);
    ScannerFamilyDialog c(nullptr, false);
    c.show();
    click(c, "2");
    QCOMPARE(c.Choice(), 0);
  }
};

EDITOR_TEST_CLASS(Dialogs)
#include "dialogs_test.moc"
