// docuvio_memory_child <sheet> <MiB>: the viewer on a sheet in a process
// that may map only <MiB> mebibytes more than it holds once Qt has started:
// the preview loaded, its window shown and painted, its first and last
// pages drawn. Prints "shown", "page N not drawn", or the messages it gave,
// one a line. An abort or a crash
// ends it as it would end the program. A process of its own, as the program
// runs: Qt's threads do not live through a fork.
#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "address_limit.h"
#include "docuvio/core/document_window.h"
#include "docuvio/core/preview.h"
#include "docuvio/ui/preview_window.h"
#include "libplenzo/qtapp/application.h"
#include "support.h"

namespace {

class RecordedDialogs : public docuvio::Dialogs {
 public:
  std::string said;
  std::optional<QString> open_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  std::optional<QString> save_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  std::optional<docuvio::PrintChoice> print(QPrinter&, int, int) override { return std::nullopt; }
  void message(const QString& text, const QString&, docuvio::MessageIcon) override {
    said += text.toStdString() + "\n";
  }
  void notice(const QString&, const QString&) override {}
};

bool has_ink(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) < 128) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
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
    // The first and the last page drawn, with their text.
    for (const int page : {1, preview.page_count()}) {
      const QImage picture = preview.page_picture(page - 1);
      if (picture.isNull() || !has_ink(picture)) answer = "page " + std::to_string(page) + " not drawn\n";
    }
  }
  fputs(answer.c_str(), stdout);
  return 0;
}
