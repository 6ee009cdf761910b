// "MyTextEdit": the edit box of the script and of the output pane. Soft tabs,
// the text limit, and notifications to the main window for keys, scrolling,
// clicks, double-clicks and dropped files.
#pragma once
#include <QPlainTextEdit>

namespace kv::editor {

class MyTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MyTextEdit(QWidget* parent, bool read_only);

  // The caret's x in the edit's client area (the 3-pixel left margin
  // included), as the status bar's rules want it.
  int CaretX() const;
  // The height of one line of text in pixels.
  int LineHeight() const;
  int FirstVisibleLine() const;
  int LinesPerPage() const;
  // The byte offset of the caret and the caret at a byte offset of the ANSI text.
  size_t CaretByteOffset() const;
  void SetCaretByteOffset(size_t offset);
  // The text length in ANSI bytes (CR LF counted as two).
  size_t ByteLength() const;

  static constexpr int kLeftMargin = 3;

 signals:
  void updateNotify();                  // a key other than the Ctrl keys, F5 and F7 went down
  void scrollNotify();                  // the text scrolled vertically
  void clickNotify(MyTextEdit* sender);  // left button down
  void doubleClickNotify(MyTextEdit* sender);
  void forwardKey(int key, Qt::KeyboardModifiers modifiers);  // Ctrl+N/O/S/F4, F5, F7
  void fileDropped(const QString& path);
  void outOfSpace();                    // an insertion would pass 0x1FFFF bytes

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  bool Fits(const QString& inserted) const;
  void SoftTab(bool back);
};

}  // namespace kv::editor
