// FormatRange over the document's own layout. The layout runs at the width
// of the draw rectangle; the document is cut into vertical units (lines of
// paragraphs, rows of tables) that tile it from top to bottom, and a range is
// a run of whole units.
#include "docuvio/core/format_range.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <climits>
#include <cmath>

#include "docuvio/core/justify.h"
#include "docuvio/core/layout_formats.h"
#include "docuvio/core/line_breaks.h"
#include "docuvio/core/picture_object.h"
#include "docuvio/core/text_document.h"

namespace docuvio {

namespace {

// The lines of a cell of a row cut between pages that one part of the row
// holds: those whose tops lie in [from, to).
struct CellPart {
  int column = 0;
  qreal from = -1e300, to = 1e300;
};

struct Unit {
  int first = 0;        // first character
  qreal top = 0, bottom = 0;
  bool page_break = false;
  QTextBlock block;     // the paragraph of a line unit (invalid for rows and frames)
  int line = -1;        // its line
  const QTextTable* table = nullptr;  // the table of a row's unit
  int row = -1;                       // its row
  // A row taller than a page goes on over pages, one part a page: each of
  // its cells cut at its own last line that fits (`cells`, empty for a row
  // that is not cut); `continues` marks the parts after the first.
  bool continues = false;
  std::vector<CellPart> cells;
};

// The units of one layout, kept on the document until its text or the width
// changes: every page of a document is measured and drawn from one layout.
// `units` are `laid` with the rows taller than `band` cut into parts.
class UnitCache : public QObject {
 public:
  explicit UnitCache(QTextDocument* doc) : QObject(doc) {
    setObjectName(QStringLiteral("docuvio-units"));
    connect(doc, &QTextDocument::contentsChange, this, [this] { dirty = true; });
  }
  bool dirty = true;
  bool too_tall = false;  // laid out (or it would be) past kTallest: no units
  qreal width = -1;
  qreal band = -1;
  int length = 0;
  int layouts = 0;
  std::vector<Unit> laid;
  std::vector<Unit> units;
};

UnitCache* find_cache(const QTextDocument& doc) {
  return doc.findChild<UnitCache*>(QStringLiteral("docuvio-units"), Qt::FindDirectChildrenOnly);
}

qreal px(int twips) { return twips / qreal(kTwipsPerPixel); }

// Qt lays a document out in 26.6 fixed point and, given no page height, on
// one page INT_MAX / 256 pixels tall: a line that would cross its foot is
// moved to the next page, which never comes, for ever. So the document is
// laid out on a page a pixel shorter, whose foot Qt passes (it moves the
// line below it and goes on), and one laid out past that foot is too tall
// to show: 8,388,606 pixels, some 9,800 pages of A4.
constexpr qreal kTallest = INT_MAX / 256 - 1;

constexpr qreal kSame = 1e-3;  // places of the layout that are one
int twips(qreal v) { return qRound(v * kTwipsPerPixel); }

// The room each line of paragraph b takes on a page, in the document's
// place: its glyphs' height, from its top (the paragraph's top for the
// first line) down to its foot or, where an exact line height smaller than
// the font makes lines overlap, to the next line's top; the last one at
// least to the paragraph's bottom. Lines spaced wider than their text stand
// in their room wherever Qt puts their glyphs (an exact height puts them at
// the foot of the line's height), and the space between two lines is no
// one's: a page ends below the glyphs of its last line.
std::vector<std::pair<qreal, qreal>> line_rooms(QAbstractTextDocumentLayout* L, const QTextBlock& b) {
  std::vector<std::pair<qreal, qreal>> out;
  const QTextLayout* tl = b.layout();
  const int n = tl ? tl->lineCount() : 0;
  const QRectF br = L->blockBoundingRect(b);
  // Qt's rectangle is as tall as its lines reach, from the highest: a
  // picture cut to its line reaches no higher than it is shown.
  qreal highest = 0, drawn = 0;
  for (int i = 0; i < n; ++i) {
    const QTextLine line = tl->lineAt(i);
    const qreal y = br.top() + drawn_top(b, line);
    highest = i == 0 ? line.y() : std::min(highest, line.y());
    drawn = i == 0 ? y - br.top() : std::min(drawn, y - br.top());
    // Rooms follow one another down the page, also where an exact height
    // smaller than the text's puts a line's top above the one before.
    const qreal top = i == 0 ? br.top() : std::max(out.back().first, y);
    if (i > 0) out.back().second = std::clamp(out.back().second, out.back().first, top);
    out.push_back({top, std::max(top, br.top() + line.y() + line.height())});
  }
  if (n > 0) out.back().second = std::max(out.back().second, br.bottom() - (drawn - highest));
  return out;
}

void block_units(QAbstractTextDocumentLayout* L, const QTextBlock& b, std::vector<Unit>& out) {
  const QRectF br = L->blockBoundingRect(b);
  const QTextLayout* tl = b.layout();
  const bool brk = b.blockFormat().boolProperty(kPageBreakBefore);
  const auto rooms = line_rooms(L, b);
  if (rooms.empty()) {
    out.push_back(Unit{b.position(), br.top(), br.bottom(), brk, b, -1, nullptr, -1, false, {}});
    return;
  }
  for (size_t i = 0; i < rooms.size(); ++i) {
    Unit u;
    u.first = b.position() + tl->lineAt(static_cast<int>(i)).textStart();
    u.top = rooms[i].first;
    u.bottom = rooms[i].second;
    u.page_break = brk && i == 0;
    u.block = b;
    u.line = static_cast<int>(i);
    out.push_back(u);
  }
}

// The lines of a cell's paragraphs in their order (a frame in it counts as
// one line): their rooms and first characters.
struct CellLine {
  qreal top = 0, bottom = 0;
  int first = 0;
};

std::vector<CellLine> cell_lines(QAbstractTextDocumentLayout* L, const QTextTableCell& cell) {
  std::vector<CellLine> c;
  for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
    if (QTextFrame* f = it.currentFrame()) {
      const QRectF r = L->frameBoundingRect(f);
      c.push_back({r.top(), r.bottom(), f->firstPosition()});
      continue;
    }
    const QTextBlock b = it.currentBlock();
    if (!b.isValid() || !b.layout()) continue;
    const auto rooms = line_rooms(L, b);
    for (size_t i = 0; i < rooms.size(); ++i)
      c.push_back({rooms[i].first, rooms[i].second, b.position() + b.layout()->lineAt(static_cast<int>(i)).textStart()});
  }
  return c;
}

// The cells that begin in row r, each once.
std::vector<QTextTableCell> row_cells(const QTextTable* t, int r) {
  std::vector<QTextTableCell> out;
  for (int c = 0; c < t->columns(); ++c) {
    const QTextTableCell cell = t->cellAt(r, c);
    if (cell.isValid() && cell.row() == r && cell.column() == c) out.push_back(cell);
  }
  return out;
}

// Row `row`, taller than `band`, in parts of a page each, the first down to
// `first_limit` (the foot of the page it begins on): every cell is cut at its
// own last line that fits, as word processors break a row's cells apart,
// and goes on on the next page from there; the next part begins at the
// highest line left. A line that does not fit a part waits for the next,
// whichever cell it is in; only one taller than a page is taken where it
// stands at a part's top, so each part takes a line and nothing runs past
// its foot. A part is known by a character after the one before it (the
// least character left, or the next). False, with nothing cut, when the
// first line of the cell of the least character does not fit the first part
// and the row is better begun on the next page.
bool cut_row(QAbstractTextDocumentLayout* L, const Unit& row, qreal first_limit, qreal band, std::vector<Unit>& out) {
  std::vector<int> columns;
  std::vector<std::vector<CellLine>> lines;
  for (const QTextTableCell& cell : row_cells(row.table, row.row)) {
    columns.push_back(cell.column());
    lines.push_back(cell_lines(L, cell));
  }
  const size_t n = lines.size();
  if (first_limit < row.top + band - kSame) {
    size_t least = n;
    for (size_t c = 0; c < n; ++c)
      if (!lines[c].empty() && (least == n || lines[c][0].first < lines[least][0].first)) least = c;
    if (least == n || lines[least][0].bottom > first_limit + 1e-6) return false;
  }
  std::vector<size_t> at(n, 0), end(n, 0);
  Unit part = row;
  for (;;) {
    // A part that begins a page takes a line taller than the page where it
    // stands; the first part on the rest of a page takes what fits there.
    const bool page_top = part.continues || first_limit >= row.top + band - kSame;
    const qreal limit = (part.continues ? part.top + band : first_limit) + 1e-6;
    bool all = true;
    for (size_t c = 0; c < n; ++c) {
      end[c] = at[c];
      while (end[c] < lines[c].size() && lines[c][end[c]].bottom <= limit) ++end[c];
      all = all && end[c] == lines[c].size();
    }
    if (all && row.bottom > limit) {
      // Only the row's foot (its padding and border) is left over: the
      // lowest line goes on with it.
      size_t low = n;
      for (size_t c = 0; c < n; ++c)
        if (end[c] > at[c] && (low == n || lines[c][end[c] - 1].bottom > lines[low][end[low] - 1].bottom)) low = c;
      if (low < n) {
        --end[low];
        all = false;
      }
    }
    if (!all) {
      // A line whose room is taller than a page (a paragraph's space after
      // it, words Qt gives the height of the picture after them) is taken
      // where it stands at the part's top, or, when no line fits, at the
      // highest place left.
      bool any = false;
      qreal high = 1e300;
      for (size_t c = 0; c < n; ++c) {
        any = any || end[c] > at[c];
        if (at[c] < lines[c].size()) high = std::min(high, lines[c][at[c]].top);
      }
      if (any) high = part.top;
      for (size_t c = 0; c < n && page_top; ++c) {
        if (at[c] == lines[c].size() || end[c] > at[c] || lines[c][at[c]].top > high + kSame) continue;
        ++end[c];
        any = true;
      }
      if (!any) return false;
    }
    part.cells.clear();
    qreal bottom = part.top;
    for (size_t c = 0; c < n; ++c) {
      CellPart cp;
      cp.column = columns[c];
      if (at[c] > 0) cp.from = at[c] < lines[c].size() ? lines[c][at[c]].top : 1e300;
      if (end[c] < lines[c].size()) cp.to = lines[c][end[c]].top;
      part.cells.push_back(cp);
      if (end[c] > at[c]) bottom = std::max(bottom, lines[c][end[c] - 1].bottom);
    }
    bool more = false;
    for (size_t c = 0; c < n; ++c) more = more || end[c] < lines[c].size();
    if (!more) {
      if (!page_top && row.bottom > limit) return false;
      part.bottom = row.bottom;
      out.push_back(part);
      return true;
    }
    part.bottom = std::min(bottom, limit);
    out.push_back(part);
    const int before = part.first;
    part.top = 1e300;
    part.first = INT_MAX;
    for (size_t c = 0; c < n; ++c) {
      at[c] = end[c];
      if (at[c] < lines[c].size()) {
        part.top = std::min(part.top, lines[c][at[c]].top);
        part.first = std::min(part.first, lines[c][at[c]].first);
      }
    }
    // The cell of the least character may have had no line that fitted: a
    // row has more characters than lines, and so than parts.
    part.first = std::max(part.first, before + 1);
    part.page_break = false;
    part.continues = true;
  }
}

void table_units(QAbstractTextDocumentLayout* L, const QTextTable* t, std::vector<Unit>& out) {
  const QRectF tr = L->frameBoundingRect(const_cast<QTextTable*>(t));
  const QTextTableFormat tf = t->format();
  const size_t start = out.size();
  for (int r = 0; r < t->rows(); ++r) {
    Unit u;
    u.first = t->cellAt(r, 0).firstPosition();
    if (r == 0) {
      u.top = tr.top();
      u.page_break = tf.boolProperty(kPageBreakBefore);
    } else {
      qreal top = tr.bottom();
      for (int c = 0; c < t->columns(); ++c) {
        const QTextTableCell cell = t->cellAt(r, c);
        if (cell.row() != r) continue;
        // A row begins at its cells' top border, above their top padding.
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        const qreal pad = cf.hasProperty(QTextFormat::TableCellTopPadding) ? cf.topPadding() : tf.cellPadding();
        const qreal inset = pad + std::max(cf.topBorder(), tf.border());
        top = std::min(top, L->blockBoundingRect(cell.firstCursorPosition().block()).top() - inset);
      }
      u.top = std::max(top, out.back().top);
    }
    u.table = t;
    u.row = r;
    out.push_back(u);
  }
  for (size_t i = start; i < out.size(); ++i) out[i].bottom = i + 1 < out.size() ? out[i + 1].top : tr.bottom();
}

void frame_units(QAbstractTextDocumentLayout* L, const QTextFrame* frame, std::vector<Unit>& out) {
  for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* child = it.currentFrame()) {
      if (const auto* table = qobject_cast<const QTextTable*>(child)) {
        table_units(L, table, out);
      } else {
        const QRectF r = L->frameBoundingRect(child);
        out.push_back(Unit{child->firstPosition(), r.top(), r.bottom(), false, QTextBlock(), -1, nullptr, -1, false, {}});
      }
    } else if (it.currentBlock().isValid()) {
      block_units(L, it.currentBlock(), out);
    }
  }
}

