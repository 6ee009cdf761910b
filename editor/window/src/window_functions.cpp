// Placing windows and appending formatted text to edit boxes.
#include "editor_window/window_functions.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <cstdarg>
#include <cstdio>

#include "editor_window/edit_text.h"

namespace kv::window {

namespace {

// QPointer clears itself when the edit is destroyed, so output sent after the pane is gone is
// dropped instead of reaching a deleted widget.
QPointer<QPlainTextEdit>& output_pane() {
  static QPointer<QPlainTextEdit> pane;
  return pane;
}

// vsnprintf into a bounded buffer; the length written, never past size - 1.
int format_bounded(char* buf, size_t size, const char* format, va_list ap) {
  // vsnprintf returns the length the full text would have had. It is clipped to size - 1: 1500
  // characters into 1024 bytes report 1023. A negative result, an encoding error, leaves an empty
  // buffer and gives 0.
  const int n = std::vsnprintf(buf, size, format, ap);
  if (n < 0) {
    buf[0] = '\0';
    return 0;
  }
  return n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}

QString to_qstring(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// The window is shown first, so its frame (title bar and borders) is part of the size being
// centred.
void CenterOnScreen(QWidget* window) {
  if (!window) return;
  // Shown first, so the frame (title bar and borders) is part of the size centred.
  window->show();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    // Halves round toward zero; a window larger than the screen gets a position left of or above
    // the screen's origin.
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
  }
}

// Centres over the parent's top-level window frame. Before the window is shown its frame is not
// known, so its client size is used instead.
void CenterOverParent(QWidget* window) {
  if (!window) return;
  QWidget* parent = window->parentWidget();
  if (!parent) return;
  const QRect outer = parent->window()->frameGeometry();
  const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
  window->move(outer.x() + (outer.width() - size.width()) / 2, outer.y() + (outer.height() - size.height()) / 2);
  window->update();
}

// Returns the formatted length even when the edit is null and nothing is appended.
int AppendPrintf(QPlainTextEdit* edit, const char* format, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, format);
  const int n = format_bounded(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n > 0 && edit) AppendText(edit, std::string_view(buf, static_cast<size_t>(n)));
  return n;
}

void SetOutputPane(QPlainTextEdit* pane) { output_pane() = pane; }

QPlainTextEdit* OutputPane() { return output_pane().data(); }

int AppendOutput(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  const int n = format_bounded(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n > 0 && OutputPane()) AppendText(OutputPane(), std::string_view(buf, static_cast<size_t>(n)));
  return n;
}

// Text stops at the first NUL. When an earlier append ended with a CR, the edit shows it as the
// lone-CR placeholder. If this part begins with LF, the placeholder is swapped for a real block
// break, so "a\r" then "\nb" gives two lines.
void AppendText(QPlainTextEdit* edit, std::string_view ansi) {
  if (!edit || ansi.empty()) return;
  const size_t nul = ansi.find('\0');
  if (nul != std::string_view::npos) ansi = ansi.substr(0, nul);
  if (ansi.empty()) return;
  QTextDocument* doc = edit->document();
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  // A CR at the end of the text and an LF starting this part are one line break.
  if (ansi.front() == '\n' && cursor.position() > 0 && doc->characterAt(cursor.position() - 1) == QChar(kv::edit_text::kLoneCr)) {
    cursor.deletePreviousChar();
    ansi.remove_prefix(1);
    cursor.insertBlock();
  }
  if (!ansi.empty()) cursor.insertText(to_qstring(kv::edit_text::ToDisplay(ansi)));
  // Moves the edit's visible cursor to the end of the inserted text.
  edit->setTextCursor(cursor);
}

void SetEditText(QPlainTextEdit* edit, std::string_view ansi) {
  if (!edit) return;
  edit->setPlainText(to_qstring(kv::edit_text::ToDisplay(ansi)));
  // Loaded text is marked unmodified, so only later typing counts as a change.
  edit->document()->setModified(false);
}

std::string EditText(const QPlainTextEdit* edit) {
  if (!edit) return {};
  // Raw text keeps characters that toPlainText would change, and its U+2029 block separators
  // become CR LF in FromDisplay.
  const QString raw = edit->document()->toRawText();
  return kv::edit_text::FromDisplay(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                                        static_cast<size_t>(raw.size())));
}

QString FromAnsi(std::string_view ansi) { return to_qstring(kv::edit_text::ToDisplay(ansi)); }

// As with edit text, line breaks become CR LF and characters the code page lacks become '?'.
std::string ToAnsi(const QString& text) {
  return kv::edit_text::FromDisplay(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

}  // namespace kv::window
