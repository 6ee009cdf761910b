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

#include "docuvio/core/line_breaks.h"
#include "docuvio/core/text_document.h"

namespace docuvio {

namespace {

struct Unit {
  int first = 0;        // first character
  qreal top = 0, bottom = 0;
  bool page_break = false;
  QTextBlock block;     // the paragraph of a line unit (invalid for rows and frames)
  int line = -1;        // its line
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
        out.push_back({child->firstPosition(), r.top(), r.bottom(), false, QTextBlock(), -1});
      }
    } else if (it.currentBlock().isValid()) {
      block_units(L, it.currentBlock(), out);
    }
  }
}

UnitCache& units_for(QTextDocument& doc, qreal width) {
  auto* cache = find_cache(doc);
  if (!cache) cache = new UnitCache(&doc);
  // Another view of the document (the document window's editor) may have
  // laid it out at a width of its own meanwhile.
  if (doc.textWidth() != width) {
    doc.setTextWidth(width);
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
  const qreal avail = px(fr.rc.height());
  const qreal y0 = u[s.first].top;
  for (size_t k = s.first + 1; k < u.size(); ++k) {
    if (u[k].page_break) break;
    if (fr.cp_max >= 0 && u[k].first >= fr.cp_max) break;
    if (u[k].bottom - y0 > avail + 1e-6) break;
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

// Draws units s.first..s.last, whose band runs from the first one's top to
// the last one's bottom, and nothing of the others. Qt draws every block and
// table cell its clip touches, edges included, and of a paragraph the line
// just above the clip too: the painter's clip hides those pieces on a
// picture, but a PDF holds them whole, and a reader's smoothing shows a line
// of them at the page's edge. So Qt is given a clip inside the band, clear
// of the neighbours, and a paragraph the page begins in the middle of is
// drawn here line by line.
void draw_units(QTextDocument& doc, const std::vector<Unit>& u, const Span& s, QPainter* painter, qreal left,
                qreal right) {
  qreal top = u[s.first].top;
  const qreal bottom = u[s.last].bottom;
  const Unit& first = u[s.first];
  if (first.block.isValid() && first.line > 0) {
    const QTextLayout* tl = first.block.layout();
    size_t k = s.first;
    while (k < s.last && u[k + 1].block == first.block) ++k;
    const QPen pen = painter->pen();
    painter->setPen(Qt::black);
    for (int line = first.line; line <= u[k].line; ++line) tl->lineAt(line).draw(painter, tl->position());
    painter->setPen(pen);
    if (u[k].line + 1 < tl->lineCount() || k == s.last) return;  // the page ends in it
    top = u[k].bottom;
  }
  const qreal above = top + inside_of(doc, s.first > 0 ? &u[s.first - 1] : nullptr);
  const qreal below = bottom - inside_of(doc, s.last + 1 < u.size() ? &u[s.last + 1] : nullptr);
  if (below <= above) return;
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = QRectF(left, above, right - left, below - above);
  ctx.palette.setColor(QPalette::Text, Qt::black);
  ctx.cursorPosition = -1;
  doc.documentLayout()->draw(painter, ctx);
}

}  // namespace

int format_range(QTextDocument& doc, FormatRange& fr, QPainter* painter) {
  const qreal width = std::max<qreal>(1, px(fr.rc.width()));
  UnitCache& c = units_for(doc, width);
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
    painter->setClipRect(QRectF(px(fr.rc_page.left), px(fr.rc.top), page_right - px(fr.rc_page.left), y1 - y0),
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
        const QTextCharFormat f = frag.charFormat();
        const qreal w = f.intProperty(kPictShownW) / qreal(kTwipsPerPixel);
        const qreal h = f.intProperty(kPictShownH) / qreal(kTwipsPerPixel);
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
