// The one seam for every dialog and message box of the viewer. The windows
// use Qt's dialogs through it; tests script it. A cancelled dialog answers
// nullopt, and the command that opened it ends without a word.
#pragma once
#include <QString>
#include <new>
#include <optional>

class QPrinter;

namespace docuvio {

struct FileDialogSetup {
  QString title;
  QString filter;  // "Description|*.ext|..." pairs, as the common dialog takes them
  QString folder;  // the folder it opens in
  QString file;    // the file name it offers
  QString default_suffix;
  bool must_exist = false;     // open: the file must exist
  bool ask_overwrite = false;  // save: ask before replacing a file
};

struct PrintChoice {
  int from = 1, to = 1;
  int copies = 1;
  bool last_first = false;  // each copy from its last page back to its first
};

enum class MessageIcon { None, Information, Warning };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<QString> open_file(const FileDialogSetup& setup) = 0;
  virtual std::optional<QString> save_file(const FileDialogSetup& setup) = 0;
  // Chooses the printer (set up in `printer`), the page range within
  // [min_page, max_page] (preset to all), the number of copies and the
  // order of the pages.
  virtual std::optional<PrintChoice> print(QPrinter& printer, int min_page, int max_page) = 0;
  // A modal message box with an OK button.
  virtual void message(const QString& text, const QString& title, MessageIcon icon) = 0;
  // The "-- Notice --" dialog: shown without waiting for it.
  virtual void notice(const QString& label1, const QString& label2) = 0;
};

// The program's title, which message boxes carry.
inline const QString& program_title() {
  static const QString t = QStringLiteral("Docuvio");
  return t;
}

namespace text {
inline const QString kOutOfMemory = QStringLiteral("Out of memory.");
// A picture of the sheet whose data turned out bad past its header.
inline const QString kPictureNotDrawn = QStringLiteral("A picture of this sheet cannot be drawn.");
// A sheet laid out taller than a layout can be.
inline const QString kTooLong = QStringLiteral("This sheet is too long to show.");
}  // namespace text

// Says "Out of memory.": what ran out has given its memory back by now.
// Should the box itself find none, it stays unsaid.
void tell_out_of_memory(Dialogs& dialogs);

// Where the old content of the file at `path` is kept, when a save of it was
// interrupted (platform/replace_file.h): told once the file is opened (or
// `saved`, after a save that landed), until the user moves that copy away.
void tell_old_copy(Dialogs& dialogs, const QString& path, bool saved = false);

// Runs `work`. Running out of memory in it ends the work and is told, never
// the program. False when it ran out.
template <typename F>
bool within_memory(Dialogs& dialogs, F&& work) {
  try {
    work();
    return true;
  } catch (const std::bad_alloc&) {
  }
  tell_out_of_memory(dialogs);
  return false;
}

}  // namespace docuvio
