// Helpers of the viewer's tests: a scripted dialog seam, programs run in a
// folder of their own, unrtf's text, a fixed screen for the offscreen platform.
#pragma once
#include <QIcon>
#include <QImage>
#include <QPrinter>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docuvio/core/dialogs.h"
#include "docuvio/core/document_window.h"
#include "docuvio/core/preview.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/undo/undo.h"

namespace docuvio::test {

// An undo timer that never fires: the tests take the undo steps themselves.
class StillTimer : public UndoTimer {
 public:
  void set_interval(uint32_t) override {}
  void start() override { running_ = true; }
  void stop() override { running_ = false; }
  bool running() const override { return running_; }

 private:
  bool running_ = false;
};

// Dialogs answered from queues; every call is recorded.
class ScriptedDialogs : public Dialogs {
 public:
  struct Message {
    QString text, title;
    MessageIcon icon;
  };
  std::deque<QString> open_answers, save_answers;  // a null QString cancels
  // Sets up the printer (e.g. PDF output) and answers the choice.
  std::function<std::optional<PrintChoice>(QPrinter&, int, int)> print_answer;

  std::vector<FileDialogSetup> opened, saved;
  std::vector<std::pair<int, int>> print_limits;
  std::vector<Message> messages;
  std::vector<std::pair<QString, QString>> notices;

  std::optional<QString> open_file(const FileDialogSetup& s) override;
  std::optional<QString> save_file(const FileDialogSetup& s) override;
  std::optional<PrintChoice> print(QPrinter& printer, int min_page, int max_page) override;
  void message(const QString& text, const QString& title, MessageIcon icon) override;
  void notice(const QString& l1, const QString& l2) override;
};

// The preview over its document window, as the program makes them (the
// document window hidden); option changes take effect at once.
struct PreviewOnDocument {
  PreviewOnDocument() {
    preview.set_notifier([](int, int) {});
    preview.set_waiter([](uint32_t, std::function<void()> then) { then(); });
  }
  ScriptedDialogs dialogs;
  StillTimer timer;
  DocumentWindow doc{dialogs, &timer};
  Preview preview{dialogs, doc};
  DocumentWindowUi window{doc};
};

// Tool icons, each with its name: every one is a picture of its own drawn
// for the viewer, in colour (none empty, no two alike, none a Qt stock icon).
void expect_own_pictures(const std::vector<std::pair<QString, QIcon>>& icons);
// An icon's disabled form: drawn, the same size, and in greys only.
void expect_grey_disabled_form(const QString& name, const QIcon& icon);

struct RunResult {
  int status = -1;
  std::string out;
};
// Runs a program found on PATH in `cwd` (nothing through a shell).
RunResult run_in(const std::filesystem::path& cwd, const std::vector<std::string>& argv);

// unrtf --text of a file: its text without the header, the "###" notes and
// the names of picture files, and the number of pictures it found.
struct UnrtfText {
  std::string text;
  int pictures = 0;
};
UnrtfText unrtf_text(const std::filesystem::path& rtf, const std::filesystem::path& scratch);

// Text with every blank, tab and line end removed.
std::string squeeze(const std::string& s);

// The "p/P" page label on the first page of a sheet's text: P, or 0.
int sheet_page_total(const std::string& text);

// The number of dark pixels (any channel below 128) in a rectangle.
int dark_pixels(const QImage& img, const QRect& r);

}  // namespace docuvio::test
