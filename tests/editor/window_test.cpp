// The main window on the offscreen platform: layout, the gutter's pixels,
// soft tabs and the status bar, error-line double-clicks, keys, drops, the
// toolbar and the owner-drawn menus, the company setting, New from the
// command line, the text limit and closing.
#include <fcntl.h>
#include <sys/stat.h>

#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QtTest>

#include "editor_controls.h"
#include "editor_core/edit_rules.h"
#include "editor_fonts.h"
#include "editor_test_support.h"
#include "test_main.h"

using namespace kv::editor;
using namespace kv::editor::test;

namespace {

// Turns the layout's Rect (x, y, w, h) into a QRect so it can be compared with widget geometries.
QRect rect_of(const Rect& r) { return QRect(r.x, r.y, r.w, r.h); }

// Moves the caret of an edit to (line, column), 0-based.
void put_caret(QPlainTextEdit* e, int line, int column) {
  // Starts at the first character of the 0-based block and steps right column times, so the column
  // counts characters, not bytes.
  QTextCursor c(e->document()->findBlockByNumber(line));
  c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
  e->setTextCursor(c);
}

QString line_text(QPlainTextEdit* e, int line) { return e->document()->findBlockByNumber(line).text(); }

// Drags files over a widget and drops them there.
void drop_files(QWidget* target, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  // The enter event is sent before the drop, as in a real drag, and both carry the same mime data.
  // processEvents then runs whatever the drop queued.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  QCoreApplication::processEvents();
}

}  // namespace

// Each test below builds its own WindowBench, so no window or host state carries from one test to
// the next.
class Window : public QObject {
  Q_OBJECT
 private slots:
  // The pixel checks below assume an editor font whose 'M' advances 8 pixels. A different font
  // fails here first, not deep inside the gutter tests.
  void initTestCase() { QCOMPARE(QFontMetrics(EditorFont()).horizontalAdvance(QLatin1Char('M')), 8); }

