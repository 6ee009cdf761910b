#include "docuvio/ui/tool_pictures.h"

#include <QPixmap>
#include <QString>

// The pictures are compiled into this static library; the linker keeps them
// only when something names their initialiser.
static void init_docuvio_resources() { Q_INIT_RESOURCE(docuvio); }

namespace docuvio {

namespace {

QPixmap picture(int id) { return QPixmap(QStringLiteral(":/docuvio/%1.png").arg(id)); }

}  // namespace

QIcon tool_icon(Picture id, bool has_disabled) {
  init_docuvio_resources();  // registered once however often it runs
  QIcon icon;
  icon.addPixmap(picture(id), QIcon::Normal);
  if (has_disabled) icon.addPixmap(picture(id + kDisabledPicture), QIcon::Disabled);
  return icon;
}

}  // namespace docuvio
