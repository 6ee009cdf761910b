// Qt's dialogs behind the seam.
#include "docuvio/ui/qt_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "docuvio/core/preview.h"
#include "libplenzo/qtapp/application.h"
#include "libplenzo/qtapp/dialogs.h"

namespace docuvio {

// Builds the notice window: two word-wrapped labels of fixed width and an OK button that closes
// it, shown non-modal so the caller does not wait.
NoticeDialog::NoticeDialog(const QString& label1, const QString& label2, QWidget* owner) : QDialog(owner) {
  setWindowTitle(text::kNoticeCaption);
  // A fixed dialog border, no minimize or maximize box, not in the task bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The dialog deletes itself when closed, so notice() can allocate it with new and keep no
  // pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  QFont arial = QApplication::font();  // Arial 9 pt: the suite's face at that size
  arial.setPointSize(9);
  auto* layout = new QVBoxLayout(this);
  for (const QString& t : {label1, label2}) {
    auto* l = new QLabel(t, this);
    // Names are chosen by comparing texts, so when both texts are equal both labels are named
    // "Label1".
    l->setObjectName(t == label1 ? QStringLiteral("Label1") : QStringLiteral("Label2"));
    l->setFont(arial);
    l->setWordWrap(true);
    l->setFixedWidth(420);
    layout->addWidget(l);
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  connect(ok, &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The dialog takes the layout's size and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Splits a "Desc|pattern|Desc|pattern" string into pairs: "Text|*.txt|All|*.*" gives two filters,
// and a trailing description without a pattern is dropped.
QStringList qt_name_filters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.append(kv::qtapp::name_filter(parts[i], parts[i + 1]));
  return out;
}

namespace {

// Shared by open and save; returns nullopt when the user cancels or nothing is selected.
std::optional<QString> run_file_dialog(QWidget* owner, const FileDialogSetup& s, bool save) {
  QFileDialog dlg(owner, s.title, s.folder);
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // must_exist matters only when opening; a save always accepts any name.
  dlg.setFileMode(save ? QFileDialog::AnyFile : (s.must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
  dlg.setNameFilters(qt_name_filters(s.filter));
  if (!s.default_suffix.isEmpty()) dlg.setDefaultSuffix(s.default_suffix);
  // A name typed without an extension gets the chosen type's ("sheet" -> "sheet.rtf").
  if (save) kv::qtapp::add_filter_extension(dlg);
  // Qt asks before overwriting by default, so the question is switched off only when the setup
  // asks for that.
  if (save && !s.ask_overwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  if (!s.file.isEmpty()) dlg.selectFile(s.file);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().first();
}

}  // namespace

std::optional<QString> QtDialogs::open_file(const FileDialogSetup& s) { return run_file_dialog(owner_, s, false); }

std::optional<QString> QtDialogs::save_file(const FileDialogSetup& s) { return run_file_dialog(owner_, s, true); }

std::optional<PrintChoice> QtDialogs::print(QPrinter& printer, int min_page, int max_page) {
  QPrintDialog dlg(&printer, owner_);
  dlg.setMinMax(min_page, max_page);
  // Pre-fills the range with the whole document, so the dialog starts with every page.
  printer.setFromTo(min_page, max_page);
  dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // Copies are always whole copies one after another: no Collate box to
  // offer the other way.
  dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  PrintChoice c;
  // A page of 0 means the user picked no range, so the full min..max span is used.
  c.from = printer.fromPage() > 0 ? printer.fromPage() : min_page;
  c.to = printer.toPage() > 0 ? printer.toPage() : max_page;
  // Ensures at least one copy is printed.
  c.copies = std::max(1, printer.copyCount());
  // The dialog's Reverse; Qt leaves the order to the program.
  c.last_first = printer.pageOrder() == QPrinter::LastPageFirst;
  return c;
}

void QtDialogs::message(const QString& text, const QString& title, MessageIcon icon) {
  // Any icon other than Information or Warning shows no icon.
  const QMessageBox::Icon i = icon == MessageIcon::Information ? QMessageBox::Information
                              : icon == MessageIcon::Warning   ? QMessageBox::Warning
                                                               : QMessageBox::NoIcon;
  QMessageBox box(i, title, text, QMessageBox::Ok, owner_);
  box.exec();
}

void QtDialogs::notice(const QString& label1, const QString& label2) {
  // owner_ is a QPointer, so it is null once the owner widget is gone; the dialog then opens
  // without a parent.
  auto* dlg = new NoticeDialog(label1, label2, owner_);
  dlg->show();
  // Runs after show() so rect() reflects the laid-out size; an owner centred at (500,400) with a
  // dialog centred at (220,80) puts the dialog's top-left at (280,320).
  if (owner_) dlg->move(owner_->geometry().center() - dlg->rect().center());
}

}  // namespace docuvio
