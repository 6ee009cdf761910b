// The editor font ("Courier New" 10 pt: Liberation Mono at 13 pixels with
// full hinting, so a character cell is 8 pixels wide) and the bitmaps.
#pragma once
#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace kv::editor {

QFont EditorFont();
// The same without antialiasing, for the line numbers.
QFont GutterFont();
// A bitmap by its resource id (107 icon, 136-150 toolbar and menu images, 137 marker).
QPixmap Bitmap(int id);
// A toolbar or menu icon with its disabled image (0: a greyed form of the normal one).
QIcon IconWithDisabled(int normal, int disabled);

}  // namespace kv::editor
