// The rich-text box: a document with a selection, loaded and saved as RTF,
// searched, and measured or drawn page by page (format_range.h). A QTextEdit
// may show and edit the same document (the document window's binding).
#pragma once
#include <QObject>
#include <QString>
#include <QTextCursor>
#include <string>
#include <vector>

class QTextDocument;

namespace docuvio {

// Find options of the box, as the rich-text control numbers them.
enum FindOption : int { kFindWholeWord = 2, kFindMatchCase = 4 };

class RichTextBox : public QObject {
  Q_OBJECT

 public:
  explicit RichTextBox(QObject* parent = nullptr);
  ~RichTextBox() override;

  QTextDocument* document() const { return doc_; }

  // The whole content as RTF (TextRTF). Setting text that is not RTF puts
  // it in as plain text, as the control does.
  std::string text_rtf() const;
  void set_text_rtf(const std::string& rtf);
  // Plain text (Text); setting it replaces everything with unformatted text.
  QString text() const;
  void set_text(const QString& plain);
  // Characters in the box (not counting the final paragraph mark).
  int length() const;

  // Loads a file as RTF. False (and the box left empty) when it cannot be
  // read or is not RTF, or is too large for the memory (*out_of_memory set):
  // when building and laying it out would leave less than `spare` bytes of
  // memory for what shows it. A file that cannot be read sets *read_error
  // (when given) to the system's errno; it is 0 otherwise.
  bool load_file(const QString& path, bool* out_of_memory = nullptr, size_t spare = 0, int* read_error = nullptr);
  // Replace the file the platform's way; on false *error (when given) gets the errno.
  bool save_rtf(const QString& path, int* error = nullptr) const;
  // Plain text in the system ("ANSI") code page, lines ended by "\n".
  bool save_text(const QString& path, int* error = nullptr) const;

  int sel_start() const;
  int sel_length() const;
  void set_selection(int start, int length);
  QString sel_text() const;
  void replace_selection(const QString& text);

  // Finds `what` in [start, end) (end -1: to the end) with FindOption bits;
  // selects and answers the match's position, or -1.
  int find(const QString& what, int start, int end, int options);
  // Every match from `start` on, left to right, none overlapping another.
  std::vector<int> find_all(const QString& what, int start, int options) const;
  // Puts `text` in place of each match (positions from find_all, `length`
  // characters each) as one change; the caret ends after the last one.
  void replace_matches(const std::vector<int>& at, int length, const QString& text);

  // Redrawing switched off by the undo engine while it rewrites the text.
  void set_redraw(bool on);
  bool redraw() const { return redraw_; }

  // The selection a bound editor shows; the binding keeps the two equal.
  const QTextCursor& cursor() const { return cursor_; }
  void set_cursor(const QTextCursor& c);

 signals:
  void changed();            // the text changed (Change)
  void selection_changed();  // SelChange
  void redraw_changed(bool on);

 private:
  void load_model_text(const std::string& rtf);
  QTextDocument* doc_;
  QTextCursor cursor_;
  bool redraw_ = true;
};

}  // namespace docuvio
