// Window functions the script tools share (editor, packager, downloader,
// launcher): placing windows, the About dialog, and appending formatted ANSI
// text to edit boxes. Window thread only.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <string>
#include <string_view>

class QPlainTextEdit;
class QWidget;

namespace kv::window {

// Centres the window on the primary screen, keeps its size and shows it.
void CenterOnScreen(QWidget* window);
// Centres the window, keeping its size, over its parent's window rectangle
// (the parent's frame, title bar included) and repaints it.
void CenterOverParent(QWidget* window);

// The About dialog: a picture, the text (version line) and OK. It centres
// itself over its parent when shown; OK ends it with kOk, Cancel (Escape,
// closing) with kCancel.
class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  AboutDialog(QWidget* parent, const QString& title, const QString& text, const QPixmap& picture);

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;
};

// Formats into a 4096-byte buffer (longer results are cut to 4095 bytes) and,
// when the text is not empty, appends it at the end of the edit. Returns the
// formatted length (the cut length when cut).
int AppendPrintf(QPlainTextEdit* edit, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The output pane that AppendOutput writes to; null for none.
void SetOutputPane(QPlainTextEdit* pane);
QPlainTextEdit* OutputPane();
// Formats into a 1024-byte buffer (cut to 1023 bytes) and appends to the
// output pane; nothing when there is none. Returns the formatted length.
int AppendOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ANSI bytes in and out of an edit box (editor_window/edit_text.h rules).
// AppendText appends any amount in one step; a CR LF split between two
// appends still makes one line break.
void AppendText(QPlainTextEdit* edit, std::string_view ansi);
void SetEditText(QPlainTextEdit* edit, std::string_view ansi);
std::string EditText(const QPlainTextEdit* edit);
// ANSI bytes <-> QString for labels, captions and message boxes.
QString FromAnsi(std::string_view ansi);
std::string ToAnsi(const QString& text);

}  // namespace kv::window