  void layoutOf800By600Client() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("a.ds2", kTemplate));
    QCOMPARE(b.find<QWidget>("110")->geometry(), QRect(60, 24, 740, 376));
    QCOMPARE(b.find<QWidget>("133")->geometry(), QRect(0, 400, 800, 177));
    QCOMPARE(b.find<QWidget>("32789")->geometry(), QRect(0, 577, 800, 23));
    QCOMPARE(b.find<QWidget>("111")->geometry(), QRect(0, 0, 5000, 24));
    auto* status = b.find<EditorStatusBar>("32789");
    // The first status part ends 2 pixels before the second part starts at x 580. The third part
    // starts at x 690.
    QCOMPARE(status->PartRect(0).right() + 1 + 2, 580);
    QCOMPARE(status->PartRect(1).left(), 580);
    QCOMPARE(status->PartRect(2).left(), 690);
    // Every resize places them again.
    b.w->resize(b.w->width() - 100, b.w->height() - 50);
    QCoreApplication::processEvents();
    // After the window shrinks by 100 by 50, LayoutFor(700, 550) gives the expected rects for the
    // new client size. The script edit, output pane and status bar must match them.
    const MainLayout l = LayoutFor(700, 550);
    QCOMPARE(b.edit()->geometry(), rect_of(l.script_edit));
    QCOMPARE(b.w->output_pane()->geometry(), rect_of(l.output_pane));
    QCOMPARE(b.w->status_bar()->geometry(), rect_of(l.status_bar));
    QCOMPARE(b.w->minimumSize(), QSize(300, 324));
  }

  void gutterPixels() {
    WindowBench b;
    QVERIFY(b.start());
    std::string script;
    for (int i = 0; i < 30; ++i) script += "' line\r\n";
    QVERIFY(b.open("g.ds2", script));
    const QImage img = b.w->client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The 60 columns left of the script edit (which starts at x 60) form the gutter. Its top row,
    // y 24, must be the grey 172, 168, 153 all across.
    for (int x = 0; x <= 59; ++x) QCOMPARE(QColor(img.pixel(x, 24)), QColor(172, 168, 153));
    const int lh = b.w->LineHeight();
    QVERIFY(lh >= 13);
    QCOMPARE(b.w->LinesPerPage(), b.edit()->viewport()->height() / lh);
    // Line 1's digit: dark blue, no blended pixels, inside its 8-pixel cell.
    int blue = 0;
    for (int y = 25; y < 25 + lh; ++y) {
      for (int x = 30; x < 60; ++x) {
        const QColor c(img.pixel(x, y));
        if (c == QColor(Qt::white)) continue;
        QCOMPARE(c, QColor(0, 0, 123));
        QVERIFY2(x >= 48 && x <= 55, qPrintable(QStringLiteral("x %1").arg(x)));
        ++blue;
      }
    }
    QVERIFY(blue > 3);
    // Line 10 takes two cells, from x 40 on.
    int left = 60;
    for (int y = 25 + 9 * lh; y < 25 + 10 * lh; ++y)
      for (int x = 30; x < 60; ++x)
        if (QColor(img.pixel(x, y)) == QColor(0, 0, 123)) left = std::min(left, x);
    QVERIFY(left >= 40 && left < 48);
    // No script: the client is grey.
    QVERIFY(b.w->document().CloseScript(false));
    const QImage empty = b.w->client()->grab().toImage();
    QCOMPARE(QColor(empty.pixel(30, 100)), QColor(128, 128, 128));
  }

  void softTabsAndColumn() {
    WindowBench b({kFamily2D, ""});
    QVERIFY(b.start());
    QVERIFY(b.open("t.ds2", "abcde\r\n      \r\nx\r\n" + std::string(50, 'c')));
    MyTextEdit* e = b.edit();
    put_caret(e, 0, 5);
    // Tab stops come every 4 columns. A Tab at column 5 pads "abcde" to 8 characters, and one at
    // column 0 inserts 4 spaces. Shift+Tab at column 6 of six spaces goes back to the stop at 4.
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(line_text(e, 0), QStringLiteral("abcde   "));
    put_caret(e, 2, 0);
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(line_text(e, 2), QStringLiteral("    x"));
    put_caret(e, 1, 6);
    QTest::keyClick(e, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(line_text(e, 1), QStringLiteral("    "));
    // With a selection a Tab does nothing.
    QTextCursor sel(e->document()->findBlockByNumber(2));
    sel.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    e->setTextCursor(sel);
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(line_text(e, 2), QStringLiteral("    x"));

    // Col: the caret after the 40th of 50 characters.
    put_caret(e, 3, 39);
    // From column 39, one step right puts the caret after the 40th character. The status bar is
    // 1-based, so it shows "Col 41"; End on the 50-character line gives 51.
    QTest::keyClick(e, Qt::Key_Right);
    QCOMPARE(b.w->status_bar()->PartText(1), QStringLiteral("Ln 4"));
    QCOMPARE(b.w->status_bar()->PartText(2), QStringLiteral("Col 41"));
    // At the very end of the text: the line length + 1.
    put_caret(e, 3, 49);
    QTest::keyClick(e, Qt::Key_End);
    QCOMPARE(b.w->status_bar()->PartText(2), QStringLiteral("Col 51"));
    // A click reports the caret too.
    const QRect r = e->cursorRect(QTextCursor(e->document()->findBlockByNumber(0)));
    QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCOMPARE(b.w->status_bar()->PartText(1), QStringLiteral("Ln 1"));
    QCOMPARE(b.w->status_bar()->PartText(2), QStringLiteral("Col 1"));
    // The tabs changed the text: the caption is marked once.
    QCOMPARE(b.w->windowTitle(), QStringLiteral("t.ds2* - Editor"));
    // Close clears the line and column parts.
    b.host.answers.push_back(Answer::kNo);
    // The script was changed by the tabs, so closing takes an answer from the queue. kNo is pushed
    // first so it is there when the host is asked.
    b.w->Command(kCmdClose);
    QCOMPARE(b.w->status_bar()->PartText(1), QString());
    QCOMPARE(b.w->status_bar()->PartText(2), QString());
    QCOMPARE(b.w->windowTitle(), QStringLiteral("Editor"));
  }

  void doubleClickOnErrorLine() {
    WindowBench b;
    QVERIFY(b.start());
    std::string script = "Sub Main\r\n";
    for (int i = 2; i < 12; ++i) script += "A0 = 1\r\n";
    script += "A0 = \r\n";  // line 12
    for (int i = 13; i < 60; ++i) script += "A0 = 2\r\n";
    script += "End Sub\r\n";
    QVERIFY(b.open("e.ds2", script));
    b.w->Command(kCmdParse);
    MyTextEdit* out = b.w->output_pane();
    QVERIFY(Text(out).rfind(">>> Error at line (12): ", 0) == 0);
    b.edit()->verticalScrollBar()->setValue(5);  // line 12 is the seventh row
    QCoreApplication::processEvents();
    const QPoint first_line = out->cursorRect(QTextCursor(out->document()->firstBlock())).center();
    // Double-clicking the output line that begins ">>> Error at line (12): " moves the caret to
    // block 11 at column 0. It also sets error_line to 12, selects the whole output line and shows
    // "Ln 12".
    QTest::mouseDClick(out->viewport(), Qt::LeftButton, Qt::NoModifier, first_line);
    QCOMPARE(b.edit()->textCursor().blockNumber(), 11);
    QCOMPARE(b.edit()->textCursor().positionInBlock(), 0);
    QCOMPARE(b.w->error_line(), 12);
    const int first = b.w->FirstVisibleLine();
    QVERIFY(first <= 11);
    QCOMPARE(b.w->MarkerY(), 24 + b.w->LineHeight() * (11 - first));
    QCOMPARE(out->textCursor().selectedText(), out->document()->firstBlock().text());
    QCOMPARE(b.w->status_bar()->PartText(1), QStringLiteral("Ln 12"));
    // The marker is drawn in the gutter at its row.
    const QImage img = b.w->client()->grab().toImage();
    bool red = false;
    // Looks for a reddish pixel (red above 150, green below 100) in a 16 by 16 square at the
    // marker's row in the gutter.
    for (int x = 0; x < 16; ++x)
      for (int y = b.w->MarkerY(); y < b.w->MarkerY() + 16; ++y)
        red = red || (QColor(img.pixel(x, y)).red() > 150 && QColor(img.pixel(x, y)).green() < 100);
    QVERIFY(red);
    // Scrolled away, the marker hides under the toolbar.
    b.edit()->verticalScrollBar()->setValue(20);
    QCoreApplication::processEvents();
    QCOMPARE(b.w->MarkerY(), 0);
    // A line of another form does nothing.
    out->clear();
    // The first output line has no "at line (n)" part. Double-clicking it must leave the caret on
    // block 40 and error_line at 12, even though the second line would match.
    kv::window::AppendText(out, ">>> Error : Main not found !\r\n>>> Error at line (3): x\r\n");
    put_caret(b.edit(), 40, 0);
    QTest::mouseDClick(out->viewport(), Qt::LeftButton, Qt::NoModifier,
                       out->cursorRect(QTextCursor(out->document()->firstBlock())).center());
    QCOMPARE(b.edit()->textCursor().blockNumber(), 40);
    QCOMPARE(b.w->error_line(), 12);
    // Parse clears the marker.
    b.w->Command(kCmdParse);
    QCOMPARE(b.w->error_line(), 0);
  }

  // Before New, Save and Run are disabled. With the family already given, New asks the host
  // nothing and loads the template with the caret at byte 27. The document is marked modified, the
  // family is 2, the output capacity is 0x4000 (16384) bytes, and all nine listed actions become
  // enabled.
  void commandLineFamilyMakesNewWithoutDialogs() {
    WindowBench b({kFamily2D, ""});
    QVERIFY(b.start());
    QVERIFY(!b.w->action(kCmdSave)->isEnabled());
    QVERIFY(!b.w->action(kToolRun)->isEnabled());
    b.w->Command(kCmdNew);
    QCOMPARE(b.host.asked(), size_t(0));
    QCOMPARE(Text(b.edit()), kTemplate);
    QCOMPARE(b.edit()->CaretByteOffset(), size_t(27));
    QVERIFY(b.edit()->document()->isModified());
    QCOMPARE(b.w->state().family, 2);
    QCOMPARE(b.w->session().output_capacity(), size_t(0x4000));
    for (int id : {kCmdSave, kCmdSaveAs, kCmdClose, kCmdParse, kCmdRun, kToolSave, kToolSaveAs, kToolParse, kToolRun})
      QVERIFY(b.w->action(id)->isEnabled());
  }

  void commandLinePathOpensAtStart() {
    QTemporaryDir other;
    WriteFile(other.filePath("s.ds1"), "'x\r\n");
    // The path given to the bench is opened by start itself. The caption shows only the file name,
    // and the state records family 1.
    WindowBench b({kFamilyNone, Std(other.filePath("s.ds1"))});
    QVERIFY(b.start());
    QCOMPARE(Text(b.edit()), std::string("'x\r\n"));
    QCOMPARE(b.w->windowTitle(), QStringLiteral("s.ds1 - Editor"));
    QCOMPARE(b.w->state().family, 1);
  }

  void companySetting() {
    {
      // With this ini text, Start fails and shows exactly one error box captioned "Packager".
      // Nothing is written: no cfg.ini, and no config.ini even after the window is destroyed.
      WindowBench b({}, "Name=ZEVO");
      QVERIFY(!b.w->Start());
      QCOMPARE(b.host.boxes.size(), size_t(1));
      QCOMPARE(b.host.boxes[0].text, std::string("Init file not found!"));
      QCOMPARE(b.host.boxes[0].caption, std::string("Packager"));
      QCOMPARE(b.host.boxes[0].icon, BoxIcon::kError);
      QVERIFY(!QFile::exists(b.dir.filePath("cfg.ini")));
      b.w.reset();
      QVERIFY(!QFile::exists(b.dir.filePath("config.ini")));  // never started: nothing saved
    }
    // The OEM variant asks for the family with dialog 1108 "Packager".
    WindowBench b({}, "Company=VORN");
    QVERIFY(b.start());
    QStringList seen;
    // Clicks the button named "1107" and then the one named "1", and returns whatever result those
    // clicks gave the dialog.
    b.host.on_modal = [&](QDialog& d) {
      seen << d.objectName() << d.windowTitle();
      d.findChild<QAbstractButton*>(QStringLiteral("1107"))->click();
      d.findChild<QAbstractButton*>(QStringLiteral("1"))->click();
      return d.result();
    };
    b.host.save_names.push_back(b.path("o.ds1"));
    b.w->Command(kCmdNew);
    QCOMPARE(seen, (QStringList{"1108", "Packager"}));
    QCOMPARE(b.w->state().family, 2);
    // Only one save name, "o.ds1", is queued, yet the script is saved as "o.ds2", matching family
    // 2, and the file holds the template.
    QCOMPARE(b.w->document().path(), b.path("o.ds2"));
    QCOMPARE(b.get("o.ds2"), kTemplate);
  }

  void keysReachTheCommandsOnce() {
    WindowBench b({kFamily2D, ""});
    QVERIFY(b.start());
    b.w->Command(kCmdNew);
    b.host.save_names.push_back(b.path("k.ds2"));
    QTest::keyClick(b.edit(), Qt::Key_S, Qt::ControlModifier);
    // One proposed save name shows that Ctrl+S from the edit ran Save exactly once, not once per
    // widget that saw the key.
    QCOMPARE(b.host.proposed.size(), size_t(1));
    QCOMPARE(b.get("k.ds2"), kTemplate);
    QCOMPARE(b.w->windowTitle(), QStringLiteral("k.ds2 - Editor"));
    QTest::keyClick(b.edit(), Qt::Key_F7);
    QCOMPARE(Text(b.w->output_pane()), std::string("Parse succeeded.\r\n"));
    // Ctrl+A selects all; the main window itself takes the keys too.
    QTest::keyClick(b.edit(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(b.edit()->textCursor().selectedText().size(), b.edit()->document()->characterCount() - 1);
    b.host.open_names.push_back(std::nullopt);
    // The queued nullopt answers the open dialog as cancelled; the one recorded filter proves
    // Ctrl+O on the window asked once. Ctrl+F4 from the output pane then closes the script, which
    // was saved above, so the host is not asked.
    QTest::keyClick(b.w.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(b.host.open_filters.size(), size_t(1));
    QTest::keyClick(b.w->output_pane(), Qt::Key_F4, Qt::ControlModifier);
    QVERIFY(!b.w->document().IsOpen());
  }

  void droppedFilesOpen() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("a.ds2", "'a\r\n"));
    b.put("d1.ds1", "'dropped\r\n");
    b.put("d2.ds2", "'second\r\n");
    drop_files(b.edit()->viewport(), {b.dir.filePath("d1.ds1"), b.dir.filePath("d2.ds2")});
    // Dropping two files opens only the first of them. Dropping onto the main window itself works
    // as well.
    QCOMPARE(b.w->document().path(), b.path("d1.ds1"));  // the first file
    QCOMPARE(Text(b.edit()), std::string("'dropped\r\n"));
    drop_files(b.w.get(), {b.dir.filePath("d2.ds2")});
    QCOMPARE(b.w->document().path(), b.path("d2.ds2"));
  }

  // Every bitmap the window loads is in its resources at its size, and is a
  // picture (more than one colour), never a blank square.
  void everyBitmapIsDrawn() {
    WindowBench b;
    QVERIFY(b.start());
    // Bitmap 107 must be 32 by 32 and every other listed id 16 by 16. Each needs more than two
    // distinct colours.
    for (int id : {107, 136, 137, 139, 140, 142, 143, 144, 145, 147, 148, 149, 150}) {
      const QImage img = Bitmap(id).toImage();
      QVERIFY2(!img.isNull(), qPrintable(QString::number(id)));
      QCOMPARE(img.size(), id == 107 ? QSize(32, 32) : QSize(16, 16));
      QSet<QRgb> colours;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) colours.insert(img.pixel(x, y));
      QVERIFY2(colours.size() > 2, qPrintable(QString::number(id)));
    }
  }

  void toolbarAndMenus() {
    WindowBench b;
    QVERIFY(b.start());
    QToolBar* tb = b.w->toolbar();
    // Nine actions: seven buttons plus two separators. The buttons' object names run from 32781 to
    // 32787 in toolbar order.
    QCOMPARE(tb->actions().size(), 9);
    QStringList tips, ids;
    for (QAction* a : tb->actions()) {
      if (a->isSeparator()) {
        tips << "-";
        continue;
      }
      tips << a->toolTip();
      ids << tb->widgetForAction(a)->objectName();
    }
    QCOMPARE(tips, (QStringList{"New File", "Open File", "Save", "Save As", "-", "Parse Script", "Run Script", "-",
                                "Input Source"}));
    QCOMPARE(ids, (QStringList{"32781", "32782", "32783", "32784", "32785", "32786", "32787"}));
    QCOMPARE(tb->iconSize(), QSize(16, 16));

    QMenu* file = b.w->menuBar()->actions()[0]->menu();
    QAction* open = b.w->action(kCmdOpen);
    QAction* save = b.w->action(kCmdSave);
    QVERIFY(!save->isEnabled());
    file->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    // The menu is popped up and Open is made active, so the grab shows Open's highlighted row.
    // Normal rows must be 140 by 25 and separators 140 by 4.
    file->setActiveAction(open);
    QCoreApplication::processEvents();
    QAction* separator = nullptr;
    for (QAction* a : file->actions()) {
      if (a->isSeparator()) separator = a;
      QCOMPARE(file->actionGeometry(a).size(), a->isSeparator() ? QSize(140, 4) : QSize(140, 25));
    }
    QVERIFY(separator);
    const QImage img = file->grab().toImage();
    const QRect ro = file->actionGeometry(open), rs = file->actionGeometry(save), rp = file->actionGeometry(separator);
    // Each row's pixel at (2, 2) is checked: selected Open is blue, and disabled Save keeps the
    // white background. The separator row is grey at y 2 and white at y 1.
    QCOMPARE(QColor(img.pixel(ro.left() + 2, ro.top() + 2)), QColor(49, 106, 197));  // selected
    QCOMPARE(QColor(img.pixel(rs.left() + 2, rs.top() + 2)), QColor(Qt::white));     // disabled
    QCOMPARE(QColor(img.pixel(rp.left() + 60, rp.top() + 2)), QColor(172, 168, 153));
    QCOMPARE(QColor(img.pixel(rp.left() + 60, rp.top() + 1)), QColor(Qt::white));
    // Text colours: white on the selected item, grey on the disabled one.
    auto has_colour = [&](const QRect& r, const QColor& want) {
      // Starts 7 pixels below the row top and 30 pixels in, which skips the icon area and leaves
      // the text area.
      for (int y = r.top() + 7; y < r.bottom(); ++y)
        for (int x = r.left() + 30; x < r.right(); ++x)
          if (QColor(img.pixel(x, y)) == want) return true;
      return false;
    };
    QVERIFY(has_colour(ro, Qt::white));
    QVERIFY(has_colour(rs, QColor(197, 194, 184)));
    // The icon at (5, 5): something not white there on New.
    const QRect rn = file->actionGeometry(b.w->action(kCmdNew));
    bool icon = false;
    // Scans the 16 by 16 square at offset (5, 5) in New's row for any non-white pixel.
    for (int y = rn.top() + 5; y < rn.top() + 21; ++y)
      for (int x = rn.left() + 5; x < rn.left() + 21; ++x) icon = icon || QColor(img.pixel(x, y)) != QColor(Qt::white);
    QVERIFY(icon);
    file->hide();
  }

  // The application's face (the programs' start sets it, as this test
  // program's does) reaches the menu bar, the menus, the tool and status bars
  // and the dialogs: no window sets a face of its own, and only the script and
  // output panes show the editor's fixed-pitch font.
  void everyWidgetShowsTheSuiteFace() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("f.ds2", kTemplate));
    QStringList dialogs;
    b.host.families.clear();  // the real family dialog
    // Both About and New run their dialogs through this handler. Every widget in each dialog, the
    // dialog included, must report Liberation Sans, and returning 0 ends the dialog.
    b.host.on_modal = [&](QDialog& d) {
      dialogs << d.objectName();
      QStringList others;
      QList<QWidget*> widgets = d.findChildren<QWidget*>();
      widgets << &d;
      for (QWidget* w : widgets)
        if (QFontInfo(w->font()).family() != QStringLiteral("Liberation Sans"))
          others << QString::fromLatin1(w->metaObject()->className()) + u' ' + QFontInfo(w->font()).family();
      DIALOG_COMPARE(others, QStringList());
      return 0;
    };
    b.w->Command(kCmdAbout);
    b.w->Command(kCmdNew);
    QCOMPARE(b.host.family_oem.size(), size_t{1});
    QCOMPARE(dialogs.size(), 2);
    QStringList others;
    for (QWidget* w : b.w->findChildren<QWidget*>()) {
      const QString family = QFontInfo(w->font()).family();
      bool pane = false;  // a pane or a part of one (its viewport, its scroll bars)
      // A widget counts as a pane if it or any parent is a QPlainTextEdit.
      for (QWidget* p = w; p && !pane; p = p->parentWidget()) pane = qobject_cast<QPlainTextEdit*>(p);
      if (family != (pane ? QStringLiteral("Liberation Mono") : QStringLiteral("Liberation Sans")))
        others << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u' ' + family;
    }
    QCOMPARE(others.join(u','), QString());
    QCOMPARE(QFontInfo(b.w->menuBar()->font()).family(), QStringLiteral("Liberation Sans"));
  }

  void textLimit() {
    WindowBench b;
    QVERIFY(b.start());
    // 0x1FFFE bytes plus a typed 'b' reach the limit 0x1FFFF (131071) with no box. A further 'c'
    // is refused with one "Out of memory." warning. Return would add two bytes, so it is refused
    // too and raises a second box.
    QVERIFY(b.open("l.ds2", std::string(0x1FFFE, 'a')));
    MyTextEdit* e = b.edit();
    e->moveCursor(QTextCursor::End);
    QTest::keyClick(e, Qt::Key_B);
    QCOMPARE(e->ByteLength(), size_t(0x1FFFF));
    QVERIFY(b.host.boxes.empty());
    QTest::keyClick(e, Qt::Key_C);
    QCOMPARE(e->ByteLength(), size_t(0x1FFFF));
    QCOMPARE(b.host.boxes.size(), size_t(1));
    QCOMPARE(b.host.boxes[0].text, std::string("Out of memory."));
    QCOMPARE(b.host.boxes[0].icon, BoxIcon::kWarning);
    QTest::keyClick(e, Qt::Key_Return);  // a line break is two bytes
    QCOMPARE(b.host.boxes.size(), size_t(2));
  }

  void activationAsksToReloadAChangedFile() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("r.ds2", "'one\r\n"));
    b.put("r.ds2", "'two\r\n");
    struct stat st;
    QVERIFY(stat(b.path("r.ds2").c_str(), &st) == 0);
    // Keeps the access time and moves the file's modification time 5 seconds ahead. That way the
    // rewrite reads as changed even when it happens in the same second as the open.
    timespec t[2] = {st.st_atim, st.st_mtim};
    t[1].tv_sec += 5;
    QVERIFY(utimensat(AT_FDCWD, b.path("r.ds2").c_str(), t, 0) == 0);
    QWidget other;
    other.show();
    // Another window is made active first, so the later activation of the editor is a real change.
    // QTRY waits because activation arrives asynchronously, and no box may appear before it.
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QVERIFY(b.host.boxes.empty());
    // The queued kYes answers the reload question, so the edit then shows the rewritten text.
    b.host.answers.push_back(Answer::kYes);
    b.w->activateWindow();
    QTRY_COMPARE(b.host.boxes.size(), size_t(1));
    QCOMPARE(b.host.boxes[0].text,
             std::string("This file has been modified by another program.\r\nDo you want to reload it?"));
    QCOMPARE(Text(b.edit()), std::string("'two\r\n"));
  }

  void closingAsksAndSavesTheSettings() {
    WindowBench b;
    QVERIFY(b.start());
    QVERIFY(b.open("c.ds2", "'c\r\n"));
    // Typing x modifies the script. Cancel makes close return false and keeps the window visible.
    // Yes saves "x'c\r\n" and lets close succeed, and closing writes config.ini at 344 bytes.
    QTest::keyClick(b.edit(), Qt::Key_X);
    b.host.answers.push_back(Answer::kCancel);
    QVERIFY(!b.w->close());
    QVERIFY(b.w->isVisible());
    b.host.answers.push_back(Answer::kYes);
    QVERIFY(b.w->close());
    QCOMPARE(b.get("c.ds2"), std::string("x'c\r\n"));
    QCOMPARE(QFileInfo(b.dir.filePath("config.ini")).size(), qint64(344));
  }
};

// Registers this class under the name "Window" for test_main to run.
EDITOR_TEST_CLASS(Window)
#include "window_test.moc"
