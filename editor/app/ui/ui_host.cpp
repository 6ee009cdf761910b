// Qt dialogs for the editor's questions.
#include "ui_host.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "dialogs.h"
#include "libplenzo/qtapp/application.h"
#include "libplenzo/qtapp/dialogs.h"

namespace kv::editor {

namespace {

// Also turns each CRLF pair into a single LF so message boxes show no stray carriage returns; for
// example "a\r\nb" becomes "a\nb".
QString qs(const std::string& utf8) { return QString::fromStdString(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// One Qt name filter per FileFilter, in the same order, so an index into the editor's vector is
// also an index into this list; OpenFileName relies on that for `selected`.
QStringList filter_list(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& f : filters)
    out << kv::qtapp::name_filter(QString::fromStdString(f.label), QString::fromStdString(f.pattern));
  return out;
}

// The folder a file dialog opens in when the editor names none: where files
// of the dialog's kinds are (kv::qtapp::start_folder).
QString start_folder(const std::vector<FileFilter>& filters) {
  QStringList patterns;
  for (const FileFilter& f : filters)
    for (const QString& p : QString::fromStdString(f.pattern).split(u';', Qt::SkipEmptyParts)) patterns << p.trimmed();
  return kv::qtapp::start_folder(patterns);
}

// Maps each icon to the message kind of the same name. kNone, and any value outside the enum,
// falls through to MessageKind::kNone.
kv::qtapp::MessageKind kind_of(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError: return kv::qtapp::MessageKind::kError;
    case BoxIcon::kWarning: return kv::qtapp::MessageKind::kWarning;
    case BoxIcon::kQuestion: return kv::qtapp::MessageKind::kQuestion;
    case BoxIcon::kInformation: return kv::qtapp::MessageKind::kInformation;
    case BoxIcon::kNone: break;
  }
  return kv::qtapp::MessageKind::kNone;
}

}  // namespace

// Runs through RunModal so a test host can drive the dialog. The answer is whatever Choice() holds
// after the dialog closes, whatever result code it returned.
int UiHost::AskFamily(bool oem) {
  ScannerFamilyDialog dialog(ParentWindow(), oem);
  RunModal(dialog);
  return dialog.Choice();
}

Answer QtUiHost::Box(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon) {
  QMessageBox::StandardButtons standard = QMessageBox::Ok;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  // kOk keeps the Ok button set above. Only kYesNoDefaultNo names a default button; the other
  // cases leave the default to QMessageBox.
  switch (buttons) {
    case BoxButtons::kOk: break;
    case BoxButtons::kYesNo: standard = QMessageBox::Yes | QMessageBox::No; break;
    case BoxButtons::kYesNoCancel: standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case BoxButtons::kYesNoDefaultNo:
      standard = QMessageBox::Yes | QMessageBox::No;
      default_button = QMessageBox::No;
      break;
  }
  // Decides the answer when the box returns a button not mapped below, such as Cancel or a closed
  // window.
  const bool yes_no = buttons == BoxButtons::kYesNo || buttons == BoxButtons::kYesNoDefaultNo;
  switch (kv::qtapp::message_box(ParentWindow(), kind_of(icon), qs(caption), qs(text), standard, default_button)) {
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    case QMessageBox::Ok: return Answer::kOk;
    // An unmapped result counts as No for the two yes/no forms, Ok for an Ok box, and Cancel for
    // the Yes/No/Cancel box.
    default: return yes_no ? Answer::kNo : (buttons == BoxButtons::kOk ? Answer::kOk : Answer::kCancel);
  }
}

std::optional<std::string> QtUiHost::SaveFileName(const std::string& proposed, const std::vector<FileFilter>& filters) {
  // "New 1": a name without a folder goes into the folder the dialog opens in.
  QString path = QString::fromStdString(proposed);
  // A name with no '/' is placed in the start folder, so "New 1" becomes "<start folder>/New 1". A
  // proposal that holds a slash is kept as given.
  if (!path.contains(u'/')) path = QDir(start_folder(filters)).filePath(path);
  QFileDialog dialog(ParentWindow(), QStringLiteral("Save As"), path);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filter_list(filters));
  // "k1script" saves as "k1script.ds2", a name the Open dialog and the packager list.
  kv::qtapp::add_filter_extension(dialog);
  // A rejected dialog and an accepted one with nothing selected both give nullopt. Otherwise the
  // result is the first selected path.
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtUiHost::OpenFileName(const std::vector<FileFilter>& filters, int selected) {
  const QStringList list = filter_list(filters);
  QFileDialog dialog(ParentWindow(), QStringLiteral("Open"), start_folder(filters));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(list);
  // A negative or too-large `selected` is ignored, which leaves the filter the dialog picks by
  // itself.
  if (selected >= 0 && selected < list.size()) dialog.selectNameFilter(list[selected]);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

// Enters a nested event loop. Overriding this is how a host can show dialogs without one.
int QtUiHost::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace kv::editor
