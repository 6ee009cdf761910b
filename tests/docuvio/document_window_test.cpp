// The document window: find and replace with the find dialog's texts,
// Open and Save, and the window built on Qt with its texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QTimer>
#include <QLineEdit>
#include <QFileDialog>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "docuvio/core/document_window.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/qt_dialogs.h"
#include "fifo_feeder.h"
#include "file_text.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "replace_checks.h"
#include "save_turn_held.h"
#include "sheet_fixture.h"
#include "support.h"

namespace docuvio::test {

namespace {

namespace fs = std::filesystem;
using kv::test::sheets::ScratchDir;

class DocumentWindowTest : public ::testing::Test {
 protected:
  void text(const QString& plain) {
    doc_.box().set_text(plain);
    dialogs_.messages.clear();
  }
  void find(const QString& what, const QString& with = QString(), bool match_case = false, bool whole = false) {
    FindState& f = doc_.find();
    f.find_text = what;
    f.replace_text = with;
    f.match_case = match_case;
    f.whole_word = whole;
  }

  ScriptedDialogs dialogs_;
  StillTimer timer_;
  DocumentWindow doc_{dialogs_, &timer_};
};

TEST_F(DocumentWindowTest, FindOptions) {
  struct Case {
    bool match_case, whole;
    int options;
  };
  for (const Case& c : {Case{false, false, 0}, Case{true, false, 4}, Case{false, true, 2}, Case{true, true, 6}}) {
    FindState f;
    f.match_case = c.match_case;
    f.whole_word = c.whole;
    EXPECT_EQ(find_options(f), c.options);
  }
  // What the options do: "abc" whole and in this case only.
  text(QStringLiteral("abcd ABC abc"));
  find(QStringLiteral("abc"), QString(), true, true);
  doc_.find_click();
  EXPECT_EQ(doc_.find().found_pos, 9);
}

TEST_F(DocumentWindowTest, FindSelectsTheFirstMatchEachTime) {
  text(QStringLiteral("abc abc"));
  find(QStringLiteral("abc"));
  for (int i = 0; i < 2; ++i) {
    doc_.find_click();
    EXPECT_EQ(doc_.find().found_pos, 0);
    EXPECT_EQ(doc_.box().sel_start(), 0);
    EXPECT_EQ(doc_.box().sel_length(), 3);  // characters 0 to 2
    EXPECT_TRUE(doc_.find().replace_enabled);
  }
  EXPECT_TRUE(dialogs_.messages.empty());
  doc_.replace_click();
  EXPECT_EQ(doc_.box().text(), QStringLiteral(" abc"));
  EXPECT_FALSE(doc_.find().replace_enabled);
}

TEST_F(DocumentWindowTest, ReplaceAllCountsAndReports) {
  text(QStringLiteral("abc abc"));
  find(QStringLiteral("abc"), QStringLiteral("x"));
  doc_.replace_all_click();
  EXPECT_EQ(doc_.box().text(), QStringLiteral("x x"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("已尋找指定區域, 2取代完成."));
  EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("取代結果"));
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Information);
}

TEST_F(DocumentWindowTest, MissReportsOnceAndNeverInsideReplaceAll) {
  text(QStringLiteral("abc abc"));
  find(QStringLiteral("zzz"), QStringLiteral("y"));
  doc_.find_click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("字符未找到,請核對後重新尋找."));
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(doc_.find().found_pos, -1);
  dialogs_.messages.clear();
  doc_.replace_all_click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);  // the result only
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("已尋找指定區域, 0取代完成."));
  // The flag does not outlive Replace all: the next miss reports again.
  dialogs_.messages.clear();
  doc_.find_click();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(DocumentWindowTest, ReplaceAllEndsWhenTheReplacementHoldsTheFindText) {
  struct Case {
    QString in, what, with;
    bool match_case;
    QString out;
    int count;
  };
  const Case cases[] = {
      {"a a", "a", "aa", false, "aa aa", 2},
      {"a a", "a", "A", false, "A A", 2},
      {"abab", "ab", "xab", true, "xabxab", 2},
      {"aaa", "a", "", false, "", 3},
  };
  for (const Case& c : cases) {
    text(c.in);
    find(c.what, c.with, c.match_case);
    doc_.replace_all_click();
    EXPECT_EQ(doc_.box().text(), c.out) << c.in.toStdString();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text,
              QStringLiteral("已尋找指定區域, %1取代完成.").arg(c.count));
  }
}