// A bound of the height of one line of paragraph b: its spacing applied to
// the tallest its text can be, 3 em of its largest font (more than any
// font's line takes) above its tallest picture.
qreal line_bound(const QTextDocument& doc, const QTextBlock& b, qreal* em_out = nullptr) {
  const auto em_of = [&](const QTextCharFormat& f) {
    const qreal pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : doc.defaultFont().pointSizeF();
    return pt * kTwipsPerPixel / 20;  // pixels of the 96-dot layout
  };
  qreal em = em_of(b.charFormat()), picture = 0;
  for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
    const QTextCharFormat f = it.fragment().charFormat();
    em = std::max(em, em_of(f));
    if (is_picture(f)) picture = std::max(picture, px(f.intProperty(kPictShownH)));
  }
  if (em_out) *em_out = em;
  return b.blockFormat().lineHeight(3 * em + picture, 1);
}

qreal spacing_of(const QTextBlock& b) {
  const QTextBlockFormat f = b.blockFormat();
  return f.topMargin() + f.bottomMargin();
}

// Whether laying the document out could pass kTallest where Qt cannot go
// on past it, or take a step its fixed point does not hold: a paragraph
// whose one line and spacing reach it, or a table cell whose paragraphs
// reach it laid out on lines as long as they are, as Qt lays each cell out
// to measure the table's columns, with no foot it can pass (a cell is never
// less tall at the table's widths).
bool may_pass_tallest(const QTextDocument& doc) {
  // No text or picture the reader passes makes a line this tall (a
  // 1638-point font's takes some 2,200 pixels): the paragraphs whose
  // spacing alone does not come near kTallest are not looked into.
  constexpr qreal kTallerThanText = 1e5;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const qreal spacing = spacing_of(b);
    if (spacing + b.blockFormat().lineHeight(kTallerThanText, 1) >= kTallest &&
        spacing + line_bound(doc, b) >= kTallest)
      return true;
  }
  // A line is as long as its paragraph up to a line break, unless the
  // paragraph is wider than the page is tall (a glyph at most 4 em wide, a
  // tab at most the widest stop).
  const qreal widest_tab = px(rtf::kMaxPageTwips);
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    const auto* t = qobject_cast<const QTextTable*>(frame);
    if (!t) continue;
    const QTextTableFormat tf = t->format();
    const qreal edges =
        tf.topMargin() + tf.bottomMargin() + 2 * (tf.border() + tf.padding() + tf.cellSpacing() + tf.cellPadding());
    for (int r = 0; r < t->rows(); ++r) {
      for (const QTextTableCell& cell : row_cells(t, r)) {
        qreal height = edges;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
          const QTextBlock b = it.currentBlock();
          if (!b.isValid()) continue;
          qreal em = 0;
          const qreal line = line_bound(doc, b, &em);
          const QString text = b.text();
          const qsizetype tabs = text.count(u'\t');
          const qreal lines = 1 + text.count(QChar::LineSeparator) +
                              std::floor(((text.size() - tabs) * 4 * em + tabs * widest_tab) / kTallest);
          height += spacing_of(b) + lines * line;
        }
        if (height >= kTallest) return true;
      }
    }
  }
  return false;
}

