/*
 * Builds the downloader's fixed-size window and connects its controls to a `Downloader` core that
 * runs downloads on its own thread. The buttons and the Enter key go through `Command`. Browsing
 * stores a `Package` and turns on Download, and a download gathers the package, port and script
 * choices into a `DownloadRequest`. The core reports back through `View`, which queues every
 * update onto the window's thread. Message boxes, the Open dialog and modal runs go through `Ui`
 * hooks, and any hook the caller leaves empty gets a default.
 */
#include "downloader_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

#include "editor_window/window_functions.h"
#include "libplenzo/qtapp/application.h"
#include "libplenzo/qtapp/dialogs.h"
#include "platform/ports.h"
#include "resource_ids.h"

// The bitmaps are compiled into this static library; the linker keeps them
// only when something names their initialiser.
static void InitDownloaderResources() { Q_INIT_RESOURCE(downloader); }

namespace kv::downloader {

namespace {

constexpr char kTitle[] = "Downloader";
// The dialog base unit height of the window's font.
constexpr int kH = 16;

// Makes a one-line label of height kH at a fixed position, owned by `parent`.
QLabel* Static(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, kH);
  return l;
}

// Index 0 is Disable and 1 is Enable, and `Command` copies that index straight into the request.
// The object name is the id, so `control<T>(id)` can find the box.
QComboBox* Choice(QWidget* parent, int id, int x, int y) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::number(id));
  c->addItems({QStringLiteral("Disable"), QStringLiteral("Enable")});
  c->setCurrentIndex(0);
  c->setGeometry(x, y, 80, kH + 8);
  return c;
}

// Auto-default is off so that focusing a button does not make it the Enter target. Only Download
// is made default, in the constructor.
QPushButton* Button(QWidget* parent, int id, const char* text, int x, int y) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::number(id));
  b->setGeometry(x, y, 100, kH + 8);
  b->setAutoDefault(false);
  return b;
}

// White, read-only, no caret.
void ReadOnlyLook(QWidget* w) {
  // Only the Base colour role changes. The caller sets the read-only state itself.
  QPalette p = w->palette();
  p.setColor(QPalette::Base, Qt::white);
  w->setPalette(p);
}

}  // namespace

// Keeps only ports whose names begin with "COM" in any case, so "com3" is listed and "ttyS0" is
// dropped. The text chosen before the rebuild is selected again if it is still there, and
// otherwise the first entry is.
void PortList::Refresh() {
  const QString remembered = currentText();
  clear();
  for (const PortInfo& port : list_serial_ports())
    if (port.name.size() >= 3 && QString::fromStdString(port.name.substr(0, 3)).compare("COM", Qt::CaseInsensitive) == 0)
      addItem(QString::fromStdString(port.name));
  // An empty entry stands in when no port qualifies, so `currentText()` then gives an empty port
  // name.
  if (count() == 0) addItem(QString());
  const int at = findText(remembered);
  setCurrentIndex(at >= 0 ? at : 0);
}

// Rebuilds the list before it opens, so ports attached since the last look appear.
void PortList::showPopup() {
  Refresh();
  QComboBox::showPopup();
}

// The thread's view: every call is queued to the window's thread.
class DownloaderWindow::View : public DownloaderView {
 public:
  explicit View(DownloaderWindow* w) : w_(w) {}
  // `text` is captured by value because the queued call runs later, on the window's thread.
  void Log(const std::string& text) override {
    Queue([w = w_, text] { kv::window::AppendPrintf(w->log_, "%s", text.c_str()); });
  }
  void ClearLog() override {
    Queue([w = w_] { w->log_->clear(); });
  }
  void SetProgress(int percent) override {
    Queue([w = w_, percent] { w->progress_->setValue(percent); });
  }
  void SetBusy(bool busy) override {
    Queue([w = w_, busy] { w->SetBusy(busy); });
  }

 private:
  template <typename F>
  void Queue(F f) {
    // The functor runs from `w_`'s event loop, so the window must outlive every call already
    // posted.
    QMetaObject::invokeMethod(w_, std::move(f), Qt::QueuedConnection);
  }
  DownloaderWindow* w_;
};

