// Picture objects of the rich-text document.
#include "docuvio/core/picture_object.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include "docuvio/core/text_document.h"
#include "platform/little_endian.h"

namespace docuvio {

namespace {

using kv::little_endian::get16;
using kv::little_endian::get32;

QImage decode(const QTextFormat& f) {
  const QByteArray data = f.property(kPictData).toByteArray();
  switch (static_cast<rtf::Picture::Kind>(f.intProperty(kPictKind))) {
    case rtf::Picture::Kind::Dib: return dib_to_image(data);
    case rtf::Picture::Kind::Png:
    case rtf::Picture::Kind::Jpeg: {
      QBuffer buf;
      buf.setData(data);
      QImageReader reader(&buf);
      const QSize size = reader.size();
      if (!size.isValid() || int64_t{size.width()} * size.height() > rtf::kMaxPicturePixels) return QImage();
      return reader.read();
    }
  }
  return QImage();
}

}  // namespace

QImage dib_to_image(const QByteArray& dib) {
  const auto* d = reinterpret_cast<const uchar*>(dib.constData());
  const qsizetype n = dib.size();
  if (n < 40) return QImage();
  const uint32_t header = get32(d);
  const int width = static_cast<int32_t>(get32(d + 4));
  const int height_raw = static_cast<int32_t>(get32(d + 8));
  const int bpp = get16(d + 14);
  const uint32_t used = get32(d + 32);
  if (header < 40 || header > static_cast<uint32_t>(n) || width <= 0 || height_raw == 0 || width > rtf::kMaxPictureSide)
    return QImage();
  const int height = height_raw < 0 ? -height_raw : height_raw;
  if (height > rtf::kMaxPictureSide || int64_t{width} * height > rtf::kMaxPicturePixels) return QImage();
  const uint32_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : used;
  if (bpp <= 8 && colours > (1u << bpp)) return QImage();
  const int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
  const int64_t pixels_at = int64_t{header} + int64_t{colours} * 4;
  if (pixels_at + stride * height > n) return QImage();
  QList<QRgb> palette;
  for (uint32_t i = 0; i < colours && bpp <= 8; ++i) {
    const uchar* e = d + header + 4 * i;
    palette.append(qRgb(e[2], e[1], e[0]));
  }
  QImage::Format format;
  switch (bpp) {
    case 1: format = QImage::Format_Mono; break;
    case 4:
    case 8: format = QImage::Format_Indexed8; break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    default: return QImage();
  }
  QImage img(width, height, format);
  if (img.isNull()) return img;
  if (bpp <= 8) {
    while (palette.size() < (1 << bpp)) palette.append(qRgb(0, 0, 0));
    img.setColorTable(palette);
  }
  for (int y = 0; y < height; ++y) {
    const uchar* src = d + pixels_at + stride * (height_raw > 0 ? height - 1 - y : y);
    uchar* dst = img.scanLine(y);
    if (bpp == 4) {
      for (int x = 0; x < width; ++x) dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
    } else {
      std::memcpy(dst, src, static_cast<size_t>(std::min<int64_t>(stride, img.bytesPerLine())));
    }
  }
  return img;
}

QSizeF PictureObject::intrinsicSize(QTextDocument*, int, const QTextFormat& f) {
  return QSizeF(f.intProperty(kPictShownW) / qreal(kTwipsPerPixel), f.intProperty(kPictShownH) / qreal(kTwipsPerPixel));
}

void PictureObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int, const QTextFormat& f) {
  const QImage img = picture_image(doc, f);
  if (img.isNull()) return;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->drawImage(rect, img);
  painter->restore();
}

void register_picture_handler(QTextDocument* doc) {
  doc->documentLayout()->registerHandler(kPictureObject, new PictureObject(doc));
}

QImage picture_image(const QTextDocument* doc, const QTextFormat& f) {
  if (!is_picture(f)) return QImage();
  const QByteArray data = f.property(kPictData).toByteArray();
  const QUrl key(QStringLiteral("docuvio-pict:%1-%2-%3").arg(qHash(data)).arg(data.size()).arg(f.intProperty(kPictKind)));
  QVariant cached = doc->resource(QTextDocument::ImageResource, key);
  if (cached.canConvert<QImage>()) {
    QImage img = cached.value<QImage>();
    if (!img.isNull()) return img;
  }
  QImage img = decode(f);
  const_cast<QTextDocument*>(doc)->addResource(QTextDocument::ImageResource, key, img);
  return img;
}

}  // namespace docuvio
