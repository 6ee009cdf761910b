// Pictures as text objects: sized exactly in twips (smaller only where a
// page could not hold them, shown_size below; cut to a line of an exact
// height, picture_room), drawn pixel for pixel (no smoothing, so printed
// symbols keep their modules sharp). Each is decoded at the size it is
// drawn (picture_decode.h); the last ones drawn are kept, up to kKeptBytes,
// for the next drawing at the same size, and a picture whose data turned out
// bad is remembered as such, never decoded again (one the reader left out is
// never decoded: its room stays blank). A picture left out is noted for
// whoever shows the drawing to tell: drawing happens inside Qt's layout,
// where no message can be shown.
#pragma once
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTextObjectInterface>
#include <list>

class QTextBlock;
class QTextDocument;
class QTextLine;

namespace docuvio {

class PictureObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  // Decoded pictures kept at once.
  static constexpr size_t kKeptBytes = size_t{16} << 20;

  // Why pictures were left out.
  struct Missing {
    bool memory = false;  // there was no memory for one
    bool data = false;    // one's data are bad past its header, or the reader left one out
    bool any() const { return memory || data; }
  };

  using QObject::QObject;
  QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos, const QTextFormat& format) override;

  // The picture of a picture format, at most `at_most` pixels; null (and
  // noted) when it cannot be had.
  QImage image(const QTextFormat& format, QSize at_most);

  // The pictures left out since the last call.
  Missing take_missing();
  // Pictures decoded so far (those kept or remembered as bad are not
  // decoded again).
  int decodes() const { return decodes_; }

 private:
  struct Kept {
    QString key;
    QImage image;
  };
  std::list<Kept> kept_;  // the last used first
  size_t kept_bytes_ = 0;
  QSet<QString> bad_;     // pictures whose data did not decode
  Missing missing_;
  int decodes_ = 0;
};

void register_picture_handler(QTextDocument* doc);

// The room pictures are shown in: the page's band, in layout pixels, given
// by whoever lays the document out in pages. Answers whether it changed
// (the document must then be laid out anew). Before any is given, pictures
// are shown at their own size.
bool set_picture_room(QTextDocument& doc, QSizeF band);

// The size the picture of format `f` at `pos` is shown at, in layout pixels:
// its own, or, when it and the text of its line would not fit the band,
// smaller, keeping its proportions. A page then holds the picture and every
// word beside it; a picture taller than a page would take its line past the
// page's foot, one wider than the band past the paper's edge.
QSizeF shown_size(const QTextDocument& doc, int pos, const QTextFormat& f);

// How far above its baseline line `line` of paragraph `b` shows its
// pictures, in layout pixels. A line of an exact height has the room from
// its own top down to its baseline (Qt puts the baseline at four fifths of
// the height, less the text's leading), and a picture taller than that is
// shown cut to it, its foot on the baseline, as word processors show it: it
// stays in its line's room, over no line before it. Any other line grows to
// hold its pictures: no bound.
qreal picture_room(const QTextBlock& b, const QTextLine& line);

// The top of line `line` of paragraph `b` as it is drawn, in its layout's
// place: that of its text, and of its pictures as far as picture_room shows
// them.
qreal drawn_top(const QTextBlock& b, const QTextLine& line);

// The document's picture handler; null when it has none.
PictureObject* picture_handler(const QTextDocument* doc);

}  // namespace docuvio