// `core_` is built after `view_` because it keeps a reference to `*view_`, and the member order in
// the class gives that order.
DownloaderWindow::DownloaderWindow(const QString& folder, bool oem, Ui ui)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      ui_(std::move(ui)),
      view_(std::make_unique<View>(this)),
      core_(std::make_unique<Downloader>(folder.toStdString(), oem, *view_)) {
  InitDownloaderResources();
  // Each default hook is installed only when the caller left that hook empty.
  if (!ui_.error)
    ui_.error = [this](const QString& text) {
      kv::qtapp::message_box(this, kv::qtapp::MessageKind::kError, QString::fromLatin1(kTitle), text);
    };
  if (!ui_.open_package)
    ui_.open_package = [this]() -> std::optional<std::string> {
      // Where the packager saves, not the program's own folder.
      const QString p = QFileDialog::getOpenFileName(this, QStringLiteral("Open"),
                                                     kv::qtapp::start_folder({QStringLiteral("*.scp")}),
                                                     kv::qtapp::name_filter(QStringLiteral("Packet(*.scp)"), QStringLiteral("*.scp")));
      // Cancelling gives nullopt, and `Command` then leaves the current package as it is.
      if (p.isEmpty()) return std::nullopt;
      return p.toStdString();
    };
  if (!ui_.run_modal) ui_.run_modal = [](QDialog& d) { return d.exec(); };
  setObjectName(QStringLiteral("DOWNLOADER"));
  setWindowTitle(QString::fromLatin1(kTitle));
  QIcon icon(BitmapPath(kBitmapProgramIcon));
  icon.addFile(BitmapPath(kBitmapProgramIconSmall));
  setWindowIcon(icon);
  setFixedSize(kWidth, kHeight);
  // Arial at 10 points: the suite's face at that size.
  QFont f = QApplication::font();
  f.setPointSize(10);
  setFont(f);

  Static(this, QStringLiteral("1. Select to enable/disable Data Script/Security Script."), 20, 25, 380);
  Static(this,
         oem ? QStringLiteral("2. Connect the scanner and enter \"ORV Set Up Link Mode\".")
             : QStringLiteral("2. Connect the scanner and enter \"Host Link Mode\"."),
         20, 45, oem ? 440 : 380);
  Static(this, QStringLiteral("3. Select the Package and COM Port, press \"Download\"."), 20, 65, 380);
  Static(this, QStringLiteral("Data Script:"), 20, 108, 75);
  data_script_ = Choice(this, kCtlDataScript, 95, 105);
  Static(this, QStringLiteral("Security Script:"), 227, 108, 90);
  security_script_ = Choice(this, kCtlSecurityScript, 320, 105);
  Button(this, kCmdAbout, "About", 420, 105);

  path_ = new QLineEdit(this);
  path_->setObjectName(QString::number(kCtlPath));
  path_->setReadOnly(true);
  path_->setGeometry(20, 145, 380, kH + 8);
  ReadOnlyLook(path_);
  browse_ = Button(this, kCmdBrowse, "Browse", 420, 145);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QString::number(kCtlProgress));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setGeometry(20, 185, 280, kH + 8);
  ports_ = new PortList(this);
  ports_->setObjectName(QString::number(kCtlPorts));
  ports_->setGeometry(320, 185, 80, kH + 8);
  // Fills the list once so that a port shows before the popup is ever opened.
  ports_->Refresh();
  download_ = Button(this, kCmdDownload, "Download", 420, 185);
  download_->setDefault(true);
  // Stays off until `BrowseTo` accepts a package.
  download_->setEnabled(false);

  log_ = new QPlainTextEdit(this);
  log_->setObjectName(QString::number(kCtlLog));
  log_->setReadOnly(true);
  log_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setGeometry(20, 225, 500, 100);
  ReadOnlyLook(log_);

  for (int id : {kCmdAbout, kCmdBrowse, kCmdDownload})
    connect(control<QPushButton>(id), &QPushButton::clicked, this, [this, id] { Command(id); });
  // Picking a port clears the last run's progress and log.
  connect(ports_, &QComboBox::activated, this, [this] { ClearProgressAndLog(); });
}

DownloaderWindow::~DownloaderWindow() {
  // The thread ends before the controls it reports to go.
  core_.reset();
}

void DownloaderWindow::ClearProgressAndLog() {
  progress_->setValue(0);
  log_->clear();
}

void DownloaderWindow::SetBusy(bool busy) {
  // Download comes back only when a package is held, so ending a run with no package leaves it
  // off.
  download_->setEnabled(!busy && package_.has_value());
  browse_->setEnabled(!busy);
  ports_->setEnabled(!busy);
}

// On failure the error is shown and the previous package, path and log stay as they were.
void DownloaderWindow::BrowseTo(const std::string& path) {
  BrowseResult r = BrowsePackage(path);
  if (!r.package) {
    ui_.error(QString::fromStdString(r.error));
    return;
  }
  package_ = std::move(r.package);
  download_->setEnabled(true);
  path_->setText(QString::fromStdString(package_->path));
  ClearProgressAndLog();
}

// Each command checks its control's state again, because Enter and direct calls reach here without
// a click.
void DownloaderWindow::Command(int id) {
  switch (id) {
    case kCmdAbout: {
      kv::window::AboutDialog about(this, QStringLiteral("About Downloader"),
                                    QStringLiteral("Downloader - Rev. 1.00.01.0009"),
                                    QPixmap(BitmapPath(kBitmapAbout)));
      ui_.run_modal(about);
      return;
    }
    case kCmdBrowse:
      if (!browse_->isEnabled()) return;
      if (const auto path = ui_.open_package()) BrowseTo(*path);
      return;
    case kCmdDownload: {
      // A second start is refused while the core still runs.
      if (!download_->isEnabled() || !package_ || core_->running()) return;
      DownloadRequest rq;
      rq.package = *package_;
      // Takes at most 128 characters of the port name, which is empty when no port was found.
      rq.port = ports_->currentText().left(128).toStdString();
      rq.data_script = data_script_->currentIndex();
      rq.security_script = security_script_->currentIndex();
      // The three controls go off at once, before the thread's own call arrives.
      SetBusy(true);
      core_->Start(rq);
      return;
    }
    default: return;
  }
}

void DownloaderWindow::closeEvent(QCloseEvent* e) {
  // Nothing the thread uses may go while it runs.
  if (core_->running()) e->ignore();
  else e->accept();
}

void DownloaderWindow::keyPressEvent(QKeyEvent* e) {
  // Enter starts a download only while Download is enabled. Otherwise the key goes to the base
  // class.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && download_->isEnabled()) {
    Command(kCmdDownload);
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace kv::downloader