// After a layout: whether Qt laid a line of the document (its units, and
// the lines of its tables' cells) out past kTallest. Its places go on past
// it, and once beyond what its fixed point holds they wrap round: a
// paragraph's height then comes out negative.
bool laid_out_past_tallest(QTextDocument& doc, const std::vector<Unit>& units) {
  QAbstractTextDocumentLayout* L = doc.documentLayout();
  const qreal height = L->documentSize().height();
  if (!(height >= 0 && height <= kTallest)) return true;
  const auto past = [](qreal top, qreal bottom) { return bottom < top || bottom > kTallest || top < -kTallest; };
  for (const Unit& u : units)
    if (past(u.top, u.bottom)) return true;
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    for (QTextBlock b = doc.findBlock(frame->firstPosition()); b.isValid() && b.position() <= frame->lastPosition();
         b = b.next()) {
      const QRectF r = L->blockBoundingRect(b);
      if (past(r.top(), r.bottom())) return true;
    }
  }
  return false;
}

// The units of the document laid out at `width`, its rows taller than
// `band` (the height of the page's band, which bounds the pictures too) cut
// into parts; 0 keeps the band the units have.
UnitCache& units_for(QTextDocument& doc, qreal width, qreal band = 0) {
  auto* cache = find_cache(doc);
  if (!cache) cache = new UnitCache(&doc);
  // A document too tall to show is not laid out again until its text or
  // the width changes.
  if (cache->too_tall && !cache->dirty && cache->width == width) return *cache;
  const bool given = band > 0;
  if (!given) band = cache->band > 0 ? cache->band : 1e6;
  const bool new_room = given && set_picture_room(doc, QSizeF(width, band));
  // Another view of the document (the document window's editor) may have
  // laid it out at a size of its own meanwhile. A document is filled
  // without a page size (nothing laid out): it is laid out here.
  const QSizeF page(width, kTallest);
  if (doc.pageSize() != page) {
    cache->dirty = true;
  } else if (new_room) {
    doc.markContentsDirty(0, doc.characterCount());
    cache->dirty = true;
  }
  if (cache->dirty || cache->width != width) {
    cache->laid.clear();
    cache->units.clear();
    cache->band = -1;
    cache->dirty = true;  // until the units below are whole
    cache->width = width;
    cache->length = std::max(0, doc.characterCount() - 1);
    cache->too_tall = may_pass_tallest(doc);
    if (!cache->too_tall) {
      ++cache->layouts;
      if (doc.pageSize() != page) doc.setPageSize(page);
      if (!doc.isEmpty()) {  // an empty box has no line to show
        QAbstractTextDocumentLayout* L = doc.documentLayout();
        clear_layout_formats(doc);
        (void)L->documentSize();  // lays the whole document out
        if (wrap_at_words_where_lines_differ(doc)) (void)L->documentSize();
        mend_lines_counted_too_wide(doc);
        if (stretch_justified_lines(doc)) (void)L->documentSize();
        frame_units(L, doc.rootFrame(), cache->laid);
        cache->too_tall = laid_out_past_tallest(doc, cache->laid);
        if (cache->too_tall) std::vector<Unit>().swap(cache->laid);
      }
    }
    cache->dirty = false;
  }
  if (cache->band != band) {
    cache->units.clear();
    QAbstractTextDocumentLayout* L = doc.documentLayout();
    // A tall row begins where it meets a page, so its parts follow from
    // where the pages before it end: they are paginated here as `measure`
    // does it, each page from the top of its first unit.
    qreal page_top = 0;
    bool on_page = false;
    for (const Unit& u : cache->laid) {
      const bool tall = u.table && u.bottom - u.top > band + 1e-6;
      if (!on_page || u.page_break || (!tall && u.bottom - page_top > band + 1e-6)) page_top = u.top;
      on_page = true;
      if (!tall) {
        cache->units.push_back(u);
        continue;
      }
      if (!cut_row(L, u, page_top + band, band, cache->units)) cut_row(L, u, u.top + band, band, cache->units);
      page_top = cache->units.back().top;  // its last part begins a page
    }
    cache->band = band;
  }
  return *cache;
}