TEST_F(DocumentWindowTest, ReplaceAllCountsBeyondSixteenBits) {
  QString many;
  for (int i = 0; i < 33000; ++i) many += QStringLiteral("a ");
  text(many);
  find(QStringLiteral("a"), QStringLiteral("b"), true);
  doc_.replace_all_click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("已尋找指定區域, 33000取代完成."));
}

TEST_F(DocumentWindowTest, SaveByTheNamesEnding) {
  ScratchDir dir;
  doc_.box().set_text_rtf("{\\rtf1\\ansi{\\b plain} text\\par second\\par}");
  struct Case {
    const char* name;
    const char* starts;  // nullptr: nothing written
  };
  const Case cases[] = {{"a.txt", "plain text\nsecond"}, {"b.TXT", "plain text"}, {"c.rtf", "{\\rtf1"}, {"d.doc", nullptr}};
  for (const Case& c : cases) {
    dialogs_.save_answers.push_back(QString::fromStdString(dir.file(c.name).string()));
    doc_.save();
    if (!c.starts) {
      EXPECT_FALSE(fs::exists(dir.file(c.name))) << c.name;
      continue;
    }
    const auto bytes = kv::test::sheets::read_file(dir.file(c.name));
    const std::string content(bytes.begin(), bytes.end());
    EXPECT_EQ(content.rfind(c.starts, 0), 0u) << c.name << ": " << content;
  }
  ASSERT_EQ(dialogs_.saved.size(), 4u);
  EXPECT_EQ(dialogs_.saved[0].title, QStringLiteral("系統管理   保存文件"));
  EXPECT_TRUE(dialogs_.saved[0].ask_overwrite);
  // The RTF reads back as the same text.
  RichTextBox again;
  ASSERT_TRUE(again.load_file(QString::fromStdString(dir.file("c.rtf").string())));
  EXPECT_EQ(again.text(), doc_.box().text());
  // A cancel saves nothing and says nothing.
  doc_.save();
  EXPECT_TRUE(dialogs_.messages.empty());
}

// Save through Qt's dialog: a name typed without an extension is saved
// with the type's (".rtf", as RTF); one with an extension stays as typed and
// is saved by its ending.
TEST_F(DocumentWindowTest, SaveDialogAddsTheTypesExtensionToANameWithoutOne) {
  ScratchDir dir;
  QtDialogs qt_dialogs;
  DocumentWindow doc{qt_dialogs};
  doc.box().set_text_rtf("{\\rtf1\\ansi{\\b plain} text\\par}");
  struct Case {
    const char* typed;
    const char* saved;
    const char* starts;
  };
  for (const Case& c : {Case{"sheet", "sheet.rtf", "{\\rtf1"}, Case{"notes.txt", "notes.txt", "plain text"}}) {
    QString shown;
    // Qt's dialog as the user fills it: the name typed, then Save.
    QTimer::singleShot(0, [&] {
      auto* f = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* name = f ? f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (!name) {
        if (f) f->reject();
        return;
      }
      shown = f->selectedNameFilter();
      name->setText(QString::fromStdString(dir.file(c.typed).string()));
      static_cast<QDialog*>(f)->accept();
      if (f->isVisible()) f->reject();  // never left waiting
    });
    doc.save();
    EXPECT_EQ(shown, QString::fromUtf8("RTF文檔 (*.rtf)"));
    const auto bytes = kv::test::sheets::read_file(dir.file(c.saved));
    const std::string content(bytes.begin(), bytes.end());
    EXPECT_EQ(content.rfind(c.starts, 0), 0u) << c.typed << ": " << content;
    EXPECT_EQ(c.typed == std::string(c.saved), fs::exists(dir.file(c.typed))) << c.typed;
  }
}

