/*
 * Puts the packager's notices and questions on screen with Qt. Message boxes carry kCaption as
 * title, file dialogs open in a start folder found for the filter's patterns, and a dialog lets
 * the person choose the scanner platform. Every box and dialog takes ParentWindow() as its parent,
 * and the dialogs run through RunModal. Texts arrive as UTF-8 with "\r\n" line breaks and are
 * converted before display.
 */
#include "packager_host.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "editor_window/window_functions.h"
#include "libplenzo/qtapp/application.h"
#include "libplenzo/qtapp/dialogs.h"
#include "resource_ids.h"

namespace kv::packager {

namespace {

QString Text(const std::string& utf8) {
  // Only "\r\n" pairs are replaced; a lone '\r' stays as it is.
  return QString::fromStdString(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString FilterText(const FileFilter& f) {
  return kv::qtapp::name_filter(QString::fromStdString(f.label), QString::fromStdString(f.pattern));
}

QMessageBox::StandardButton Run(QWidget* parent, const std::string& text, kv::qtapp::MessageKind kind,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
  return kv::qtapp::message_box(parent, kind, QString::fromLatin1(kCaption), Text(text), buttons, default_button);
}

// Where the user's files are: the packager's own folder holds none of them.
QString StartFolder(const FileFilter& f) {
  QStringList patterns;
  // The pattern "*.ds1;*.ds2" becomes "*.ds1" and "*.ds2", and empty pieces are dropped.
  for (const QString& p : QString::fromStdString(f.pattern).split(u';', Qt::SkipEmptyParts)) patterns << p.trimmed();
  return kv::qtapp::start_folder(patterns);
}

}  // namespace

PlatformDialog::PlatformDialog(QWidget* parent, bool oem) : QDialog(parent) {
  // The object name is the dialog id, which depends on which variant is shown.
  setObjectName(QString::number(oem ? kPlatformDialogOem : kPlatformDialog));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFixedSize(300, 150);
  one_d_ = new QRadioButton(QStringLiteral("1D Scanners"), this);
  one_d_->setObjectName(QString::number(kOneDScannersRadio));
  one_d_->setGeometry(24, 16, 250, 20);
  auto* two_d = new QRadioButton(QStringLiteral("2D Scanners"), this);
  two_d->setObjectName(QString::number(kTwoDScannersRadio));
  two_d->setGeometry(24, 60, 250, 20);
  const char* note1 = oem ? "(ORV 754 && 72x Series)" : "(Kestravon F, L && FM Series)";
  const char* note2 = oem ? "(ORV 52x && 58x Series)" : "(Kestravon A && FA Series)";
  // "&&" is how a dialog text shows one ampersand.
  auto* n1 = new QLabel(QString::fromLatin1(note1).replace("&&", "&"), this);
  n1->setGeometry(44, 36, 250, 18);
  auto* n2 = new QLabel(QString::fromLatin1(note2).replace("&&", "&"), this);
  n2->setGeometry(44, 80, 250, 18);
  auto* group = new QButtonGroup(this);
  group->addButton(one_d_);
  group->addButton(two_d);
  // 1D is preselected, so OK without a choice returns 1.
  one_d_->setChecked(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("1");
  ok->setDefault(true);
  ok->setGeometry(110, 112, 80, 26);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName("2");
  cancel->setGeometry(200, 112, 80, 26);
  // Results are 0 for Cancel, 1 for 1D and 2 for 2D.
  connect(ok, &QPushButton::clicked, this, [this] { done(one_d_->isChecked() ? 1 : 2); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

void PlatformDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred only after the base class has shown it.
  kv::window::CenterOverParent(this);
}

// Escape and the window's close button end the dialog with 0, the same as Cancel.
void PlatformDialog::reject() { done(0); }

int PackagerUiHost::AskPlatform(bool oem) {
  PlatformDialog dialog(ParentWindow(), oem);
  // Returns the dialog's result: 0, 1 or 2.
  return RunModal(dialog);
}

void QtPackagerHost::Box(const std::string& text, Icon icon) {
  using kv::qtapp::MessageKind;
  const MessageKind kind = icon == Icon::kError     ? MessageKind::kError
                           : icon == Icon::kWarning ? MessageKind::kWarning
                                                    : MessageKind::kInformation;
  Run(ParentWindow(), text, kind, QMessageBox::Ok);
}

bool QtPackagerHost::AskOkCancel(const std::string& text) {
  return Run(ParentWindow(), text, kv::qtapp::MessageKind::kWarning, QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

bool QtPackagerHost::AskYesNo(const std::string& text) {
  // No is the default button, so Enter answers No.
  return Run(ParentWindow(), text, kv::qtapp::MessageKind::kWarning, QMessageBox::Yes | QMessageBox::No,
             QMessageBox::No) == QMessageBox::Yes;
}

Answer QtPackagerHost::AskYesNoCancel(const std::string& text) {
  switch (Run(ParentWindow(), text, kv::qtapp::MessageKind::kQuestion,
              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    // Any other result, Cancel included, counts as kCancel.
    default: return Answer::kCancel;
  }
}

std::vector<std::string> QtPackagerHost::OpenFiles(const FileFilter& filter, bool multiple) {
  QFileDialog dialog(ParentWindow(), QStringLiteral("Open"), StartFolder(filter), FilterText(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  std::vector<std::string> out;
  // On Cancel the list stays empty, which callers read as no choice.
  if (RunModal(dialog) != QDialog::Accepted) return out;
  for (const QString& p : dialog.selectedFiles()) out.push_back(p.toStdString());
  return out;
}

std::optional<std::string> QtPackagerHost::SaveFile(const FileFilter& filter) {
  QFileDialog dialog(ParentWindow(), QStringLiteral("Save As"), StartFolder(filter), FilterText(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without one gets the filter's extension ("out" -> "out.scp").
  kv::qtapp::add_filter_extension(dialog);
  // An accept with no selected file counts as Cancel.
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

int QtPackagerHost::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace kv::packager