struct Span {
  size_t first = 0, last = 0;  // unit indices, inclusive
  bool any = false;
};

Span measure(const UnitCache& c, const FormatRange& fr) {
  Span s;
  const auto& u = c.units;
  if (u.empty() || fr.cp_min >= c.length || fr.cp_min < 0) return s;
  auto it = std::upper_bound(u.begin(), u.end(), fr.cp_min, [](int cp, const Unit& x) { return cp < x.first; });
  s.first = it == u.begin() ? 0 : static_cast<size_t>(it - u.begin()) - 1;
  s.last = s.first;
  s.any = true;
  const qreal avail = px(fr.rc.height()) + 1e-6;
  const qreal y0 = u[s.first].top;
  for (size_t k = s.first + 1; k < u.size(); ++k) {
    if (u[k].page_break) break;
    if (fr.cp_max >= 0 && u[k].first >= fr.cp_max) break;
    // A row that does not fit the rest of the page goes whole to the next;
    // one taller than a page goes on over pages, a part on each.
    if (u[k].continues) break;
    if (u[k].bottom - y0 > avail) break;
    s.last = k;
  }
  return s;
}

// How far inside the page's band Qt's clip stays clear of the unit next to
// it: more than Qt's rounding of places to 1/64 of a pixel; next to a table
// row or a frame, also the half pixel by which Qt rounds a table's place and
// the width of the row's borders (Qt widens a cell by half of them before
// testing it against the clip).
qreal inside_of(QTextDocument& doc, const Unit* neighbour) {
  constexpr qreal kRounding = 0.125;
  if (!neighbour || neighbour->block.isValid()) return kRounding;
  qreal border = 0;
  QTextCursor at(&doc);
  at.setPosition(neighbour->first);
  if (const QTextTable* table = at.currentTable()) {
    border = table->format().border();
    const int row = table->cellAt(neighbour->first).row();
    for (int c = 0; row >= 0 && c < table->columns(); ++c) {
      const QTextTableCellFormat f = table->cellAt(row, c).format().toTableCellFormat();
      border = std::max({border, f.topBorder(), f.bottomBorder()});
    }
  }
  return kRounding + 0.5 + border;
}