TEST_F(DocumentWindowTest, SavesReplaceFilesThePlatformsWay) {
  doc_.box().set_text_rtf("{\\rtf1\\ansi{\\b plain} text\\par}");
  for (const char* name : {"saved.rtf", "saved.txt"}) {
    const auto faults = kv::test::replace_faults(
        [&](const std::string& path) {
          const QString p = QString::fromStdString(path);
          return std::string(name).ends_with(".rtf") ? doc_.box().save_rtf(p) : doc_.box().save_text(p);
        },
        name);
    EXPECT_TRUE(faults.empty()) << name << ": " << ::testing::PrintToString(faults);
  }
}

// The old content a killed save of the sheet kept beside it is told when the
// sheet is opened (which may hold part of that save) and after a save that
// landed (as landed); a save that finds another save of the sheet under way
// says so once its wait runs out (a clock run fast).
TEST_F(DocumentWindowTest, AnInterruptedSavesOldCopyAndASaveUnderWayAreTold) {
  ScratchDir dir;
  const fs::path sheet = dir.file("sheet.rtf"), copy = dir.file("sheet.rtf.old~");
  std::ofstream(sheet) << "{\\rtf1\\ansi half\\par}";
  std::ofstream(copy) << "{\\rtf1\\ansi whole\\par}";
  const QString path = QString::fromStdString(sheet.string());
  const QString note = QString::fromStdString(
      "A save of this file was interrupted, and the file may hold part of it. Its whole old content is kept in " +
      copy.string() + ".");
  dialogs_.open_answers.push_back(path);
  doc_.open();
  dialogs_.save_answers.push_back(path);
  doc_.save();
  {
    const int other = kv::test::hold_save_turn(sheet.string());
    ASSERT_GE(other, 0);
    const double scale = kv::clock::scale();
    kv::clock::set_scale(1000);
    dialogs_.save_answers.push_back(path);
    doc_.save();
    kv::clock::set_scale(scale);
    ::close(other);
  }
  ASSERT_EQ(dialogs_.messages.size(), 3u);
  EXPECT_EQ(dialogs_.messages[0].text, note) << "opened";
  EXPECT_EQ(dialogs_.messages[1].text.toStdString(),
            "The file is saved. An earlier save of it was interrupted; the content the file had before that save is "
            "still kept in " +
                copy.string() + ".")
      << "saved";
  const QString& busy = dialogs_.messages[2].text;
  EXPECT_TRUE(busy.startsWith(QStringLiteral("Can not save file(%1): ").arg(EBUSY) + path)) << busy.toStdString();
  EXPECT_TRUE(busy.endsWith(QStringLiteral("\nAnother save of this file is under way; try again when it is done.\n") +
                            note))
      << busy.toStdString();
  EXPECT_EQ(kv::test::read_text(copy), "{\\rtf1\\ansi whole\\par}") << "no save takes the copy away";
}

TEST_F(DocumentWindowTest, OpenKeepsTheBoxOnABadFile) {
  ScratchDir dir;
  const fs::path good = dir.file("good.rtf"), bad = dir.file("bad.txt");
  std::ofstream(good) << "{\\rtf1\\ansi opened\\par}";
  std::ofstream(bad) << "no rtf here";
  doc_.load(QString::fromStdString(good.string()));  // no digits: the whole line is the path
  EXPECT_EQ(doc_.strcmd().toStdString(), good.string());
  EXPECT_EQ(doc_.box().text(), QStringLiteral("opened"));

  dialogs_.open_answers.push_back(QString::fromStdString(bad.string()));
  doc_.open();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text.toStdString(), "錯誤的文件名" + bad.string());
  EXPECT_EQ(dialogs_.messages[0].title, program_title());
  EXPECT_EQ(doc_.strcmd().toStdString(), good.string());
  EXPECT_EQ(doc_.box().text(), QStringLiteral("opened"));
  EXPECT_TRUE(dialogs_.opened[0].must_exist);
  EXPECT_EQ(dialogs_.opened[0].filter, QStringLiteral("RTF Files|*.RTF|Text Files|*.TXT|All Files|*.*"));

  doc_.open();  // cancelled: no message
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

