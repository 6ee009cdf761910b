// The document controller over a fake view, scripted questions and the real
// file system in a temporary folder: New, Open, Save, Close, Parse, the
// reload question, families and their extensions, the V2 marker, limits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest/QtTest>
#include <memory>

#include "editor_core/document.h"
#include "fifo_feeder.h"
#include "editor_test_support.h"
#include "platform/clock.h"
#include "replace_checks.h"
#include "save_turn_held.h"
#include "test_main.h"

using namespace kv::editor;
using namespace kv::editor::test;

namespace {

// Everything a controller needs, in a temporary folder.
struct Bench {
  QTemporaryDir dir;
  EditorSettings settings;
  EditorState state;
  ScriptSession session{state, settings};
  PosixFileStore files;
  FakeView view;
  ScriptedHost host;
  DocumentController doc{view, host, files, session, state};

  std::string path(const char* name) const { return Std(dir.filePath(name)); }
  void put(const char* name, const std::string& bytes) { WriteFile(dir.filePath(name), bytes); }
  std::string get(const char* name) const { return ReadFile(dir.filePath(name)); }
  // Moves a file's last-write time `seconds` ahead.
  void touch_later(const char* name, int seconds) {
    struct stat st;
    QVERIFY(stat(path(name).c_str(), &st) == 0);
    timespec t[2] = {st.st_atim, st.st_mtim};
    t[1].tv_sec += seconds;
    QVERIFY(utimensat(AT_FDCWD, path(name).c_str(), t, 0) == 0);
  }
};

}  // namespace

class Documents : public QObject {
  Q_OBJECT
 private slots:
  void newWithPresetFamilyAsksNothing() {
    Bench b;
    b.state.family = 2;
    b.state.ask_family = false;
    QVERIFY(b.doc.NewScript());
    QCOMPARE(b.host.asked(), size_t(0));
    QCOMPARE(b.view.text, kTemplate);
    QCOMPARE(b.view.text.size(), size_t(38));
    QCOMPARE(b.view.caret, size_t(27));
    QVERIFY(b.view.modified);
    QVERIFY(b.view.commands);
    QVERIFY(b.doc.path().empty());
    QCOMPARE(b.view.caption, std::string("Editor"));
    // The first save asks for the name; a .ds1 name becomes .ds2 under the 2D family.
    b.host.save_names.push_back(b.path("a.ds1"));
    QVERIFY(b.doc.SaveScript(false));
    QCOMPARE(b.host.proposed.back(), std::string("New 1"));
    QCOMPARE(b.host.save_filters.back()[0].label, std::string("Data Script(*.ds2)"));
    QCOMPARE(b.host.save_filters.back()[1].label, std::string("Security Script(*.ssc)"));
    QCOMPARE(b.doc.path(), b.path("a.ds2"));
    QCOMPARE(b.get("a.ds2"), kTemplate);
    QCOMPARE(b.get("a.ds1"), std::string("<missing>"));
    QCOMPARE(b.view.caption, std::string("a.ds2 - Editor"));
    QVERIFY(!b.view.modified);
    // Save As a security script keeps .ssc.
    b.host.save_names.push_back(b.path("b.ssc"));
    QVERIFY(b.doc.SaveScript(true));
    QCOMPARE(b.doc.path(), b.path("b.ssc"));
    QCOMPARE(b.get("b.ssc"), kTemplate);
    QCOMPARE(b.state.family, 2);
  }

