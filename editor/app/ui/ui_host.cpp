// Qt dialogs for the editor's questions.
#include "ui_host.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "dialogs.h"

namespace kv::editor {

namespace {

QString qs(const std::string& utf8) { return QString::fromStdString(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// "Data Script(*.ds1)" / "*.ds1;*.ssc" -> "Data Script(*.ds1) (*.ds1 *.ssc)", the form Qt reads.
QString filter_text(const FileFilter& f) {
  QString patterns = QString::fromStdString(f.pattern);
  patterns.replace(QChar(';'), QChar(' '));
  return QString::fromStdString(f.label) + QStringLiteral(" (") + patterns + QStringLiteral(")");
}

QStringList filter_list(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& f : filters) out << filter_text(f);
  return out;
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
  const QStringList list = filter_list(filters);
  const QString path = QFileDialog::getSaveFileName(ParentWindow(), QStringLiteral("Save As"),
                                                    QString::fromStdString(proposed), list.join(QStringLiteral(";;")));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtUiHost::OpenFileName(const std::vector<FileFilter>& filters, int selected) {
  const QStringList list = filter_list(filters);
  QString chosen = selected >= 0 && selected < list.size() ? list[selected] : QString();
  const QString path = QFileDialog::getOpenFileName(ParentWindow(), QStringLiteral("Open"), QString(),
                                                    list.join(QStringLiteral(";;")), &chosen);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

int QtUiHost::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace kv::editor