// A fifo named as the sheet, on the command line or in Open, is no file (a
// reader that took it for one would show its text), and nothing waits on it.
TEST_F(DocumentWindowTest, AFifoIsNoSheet) {
  ScratchDir dir;
  const std::string fifo = dir.file("pipe.rtf").string();
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  const std::string piped = "{\\rtf1\\ansi piped\\par}";
  kv::test::through_fifo(fifo, piped, [&] { return doc_.load(QString::fromStdString(fifo)), 0; });
  EXPECT_EQ(doc_.box().text(), QString());
  // Named on the command line, it is told as a file that cannot be opened.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith(QStringLiteral("Can not open file(")))
      << dialogs_.messages[0].text.toStdString();
  dialogs_.messages.clear();
  dialogs_.open_answers.push_back(QString::fromStdString(fifo));
  kv::test::through_fifo(fifo, piped, [&] { return doc_.open(), 0; });
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text.toStdString(), "錯誤的文件名" + fifo);
  EXPECT_EQ(doc_.box().text(), QString());
}

TEST(SheetPath, FromTheCommandLine) {
  struct Case {
    const char* line;
    const char* path;
  };
  const Case cases[] = {
      {"/a/KESTRAVON F384.rtf 101", "/a/KESTRAVON F384.rtf"},
      {"/a/b.rtf101", "/a/b.rtf"},
      {"/a/with blank .rtf 200", "/a/with blank .rtf"},
      {"/a/b.rtf", "/a/b.rtf"},  // no digits: all path
      {"", ""},
      {"12", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sheet_path_of(QString::fromUtf8(c.line)).toStdString(), c.path) << c.line;
}

// ---- on Qt ----

TEST_F(DocumentWindowTest, WindowTextsAndFindDialog) {
  DocumentWindowUi ui(doc_);
  EXPECT_EQ(ui.windowTitle(), QStringLiteral("相關文檔"));
  EXPECT_FALSE(ui.isVisible());  // the viewer never shows it
  // Hidden, its editor holds none of the box's document: it lays nothing out.
  EXPECT_NE(ui.editor()->document(), doc_.box().document());
  ui.show();
  ASSERT_EQ(ui.editor()->document(), doc_.box().document());
  for (const char* t : {"取消", "重做", "剪切", "複製", "黏貼"}) EXPECT_NE(ui.command_button(QString::fromUtf8(t)), nullptr) << t;
  EXPECT_FALSE(ui.command_button(QStringLiteral("剪切"))->isEnabled());  // Cut, Copy, Paste start disabled
  EXPECT_FALSE(ui.command_button(QStringLiteral("黏貼"))->isEnabled());
  text(QStringLiteral("abc abc"));
  doc_.box().set_selection(0, 2);
  EXPECT_TRUE(ui.command_button(QStringLiteral("剪切"))->isEnabled());
  EXPECT_TRUE(ui.tool(QStringLiteral("Paste"))->isEnabled());

  ui.tool(QStringLiteral("Find"))->trigger();
  FindDialog* f = ui.find_dialog();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), QStringLiteral("尋找或取代"));
  EXPECT_EQ(f->whole_word()->text(), QStringLiteral("全文匹配"));
  EXPECT_EQ(f->match_case()->text(), QStringLiteral("區分大小寫"));
  EXPECT_FALSE(f->button(QStringLiteral("取代"))->isEnabled());
  f->find_box()->setEditText(QStringLiteral("abc"));
  f->replace_box()->setEditText(QStringLiteral("x"));
  f->whole_word()->setChecked(true);
  f->match_case()->setChecked(true);
  f->button(QStringLiteral("尋找"))->click();
  EXPECT_EQ(find_options(doc_.find()), 6);
  EXPECT_EQ(ui.editor()->textCursor().selectionStart(), 0);  // the editor shows the match
  EXPECT_EQ(ui.editor()->textCursor().selectionEnd(), 3);
  EXPECT_TRUE(f->button(QStringLiteral("取代"))->isEnabled());
  f->button(QStringLiteral("全部取代"))->click();
  EXPECT_EQ(ui.editor()->toPlainText(), QStringLiteral("x x"));
  QTest::keyClick(f, Qt::Key_Escape);  // Esc is Cancel
  EXPECT_FALSE(doc_.find().loaded);
}

