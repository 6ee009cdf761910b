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

#include "docuvio/core/line_breaks.h"
#include "docuvio/core/picture_object.h"
#include "docuvio/core/text_document.h"

namespace docuvio {

namespace {

struct Unit {
  int first = 0;        // first character
  qreal top = 0, bottom = 0;
  bool page_break = false;
  QTextBlock block;     // the paragraph of a line unit (invalid for rows and frames)
  int line = -1;        // its line
  const QTextTable* table = nullptr;  // the table of a row's unit
  int row = -1;                       // its row
  // A row is cut where no line of its cells crosses, one unit a part; the
  // parts after its first go with it, unless the row is taller than a page.
  bool continues = false;
};

// The units of one layout, kept on the document until its text or the width
// changes: every page of a document is measured and drawn from one layout.
class UnitCache : public QObject {
 public:
  explicit UnitCache(QTextDocument* doc) : QObject(doc) {
    setObjectName(QStringLiteral("docuvio-units"));
    connect(doc, &QTextDocument::contentsChange, this, [this] { dirty = true; });
  }
  bool dirty = true;
  qreal width = -1;
  int length = 0;
  int layouts = 0;
  std::vector<Unit> units;
};

UnitCache* find_cache(const QTextDocument& doc) {
  return doc.findChild<UnitCache*>(QStringLiteral("docuvio-units"), Qt::FindDirectChildrenOnly);
}

qreal px(int twips) { return twips / qreal(kTwipsPerPixel); }
constexpr qreal kSame = 1e-3;  // places of the layout that are one
int twips(qreal v) { return qRound(v * kTwipsPerPixel); }

void block_units(QAbstractTextDocumentLayout* L, const QTextBlock& b, std::vector<Unit>& out) {
  const QRectF br = L->blockBoundingRect(b);
  const QTextLayout* tl = b.layout();
  const int n = tl ? tl->lineCount() : 0;
  const bool brk = b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
  if (n == 0) {
    out.push_back({b.position(), br.top(), br.bottom(), brk, b, -1});
    return;
  }
  const qreal y = tl->position().y();
  for (int i = 0; i < n; ++i) {
    const QTextLine line = tl->lineAt(i);
    Unit u;
    u.first = b.position() + line.textStart();
    u.top = i == 0 ? br.top() : y + line.y();
    u.bottom = i == n - 1 ? br.bottom() : y + tl->lineAt(i + 1).y();
    u.page_break = brk && i == 0;
    u.block = b;
    u.line = i;
    out.push_back(u);
  }
}

// The top of each line of a cell's paragraphs (a frame in it counts as one
// line), in the document's place, with its first character, and the bottom
// of the last.
struct CellLines {
  std::vector<qreal> tops;
  std::vector<int> firsts;
  qreal bottom = 0;
};

CellLines cell_lines(QAbstractTextDocumentLayout* L, const QTextTableCell& cell) {
  CellLines c;
  for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
    if (QTextFrame* f = it.currentFrame()) {
      const QRectF r = L->frameBoundingRect(f);
      c.tops.push_back(r.top());
      c.firsts.push_back(f->firstPosition());
      c.bottom = std::max(c.bottom, r.bottom());
      continue;
    }
    const QTextBlock b = it.currentBlock();
    const QTextLayout* tl = b.isValid() ? b.layout() : nullptr;
    if (!tl || tl->lineCount() == 0) continue;
    const QRectF br = L->blockBoundingRect(b);
    for (int i = 0; i < tl->lineCount(); ++i) {
      c.tops.push_back(i == 0 ? br.top() : br.top() + tl->lineAt(i).y());
      c.firsts.push_back(b.position() + tl->lineAt(i).textStart());
    }
    c.bottom = std::max(c.bottom, br.bottom());
  }
  return c;
}

// The heights inside row r (below `top`) where it may be cut: the top of a
// line of one of its cells that no line of the others crosses. Each with the
// first character below it, which must grow from cut to cut.
std::vector<std::pair<qreal, int>> row_cuts(QAbstractTextDocumentLayout* L, const QTextTable* t, int r, qreal top,
                                            int first) {
  std::vector<CellLines> cells;
  for (int c = 0; c < t->columns(); ++c) {
    const QTextTableCell cell = t->cellAt(r, c);
    if (cell.column() == c) cells.push_back(cell_lines(L, cell));
  }
  const auto crosses = [&](const CellLines& c, qreal y) {
    if (c.tops.empty() || y <= c.tops.front() + kSame || y >= c.bottom - kSame) return false;
    const auto at = std::lower_bound(c.tops.begin(), c.tops.end(), y - kSame);
    return at == c.tops.end() || *at > y + kSame;
  };
  std::vector<qreal> candidates;
  for (const CellLines& c : cells) candidates.insert(candidates.end(), c.tops.begin(), c.tops.end());
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::pair<qreal, int>> cuts;
  for (const qreal y : candidates) {
    if (y <= top + kSame || (!cuts.empty() && y <= cuts.back().first + kSame)) continue;
    if (std::any_of(cells.begin(), cells.end(), [&](const CellLines& c) { return crosses(c, y); })) continue;
    // The first character of the part below: the least of the cells' first below the cut.
    int below = INT_MAX;
    for (const CellLines& c : cells) {
      const auto at = std::lower_bound(c.tops.begin(), c.tops.end(), y - kSame);
      if (at != c.tops.end()) below = std::min(below, c.firsts[static_cast<size_t>(at - c.tops.begin())]);
    }
    const int last = cuts.empty() ? first : cuts.back().second;
    if (below == INT_MAX || below <= last) continue;
    cuts.push_back({y, below});
  }
  return cuts;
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
      u.page_break = tf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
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
  // Each row in its parts.
  std::vector<Unit> rows(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
  out.resize(start);
  for (const Unit& row : rows) {
    Unit part = row;
    for (const auto& [y, first] : row_cuts(L, t, row.row, row.top, row.first)) {
      if (y >= row.bottom) break;
      part.bottom = y;
      out.push_back(part);
      part.top = y;
      part.first = first;
      part.page_break = false;
      part.continues = true;
    }
    part.bottom = row.bottom;
    out.push_back(part);
  }
}

void frame_units(QAbstractTextDocumentLayout* L, const QTextFrame* frame, std::vector<Unit>& out) {
  for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* child = it.currentFrame()) {
      if (const auto* table = qobject_cast<const QTextTable*>(child)) {
        table_units(L, table, out);
      } else {
        const QRectF r = L->frameBoundingRect(child);
        out.push_back({child->firstPosition(), r.top(), r.bottom(), false, QTextBlock(), -1});
      }
    } else if (it.currentBlock().isValid()) {
      block_units(L, it.currentBlock(), out);
    }
  }
}

