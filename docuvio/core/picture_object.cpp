// Picture objects of the rich-text document.
#include "docuvio/core/picture_object.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QtMath>
#include <algorithm>
#include <limits>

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

const char kRoom[] = "docuvioPictureRoom";

// The room the line of the picture at `pos` leaves it in the band: less its
// paragraph's indents and spacing, its table cell's padding and borders, and
// the depth of the text beside it below the baseline the picture stands on.
// (Spacing of a multiple of a line adds room only below a line's text.)
QSizeF room_on_line(const QTextDocument& doc, int pos, QSizeF band) {
  qreal w = band.width(), h = band.height();
  if (const auto* table = qobject_cast<const QTextTable*>(doc.frameAt(pos))) {
    const QTextTableCell cell = table->cellAt(pos);
    const QTextTableFormat tf = table->format();
    const QTextTableCellFormat cf = cell.format().toTableCellFormat();
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    qreal column = 0;
    for (int c = cell.column(); c < cell.column() + cell.columnSpan(); ++c) {
      if (c >= widths.size() || widths[c].type() != QTextLength::FixedLength) {
        column = w;
        break;
      }
      column += widths[c].rawValue();
    }
    const auto pad = [&](QTextFormat::Property p) {
      return cf.hasProperty(p) ? cf.doubleProperty(p) : tf.cellPadding();
    };
    w = std::min(w, column) - pad(QTextFormat::TableCellLeftPadding) - pad(QTextFormat::TableCellRightPadding) -
        cf.leftBorder() - cf.rightBorder();
    h -= pad(QTextFormat::TableCellTopPadding) + pad(QTextFormat::TableCellBottomPadding) + cf.topBorder() +
         cf.bottomBorder();
  }
  const QTextBlock b = doc.findBlock(pos);
  const QTextBlockFormat bf = b.blockFormat();
  w -= bf.leftMargin() + bf.rightMargin() + std::max<qreal>(0, bf.textIndent());
  h -= bf.topMargin() + bf.bottomMargin();
  QPaintDevice* device = doc.documentLayout()->paintDevice();
  qreal depth = 0;
  const auto text = [&](const QTextCharFormat& f) {
    const QFontMetricsF m(f.font().resolve(doc.defaultFont()), device);
    depth = std::max(depth, m.descent() + std::max<qreal>(0, m.leading()));
  };
  text(b.charFormat());
  for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
    if (!is_picture(it.fragment().charFormat())) text(it.fragment().charFormat());
  h -= depth + 1;  // a line's height is rounded up to whole pixels
  return QSizeF(std::max<qreal>(w, 1), std::max<qreal>(h, 1));
}

}  // namespace

bool set_picture_room(QTextDocument& doc, QSizeF band) {
  if (doc.property(kRoom).toSizeF() == band) return false;
  doc.setProperty(kRoom, band);
  return true;
}

QSizeF shown_size(const QTextDocument& doc, int pos, const QTextFormat& f) {
  const QSizeF own(f.intProperty(kPictShownW) / qreal(kTwipsPerPixel),
                   f.intProperty(kPictShownH) / qreal(kTwipsPerPixel));
  const QSizeF band = doc.property(kRoom).toSizeF();
  if (band.isEmpty() || own.isEmpty()) return own;
  const QSizeF room = room_on_line(doc, pos, band);
  if (own.width() <= room.width() && own.height() <= room.height()) return own;
  return own.scaled(room, Qt::KeepAspectRatio);
}

qreal picture_room(const QTextBlock& b, const QTextLine& line) {
  const QTextBlockFormat bf = b.blockFormat();
  if (bf.lineHeightType() != QTextBlockFormat::FixedHeight) return std::numeric_limits<qreal>::infinity();
  // Qt places the line in 1/64 pixels: its top is its place plus this.
  const int adjust = static_cast<int>((line.ascent() + std::max<qreal>(0, line.leading())) * 64) -
                     static_cast<int>(bf.lineHeight() * 64) * 4 / 5;
  return line.ascent() - adjust / 64.0;
}

