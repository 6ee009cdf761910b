/*
 * Builds the launcher's fixed-size top-level window, which paints two pictures and shows one
 * picture button for each entry of the button table. A click passes the button's id to Command.
 * Command either starts the matching program, using paths found in the given folder at
 * construction, or shows the About dialog. Errors and modal dialogs go through the Ui callbacks.
 * The constructor fills any the caller left empty with a message box and QDialog::exec, so Command
 * can call them without checking.
 */
#include "launcher_window.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>

#include "editor_window/window_functions.h"
#include "libplenzo/qtapp/dialogs.h"
#include "resource_ids.h"

// The bitmaps are compiled into this static library; the linker keeps them
// only when something names their initialiser.
static void InitLauncherResources() { Q_INIT_RESOURCE(launcher); }

namespace kv::launcher {

namespace {

constexpr char kTitle[] = "Ferroquill Premium";

// One picture button: its command id (also its object name, which button() looks up), its label,
// its left edge in pixels and its picture id.
struct ButtonDef {
  int id;
  const char* name;
  int x;
  int image;
};
// Buttons start 200 pixels apart at x 20, 220, 420 and 620. Each is 180 wide, leaving 20-pixel
// gaps, and the last one ends at 800, inside the 826-pixel width.
constexpr ButtonDef kButtons[] = {{kCmdEditor, "Editor", 20, kBitmapEditorButton},
                                  {kCmdPackager, "Packager", 220, kBitmapPackagerButton},
                                  {kCmdDownloader, "Downloader", 420, kBitmapDownloaderButton},
                                  {kCmdAbout, "About", 620, kBitmapAboutButton}};

}  // namespace

LauncherWindow::LauncherWindow(const QString& folder, Ui ui)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      ui_(std::move(ui)),
      programs_(ProgramsIn(folder.toStdString())) {
  // Must run before the first BitmapPath load below, because the resource paths are registered
  // only by this call.
  InitLauncherResources();
  banner_ = QPixmap(BitmapPath(kBitmapBanner));
  logo_ = QPixmap(BitmapPath(kBitmapLogo));
  // A callback supplied by the caller is kept; only an empty one is replaced.
  if (!ui_.error)
    ui_.error = [this](const QString& text) {
      kv::qtapp::message_box(this, kv::qtapp::MessageKind::kError, QString::fromLatin1(kTitle), text);
    };
  if (!ui_.run_modal) ui_.run_modal = [](QDialog& d) { return d.exec(); };
  setObjectName(QStringLiteral("FERROQUILL PREMIUM"));
  setWindowTitle(QString::fromLatin1(kTitle));
  setWindowIcon(QIcon(BitmapPath(kBitmapProgramIcon)));
  setFixedSize(kWidth, kHeight);
  // Arial at 10 points: the suite's face at that size.
  QFont f = QApplication::font();
  f.setPointSize(10);
  setFont(f);
  for (const ButtonDef& b : kButtons) {
    auto* button = new QToolButton(this);
    // The id as object name is what lets button(id) find this button with findChild.
    button->setObjectName(QString::number(b.id));
    button->setGeometry(b.x, 100, 180, 180);
    // The picture in the upper part, the name below it.
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(QIcon(BitmapPath(b.image)));
    button->setIconSize(QSize(128, 128));
    button->setText(QString::fromLatin1(b.name));
    // The id is captured by value, so each lambda keeps its own button's id after the loop moves
    // on.
    connect(button, &QToolButton::clicked, this, [this, id = b.id] { Command(id); });
  }
}

// Returns nullptr when no child has that name, for example for an id not in kButtons.
QToolButton* LauncherWindow::button(int id) const { return findChild<QToolButton*>(QString::number(id)); }

void LauncherWindow::Command(int id) {
  // Maps the three program ids to their paths. kCmdAbout and any unknown id give nullptr and fall
  // through to the About check.
  const std::string* path = id == kCmdEditor     ? &programs_.editor
                            : id == kCmdPackager ? &programs_.packager
                            : id == kCmdDownloader ? &programs_.downloader
                                                   : nullptr;
  if (path) {
    // Any nonzero result from StartProgram is reported with the same fixed text. The return skips
    // the About branch.
    if (StartProgram(*path) != 0) ui_.error(QString::fromLatin1(kCannotOpen));
    return;
  }
  // Ids outside the enum end here and do nothing.
  if (id == kCmdAbout) {
    kv::window::AboutDialog about(this, QStringLiteral("About Ferroquill Premium"),
                                  QStringLiteral("Utility of Ferroquill Premium - Rev. 1.00.02.0001"),
                                  QPixmap(BitmapPath(kBitmapAbout)));
    // The dialog lives on the stack, so run_modal must be done with it before Command returns.
    ui_.run_modal(about);
  }
}

void LauncherWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source-over with each picture's own alpha.
  p.drawPixmap((width() - banner_.width()) / 2 + 15, 35, banner_);
  // Drawn after the banner, so the logo covers it where they overlap.
  p.drawPixmap(20, 0, logo_);
}

}  // namespace kv::launcher
