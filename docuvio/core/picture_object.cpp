// Picture objects of the rich-text document.
#include "docuvio/core/picture_object.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <QtMath>

#include "docuvio/core/picture_decode.h"
#include "docuvio/core/text_document.h"

namespace docuvio {

namespace {

// The device pixels a picture drawn into `rect` covers, no more than the
// device has: more of it is never seen at once.
QSize device_pixels(const QPainter& painter, const QRectF& rect) {
  const QRectF r = painter.combinedTransform().mapRect(rect);
  QSize s(qCeil(r.width()), qCeil(r.height()));
  if (const QPaintDevice* d = painter.device(); d && d->width() > 0 && d->height() > 0)
    s = s.boundedTo(QSize(d->width(), d->height()));
  return s.expandedTo(QSize(1, 1));
}

QImage decode(const QTextFormat& f, QSize at_most) {
  return decode_picture(static_cast<rtf::Picture::Kind>(f.intProperty(kPictKind)), f.property(kPictData).toByteArray(),
                        QSize(f.intProperty(kPictWidth), f.intProperty(kPictHeight)), at_most);
}

}  // namespace

QSizeF PictureObject::intrinsicSize(QTextDocument*, int, const QTextFormat& f) {
  return QSizeF(f.intProperty(kPictShownW) / qreal(kTwipsPerPixel), f.intProperty(kPictShownH) / qreal(kTwipsPerPixel));
}

void PictureObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& f) {
  if (!is_picture(f)) return;
  QImage img;
  // Drawn from inside Qt's layout, which must not be left by an exception:
  // a picture there is no memory for is left out.
  try {
    img = image(f, device_pixels(*painter, rect));
  } catch (const std::bad_alloc&) {
  }
  if (img.isNull()) return;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->drawImage(rect, img);
  painter->restore();
}

QImage PictureObject::image(const QTextFormat& f, QSize at_most) {
  const QByteArray data = f.property(kPictData).toByteArray();
  const QString key = QStringLiteral("%1-%2-%3-%4x%5")
                          .arg(qHash(data))
                          .arg(data.size())
                          .arg(f.intProperty(kPictKind))
                          .arg(at_most.width())
                          .arg(at_most.height());
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->key != key) continue;
    kept_.splice(kept_.begin(), kept_, it);
    return kept_.front().image;
  }
  QImage img = decode(f, at_most);
  const size_t bytes = static_cast<size_t>(img.sizeInBytes());
  // One that would take most of what is kept is drawn and let go.
  if (img.isNull() || bytes > kKeptBytes / 2) return img;
  while (!kept_.empty() && kept_bytes_ + bytes > kKeptBytes) {
    kept_bytes_ -= static_cast<size_t>(kept_.back().image.sizeInBytes());
    kept_.pop_back();
  }
  kept_.push_front({key, img});
  kept_bytes_ += bytes;
  return img;
}

void register_picture_handler(QTextDocument* doc) {
  doc->documentLayout()->registerHandler(kPictureObject, new PictureObject(doc));
}

}  // namespace docuvio
