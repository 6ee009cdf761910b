// "MyTextEdit".
#include "my_text_edit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "editor_core/edit_rules.h"
#include "editor_core/script_files.h"
#include "editor_window/edit_text.h"

namespace kv::editor {

namespace {

// This reads the QString's UTF-16 storage in place without copying it, so the view is valid only
// while s lives unchanged; each caller keeps its QString alive across the call.
std::u16string_view view_of(const QString& s) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// These are the four Ctrl keys the edit passes on to the window; they match the Ctrl cases in
// EditorWindow::OnKey.
bool forwarded_ctrl_key(int key) { return key == Qt::Key_N || key == Qt::Key_O || key == Qt::Key_S || key == Qt::Key_F4; }

}  // namespace

// With no wrapping, one block is one screen line, so block numbers serve as the gutter's line
// numbers. The document margin is 0 and the viewport margin is kLeftMargin, so the text starts 3
// pixels in, and CaretX adds that margin back.
MyTextEdit::MyTextEdit(QWidget* parent, bool read_only) : QPlainTextEdit(parent) {
  setReadOnly(read_only);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  document()->setDocumentMargin(0);
  setViewportMargins(kLeftMargin, 0, 0, 0);
  // The margin left of the text is part of the edit's face.
  setAutoFillBackground(true);
  QPalette pal = palette();
  // The margin left of the viewport is painted with the Window colour, so it is set to the text's
  // Base colour to match.
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setTabChangesFocus(false);
  // Tab characters in a text stop every eight character cells, as in the system edit.
  setTabStopDistance(8 * 8);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit scrollNotify(); });
}

// cursorRect is in viewport coordinates; adding the margin gives the x in the edit's client area.
int MyTextEdit::CaretX() const { return kLeftMargin + cursorRect().x(); }

// The first block's height is used as the line height. When layout gives 0, the font's height is
// used instead.
int MyTextEdit::LineHeight() const {
  const int h = qRound(blockBoundingRect(document()->firstBlock()).height());
  return h > 0 ? h : fontMetrics().height();
}

int MyTextEdit::FirstVisibleLine() const { return firstVisibleBlock().blockNumber(); }

// The integer division leaves out a partly visible last line: a 300-pixel viewport with 16-pixel
// lines gives 18.
int MyTextEdit::LinesPerPage() const {
  const int lh = LineHeight();
  return lh > 0 ? viewport()->height() / lh : 0;
}

// toRawText keeps each block break as a single separator character, so a cursor position indexes
// straight into it.
size_t MyTextEdit::CaretByteOffset() const {
  const QString raw = document()->toRawText();
  return kv::edit_text::ByteOffsetOf(view_of(raw), static_cast<size_t>(textCursor().position()));
}

void MyTextEdit::SetCaretByteOffset(size_t offset) {
  const QString raw = document()->toRawText();
  QTextCursor c = textCursor();
  c.setPosition(static_cast<int>(kv::edit_text::PositionOfByteOffset(view_of(raw), offset)));
  setTextCursor(c);
}

// characterCount includes one separator per block break plus one trailing character. For "ab", a
// break and "cd", that is 6; chars is 5 and breaks is 1, giving 6, which counts the break as the
// two bytes CR and LF.
size_t MyTextEdit::ByteLength() const {
  // Every character one byte, every line break two (the code page's bytes
  // per character are not counted here: the limit is a guard, not a format).
  const int chars = document()->characterCount() - 1;
  const int breaks = document()->blockCount() - 1;
  return static_cast<size_t>(chars + breaks);
}

// A selection is replaced by the insertion, so its bytes are subtracted before the result is
// compared with the limit.
bool MyTextEdit::Fits(const QString& inserted) const {
  const QString selected = textCursor().selectedText();
  const size_t removed = kv::edit_text::ByteLength(view_of(selected));
  const size_t added = kv::edit_text::ByteLength(view_of(inserted));
  return ByteLength() - removed + added <= kMaxEditBytes;
}

