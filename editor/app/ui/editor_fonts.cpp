// The editor font and the bitmaps.
#include "editor_fonts.h"

#include <QString>

namespace kv::editor {

// 13-pixel fixed-pitch font; the TypeWriter hint lets Qt choose another monospace face if
// Liberation Mono is absent.
QFont EditorFont() {
  QFont f(QStringLiteral("Liberation Mono"));
  f.setStyleHint(QFont::TypeWriter);
  f.setPixelSize(13);
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setFixedPitch(true);
  return f;
}

QFont GutterFont() {
  QFont f = EditorFont();
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// Loads from Qt resources by id; an id with no image gives a null pixmap.
QPixmap Bitmap(int id) { return QPixmap(QStringLiteral(":/editor/%1.png").arg(id)); }

QIcon IconWithDisabled(int normal, int disabled) {
  QIcon icon;
  icon.addPixmap(Bitmap(normal), QIcon::Normal);
  // A disabled id of 0 adds no disabled image, so Qt derives one from the normal image.
  if (disabled) icon.addPixmap(Bitmap(disabled), QIcon::Disabled);
  return icon;
}

}  // namespace kv::editor