// Where Qt draws the lines of paragraph b (the origin QTextLine::draw
// takes): a table's cells from its place rounded to whole pixels.
QPointF line_origin(QAbstractTextDocumentLayout* L, const QTextBlock& b) {
  QPointF origin = L->blockBoundingRect(b).topLeft();
  if (const QTextTable* t = QTextCursor(b).currentTable()) {
    const QPointF at = L->frameBoundingRect(const_cast<QTextTable*>(t)).topLeft();
    origin += QPointF(at.toPoint()) - at;
  }
  return origin;
}

// The paragraphs of a unit: a line's own, a row's cells' (that `each` is
// given with the cell's column).
template <typename F>
void unit_blocks(const Unit& u, F&& each) {
  if (u.block.isValid()) {
    each(u.block, -1);
    return;
  }
  if (!u.table) return;
  for (const QTextTableCell& cell : row_cells(u.table, u.row))
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it)
      if (const QTextBlock b = it.currentBlock(); b.isValid() && b.layout() && b.layout()->lineCount() > 0)
        each(b, cell.column());
}

// The page's lines, by paragraph: line -1 for a whole paragraph (of a row
// that is not cut).
using PageLines = std::vector<std::pair<QTextBlock, std::vector<int>>>;

PageLines page_lines(QAbstractTextDocumentLayout* L, const std::vector<Unit>& u, const Span& s) {
  PageLines own;
  const auto own_of = [&](const QTextBlock& b) -> std::vector<int>& {
    for (auto& [block, lines] : own)
      if (block == b) return lines;
    own.push_back({b, {}});
    return own.back().second;
  };
  for (size_t k = s.first; k <= s.last; ++k) {
    const Unit& x = u[k];
    if (x.block.isValid()) {
      own_of(x.block).push_back(x.line);
      continue;
    }
    unit_blocks(x, [&](const QTextBlock& b, int column) {
      std::vector<int>& lines = own_of(b);
      if (x.cells.empty()) {
        lines.push_back(-1);
        return;
      }
      for (const CellPart& cp : x.cells) {
        if (cp.column != column) continue;
        const auto rooms = line_rooms(L, b);
        for (size_t i = 0; i < rooms.size(); ++i)
          if (rooms[i].first >= cp.from && rooms[i].first < cp.to) lines.push_back(static_cast<int>(i));
      }
    });
  }
  for (auto& [block, lines] : own) {
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (!lines.empty() && lines.front() < 0) lines = {-1};
  }
  return own;
}

