// docuvio_memory_child <sheet> <MiB> [pictures|undo|print]: the viewer on a
// sheet in a process that may map only <MiB> mebibytes more than it holds
// once Qt has started: the preview loaded, its window shown and painted, its
// first and last pages drawn (with "pictures", every page, each with the ink
// of its pictures). Prints "shown", "page N not drawn", or the messages it
// gave, one a line. With "undo", the memory is then taken up to the last
// byte and the document window's undo timer ticks after a change: what it
// says, then "step kept" once it ticks again with the memory back. With
// "print", every page is printed to a PDF beside the sheet and the memory
// runs out on the printer: what it says ("ran-out.pdf not kept" when the
// file that was there is not left as it was), then "printed" once it prints
// again with the memory back. An abort or a crash ends it as it would end
// the program. A process of its own, as the program runs: Qt's threads do
// not live through a fork.
#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QTextObjectInterface>
#include <cstdlib>
#include <new>
#include <string>

#include "address_limit.h"
#include "docuvio/core/document_window.h"
#include "docuvio/core/preview.h"
#include "docuvio/ui/preview_window.h"
#include "libplenzo/qtapp/application.h"
#include "support.h"

namespace {

// The address space taken up, as far as it goes, in blocks of a mebibyte.
class Ballast {
 public:
  Ballast() { blocks_.reserve(size_t{1} << 16); }
  void take() {
    while (blocks_.size() < blocks_.capacity())
      if (void* p = std::malloc(size_t{1} << 20)) blocks_.push_back(p); else break;
  }
  void give_back() {
    for (void* p : blocks_) std::free(p);
    blocks_.clear();
  }

 private:
  std::vector<void*> blocks_;
};

Ballast ballast;

class RecordedDialogs : public docuvio::Dialogs {
 public:
  std::string said;
  QString print_to;
  std::optional<QString> open_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  std::optional<QString> save_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  // With "print": every page, as a PDF beside the sheet.
  std::optional<docuvio::PrintChoice> print(QPrinter& printer, int first, int last) override {
    if (print_to.isEmpty()) return std::nullopt;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(print_to);
    return docuvio::PrintChoice{first, last, 1};
  }
  // What ran out has given its memory back by the time the box shows: the
  // ballast stands for it.
  void message(const QString& text, const QString&, docuvio::MessageIcon) override {
    ballast.give_back();
    said += text.toStdString() + "\n";
  }
  void notice(const QString&, const QString&) override {}
};

// With "print": the first picture drawn into the PDF runs out of memory, as
// a sheet of large pictures decoded, converted and compressed at the
// printer's resolution does, and the memory stays taken up to the last
// byte until the box shows (where no limit can be set, it only runs out).
// Every other picture is drawn as ever.
class RunsOutOnThePrinter : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit RunsOutOnThePrinter(QTextDocument* doc)
      : QObject(doc), picture_(doc->documentLayout()->handlerForObject(docuvio::kPictureObject)) {}
  QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override {
    return picture_->intrinsicSize(doc, pos, format);
  }
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos,
                  const QTextFormat& format) override {
    if (ran_out_ || painter->paintEngine()->type() != QPaintEngine::Pdf)
      return picture_->drawObject(painter, rect, doc, pos, format);
    ran_out_ = true;
    if (kv::test::kCanLimit) ballast.take();
    throw std::bad_alloc();
  }

 private:
  QTextObjectInterface* picture_;
  bool ran_out_ = false;
};

