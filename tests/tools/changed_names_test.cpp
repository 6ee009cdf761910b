// A save that writes another name than the one chosen in its Save dialog
// (the editor puts in the family's extension, the packager lower-cases
// ".SCP"): a file of that name is replaced only after a Yes to a question
// naming it (Enter answers No); No leaves every file and the program as
// they were.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "editor_core/document.h"
#include "editor_test_support.h"
#include "packager_host.h"
#include "scriptpkg/runner.h"
#include "test_main.h"
#include "tools_test_support.h"

namespace {

// What a save asked, whether it says it saved, and the file the program
// then calls its own: the editor's document, the file the packager's notice
// names ("" for none).
struct Saved {
  std::vector<std::string> questions;
  bool saved = false;
  std::string name;
};

// What the editor saves.
const std::string kScript = "'Description: mine\r\n";

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The editor with a script open from `folder/opened`, edited, saved by
// Save As to `folder/save_as` or, without one, by Save.
Saved EditorSave(const QString& folder, const char* opened, const char* save_as, bool yes) {
  using namespace kv::editor;
  EditorSettings settings;
  EditorState state;
  ScriptSession session{state, settings};
  PosixFileStore files;
  test::FakeView view;
  test::ScriptedHost host;
  DocumentController doc{view, host, files, session, state};
  doc.SetFamily(kFamily1D);
  if (!doc.OpenScript(QDir(folder).filePath(opened).toStdString())) return {{"<not opened>"}, false, ""};
  view.text = kScript;
  view.modified = true;
  host.answers.push_back(yes ? Answer::kYes : Answer::kNo);
  if (save_as) host.save_names.push_back(QDir(folder).filePath(save_as).toStdString());
  Saved s{{}, doc.SaveScript(save_as != nullptr) && !view.modified, NameOf(doc.path())};
  for (const auto& box : host.boxes) {
    const bool asked = box.buttons == BoxButtons::kYesNoDefaultNo && box.icon == BoxIcon::kWarning && box.caption == kTitle;
    s.questions.push_back(asked ? box.text : "<box> " + box.text);
  }
  return s;
}

// The packager with one script, packed to `folder/chosen` through the real
// encrypt.
Saved PackagerSave(const QString& folder, const char* chosen, bool yes) {
  kv::tools::test::ScriptedPackagerHost host;
  kv::SpawnRunner runner;
  kv::PrivateTempSpace temp;
  kv::packager::Packager core{kv::tools::test::ToolsFolder().toStdString(), host, runner, temp};
  core.SetPlatform(0);
  core.AddFiles({QDir(folder).filePath("s.ds1").toStdString()});
  host.save.push_back(QDir(folder).filePath(chosen).toStdString());
  host.yes_no.push_back(yes);
  core.Pack();
  Saved s{host.questions, false, ""};
  for (const auto& box : host.boxes) {
    const std::string notice = "Package ";
    if (box.icon == kv::packager::Icon::kInformation && box.text.rfind(notice, 0) == 0) {
      s.saved = true;
      s.name = box.text.substr(notice.size(), box.text.find(' ', notice.size()) - notice.size());
    } else {
      s.questions.push_back("<box> " + box.text);
    }
  }
  return s;
}

std::vector<std::string> Listing(const QString& folder) {
  std::vector<std::string> names;
  for (const QString& n : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
    names.push_back(n.toStdString());
  return names;
}

}  // namespace

class ChangedNames : public QObject {
  Q_OBJECT
 private slots:
  void anotherFileIsReplacedOnlyAfterYes() {
    struct Case {
      const char* what;
      const char* existing;     // the file of the name the program writes
      const char* name_before;  // the program's own file before the save
      std::string written;      // how that file begins once replaced
      std::function<Saved(const QString& folder, bool yes)> save;
    };
    const Case cases[] = {
        {"the editor's Save As to precious.txt", "precious.ds1", "work.ds1", kScript,
         [](const QString& f, bool yes) { return EditorSave(f, "work.ds1", "precious.txt", yes); }},
        {"the editor's Save of notes.txt, opened under another extension", "notes.ds1", "notes.txt", kScript,
         [](const QString& f, bool yes) { return EditorSave(f, "notes.txt", nullptr, yes); }},
        {"the packager's package to pk.SCP", "pk.scp", "", std::string("\x12\x07\x13\x20", 4),
         [](const QString& f, bool yes) { return PackagerSave(f, "pk.SCP", yes); }},
    };
    const std::string week = "a week of work\r\n";
    for (const Case& c : cases) {
      for (const bool yes : {false, true}) {
        const std::string trace = std::string(c.what) + (yes ? ", Yes" : ", No");
        QTemporaryDir dir;
        for (const char* name : {"work.ds1", "notes.txt", "s.ds1"})
          QVERIFY(kv::tools::test::WriteFile(dir.filePath(name), "X = 1\r\n"));
        QVERIFY(kv::tools::test::WriteFile(dir.filePath(c.existing), week));
        const std::vector<std::string> before = Listing(dir.path());

        const Saved s = c.save(dir.path(), yes);
        const std::vector<std::string> asked = {std::string(c.existing) +
                                                " already exists.\r\nDo you want to replace it?"};
        const std::string first = s.questions.empty() ? "nothing asked" : s.questions[0];
        QVERIFY2(s.questions == asked, (trace + ": " + first).c_str());
        QVERIFY2(s.saved == yes, trace.c_str());
        QVERIFY2(s.name == (yes ? c.existing : c.name_before), (trace + ": the program's file is " + s.name).c_str());
        const std::string now = kv::tools::test::ReadFile(dir.filePath(c.existing));
        // No keeps the file byte for byte; Yes replaces it with what was saved.
        QVERIFY2(yes ? now.rfind(c.written, 0) == 0 : now == week, trace.c_str());
        QVERIFY2(Listing(dir.path()) == before, (trace + ": no other file is made").c_str());
      }
    }
  }

  // The real boxes ask as a Save dialog does: a warning, the file named, and
  // Enter answers No.
  void enterAnswersNo() {
    const std::string question = "pk.scp already exists.\r\nDo you want to replace it?";
    kv::editor::QtUiHost editor;
    kv::packager::QtPackagerHost packager;
    const std::pair<const char*, std::function<bool()>> hosts[] = {
        {"editor",
         [&] {
           return editor.Box(question, kv::editor::kTitle, kv::editor::BoxButtons::kYesNoDefaultNo,
                             kv::editor::BoxIcon::kWarning) == kv::editor::Answer::kYes;
         }},
        {"packager", [&] { return packager.AskYesNo(question); }},
    };
    for (const auto& [what, ask] : hosts) {
      QString shown;
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text();
        QTest::keyClick(box, Qt::Key_Return);
        if (box->isVisible()) box->done(QMessageBox::Yes);  // never left waiting
      });
      QVERIFY2(!ask(), what);
      QCOMPARE(shown, QStringLiteral("pk.scp already exists.\nDo you want to replace it?"));
    }
  }
};

EDITOR_TEST_CLASS(ChangedNames)
#include "changed_names_test.moc"
