// FormatRange, the rich-text control's EM_FORMATRANGE: lays a character
// range into a rectangle of a page and measures what fits, or draws it.
// Rectangles are in twips. Lines are the units that fit or do not (a table
// row counts as one, unless it is taller than the rectangle: then it goes on
// over ranges, each of its cells cut at its own last line that fits);
// a paragraph that begins a new page ends the range.
#pragma once
#include <QRectF>
#include <vector>

class QPainter;
class QTextDocument;

namespace docuvio {

struct TwipRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const TwipRect&) const = default;
};

struct FormatRange {
  TwipRect rc;       // where the text goes; bottom comes back as the bottom of what fitted
  TwipRect rc_page;  // the whole page (the horizontal clip)
  int cp_min = 0;
  int cp_max = -1;   // -1: to the end
};

// Measures (no painter) or draws through `painter`, whose device's dots per
// inch give the scale (a QImage at 96 dots an inch is 15 twips a pixel).
// Answers the index of the first character that was not laid out: cp_min
// when nothing fits or nothing is left.
int format_range(QTextDocument& doc, FormatRange& fr, QPainter* painter = nullptr);

// The layout of the document (its units) is made once and kept between
// calls until the text or the width changes. This frees it (a null request).
void format_range_done(QTextDocument& doc);

// How many layouts format_range has made of the document so far.
int layouts_made(const QTextDocument& doc);

// Whether the document is taller than Qt lays one out: 8,388,606 pixels
// (some 9,800 pages of A4) at the width format_range was last asked for.
// Such a document is not shown: format_range finds no line in it.
bool too_tall(const QTextDocument& doc);

// Lays the document out at `width` pixels as format_range does, unless it
// is laid out so already; too_tall() then tells whether it fits.
void lay_out(QTextDocument& doc, qreal width);

// Where format_range puts the pictures of a range, in twips of the page.
struct PlacedPicture {
  int position = 0;  // character index of the picture
  TwipRect rect;
};
std::vector<PlacedPicture> pictures_in_range(QTextDocument& doc, const FormatRange& fr);

}  // namespace docuvio