int dark_pixels(const QImage& picture) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string mode = argc == 4 ? argv[3] : "";
  // As on a machine of two cores: Qt paints with a thread for each core,
  // and the C runtime gives each thread 64 MB of address space of its own,
  // which would make what fits depend on the machine.
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
      if (CPU_ISSET(c, &cores)) {
        CPU_SET(c, &two);
        ++n;
      }
    sched_setaffinity(0, sizeof two, &two);
  }
  mallopt(M_ARENA_MAX, 2);
  const auto app = kv::qtapp::start_application(argc, argv, "docuvio_memory_child");
  if (!app) return 2;
  RecordedDialogs dialogs;
  docuvio::test::StillTimer timer;
  docuvio::DocumentWindow doc(dialogs, &timer);
  docuvio::Preview preview(dialogs, doc);
  preview.set_notifier([](int, int) {});
  docuvio::PreviewWindow window(preview, nullptr);
  window.resize(1024, 768);
  if (kv::test::kCanLimit && !kv::test::limit_address_space(std::strtoull(argv[2], nullptr, 10) << 20)) return 3;
  preview.load(QString::fromLocal8Bit(argv[1]) + QStringLiteral(" 200"));
  window.show();
  window.sync();
  (void)window.grab();
  std::string answer = dialogs.said;
  if (answer.empty() && preview.page_count() > 0) {
    answer = "shown\n";
    // The first and the last page drawn, with their text; every page with
    // the ink of its pictures, a tenth of it and more.
    std::vector<int> pages{1, preview.page_count()};
    if (mode == "pictures")
      for (int page = 2; page < preview.page_count(); ++page) pages.push_back(page);
    const int ink = mode == "pictures" ? 795 * 1124 / 100 : 1;
    for (const int page : pages) {
      const QImage picture = preview.page_picture(page - 1);
      if (picture.isNull() || dark_pixels(picture) < ink) answer = "page " + std::to_string(page) + " not drawn\n";
    }
  }
  QCoreApplication::processEvents();  // what is told after painting
  if (!dialogs.said.empty()) answer = dialogs.said;
  if (mode == "undo" && answer == "shown\n") {
    // A change, then the timer's tick with no memory left for the snapshot.
    // Qt's pooled threads may give address space back meanwhile (one that
    // ends unmaps its stack), and the snapshot then fits: another change and
    // another try.
    int steps = 0;
    for (int attempt = 0; attempt < 3 && dialogs.said.empty(); ++attempt) {
      doc.box().set_selection(0, 0);
      doc.box().replace_selection(QStringLiteral("x"));
      steps = doc.undo().undo_count();
      ballast.take();
      doc.undo_timer_tick();
      ballast.give_back();
    }
    answer = dialogs.said;
    // The step is taken at the next tick.
    doc.undo_timer_tick();
    if (doc.undo().undo_count() == steps + 1) answer += "step kept\n";
  }
  if (mode == "print" && answer == "shown\n") {
    // A print that runs out, then one with the memory back.
    QTextDocument* sheet = doc.box().document();
    sheet->documentLayout()->registerHandler(docuvio::kPictureObject, new RunsOutOnThePrinter(sheet));
    const QDir folder = QFileInfo(QString::fromLocal8Bit(argv[1])).dir();
    dialogs.print_to = folder.filePath(QStringLiteral("ran-out.pdf"));
    const QByteArray old("an older print");
    QFile before(dialogs.print_to);
    if (!before.open(QIODevice::WriteOnly) || before.write(old) != old.size()) return 2;
    before.close();
    preview.print();
    answer = dialogs.said;
    // The job that ran out leaves the file that was there, and nothing beside it.
    QFile after(dialogs.print_to);
    if (!after.open(QIODevice::ReadOnly) || after.readAll() != old ||
        !folder.entryList({QStringLiteral(".ran-out.pdf*")}, QDir::Files | QDir::Hidden).isEmpty())
      answer += "ran-out.pdf not kept\n";
    dialogs.said.clear();
    dialogs.print_to = folder.filePath(QStringLiteral("printed.pdf"));
    preview.print();
    answer += dialogs.said.empty() && QFileInfo(dialogs.print_to).size() > 0 ? "printed\n" : dialogs.said;
  }
  fputs(answer.c_str(), stdout);
#ifdef KV_UNDER_SANITIZER
  // Qt is built without exceptions: what its frames held as the bad_alloc
  // went through them is never given back, and the leak check at the exit
  // would count it as the viewer's.
  if (mode == "print") {
    fflush(stdout);
    _exit(0);
  }
#endif
  return 0;
}

#include "memory_child.moc"
