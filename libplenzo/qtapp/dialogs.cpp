// The suite's message boxes and the folder its file dialogs open in.
#include "libplenzo/qtapp/dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/user_folders.h"

// Outside any namespace, as Qt wants it.
static void init_qtapp_resources() { Q_INIT_RESOURCE(qtapp); }

namespace kv::qtapp {

QPixmap message_icon(MessageKind kind) {
  static const bool loaded = (init_qtapp_resources(), true);
  (void)loaded;
  switch (kind) {
    case MessageKind::kError: return QPixmap(QStringLiteral(":/qtapp/1.png"));
    case MessageKind::kWarning: return QPixmap(QStringLiteral(":/qtapp/2.png"));
    case MessageKind::kQuestion: return QPixmap(QStringLiteral(":/qtapp/3.png"));
    case MessageKind::kInformation: return QPixmap(QStringLiteral(":/qtapp/4.png"));
    case MessageKind::kNone: break;
  }
  return {};
}

QMessageBox::StandardButton message_box(QWidget* parent, MessageKind kind, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
  if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
  if (kind != MessageKind::kNone) box.setIconPixmap(message_icon(kind));
  // Plain buttons, as plenzo's boxes have: no stock tick or cross on them.
  for (QAbstractButton* b : box.buttons()) b->setIcon(QIcon());
  box.exec();
  return box.standardButton(box.clickedButton());
}

QString start_folder(const QStringList& patterns) {
  if (!QDir::current().entryList(patterns, QDir::Files).isEmpty()) return QDir::currentPath();
  for (const auto& folder : {kv::user_folders::documents(), kv::user_folders::home()})
    if (folder && QFileInfo(QString::fromStdString(*folder)).isDir()) return QString::fromStdString(*folder);
  return QDir::currentPath();
}

QString filter_extension(const QString& filter) {
  // The patterns stand in the last brackets of a label, or are the whole text.
  QString patterns = filter.trimmed();
  const qsizetype open = patterns.lastIndexOf(u'(');
  if (patterns.endsWith(u')') && open >= 0) patterns = patterns.mid(open + 1, patterns.size() - open - 2);
  static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
  for (const QString& pattern : patterns.split(separators, Qt::SkipEmptyParts)) {
    if (!pattern.startsWith(QStringLiteral("*."))) continue;
    const QString extension = pattern.mid(2);
    static const QRegularExpression wildcard(QStringLiteral("[*?\\[\\]]"));
    if (!extension.isEmpty() && !extension.contains(wildcard)) return extension;
  }
  return {};
}

void add_filter_extension(QFileDialog& dialog) {
  // Qt's dialog adds the default suffix to a name without any '.' before it
  // checks the name, the overwrite question included.
  dialog.setDefaultSuffix(filter_extension(dialog.selectedNameFilter()));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(filter_extension(filter)); });
}

}  // namespace kv::qtapp
