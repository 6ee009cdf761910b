// Pictures as text objects: sized exactly in twips, drawn pixel for pixel
// (no smoothing, so printed symbols keep their modules sharp). Each is
// decoded at the size it is drawn (picture_decode.h); the last ones drawn
// are kept, up to kKeptBytes, for the next drawing at the same size.
#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <QTextObjectInterface>
#include <list>

class QTextDocument;

namespace docuvio {

class PictureObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  // Decoded pictures kept at once.
  static constexpr size_t kKeptBytes = size_t{16} << 20;

  using QObject::QObject;
  QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos, const QTextFormat& format) override;

  // The picture of a picture format, at most `at_most` pixels.
  QImage image(const QTextFormat& format, QSize at_most);

 private:
  struct Kept {
    QString key;
    QImage image;
  };
  std::list<Kept> kept_;  // the last used first
  size_t kept_bytes_ = 0;
};

void register_picture_handler(QTextDocument* doc);

}  // namespace docuvio