// Each tool is found by its command's name and does that command (not the one
// of its neighbour), shows a picture drawn for it, and those that can be
// disabled show their own disabled pictures.
TEST_F(DocumentWindowTest, ToolsByNameDoTheirOwnCommandsWithTheirOwnPictures) {
  doc_.load(QString());  // binds the undo engine
  DocumentWindowUi ui(doc_);
  bool previewed = false;
  ui.show_preview = [&] { previewed = true; };
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_NE(clipboard, nullptr);
  // "abc" selected in "abc def", "xy" on the clipboard; one undo step made
  // (from "abc" to "abc def").
  auto prepare = [&] {
    text(QStringLiteral("abc"));
    doc_.undo().reset();
    doc_.box().set_text(QStringLiteral("abc def"));
    doc_.undo().take_snapshot();
    doc_.box().set_selection(0, 3);
    clipboard->setText(QStringLiteral("xy"));
    dialogs_.opened.clear();
    dialogs_.saved.clear();
    previewed = false;
  };
  struct Case {
    const char* name;
    bool can_disable;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {"Open", false, [&] { return dialogs_.opened.size() == 1 && dialogs_.saved.empty(); }},
      {"Save", false, [&] { return dialogs_.saved.size() == 1 && dialogs_.opened.empty(); }},
      {"Cut", true,
       [&] { return doc_.box().text() == QStringLiteral(" def") && clipboard->text() == QStringLiteral("abc"); }},
      {"Copy", true,
       [&] { return doc_.box().text() == QStringLiteral("abc def") && clipboard->text() == QStringLiteral("abc"); }},
      {"Paste", true, [&] { return doc_.box().text() == QStringLiteral("xy def"); }},
      {"Find", false, [&] { return doc_.find().loaded && ui.find_dialog() != nullptr; }},
      {"Undo", true, [&] { return doc_.box().text() == QStringLiteral("abc") && doc_.undo().can_redo(); }},
      {"Redo", true, [&] { return doc_.box().text() == QStringLiteral("abc def") && !doc_.undo().can_redo(); }},
      {"Preview", false, [&] { return previewed; }},
  };
  std::vector<std::pair<QString, QIcon>> icons;
  for (const Case& c : cases) {
    prepare();
    if (QStringLiteral("Redo") == QLatin1String(c.name)) doc_.undo().undo(1);
    QAction* a = ui.tool(QString::fromLatin1(c.name));
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text(), QString::fromLatin1(c.name));
    ASSERT_TRUE(a->isEnabled()) << c.name;
    a->trigger();
    EXPECT_TRUE(c.done()) << c.name << ": " << doc_.box().text().toStdString();
    if (ui.find_dialog()) ui.find_dialog()->cancel();
    icons.emplace_back(a->text(), a->icon());
    if (c.can_disable) expect_grey_disabled_form(a->text(), a->icon());
  }
  expect_own_pictures(icons);
  EXPECT_EQ(ui.tool(QStringLiteral("Print")), nullptr);  // not a tool of this window
}

}  // namespace

}  // namespace docuvio::test
