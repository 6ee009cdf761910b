// Docuvio's start: frmPreview is the start-up form; loading it loads the
// document window (hidden) with the sheet.
#include "docuvio/ui/app.h"

#include <QApplication>
#include <QScreen>

#include "docuvio/core/document_window.h"
#include "docuvio/core/preview.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/preview_window.h"
#include "docuvio/ui/qt_dialogs.h"
#include "libplenzo/qtapp/application.h"

namespace docuvio {

QString join_arguments(const QStringList& arguments) { return arguments.mid(1).join(u' '); }

int run_docuvio(int argc, char** argv) {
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