// A paragraph near the page that Qt must not draw, with the lines of it
// that are the page's, drawn one by one.
struct Hidden {
  QTextBlock block;
  QPointF origin;
  bool at_top = false;  // drawn before Qt draws the rest: the page's text in its order
  std::vector<int> lines;
};

// Draws units s.first..s.last, whose band runs from the first one's top to
// the last one's bottom, and nothing of the others. Qt draws every
// paragraph and table cell its clip touches, edges included, and of a
// paragraph the line just above the clip too, and every line whose glyphs
// reach into it (an exact line height smaller than its font): the painter's
// clip hides those pieces on a picture, but a PDF holds them whole, and a
// reader's smoothing shows a line of them at the page's edge, its text
// extraction the words twice. So Qt is given a clip inside the band, clear
// of the neighbours, and draws only the paragraphs that are wholly the
// page's; every other paragraph near the page (of text, table rows and the
// parts of a row cut between pages alike) is hidden from it while it draws,
// and the lines of those that belong to the page are drawn here.
void draw_units(QTextDocument& doc, const std::vector<Unit>& u, const Span& s, const PageLines& own,
                QPainter* painter, qreal left, qreal right, qreal band) {
  QAbstractTextDocumentLayout* L = doc.documentLayout();
  const qreal top = u[s.first].top, bottom = u[s.last].bottom;
  const qreal above = top + inside_of(doc, s.first > 0 ? &u[s.first - 1] : nullptr);
  const qreal below = bottom - inside_of(doc, s.last + 1 < u.size() ? &u[s.last + 1] : nullptr);
  // Every paragraph within a band's height of the page that is not wholly
  // its own is hidden: no line of a neighbour reaches further (Qt places a
  // line of an exact height as high as its picture is tall, which the band
  // bounds, however little of the picture it shows).
  const qreal reach = std::max(bottom - top, band);
  size_t from = s.first, to = s.last;
  while (from > 0 && u[from - 1].bottom > top - reach) --from;
  while (to + 1 < u.size() && u[to + 1].top < bottom + reach) ++to;
  std::vector<Hidden> hidden;
  for (size_t k = from; k <= to; ++k) {
    unit_blocks(u[k], [&](const QTextBlock& b, int) {
      for (const Hidden& h : hidden)
        if (h.block == b) return;
      const int n = b.layout()->lineCount();
      std::vector<int> lines;
      for (const auto& [block, mine] : own)
        if (block == b) lines = mine;
      if (!lines.empty() && (lines.front() < 0 || static_cast<int>(lines.size()) == n)) return;  // Qt draws it
      // The page's text in its order: what comes before its first unit's
      // end (a paragraph begun on the page before, a row part at its head)
      // before what Qt draws.
      const bool at_top = b.position() < u[s.first].first || (k == s.first && !u[k].cells.empty());
      hidden.push_back({b, line_origin(L, b), at_top, std::move(lines)});
    });
  }

  const auto draw_hidden = [&](bool at_top) {
    const QPen pen = painter->pen();
    painter->setPen(Qt::black);
    for (const Hidden& h : hidden) {
      if (h.at_top != at_top) continue;
      const QTextLayout* tl = h.block.layout();
      for (const int line : h.lines) tl->lineAt(line).draw(painter, h.origin);
    }
    painter->setPen(pen);
  };
  draw_hidden(true);
  for (Hidden& h : hidden) h.block.setVisible(false);
  if (below > above) {
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(left, above, right - left, below - above);
    ctx.palette.setColor(QPalette::Text, Qt::black);
    ctx.cursorPosition = -1;
    L->draw(painter, ctx);
  }
  for (Hidden& h : hidden) h.block.setVisible(true);
  draw_hidden(false);
}