// Nothing happens in a read-only edit or while text is selected. Forward inserts the TabBlanks
// count of spaces for the caret's column, checked against the limit first. Back deletes the number
// of characters before the caret that ShiftTabDelete reports.
void MyTextEdit::SoftTab(bool back) {
  if (isReadOnly()) return;
  QTextCursor c = textCursor();
  if (c.hasSelection()) return;
  const int column = c.positionInBlock();
  if (!back) {
    const QString blanks(TabBlanks(static_cast<size_t>(column)), QChar(' '));
    if (!Fits(blanks)) {
      emit outOfSpace();
      return;
    }
    c.insertText(blanks);
  } else {
    const QString before = c.block().text().left(column);
    const int n = ShiftTabDelete(view_of(before), static_cast<size_t>(column));
    if (n == 0) return;
    // Moving the cursor back n characters with the anchor kept selects exactly the characters to
    // delete.
    c.setPosition(c.position() - n, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  setTextCursor(c);
}

// Shift+Tab arrives as Backtab on some platforms and as Tab with Shift on others, so both count as
// a backward tab. With Ctrl or Alt, the Tab goes to the base handler.
void MyTextEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers();
  // A Tab never reaches the edit itself.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) {
      SoftTab(key == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
      e->accept();
      return;
    }
  }
  // Text that would pass the limit is refused, as the system edit refuses it.
  if (!isReadOnly() && !(mods & Qt::ControlModifier)) {
    QString inserted;
    // Enter is checked as one line break, which ByteLength counts as two bytes. Only printable
    // text is checked, so keys such as Backspace and the arrows always pass.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      inserted = QStringLiteral("\n");
    } else if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
      inserted = e->text();
    }
    if (!inserted.isEmpty() && !Fits(inserted)) {
      emit outOfSpace();
      e->accept();
      return;
    }
  }
  // The base class handles the key first, so the window's handlers see the edit already changed;
  // Ctrl+A then selects all explicitly.
  QPlainTextEdit::keyPressEvent(e);
  if (mods & Qt::ControlModifier) {
    if (key == Qt::Key_A) {
      selectAll();
    } else if (forwarded_ctrl_key(key)) {
      emit forwardKey(key, mods);
      e->accept();
    }
  } else if (key == Qt::Key_F5 || key == Qt::Key_F7) {
    emit forwardKey(key, mods);
    e->accept();
  } else {
    // Every other key, navigation included, emits updateNotify, so the status bar follows caret
    // moves too.
    emit updateNotify();
  }
}

void MyTextEdit::mousePressEvent(QMouseEvent* e) {
  QPlainTextEdit::mousePressEvent(e);
  // This is emitted after the base class has moved the caret, so the status bar reads the new
  // position.
  if (e->button() == Qt::LeftButton) emit clickNotify(this);
}

void MyTextEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QPlainTextEdit::mouseDoubleClickEvent(e);
  // The base selection has already happened; GoToErrorLine then replaces it with the whole line.
  if (e->button() == Qt::LeftButton) emit doubleClickNotify(this);
}

void MyTextEdit::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) {
    e->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragEnterEvent(e);
}

// URL drags must be accepted on each move too, or the drop would not be allowed.
void MyTextEdit::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) {
    e->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragMoveEvent(e);
}

void MyTextEdit::dropEvent(QDropEvent* e) {
  // A drop carrying URLs never reaches the text: the first local file is reported, and a drop with
  // no local file is refused.
  if (e->mimeData()->hasUrls()) {
    for (const QUrl& url : e->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      e->acceptProposedAction();
      emit fileDropped(url.toLocalFile());
      return;
    }
    e->ignore();
    return;
  }
  QPlainTextEdit::dropEvent(e);
}

bool MyTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  // URL data is never offered for insertion as text, so dropped files only reach fileDropped.
  return !source->hasUrls() && QPlainTextEdit::canInsertFromMimeData(source);
}

void MyTextEdit::insertFromMimeData(const QMimeData* source) {
  // Pasted or dropped text that would pass the limit is refused whole; data without text goes to
  // the base class unchecked.
  if (source->hasText() && !Fits(source->text())) {
    emit outOfSpace();
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
  emit updateNotify();
}

}  // namespace kv::editor