qreal drawn_top(const QTextBlock& b, const QTextLine& line) {
  const qreal room = picture_room(b, line);
  if (line.ascent() <= room) return line.y();
  // Taller than its room: through a picture, or through text of an exact
  // height smaller than its font, which is drawn whole.
  const QTextDocument* doc = b.document();
  QPaintDevice* device = doc->documentLayout()->paintDevice();
  const int from = b.position() + line.textStart(), to = from + line.textLength();
  bool picture = false;
  qreal text = 0;
  for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (frag.position() + frag.length() <= from || frag.position() >= to) continue;
    const QTextCharFormat f = frag.charFormat();
    if (is_picture(f)) {
      picture = true;
      continue;
    }
    // Raised or lowered text: as far as Qt's own line reaches.
    if (f.verticalAlignment() != QTextCharFormat::AlignNormal) return line.y();
    text = std::max(text, QFontMetricsF(f.font().resolve(doc->defaultFont()), device).ascent());
  }
  if (!picture) return line.y();
  return line.y() + line.ascent() - std::max({text, room, qreal(0)});
}

QSizeF PictureObject::intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& f) {
  return shown_size(*doc, pos, f);
}

void PictureObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos,
                               const QTextFormat& f) {
  if (!is_picture(f)) return;
  // What its line shows of it: its foot, up to the line's room.
  qreal shown = rect.height();
  if (const QTextBlock b = doc ? doc->findBlock(pos) : QTextBlock(); b.isValid() && b.layout())
    if (const QTextLine line = b.layout()->lineForTextPosition(pos - b.position()); line.isValid())
      shown = std::min(shown, picture_room(b, line));
  if (shown <= 0) return;
  QImage img;
  // Drawn from inside Qt's layout, which must not be left by an exception:
  // a picture there is no memory for is left out.
  try {
    img = image(f, device_pixels(*painter, rect));
  } catch (const std::bad_alloc&) {
    missing_.memory = true;
  }
  if (img.isNull()) return;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (shown < rect.height()) {
    // Whole rows of it: a PDF takes the rows a source rectangle rounds to.
    const int rows = std::clamp(qRound(img.height() * shown / rect.height()), 1, img.height());
    painter->drawImage(QRectF(rect.left(), rect.bottom() - shown, rect.width(), shown), img,
                       QRectF(0, img.height() - rows, img.width(), rows));
  } else {
    painter->drawImage(rect, img);
  }
  painter->restore();
}

QImage PictureObject::image(const QTextFormat& f, QSize at_most) {
  if (f.boolProperty(kPictLeftOut)) {
    missing_.data = true;
    return QImage();
  }
  const QByteArray data = f.property(kPictData).toByteArray();
  const auto kind = static_cast<rtf::Picture::Kind>(f.intProperty(kPictKind));
  const QString picture = QStringLiteral("%1-%2-%3").arg(qHash(data)).arg(data.size()).arg(static_cast<int>(kind));
  if (bad_.contains(picture)) {
    missing_.data = true;
    return QImage();
  }
  const QString key = picture + QStringLiteral("-%1x%2").arg(at_most.width()).arg(at_most.height());
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->key != key) continue;
    kept_.splice(kept_.begin(), kept_, it);
    return kept_.front().image;
  }
  bool out_of_memory = false;
  ++decodes_;
  QImage img = decode_picture(kind, data, QSize(f.intProperty(kPictWidth), f.intProperty(kPictHeight)), at_most,
                              &out_of_memory);
  if (img.isNull()) {
    // Bad data stay bad at any size; memory may be there the next time.
    if (out_of_memory) {
      missing_.memory = true;
    } else {
      missing_.data = true;
      bad_.insert(picture);
    }
    return img;
  }
  const size_t bytes = static_cast<size_t>(img.sizeInBytes());
  // One that would take most of what is kept is drawn and let go.
  if (bytes > kKeptBytes / 2) return img;
  while (!kept_.empty() && kept_bytes_ + bytes > kKeptBytes) {
    kept_bytes_ -= static_cast<size_t>(kept_.back().image.sizeInBytes());
    kept_.pop_back();
  }
  kept_.push_front({key, img});
  kept_bytes_ += bytes;
  return img;
}

PictureObject::Missing PictureObject::take_missing() {
  const Missing m = missing_;
  missing_ = Missing{};
  return m;
}

void register_picture_handler(QTextDocument* doc) {
  doc->documentLayout()->registerHandler(kPictureObject, new PictureObject(doc));
}

PictureObject* picture_handler(const QTextDocument* doc) {
  return dynamic_cast<PictureObject*>(doc->documentLayout()->handlerForObject(kPictureObject));
}

}  // namespace docuvio