// How far what the page draws of its own reaches above and below its band:
// the glyphs of a line of an exact height smaller than its font's, the
// border of a table's first row above the table's top and that of its last
// row below its bottom (a border lies across the cell's edge).
std::pair<qreal, qreal> ink_beyond(QTextDocument& doc, const std::vector<Unit>& u, const Span& s,
                                   const PageLines& own) {
  QAbstractTextDocumentLayout* L = doc.documentLayout();
  qreal up = 0, down = 0;
  const qreal top = u[s.first].top, bottom = u[s.last].bottom;
  for (const auto& entry : own) {
    // Named, not bound: a lambda below takes the block.
    const QTextBlock& block = entry.first;
    const auto& lines = entry.second;
    const QTextLayout* tl = block.layout();
    const qreal y = line_origin(L, block).y();  // where Qt draws them
    const auto glyphs = [&](int i) {
      const QTextLine line = tl->lineAt(i);
      // A pixel more: a font's glyphs may reach past its line's ascent and
      // descent by Qt's rounding, and nothing else is drawn there.
      up = std::max(up, top - (y + drawn_top(block, line)) + 1);
      down = std::max(down, y + line.y() + line.height() - bottom + 1);
    };
    if (!lines.empty() && lines.front() < 0) {
      for (int i = 0; i < tl->lineCount(); ++i) glyphs(i);
    } else {
      for (const int i : lines) glyphs(i);
    }
  }
  // The units at the band's edges, within a pixel (Qt hides the empty
  // paragraph before a table behind the table's top).
  for (size_t k = s.first; k <= s.last && u[k].top <= top + 1; ++k)
    if (u[k].table && !u[k].continues && u[k].row == 0) up = std::max(up, inside_of(doc, &u[k]));
  for (size_t k = s.last + 1; k-- > s.first && u[k].bottom >= bottom - 1;) {
    const bool row_ends = k + 1 == u.size() || !u[k + 1].continues;
    if (u[k].table && row_ends && u[k].row == u[k].table->rows() - 1) down = std::max(down, inside_of(doc, &u[k]));
  }
  return {up, down};
}

}  // namespace

