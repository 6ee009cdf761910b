// Docuvio's start: frmPreview is the start-up form; loading it loads the
// document window (hidden) with the sheet.
#include "docuvio/ui/app.h"

#include <malloc.h>

#include <QApplication>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <memory>

#include "docuvio/core/document_window.h"
#include "docuvio/core/preview.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/preview_window.h"
#include "docuvio/ui/qt_dialogs.h"
#include "libplenzo/qtapp/application.h"

namespace docuvio {

namespace {

// Qt fills, scales and converts large pictures on the threads of its global
// pool and waits for them; a pool thread that cannot be started (no address
// space left for its stack, under a limit such as ulimit -v) is waited for
// for good, and the window stays black. So the program's threads take
// little address space, and the pool's take it at the start: no thread gets
// a malloc arena of its own (64 MB of address space each), the pool's
// threads have a small stack, and all of them are started here and kept.
// The room Docuvio asks for before its work is then what they leave.
void start_threads_within_room() {
  mallopt(M_ARENA_MAX, 1);  // before any thread
  // Qt's painting needs a few tens of kilobytes of stack.
  constexpr uint kPoolStack = 1u << 20;
  QThreadPool& pool = *QThreadPool::globalInstance();
  pool.setStackSize(kPoolStack);
  pool.setExpiryTimeout(-1);
  // Each task holds its thread until all are handed out: one thread each.
  const auto handed_out = std::make_shared<QSemaphore>();
  const int threads = pool.maxThreadCount();
  for (int i = 0; i < threads; ++i) pool.start([handed_out] { handed_out->acquire(); });
  handed_out->release(threads);
}

}  // namespace

QString join_arguments(const QStringList& arguments) { return arguments.mid(1).join(u' '); }

int run_docuvio(int argc, char** argv) {
  start_threads_within_room();
  const auto app = kv::qtapp::start_application(argc, argv, "Docuvio");
  if (!app) return 1;
  QApplication::setApplicationName(program_title());
  QtDialogs dialogs;
  DocumentWindow document(dialogs);
  Preview preview(dialogs, document);
  DocumentWindowUi document_ui(document);
  PreviewWindow window(preview, &document_ui);
  dialogs.set_owner(&window);
  document_ui.show_preview = [&window] {
    window.show();
    window.raise();
  };
  preview.load(join_arguments(QApplication::arguments()));
  // Maximized; without a window manager to do it, the window takes the screen itself.
  if (QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  window.sync();
  return app->exec();
}

}  // namespace docuvio
