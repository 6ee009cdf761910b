// The dialog seam on Qt: file dialogs, the print dialog, message boxes and
// the "-- Notice --" dialog (DlgMsg).
#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "docuvio/core/dialogs.h"

namespace docuvio {

// DlgMsg: two labels and OK, shown without waiting; OK unloads it.
class NoticeDialog : public QDialog {
  Q_OBJECT

 public:
  NoticeDialog(const QString& label1, const QString& label2, QWidget* owner);
};

// "Desc|*.a|Desc|*.b" as Qt name filters.
QStringList qt_name_filters(const QString& common_dialog_filter);

class QtDialogs : public Dialogs {
 public:
  void set_owner(QWidget* owner) { owner_ = owner; }
  std::optional<QString> open_file(const FileDialogSetup& setup) override;
  std::optional<QString> save_file(const FileDialogSetup& setup) override;
  std::optional<PrintChoice> print(QPrinter& printer, int min_page, int max_page) override;
  void message(const QString& text, const QString& title, MessageIcon icon) override;
  void notice(const QString& label1, const QString& label2) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace docuvio