int format_range(QTextDocument& doc, FormatRange& fr, QPainter* painter) {
  const qreal width = std::max<qreal>(1, px(fr.rc.width()));
  UnitCache& c = units_for(doc, width, std::max<qreal>(1, px(fr.rc.height())));
  const Span s = measure(c, fr);
  if (!s.any) {
    fr.rc.bottom = fr.rc.top;
    return fr.cp_min;
  }
  const auto& u = c.units;
  const qreal y0 = u[s.first].top, y1 = u[s.last].bottom;
  fr.rc.bottom = fr.rc.top + twips(y1 - y0);
  const int next = s.last + 1 < u.size() ? u[s.last + 1].first : c.length;
  if (painter) {
    const qreal scale = painter->device()->logicalDpiX() / (qreal(kTwipsPerInch) / kTwipsPerPixel);
    painter->save();
    painter->scale(scale, scale);
    const qreal page_right = std::max(px(fr.rc_page.right), px(fr.rc.right));
    // The page's own lines whole, and nothing else beyond its band.
    const PageLines own = page_lines(doc.documentLayout(), u, s);
    const auto [up, down] = ink_beyond(doc, u, s, own);
    painter->setClipRect(
        QRectF(px(fr.rc_page.left), px(fr.rc.top) - up, page_right - px(fr.rc_page.left), y1 - y0 + up + down),
        Qt::IntersectClip);
    painter->translate(px(fr.rc.left), px(fr.rc.top) - y0);
    draw_units(doc, u, s, own, painter, -px(fr.rc.left), page_right - px(fr.rc.left), c.band);
    painter->restore();
  }
  return next;
}

void format_range_done(QTextDocument& doc) {
  if (UnitCache* cache = find_cache(doc)) {
    std::vector<Unit>().swap(cache->laid);
    std::vector<Unit>().swap(cache->units);
    cache->dirty = true;
    cache->too_tall = false;
  }
}

bool too_tall(const QTextDocument& doc) {
  const UnitCache* cache = find_cache(doc);
  return cache && cache->too_tall;
}

void lay_out(QTextDocument& doc, qreal width) { (void)units_for(doc, width); }

int layouts_made(const QTextDocument& doc) {
  const UnitCache* cache = find_cache(doc);
  return cache ? cache->layouts : 0;
}

std::vector<PlacedPicture> pictures_in_range(QTextDocument& doc, const FormatRange& fr) {
  std::vector<PlacedPicture> out;
  const qreal width = std::max<qreal>(1, px(fr.rc.width()));
  UnitCache& c = units_for(doc, width);  // the band the range was measured in
  FormatRange probe = fr;
  probe.rc.bottom += 1;  // the bottom format_range reported is rounded to whole twips
  const Span s = measure(c, probe);
  if (!s.any) return out;
  const qreal y0 = c.units[s.first].top;
  for (size_t k = s.first; k <= s.last; ++k) {
    const Unit& u = c.units[k];
    if (!u.block.isValid() || u.line < 0) continue;
    const QTextLayout* tl = u.block.layout();
    const QTextLine line = tl->lineAt(u.line);
    const QPointF origin = tl->position();
    for (QTextBlock::iterator it = u.block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!is_picture(frag.charFormat())) continue;
      for (int i = 0; i < frag.length(); ++i) {
        const int pos = frag.position() + i - u.block.position();
        if (pos < line.textStart() || pos >= line.textStart() + line.textLength()) continue;
        const QSizeF size = shown_size(doc, frag.position() + i, frag.charFormat());
        const qreal w = size.width(), h = std::min(size.height(), picture_room(u.block, line));
        const qreal x = origin.x() + line.cursorToX(pos);
        const qreal y = origin.y() + line.y() + line.ascent() - h;
        PlacedPicture p;
        p.position = frag.position() + i;
        p.rect.left = fr.rc.left + twips(x);
        p.rect.top = fr.rc.top + twips(y - y0);
        p.rect.right = p.rect.left + twips(w);
        p.rect.bottom = p.rect.top + twips(h);
        out.push_back(p);
      }
    }
  }
  return out;
}

}  // namespace docuvio