  void newAsksFamilyThenNameAndSavesTheTemplate() {
    Bench b;
    b.host.families.push_back(1);
    b.host.save_names.push_back(b.path("n.ds1"));
    QVERIFY(b.doc.NewScript());
    QCOMPARE(b.host.family_oem, std::vector<bool>{false});
    QCOMPARE(b.host.save_filters.back()[0].pattern, std::string("*.ds1"));
    QCOMPARE(b.state.family, 1);
    QCOMPARE(b.session.output_capacity(), size_t(256));
    QCOMPARE(b.get("n.ds1"), kTemplate);
    QCOMPARE(b.view.caption, std::string("n.ds1 - Editor"));
    QVERIFY(!b.view.modified);
    // Cancel at the family question or at the name stops New; the open script stays.
    b.view.text += "x";
    b.view.modified = true;
    b.host.answers.push_back(Answer::kNo);  // "Save changes?"
    b.host.families.push_back(0);
    QVERIFY(!b.doc.NewScript());
    QVERIFY(!b.doc.IsOpen());  // closed before the question, as asked
    b.host.families.push_back(2);
    QVERIFY(!b.doc.NewScript());  // no name given
    QCOMPARE(b.state.family, 2);
    QCOMPARE(b.session.output_capacity(), size_t(0x4000));
    QVERIFY(!b.doc.IsOpen());
  }

  void openSetsFamilyAndRefusesLargeFiles() {
    Bench b;
    b.put("x.ds1", "Sub Main\r\nEnd Sub\r\n");
    b.put("big.ds2", std::string(0x20000, 'a'));
    b.put("max.ds2", std::string(0x1FFFF, 'b'));
    b.put("s.ssc", "'s\r\n");
    QVERIFY(b.doc.OpenScript(b.path("x.ds1")));
    QCOMPARE(b.state.family, 1);
    QCOMPARE(b.view.caption, std::string("x.ds1 - Editor"));
    QVERIFY(b.view.commands);
    QVERIFY(!b.view.modified);
    QVERIFY(b.doc.needs_parse());

    QVERIFY(!b.doc.OpenScript(b.path("big.ds2")));
    QCOMPARE(b.host.boxes.back().text, "File is too large: " + b.path("big.ds2"));
    QCOMPARE(b.host.boxes.back().caption, std::string("Editor"));
    QCOMPARE(b.host.boxes.back().icon, BoxIcon::kError);
    // A refused file changes nothing: the script and the family stay.
    QCOMPARE(b.doc.path(), b.path("x.ds1"));
    QCOMPARE(b.state.family, 1);

    QVERIFY(!b.doc.OpenScript(b.path("none.ds2")));
    QCOMPARE(b.host.boxes.back().text, "Can not open file(2): " + b.path("none.ds2"));
    QCOMPARE(b.doc.path(), b.path("x.ds1"));
    // Nor is a fifo a script, and nothing waits on it.
    QVERIFY(kv::test::make_fifo(b.path("pipe.ds2")));
    QVERIFY(!kv::test::through_fifo(b.path("pipe.ds2"), "'s\r\n", [&] { return b.doc.OpenScript(b.path("pipe.ds2")); }));
    QCOMPARE(b.host.boxes.back().text, "Can not open file(22): " + b.path("pipe.ds2"));
    QCOMPARE(b.doc.path(), b.path("x.ds1"));

    QVERIFY(b.doc.OpenScript(b.path("max.ds2")));
    QCOMPARE(b.view.text.size(), size_t(0x1FFFF));
    QCOMPARE(b.state.family, 2);
    QVERIFY(b.doc.OpenScript(b.path("s.ssc")));
    QCOMPARE(b.state.family, 2);  // .ssc keeps the family

    // The Open dialog: four filters, the last selected.
    b.host.open_names.push_back(b.path("x.ds1"));
    QVERIFY(b.doc.OpenScript());
    QCOMPARE(b.host.open_filters.back().size(), size_t(4));
    QCOMPARE(b.host.open_filters.back()[3].label, std::string("All(*.ds1;*.ds2;*.ssc)"));
    QCOMPARE(b.host.open_selected.back(), 3);
  }

  void openAsksToSaveAModifiedScript() {
    Bench b;
    b.put("a.ds2", "'a\r\n");
    b.put("b.ds2", "'b\r\n");
    QVERIFY(b.doc.OpenScript(b.path("a.ds2")));
    b.view.text = "'changed\r\n";
    b.view.modified = true;
    b.host.answers.push_back(Answer::kCancel);
    QVERIFY(!b.doc.OpenScript(b.path("b.ds2")));
    QCOMPARE(b.host.boxes.back().text, std::string("Save changes?"));
    QCOMPARE(b.host.boxes.back().buttons, BoxButtons::kYesNoCancel);
    QCOMPARE(b.doc.path(), b.path("a.ds2"));
    b.host.answers.push_back(Answer::kYes);
    QVERIFY(b.doc.OpenScript(b.path("b.ds2")));
    QCOMPARE(b.get("a.ds2"), std::string("'changed\r\n"));
    QCOMPARE(b.view.text, std::string("'b\r\n"));
  }

