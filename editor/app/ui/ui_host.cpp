// Qt dialogs for the editor's questions.
#include "ui_host.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "dialogs.h"
#include "libplenzo/qtapp/application.h"
#include "platform/user_folders.h"

namespace kv::editor {

namespace {

QString qs(const std::string& utf8) { return QString::fromStdString(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QStringList filter_list(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& f : filters)
    out << kv::qtapp::name_filter(QString::fromStdString(f.label), QString::fromStdString(f.pattern));
  return out;
}

// The folder a file dialog opens in when the editor names none, chosen as the
// system's own file dialogs do: the current folder when it holds files of the
// dialog's kinds, else the user's documents folder, else the home folder. The
// current folder is most often the install folder, where no script belongs.
QString start_folder(const std::vector<FileFilter>& filters) {
  QStringList patterns;
  for (const FileFilter& f : filters)
    for (const QString& p : QString::fromStdString(f.pattern).split(u';', Qt::SkipEmptyParts)) patterns << p.trimmed();
  if (!QDir::current().entryList(patterns, QDir::Files).isEmpty()) return QDir::currentPath();
  for (const auto& folder : {kv::user_folders::documents(), kv::user_folders::home()})
    if (folder && QFileInfo(QString::fromStdString(*folder)).isDir()) return QString::fromStdString(*folder);
  return QDir::currentPath();
}

}  // namespace

int UiHost::AskFamily(bool oem) {
  ScannerFamilyDialog dialog(ParentWindow(), oem);
  RunModal(dialog);
  return dialog.Choice();
}

Answer QtUiHost::Box(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon) {
  QMessageBox box(ParentWindow());
  box.setWindowTitle(qs(caption));
  box.setText(qs(text));
  switch (icon) {
    case BoxIcon::kError: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::kWarning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::kQuestion: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::kInformation: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::kNone: break;
  }
  switch (buttons) {
    case BoxButtons::kOk: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::kYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxButtons::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    case QMessageBox::Ok: return Answer::kOk;
    default: return buttons == BoxButtons::kYesNo ? Answer::kNo : (buttons == BoxButtons::kOk ? Answer::kOk : Answer::kCancel);
  }
}

std::optional<std::string> QtUiHost::SaveFileName(const std::string& proposed, const std::vector<FileFilter>& filters) {
  // "New 1": a name without a folder goes into the folder the dialog opens in.
  QString path = QString::fromStdString(proposed);
  if (!path.contains(u'/')) path = QDir(start_folder(filters)).filePath(path);
  QFileDialog dialog(ParentWindow(), QStringLiteral("Save As"), path);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filter_list(filters));
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtUiHost::OpenFileName(const std::vector<FileFilter>& filters, int selected) {
  const QStringList list = filter_list(filters);
  QFileDialog dialog(ParentWindow(), QStringLiteral("Open"), start_folder(filters));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(list);
  if (selected >= 0 && selected < list.size()) dialog.selectNameFilter(list[selected]);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

int QtUiHost::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace kv::editor
