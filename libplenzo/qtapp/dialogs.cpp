// The suite's message boxes and the folder its file dialogs open in.
#include "libplenzo/qtapp/dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QFileInfo>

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
                                        const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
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

}  // namespace kv::qtapp