  void saveRefusesTooLongTextBeforeTouchingTheFile() {
    Bench b;
    b.put("a.ds2", "'old\r\n");
    QVERIFY(b.doc.OpenScript(b.path("a.ds2")));
    b.view.text = std::string(0x20000, 'x');
    b.view.modified = true;
    QVERIFY(!b.doc.SaveScript(false));
    QCOMPARE(b.host.boxes.back().text, std::string("Out of memory."));
    QCOMPARE(b.host.boxes.back().icon, BoxIcon::kWarning);
    QCOMPARE(b.get("a.ds2"), std::string("'old\r\n"));  // not truncated
    QVERIFY(b.view.modified);
    b.view.text.resize(0x1FFFF);
    QVERIFY(b.doc.SaveScript(false));
    QCOMPARE(b.get("a.ds2").size(), size_t(0x1FFFF));
    // No temporary file is left behind.
    QCOMPARE(QDir(b.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }

  void saveThroughALinkReplacesTheFileItLeadsTo() {
    Bench b;
    b.put("real.ds2", "'old\r\n");
    QVERIFY(symlink("real.ds2", b.path("link.ds2").c_str()) == 0);
    QVERIFY(b.doc.OpenScript(b.path("link.ds2")));
    b.view.text = "'new\r\n";
    b.view.modified = true;
    QVERIFY(b.doc.SaveScript(false));
    struct stat st;
    QVERIFY(lstat(b.path("link.ds2").c_str(), &st) == 0);
    QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(b.get("real.ds2"), std::string("'new\r\n"));
    QCOMPARE(QDir(b.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
  }

  void scriptsAreReplacedThePlatformsWay() {
    PosixFileStore files;
    const auto faults = kv::test::replace_faults([&](const std::string& path) {
      int error = 0;
      return files.Replace(path, "'new\r\n", error);
    }, "a.ds2");
    QVERIFY2(faults.empty(), kv::test::joined(faults).c_str());
  }

  void saveFailureLeavesTheDocumentAsItWas() {
    Bench b;
    b.state.family = 2;
    b.state.ask_family = false;
    QVERIFY(b.doc.NewScript());
    b.host.save_names.push_back(b.path("no/such/folder/a.ds2"));
    QVERIFY(!b.doc.SaveScript(false));
    QCOMPARE(b.host.boxes.back().text, "Can not open file: " + b.path("no/such/folder/a.ds2"));
    QVERIFY(b.doc.path().empty());
    QVERIFY(b.view.modified);
    // Save without changes and level 0 does nothing; Save As always asks.
    b.host.save_names.push_back(b.path("a.ds2"));
    QVERIFY(b.doc.SaveScript(false));
    const size_t asked = b.host.proposed.size();
    QVERIFY(b.doc.SaveScript(false));
    QCOMPARE(b.host.proposed.size(), asked);
    QVERIFY(!b.doc.SaveScript(true));  // Save As cancelled
    QCOMPARE(b.host.proposed.size(), asked + 1);
    QCOMPARE(b.host.proposed.back(), b.path("a.ds2"));
  }

  // The old content a killed save of the script kept beside it is told when
  // the script is opened (which may hold part of that save) and after a save
  // that landed (as landed); a save that finds another save of the script
  // under way says so once its wait runs out (a clock run fast).
  void anInterruptedSavesOldCopyAndASaveUnderWayAreTold() {
    Bench b;
    b.put("a.ds2", "'half\r\n");
    b.put("a.ds2.old~", "'whole\r\n");
    const std::string note = "A save of this file was interrupted, and the file may hold part of it. Its whole old "
                             "content is kept in " +
                             b.path("a.ds2.old~") + ".";
    QVERIFY(b.doc.OpenScript(b.path("a.ds2")));
    QCOMPARE(b.host.boxes.back().text, note);
    b.view.text = "'new\r\n";
    b.view.modified = true;
    QVERIFY(b.doc.SaveScript(false));
    QCOMPARE(b.host.boxes.back().text, "The file is saved. An earlier save of it was interrupted; the content the file "
                                       "had before that save is still kept in " +
                                           b.path("a.ds2.old~") + ".");
    QCOMPARE(b.host.boxes.size(), size_t(2));

    const int other = kv::test::hold_save_turn(b.path("a.ds2"));
    QVERIFY(other >= 0);
    const double scale = kv::clock::scale();
    kv::clock::set_scale(1000);
    b.view.modified = true;
    const bool saved = b.doc.SaveScript(false);
    kv::clock::set_scale(scale);
    ::close(other);
    QVERIFY(!saved);
    QCOMPARE(b.host.boxes.back().text, "Can not open file: " + b.path("a.ds2") +
                                           "\r\nAnother save of this file is under way; try again when it is done.\n" +
                                           note);
    QCOMPARE(b.get("a.ds2"), std::string("'new\r\n"));
    QCOMPARE(b.get("a.ds2.old~"), std::string("'whole\r\n"));
  }

  void parsePrintsTheVariablesNoteAndTheNextSaveWritesTheMarkerOnce() {
    Bench b;
    const std::string script = "Sub Main\r\nA10 = 1\r\nEnd Sub\r\n";
    b.put("v.ds2", script);
    QVERIFY(b.doc.OpenScript(b.path("v.ds2")));
    b.view.output = "old output";
    QCOMPARE(b.doc.ParseScript(), 6);
    QCOMPARE(b.view.output, std::string("Parse succeeded.\r\nVariables :\r\n"
                                        "Editor ver. 1.00.01.0004 : A0 ~ A9  & S1 ~ S10\r\n"
                                        "Editor ver. 1.00.01.0005 : A0 ~ A19 & S0 ~ S19\r\n"));
    QCOMPARE(b.state.level, 2);
    QVERIFY(!b.doc.needs_parse());
    QCOMPARE(b.doc.ParseScript(), 0);  // nothing changed since
    // The next save writes the marker as a line of its own: Sub Main stays code.
    QVERIFY(b.doc.SaveScript(false));
    QCOMPARE(b.get("v.ds2"), "'.v2' \r\n" + script);
    QCOMPARE(b.state.level, 0);
    b.view.modified = true;
    QVERIFY(b.doc.SaveScript(false));
    QCOMPARE(b.get("v.ds2"), script);  // once
    // The marked file parses as before and still starts with the marker.
    QVERIFY(b.doc.OpenScript(b.path("v.ds2")));
    b.put("m.ds2", "'.v2' \r\n" + script);
    QVERIFY(b.doc.OpenScript(b.path("m.ds2")));
    QCOMPARE(b.doc.ParseScript(), 6);
    QVERIFY(b.doc.SaveScript(false));
    QCOMPARE(b.get("m.ds2"), "'.v2' \r\n" + script);  // already there: unchanged
  }

  void parseSavesFirstAndKeepsNeedsParseOnFailure() {
    Bench b;
    b.put("p.ds1", "Sub Main\r\nEnd Sub\r\n");
    QVERIFY(b.doc.OpenScript(b.path("p.ds1")));
    b.view.text = "Sub Main\r\nA0 = \r\nEnd Sub\r\n";
    b.view.modified = true;
    QCOMPARE(b.doc.ParseScript(), -1);
    QCOMPARE(b.get("p.ds1"), b.view.text);  // saved before parsing
    QVERIFY(b.view.output.find(">>> Error at line (2): ") == 0);
    QVERIFY(b.doc.needs_parse());
    QCOMPARE(b.state.level, 0);  // a failed parse leaves the level
    QVERIFY(!b.doc.PrepareRun());
    b.view.text = "Sub Main\r\nEnd Sub\r\n";
    b.view.modified = true;
    QVERIFY(b.doc.PrepareRun());
    QCOMPARE(b.view.output, std::string("Parse succeeded.\r\n"));
    QCOMPARE(b.state.level, 1);
  }

  void parseChecksTheWholeText() {
    // A script past 65535 bytes is refused as a whole; its first 4464 bytes
    // (the length cut to 16 bits) would parse.
    Bench b;
    std::string script = "Sub Main\r\nEnd Sub\r\n";
    while (script.size() < 70000) script += "' padding padding padding padding padding padding padding\r\n";
    script.resize(70000);
    b.put("long.ds2", script);
    QVERIFY(b.doc.OpenScript(b.path("long.ds2")));
    QCOMPARE(b.doc.ParseScript(), -1);
    QCOMPARE(b.view.output, std::string(">>> Script is too long !\r\n"));
  }

  void captionMarkAndClose() {
    Bench b;
    b.put("c.ds2", "'c\r\n");
    QVERIFY(b.doc.OpenScript(b.path("c.ds2")));
    b.doc.MarkModified();
    QCOMPARE(b.view.caption, std::string("c.ds2 - Editor"));  // not modified yet
    b.view.modified = true;
    b.doc.MarkModified();
    QCOMPARE(b.view.caption, std::string("c.ds2* - Editor"));
    b.host.answers.push_back(Answer::kCancel);
    QVERIFY(!b.doc.CloseScript(true));
    QVERIFY(b.doc.IsOpen());
    b.host.answers.push_back(Answer::kNo);
    b.view.output = "x";
    QVERIFY(b.doc.CloseScript(true));
    QVERIFY(!b.view.has_edit);
    QVERIFY(!b.view.commands);
    QCOMPARE(b.view.caption, std::string("Editor"));
    QCOMPARE(b.view.output, std::string());
    QCOMPARE(b.get("c.ds2"), std::string("'c\r\n"));
  }

  void reloadQuestion() {
    Bench b;
    b.put("r.ds2", "'one\r\n");
    QVERIFY(b.doc.OpenScript(b.path("r.ds2")));
    b.doc.CheckReload();
    QCOMPARE(b.host.boxes.size(), size_t(0));  // unchanged file: no question
    b.put("r.ds2", "'two\r\n");
    b.touch_later("r.ds2", 5);
    b.host.answers.push_back(Answer::kNo);
    b.doc.CheckReload();
    QCOMPARE(b.host.boxes.size(), size_t(1));
    QCOMPARE(b.host.boxes[0].text,
             std::string("This file has been modified by another program.\r\nDo you want to reload it?"));
    QCOMPARE(b.host.boxes[0].buttons, BoxButtons::kYesNo);
    QCOMPARE(b.host.boxes[0].icon, BoxIcon::kQuestion);
    QCOMPARE(b.view.text, std::string("'one\r\n"));
    b.doc.CheckReload();
    QCOMPARE(b.host.boxes.size(), size_t(1));  // No remembered the time
    b.put("r.ds2", "'three\r\n");
    b.touch_later("r.ds2", 10);
    b.view.modified = true;  // a reload asks no save question
    b.view.output = "x";
    b.host.answers.push_back(Answer::kYes);
    b.doc.CheckReload();
    QCOMPARE(b.host.boxes.size(), size_t(2));
    QCOMPARE(b.view.text, std::string("'three\r\n"));
    QVERIFY(!b.view.modified);
    QCOMPARE(b.view.output, std::string());
    b.doc.CheckReload();
    QCOMPARE(b.host.boxes.size(), size_t(2));
  }

  void textStopsAtNulAndDropOpens() {
    Bench b;
    b.put("z.ds1", std::string("'a\0b\r\n", 6));
    b.doc.DropFile(b.path("z.ds1"));
    QVERIFY(b.doc.IsOpen());
    QCOMPARE(b.view.text, std::string("'a"));
  }
};

EDITOR_TEST_CLASS(Documents)
#include "document_test.moc"
