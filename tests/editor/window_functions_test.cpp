// The window functions the script tools share: AppendPrintf and AppendOutput
// with their bounds, appends that split a CR LF, the edit text in bytes,
// placing windows, and the About dialog.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QtTest/QtTest>

#include "editor_test_support.h"
#include "editor_window/window_functions.h"
#include "test_main.h"

using namespace kv::editor::test;
using namespace kv::window;

// QtTest class registered under the name "WindowFunctions" by EDITOR_TEST_CLASS below; each
// private slot is one test that QTest::qExec runs in declaration order.
class WindowFunctions : public QObject {
  Q_OBJECT
 private slots:
  // AppendPrintf returns the bytes it appended. "a=5\r\n" counts 5 and an empty string 0. 5000 'x'
  // are cut to 4095, so the edit holds 5 + 4095 bytes. With a null edit it still returns the
  // formatted length, here 2 for "12".
  void appendPrintfIsBoundedAt4096() {
    QPlainTextEdit e;
    QCOMPARE(AppendPrintf(&e, "%s=%d\r\n", "a", 5), 5);
    QCOMPARE(AppendPrintf(&e, "%s", ""), 0);
    const std::string big(5000, 'x');
    QCOMPARE(AppendPrintf(&e, "%s", big.c_str()), 4095);
    QCOMPARE(Text(&e), "a=5\r\n" + std::string(4095, 'x'));
    QCOMPARE(AppendPrintf(nullptr, "%d", 12), 2);
  }

  // AppendOutput writes to whichever pane SetOutputPane set last. With none, the text is dropped
  // but its length (4) is still returned. Its bound is lower than AppendPrintf's: 2000 bytes
  // become 1023. The pane is reset to null at the end because this local pane is destroyed.
  void appendOutputGoesToTheCurrentPane() {
    SetOutputPane(nullptr);
    QCOMPARE(AppendOutput("%s", "lost"), 4);
    QPlainTextEdit pane;
    SetOutputPane(&pane);
    QCOMPARE(OutputPane(), &pane);
    QCOMPARE(AppendOutput(">>> Error at line (%d): x\r\n", 3), 26);
    const std::string big(2000, 'y');
    QCOMPARE(AppendOutput("%s", big.c_str()), 1023);
    QCOMPARE(Text(&pane), ">>> Error at line (3): x\r\n" + std::string(1023, 'y'));
    SetOutputPane(nullptr);
  }

  void appendedLineBreaksAndBytes() {
    QPlainTextEdit e;
    AppendText(&e, "a5\n");  // a lone LF (Print's end of line) stays one byte
    AppendText(&e, "Finished\r");
    AppendText(&e, "\nnext");  // the CR and the LF of two appends make one line break
    QCOMPARE(Text(&e), std::string("a5\nFinished\r\nnext"));
    QCOMPARE(e.document()->blockCount(), 2);
    AppendText(&e, std::string("x\0y", 3));  // a NUL ends the appended text
    QCOMPARE(Text(&e), std::string("a5\nFinished\r\nnextx"));
    // SetEditText replaces the text without marking the document modified. As with the appends
    // above, only the CR LF pair makes a block break: the lone CR here and the lone LF above stay
    // inside their lines, so each text has two blocks.
    SetEditText(&e, "p\r\nq\rr");
    QCOMPARE(Text(&e), std::string("p\r\nq\rr"));
    QVERIFY(!e.document()->isModified());
    QCOMPARE(e.document()->blockCount(), 2);
    // A byte above 0x7F followed by CR LF must come back unchanged through FromAnsi and ToAnsi.
    QCOMPARE(ToAnsi(FromAnsi("\xe4\r\n")), std::string("\xe4\r\n"));
  }

  // CenterOnScreen also shows the widget. Centres are compared on the frame geometry, so the whole
  // framed window is centred. CenterOverParent moves the child but must keep its 200 by 100 size.
  void placingWindows() {
    QWidget w;
    w.resize(300, 200);
    CenterOnScreen(&w);
    QVERIFY(w.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w.frameGeometry().center(), screen.center());

    QWidget parent;
    parent.setGeometry(100, 120, 400, 300);
    parent.show();
    QDialog child(&parent);
    child.resize(200, 100);
    child.show();
    CenterOverParent(&child);
    QCOMPARE(child.frameGeometry().center(), parent.frameGeometry().center());
    QCOMPARE(child.size(), QSize(200, 100));
  }

  // Clicking the button named "1" ends the About dialog with kOk, and Escape ends it with kCancel.
  // The inner scope destroys the first dialog before the second is built.
  void aboutDialogEndsWithTheButtonId() {
    QWidget parent;
    parent.setGeometry(50, 60, 600, 400);
    parent.show();
    {
      AboutDialog about(&parent, "About Editor", "Editor - Rev. 1.00.01.0005", QPixmap(32, 32));
      about.show();
      QCoreApplication::processEvents();
      QCOMPARE(about.frameGeometry().center(), parent.frameGeometry().center());
      QCOMPARE(about.findChild<QLabel*>("text")->text(), QStringLiteral("Editor - Rev. 1.00.01.0005"));
      about.findChild<QAbstractButton*>("1")->click();
      QCOMPARE(about.result(), AboutDialog::kOk);
    }
    AboutDialog about(&parent, "About", "x", QPixmap());
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    QCOMPARE(about.result(), AboutDialog::kCancel);
  }
};

EDITOR_TEST_CLASS(WindowFunctions)
#include "window_functions_test.moc"