// `band`: the height of the page's band, which bounds the pictures; 0
// keeps the one the layout has.
UnitCache& units_for(QTextDocument& doc, qreal width, qreal band = 0) {
  auto* cache = find_cache(doc);
  if (!cache) cache = new UnitCache(&doc);
  const bool new_room = band > 0 && set_picture_room(doc, QSizeF(width, band));
  // Another view of the document (the document window's editor) may have
  // laid it out at a width of its own meanwhile.
  if (doc.textWidth() != width) {
    doc.setTextWidth(width);
    cache->dirty = true;
  } else if (new_room) {
    doc.markContentsDirty(0, doc.characterCount());
    cache->dirty = true;
  }
  if (!cache->dirty && cache->width == width) return *cache;
  cache->units.clear();
  cache->dirty = true;  // until the units below are whole
  cache->width = width;
  ++cache->layouts;
  cache->length = std::max(0, doc.characterCount() - 1);
  if (doc.isEmpty()) {  // an empty box has no line to show
    cache->dirty = false;
    return *cache;
  }
  QAbstractTextDocumentLayout* L = doc.documentLayout();
  (void)L->documentSize();  // lays the whole document out
  if (wrap_at_words_where_lines_differ(doc)) (void)L->documentSize();
  frame_units(L, doc.rootFrame(), cache->units);
  cache->dirty = false;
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
    if (u[k].table && !u[k].continues) {
      // A row that fits a page goes whole to the next page when it does not
      // fit on this one; one taller than a page is cut where this one ends.
      size_t end = k;
      while (end + 1 < u.size() && u[end + 1].continues) ++end;
      if (u[end].bottom - u[k].top <= avail && u[end].bottom - y0 > avail) break;
    }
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

// Where Qt's test for drawing a paragraph puts it (its lines' extent).
std::pair<qreal, qreal> drawn_extent(QAbstractTextDocumentLayout* L, const QTextBlock& b) {
  const QTextLayout* tl = b.layout();
  const QRectF r = tl->boundingRect();
  const qreal y = L->blockBoundingRect(b).top();
  return {y + r.top(), y + r.bottom()};
}

// A paragraph of the page's edges that Qt must not draw: its lines of this
// page are drawn one by one (`lines`: all those whose top lies in the band
// when empty).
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
// of the neighbours, and draws only paragraphs that lie wholly on the page;
// those that run over its edges, and the neighbours' that reach into the
// clip, are hidden from it while it draws, and the lines of theirs that
// belong to the page are drawn here.
void draw_units(QTextDocument& doc, const std::vector<Unit>& u, const Span& s, QPainter* painter, qreal left,
                qreal right) {
  QAbstractTextDocumentLayout* L = doc.documentLayout();
  const qreal top = u[s.first].top, bottom = u[s.last].bottom;
  const qreal above = top + inside_of(doc, s.first > 0 ? &u[s.first - 1] : nullptr);
  const qreal below = bottom - inside_of(doc, s.last + 1 < u.size() ? &u[s.last + 1] : nullptr);
  constexpr qreal kNear = 1;  // Qt's places differ from the layout's by its rounding
  std::vector<Hidden> hidden;
  const auto hide = [&](const QTextBlock& b, bool at_top) -> Hidden& {
    for (Hidden& h : hidden)
      if (h.block == b) return h;
    hidden.push_back({b, line_origin(L, b), at_top, {}});
    return hidden.back();
  };
  // Paragraphs of the page's own flow that run over its edges (those of its
  // first and last units), and the neighbours' that reach into the clip.
  // The units of a paragraph stand together, one a line.
  const auto first_unit = [&](size_t k) { return k - static_cast<size_t>(std::max(u[k].line, 0)); };
  const auto last_unit = [&](size_t k) {
    return first_unit(k) + static_cast<size_t>(std::max(u[k].block.layout()->lineCount(), 1)) - 1;
  };
  const auto edge = [&](size_t k, bool at_top) {
    if (first_unit(k) < s.first || last_unit(k) > s.last) hide(u[k].block, at_top);
  };
  for (size_t k = s.first + 1; k-- > 0; k = first_unit(k)) {
    if (!u[k].block.isValid()) break;
    if (k < s.first && drawn_extent(L, u[k].block).second < above - kNear) break;
    edge(k, true);
  }
  for (size_t k = s.last; k < u.size(); k = last_unit(k) + 1) {
    if (!u[k].block.isValid()) break;
    if (k > s.last && drawn_extent(L, u[k].block).first > below + kNear) break;
    edge(k, false);
  }
  for (size_t k = s.first; k <= s.last; ++k) {
    if (!u[k].block.isValid() || u[k].line < 0) continue;
    for (Hidden& h : hidden)
      if (h.block == u[k].block) h.lines.push_back(u[k].line);
  }
  // Paragraphs of a row the page cuts, at its top or its foot: those of its
  // cells that run over the cut, with their lines whose tops lie in the band.
  const auto cut_row = [&](const Unit& part, bool at_top) {
    const QTextTable* t = part.table;
    for (int c = 0; c < t->columns(); ++c) {
      const QTextTableCell cell = t->cellAt(part.row, c);
      if (cell.column() != c) continue;
      for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        const QTextLayout* tl = b.isValid() ? b.layout() : nullptr;
        if (!tl || tl->lineCount() == 0) continue;
        const QRectF br = L->blockBoundingRect(b);
        const auto [first, last] = drawn_extent(L, b);
        const bool over = at_top ? br.top() < top - kSame && last >= above - kNear
                                 : br.bottom() > bottom + kSame && first <= below + kNear;
        if (!over) continue;
        Hidden& h = hide(b, at_top);
        for (int i = 0; i < tl->lineCount(); ++i) {
          const qreal y = i == 0 ? br.top() : br.top() + tl->lineAt(i).y();
          if (y >= top - kSame && y < bottom - kSame) h.lines.push_back(i);
        }
      }
    }
  };
  if (u[s.first].table && u[s.first].continues) cut_row(u[s.first], true);
  if (u[s.last].table && s.last + 1 < u.size() && u[s.last + 1].continues) cut_row(u[s.last], false);
  for (Hidden& h : hidden) {
    std::sort(h.lines.begin(), h.lines.end());
    h.lines.erase(std::unique(h.lines.begin(), h.lines.end()), h.lines.end());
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
std::pair<qreal, qreal> ink_beyond(QTextDocument& doc, const std::vector<Unit>& u, const Span& s) {
  qreal up = 0, down = 0;
  const qreal top = u[s.first].top, bottom = u[s.last].bottom;
  for (size_t k = s.first; k <= s.last; ++k) {
    if (!u[k].block.isValid() || u[k].line < 0) continue;
    const QTextLayout* tl = u[k].block.layout();
    const QTextLine line = tl->lineAt(u[k].line);
    const qreal y = tl->position().y() + line.y();
    up = std::max(up, top - y);
    down = std::max(down, y + line.height() - bottom);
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
    const auto [up, down] = ink_beyond(doc, u, s);
    painter->setClipRect(
        QRectF(px(fr.rc_page.left), px(fr.rc.top) - up, page_right - px(fr.rc_page.left), y1 - y0 + up + down),
        Qt::IntersectClip);
    painter->translate(px(fr.rc.left), px(fr.rc.top) - y0);
    draw_units(doc, u, s, painter, -px(fr.rc.left), page_right - px(fr.rc.left));
    painter->restore();
  }
  return next;
}

void format_range_done(QTextDocument& doc) {
  if (UnitCache* cache = find_cache(doc)) {
    std::vector<Unit>().swap(cache->units);
    cache->dirty = true;
  }
}

int layouts_made(const QTextDocument& doc) {
  const UnitCache* cache = find_cache(doc);
  return cache ? cache->layouts : 0;
}

std::vector<PlacedPicture> pictures_in_range(QTextDocument& doc, const FormatRange& fr) {
  std::vector<PlacedPicture> out;
  const qreal width = std::max<qreal>(1, px(fr.rc.width()));
  UnitCache& c = units_for(doc, width);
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
        const qreal w = size.width(), h = size.height();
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
