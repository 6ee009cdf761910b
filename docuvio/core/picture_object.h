// Pictures as text objects: sized exactly in twips, drawn pixel for pixel
// (no smoothing, so printed symbols keep their modules sharp).
#pragma once
#include <QImage>
#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

namespace docuvio {

class PictureObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  using QObject::QObject;
  QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos, const QTextFormat& format) override;
};

void register_picture_handler(QTextDocument* doc);

// A DIB (information header, palette, rows) as an image; null when it is not one.
QImage dib_to_image(const QByteArray& dib);

}  // namespace docuvio
