// Building the rich-text box's QTextDocument from the reader's model.
#include "docuvio/core/text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "docuvio/core/line_breaks.h"
#include "docuvio/core/picture_object.h"

namespace docuvio {

namespace {

// The layout device: 96 dots an inch whatever the screen, so a layout unit
// is always 15 twips and fonts measure the same everywhere.
QPaintDevice* layout_device() {
  static QImage* device = [] {
    auto* img = new QImage(1, 1, QImage::Format_RGB32);
    const int dots_per_metre = qRound(kTwipsPerInch / double(kTwipsPerPixel) / 0.0254);
    img->setDotsPerMeterX(dots_per_metre);
    img->setDotsPerMeterY(dots_per_metre);
    return img;
  }();
  return device;
}

qreal px(int twips) { return twips / qreal(kTwipsPerPixel); }

QString qstr(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
QString qstr(const std::u16string& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

QColor colour_of(const rtf::Document& m, int index) {
  if (index <= 0 || index >= static_cast<int>(m.colors.size()) || m.colors[index].automatic) return QColor();
  const rtf::Color& c = m.colors[index];
  return QColor(c.r, c.g, c.b);
}

QTextCharFormat char_format(const rtf::Document& m, const rtf::CharProps& p) {
  QTextCharFormat f;
  QString name;
  int charset = 0;
  if (p.font >= 0 && p.font < static_cast<int>(m.fonts.size())) {
    name = qstr(m.fonts[p.font].name);
    charset = m.fonts[p.font].charset;
  }
  f.setProperty(kFontName, name);
  f.setProperty(kFontCharset, charset);
  f.setFontFamilies(font_families(name));
  f.setFontPointSize(p.half_points / 2.0);
  f.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(p.italic);
  f.setFontUnderline(p.underline);
  f.setFontStrikeOut(p.strike);
  if (p.vertical > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  if (p.vertical < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  if (QColor c = colour_of(m, p.color); c.isValid()) f.setForeground(c);
  if (QColor c = colour_of(m, p.highlight); c.isValid()) f.setBackground(c);
  return f;
}

bool holds_tab(const rtf::Paragraph& p) {
  return std::any_of(p.content.begin(), p.content.end(), [](const rtf::Inline& item) {
    const auto* run = std::get_if<rtf::Run>(&item);
    return run && run->text.find(u'\t') != std::u16string::npos;
  });
}

QTextBlockFormat block_format(const rtf::Paragraph& para, bool page_break) {
  const rtf::ParaProps& p = para.props;
  QTextBlockFormat f;
  switch (p.align) {
    case rtf::Align::Left: f.setAlignment(Qt::AlignLeft); break;
    case rtf::Align::Right: f.setAlignment(Qt::AlignRight); break;
    case rtf::Align::Center: f.setAlignment(Qt::AlignHCenter); break;
    case rtf::Align::Justify:
      // Qt places the text after a tab of a justified line as if the line
      // were not stretched, past its end: such a paragraph is stretched
      // after the layout, as word processors stretch it.
      if (holds_tab(para)) {
        f.setAlignment(Qt::AlignLeft);
        f.setProperty(kJustifiedAfterTabs, true);
      } else {
        f.setAlignment(Qt::AlignJustify);
      }
      break;
  }
  f.setLeftMargin(px(p.left));
  f.setRightMargin(px(p.right));
  f.setTextIndent(px(p.first));
  f.setTopMargin(px(p.before));
  f.setBottomMargin(px(p.after));
  f.setProperty(kLineSpacing, p.line);
  f.setProperty(kLineMultiple, p.line_multiple);
  if (p.line < 0)
    f.setLineHeight(px(-p.line), QTextBlockFormat::FixedHeight);
  else if (p.line > 0 && p.line_multiple)
    // Tighter than single spacing would draw lines over one another.
    f.setLineHeight(std::max(100.0, p.line * 100.0 / 240.0), QTextBlockFormat::ProportionalHeight);
  else if (p.line > 0)
    f.setLineHeight(px(p.line), QTextBlockFormat::MinimumHeight);
  if (!p.tabs.empty()) {
    QList<QTextOption::Tab> tabs;
    for (int t : p.tabs) tabs.append(QTextOption::Tab(px(t), QTextOption::LeftTab));
    f.setTabPositions(tabs);
  }
  if (page_break) f.setProperty(kPageBreakBefore, true);
  return f;
}

QTextCharFormat picture_format(const rtf::Document& m, const rtf::PictureRef& ref, QTextDocument* doc) {
  const rtf::Picture& p = m.pictures[ref.index];
  QTextCharFormat f = char_format(m, ref.props);
  f.setObjectType(kPictureObject);
  f.setProperty(kPictKind, static_cast<int>(p.kind));
  f.setProperty(kPictData, QByteArray(reinterpret_cast<const char*>(p.data.data()), static_cast<qsizetype>(p.data.size())));
  f.setProperty(kPictWidth, p.width);
  f.setProperty(kPictHeight, p.height);
  f.setProperty(kPictPicw, p.picw);
  f.setProperty(kPictPich, p.pich);
  f.setProperty(kPictGoalW, p.goal_w);
  f.setProperty(kPictGoalH, p.goal_h);
  f.setProperty(kPictScaleX, p.scale_x);
  f.setProperty(kPictScaleY, p.scale_y);
  f.setProperty(kPictBits, p.bits_per_pixel);
  f.setProperty(kPictPlanes, p.planes);
  f.setProperty(kPictWidthBytes, p.width_bytes);
  f.setProperty(kPictShownW, p.shown_w());
  f.setProperty(kPictShownH, p.shown_h());
  if (p.left_out) {
    f.setProperty(kPictLeftOut, true);
    f.setProperty(kPictKindWord, qstr(p.kind_word));
  }
  (void)doc;
  return f;
}

void fill_paragraph(QTextCursor& c, const rtf::Document& m, const rtf::Paragraph& p, QTextDocument* doc) {
  for (const rtf::Inline& item : p.content) {
    if (const auto* run = std::get_if<rtf::Run>(&item)) {
      c.insertText(qstr(run->text), char_format(m, run->props));
    } else {
      const auto& ref = std::get<rtf::PictureRef>(item);
      c.insertText(QString(QChar::ObjectReplacementCharacter), picture_format(m, ref, doc));
    }
  }
}

QTextTableFormat table_format(const rtf::Document& m, const rtf::Row& row) {
  const rtf::RowProps& r = row.props;
  QTextTableFormat f;
  f.setBorderCollapse(true);
  f.setCellSpacing(0);
  f.setCellPadding(px(r.gap));
  f.setMargin(0);
  f.setLeftMargin(px(std::max(0, r.left)));
  f.setAlignment(Qt::AlignLeft);
  // The row's border is drawn by the cells' outer sides; a table border would
  // add its width above and below every table.
  f.setBorder(0);
  f.setBorderStyle(QTextFrameFormat::BorderStyle_None);
  QColor rc = colour_of(m, r.border.color);
  f.setBorderBrush(rc.isValid() ? rc : QColor(Qt::black));
  f.setProperty(kRowLeft, r.left);
  f.setProperty(kRowGap, r.gap);
  f.setProperty(kRowBorderWidth, r.border.width);
  f.setProperty(kRowBorderColor, rc);
  // Whole pixels, each edge the pixel nearest the row's own. Qt places the
  // columns at whole pixels, rounding each width with what the ones before
  // it were rounded by, and widens a column narrower than its text to whole
  // pixels: a later cell's room would depend on what the cells before it
  // hold, and could be more than a pixel less than its width. Whole ones it
  // takes as they are.
  QList<QTextLength> widths;
  qreal prev = 0;
  for (const auto& d : r.cells) {
    const qreal edge = std::round(px(d.right - r.left));
    widths.append(QTextLength(QTextLength::FixedLength, edge - prev));
    prev = edge;
  }
  f.setColumnWidthConstraints(widths);
  f.setColumns(static_cast<int>(r.cells.size()));
  if (row.page_break_before) f.setProperty(kPageBreakBefore, true);
  return f;
}

// A cell's sides: the row's border outside (top, bottom, the table's left
// and right edges), the cell's own between cells.
QTextTableCellFormat cell_format(const rtf::Document& m, const rtf::RowProps& row, int column) {
  const rtf::RowProps::CellDef& d = row.cells[column];
  const int last = static_cast<int>(row.cells.size()) - 1;
  // A white border on the white page is left out: drawn, it would cut the lines it crosses.
  auto side = [&](bool outer) {
    rtf::Border b = (outer && row.border.width > 0) ? row.border : d.border;
    if (colour_of(m, b.color) == QColor(Qt::white)) b.width = 0;
    return b;
  };
  auto brush = [&](const rtf::Border& b) {
    const QColor c = colour_of(m, b.color);
    return QBrush(c.isValid() ? c : QColor(Qt::black));
  };
  auto style = [](const rtf::Border& b) {
    return b.width > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None;
  };
  using F = QTextTableCellFormat;
  F f;
  auto set_side = [&](const rtf::Border& b, void (F::*width)(qreal), void (F::*colour)(const QBrush&),
                      void (F::*line)(QTextFrameFormat::BorderStyle)) {
    (f.*width)(px(b.width));
    (f.*colour)(brush(b));
    (f.*line)(style(b));
  };
  // \trgaph is the space left and right of a cell's text; a row is as tall as its text.
  f.setTopPadding(0);
  f.setBottomPadding(0);
  set_side(side(true), &F::setTopBorder, &F::setTopBorderBrush, &F::setTopBorderStyle);
  set_side(side(true), &F::setBottomBorder, &F::setBottomBorderBrush, &F::setBottomBorderStyle);
  set_side(side(column == 0), &F::setLeftBorder, &F::setLeftBorderBrush, &F::setLeftBorderStyle);
  set_side(side(column == last), &F::setRightBorder, &F::setRightBorderBrush, &F::setRightBorderStyle);
  f.setProperty(kCellRight, d.right);
  f.setProperty(kCellBorderWidth, d.border.width);
  f.setProperty(kCellBorderColor, colour_of(m, d.border.color));
  return f;
}

// Qt lays a cell's lines out where its indents put them, even left of the
// cell (a hanging first line without a left indent as wide, a negative
// indent) or past it (indents wider than the cell): over the next cell or
// past the table's border. In a cell, the lines begin no further left than
// its text's edge: the left and right indents are never negative, and the
// first line's indent takes only as much as the left indent gives it. And
// the indents leave the text room for its widest glyph, so that Qt breaks
// its words inside the cell: the left indent is held first, then the right
// one, then the first line's, each to what those before it leave. The
// indents as read are kept for the RTF written.
void hold_indents_in_cell(QTextCursor& c, qreal room, const rtf::ParaProps& read) {
  QTextBlockFormat f = c.blockFormat();
  const QTextDocument& doc = *c.document();
  qreal glyph = 0;  // the widest, with its overhang
  for (QTextBlock::iterator it = c.block().begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (is_picture(frag.charFormat())) continue;
    const QFontMetricsF metrics(frag.charFormat().font().resolve(doc.defaultFont()),
                                doc.documentLayout()->paintDevice());
    for (const QChar ch : frag.text())
      if (!ch.isSpace())
        glyph = std::max(glyph, metrics.horizontalAdvance(ch) + std::max<qreal>(0, -metrics.rightBearing(ch)));
  }
  const qreal text = std::max<qreal>(0, room - std::ceil(glyph));
  const qreal left = std::clamp<qreal>(f.leftMargin(), 0, text);
  const qreal right = std::clamp<qreal>(f.rightMargin(), 0, text - left);
  const qreal first = std::clamp<qreal>(f.textIndent(), -left, text - left - right);
  if (left == f.leftMargin() && right == f.rightMargin() && first == f.textIndent()) return;
  f.setProperty(kIndentsRead, QVariantList{read.left, read.right, read.first});
  f.setLeftMargin(left);
  f.setRightMargin(right);
  f.setTextIndent(first);
  c.setBlockFormat(f);
}

// Qt lays a tab out to its stop even past the line's room, and then wraps
// the rest of the paragraph at words only: a word wider than the cell after
// it would be drawn whole, over the next cell. In a cell, a paragraph with
// tabs takes its stops up to the room of its narrowest line (the explicit
// ones, then the default ones after them; Qt measures them from each line's
// own start, after the indents) and a last stop at the end of that room: a
// tab that would pass it ends its line there, and what follows it goes on
// to the next line, as word processors have it. The stops as read are kept
// for the RTF written.
void fit_tabs_to_cell(QTextCursor& c, qreal room, qreal default_tab, const std::vector<int>& stops) {
  // Qt counts into a line that ends at a tab before a word it cannot hold
  // a pixel more, and the overhang of that word's glyphs (line_breaks.h):
  // the last stop leaves room for the largest overhang of the words after
  // tabs and for that pixel, no more, so that no word follows a tab there
  // on its line.
  qreal overhang = 0;
  enum { kNone, kAfterTab, kInWord } where = kNone;  // the word after a tab, and the blanks before it
  for (QTextBlock::iterator it = c.block().begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    for (const QChar ch : frag.text()) {
      if (ch == u'\t') {
        where = kAfterTab;
      } else if (ch == QChar::ObjectReplacementCharacter || (ch.isSpace() && where == kInWord)) {
        where = kNone;
      } else if (!ch.isSpace() && where != kNone) {
        where = kInWord;
        overhang = std::max(overhang, glyph_overhang(*c.document(), frag.charFormat(), ch));
      }
    }
  }
  QTextBlockFormat f = c.blockFormat();
  // Where the indents leave no room for it, the last stop is Qt's least:
  // a tab there takes no room, and one after text begins the next line.
  const auto end_of = [&](qreal line) { return std::max(line - 1 - overhang, 1.0 / 64); };
  const qreal line = room - f.leftMargin() - f.rightMargin();
  const qreal end = end_of(line - std::max<qreal>(0, f.textIndent()));
  QList<QTextOption::Tab> tabs;
  qreal last = 0;
  bool past = false;  // a stop of its own lies past the room: no default one comes before it
  for (int t : stops) {
    const qreal at = px(t);
    if (at <= last) continue;
    if ((past = at >= end)) break;
    tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
    last = at;
  }
  if (!past && default_tab > 0)
    for (qreal at = (std::floor(last / default_tab) + 1) * default_tab; at < end; at += default_tab)
      tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
  tabs.append(QTextOption::Tab(end, QTextOption::LeftTab));
  // A first line wider or narrower than the others (a hanging or a first
  // line indent) has a last stop of its own too for the wider lines: past
  // the narrower's, Qt would take its default stops, some inside them.
  const qreal widest = line - std::min<qreal>(0, f.textIndent());
  if (const qreal wide = end_of(widest); wide > end) tabs.append(QTextOption::Tab(wide, QTextOption::LeftTab));
  // And a stop past every line: a tab after the last stop goes there and
  // falls out of its line. Qt's default stops after the last one may lie
  // just inside a line's end, and Qt counts such a line wider than its
  // room.
  tabs.append(QTextOption::Tab(std::max(widest, tabs.last().position) + 1, QTextOption::LeftTab));
  QVariantList read;
  for (int t : stops) read.append(t);
  f.setProperty(kTabStopsRead, read);
  f.setTabPositions(tabs);
  c.setBlockFormat(f);
}

// The room Qt's layout gives each column's text: its width (whole pixels,
// table_format) less the padding and sides as Qt takes them. A column's
// width is fixed, whatever the width the document is laid out at, and a
// column Qt widens for its text only has more room. Reckoned by Qt's rule
// for each table: a layout of each row definition made a table whose rows
// each have their own widths open up to four times as slowly.

// An empty row of the table laid out in a document of its own: the room of
// each cell's block.
class ScratchRow {
 public:
  std::vector<qreal> rooms(const QTextTableFormat& tf, const std::vector<QTextTableCellFormat>& cells) {
    if (!doc_) {
      doc_ = std::make_unique<QTextDocument>();
      doc_->documentLayout()->setPaintDevice(layout_device());
      doc_->setDocumentMargin(0);
    }
    // Laid out once, when the row is whole: Qt lays a document with a page
    // size out again at each change, here each cell's format.
    doc_->setPageSize(QSizeF(0, 0));
    doc_->clear();
    QTextCursor c(doc_.get());
    const int columns = static_cast<int>(cells.size());
    QTextTable* table = c.insertTable(1, columns, tf);
    qreal wide = tf.leftMargin();
    for (int col = 0; col < columns; ++col) {
      table->cellAt(0, col).setFormat(cells[col]);
      wide += tf.columnWidthConstraints()[col].rawValue();
    }
    doc_->setPageSize(QSizeF(wide + 1, 1e6));
    std::vector<qreal> out;
    for (int col = 0; col < columns; ++col) {
      const QTextBlock b = table->cellAt(0, col).firstCursorPosition().block();
      out.push_back(doc_->documentLayout()->blockBoundingRect(b).width());
    }
    return out;
  }

 private:
  std::unique_ptr<QTextDocument> doc_;
};

// Qt's fixed point: 64ths of a pixel, a length converted by truncation.
qreal fixed(qreal px) { return static_cast<int>(px * 64) / qreal(64); }

// The rooms by Qt's rule for a table of table_format's (its borders
// collapsed, no spacing, no grid), where Qt takes its lengths as pixels: a
// cell's padding left and right (the table's, where the cell sets none) and
// half of the border on each side, the wider of the two cells' sides that
// meet there (Qt counts a side a format gives no width as 3 pixels), each in
// fixed point; the column's width, widened where that is less than the
// padding and sides to the whole pixels that hold them (at least one).
std::vector<qreal> rooms_by_rule(const QTextTableFormat& tf, const std::vector<QTextTableCellFormat>& cells) {
  using P = QTextFormat::Property;
  const auto side = [](const QTextTableCellFormat& f, P style, P width) -> qreal {
    if (!f.hasProperty(style)) return 0;
    return f.hasProperty(width) ? f.property(width).toDouble() : 3;
  };
  const auto left_side = [&](const QTextTableCellFormat& f) {
    return side(f, QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorder);
  };
  const auto right_side = [&](const QTextTableCellFormat& f) {
    return side(f, QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorder);
  };
  const auto padding = [&](const QTextTableCellFormat& f, P p) {
    return fixed(f.hasProperty(p) ? f.property(p).toReal() : tf.cellPadding());
  };
  const QList<QTextLength> widths = tf.columnWidthConstraints();
  const size_t columns = cells.size();
  std::vector<qreal> out;
  for (size_t col = 0; col < columns; ++col) {
    const QTextTableCellFormat& f = cells[col];
    qreal left = left_side(f), right = right_side(f);
    if (col > 0) left = std::max(left, right_side(cells[col - 1]));
    if (col + 1 < columns) right = std::max(right, left_side(cells[col + 1]));
    const qreal around = padding(f, QTextFormat::TableCellLeftPadding) + fixed(left / 2) +
                         padding(f, QTextFormat::TableCellRightPadding) + fixed(right / 2);
    const qreal width = std::max(fixed(widths[static_cast<qsizetype>(col)].rawValue()),
                                 std::ceil(std::max<qreal>(1, around)));
    out.push_back(width - around);
  }
  return out;
}

// Qt scales a table's lengths by the layout device's dots an inch over the
// screen's logical ones, and rounds each column with what the ones before it
// were rounded by. Qt 6's scaling for high dpi keeps the screen's at 96, the
// layout device's, and the rule holds; a screen of other dots, its scaling
// turned off, has each row definition's rooms measured on an empty row. Seen
// on a column of known width.
bool lengths_are_pixels() {
  QTextTableFormat tf;
  tf.setBorder(0);
  tf.setCellSpacing(0);
  tf.setCellPadding(0);
  tf.setMargin(0);
  tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 960)});
  return ScratchRow().rooms(tf, {QTextTableCellFormat()}) == std::vector<qreal>{960};
}

std::vector<QTextTableCellFormat> cell_formats(const rtf::Document& m, const rtf::RowProps& row) {
  std::vector<QTextTableCellFormat> out;
  for (size_t col = 0; col < row.cells.size(); ++col) out.push_back(cell_format(m, row, static_cast<int>(col)));
  return out;
}

class ColumnRooms {
 public:
  std::vector<qreal> of(const rtf::Document& m, const rtf::RowProps& row, const QTextTableFormat& tf) {
    if (!by_rule_) by_rule_ = lengths_are_pixels();
    if (*by_rule_) return rooms_by_rule(tf, cell_formats(m, row));
    std::vector<int> key{row.left, row.gap, row.border.width, row.border.color};
    for (const auto& d : row.cells) key.insert(key.end(), {d.right, d.border.width, d.border.color});
    auto [at, fresh] = measured_.try_emplace(std::move(key));
    if (fresh) at->second = scratch_.rooms(tf, cell_formats(m, row));
    return at->second;
  }

 private:
  std::optional<bool> by_rule_;
  ScratchRow scratch_;
  std::map<std::vector<int>, std::vector<qreal>> measured_;
};

void insert_rows(QTextCursor& c, const rtf::Document& m, const std::vector<const rtf::Row*>& rows,
                 QTextDocument* doc, ColumnRooms& rooms) {
  const rtf::Row& first = *rows.front();
  const int columns = static_cast<int>(first.cells.size());
  QTextTable* table = c.insertTable(static_cast<int>(rows.size()), columns, table_format(m, first));
  std::vector<qreal> room_of;  // each column's, once one is needed
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int col = 0; col < columns; ++col) {
      QTextTableCell cell = table->cellAt(r, col);
      QTextCursor cc = cell.firstCursorPosition();
      const auto& paragraphs = rows[r]->cells[col].paragraphs;
      const auto room = [&] {
        if (room_of.empty()) room_of = rooms.of(m, first.props, table->format());
        return room_of[col];
      };
      for (size_t k = 0; k < paragraphs.size(); ++k) {
        const rtf::Paragraph& p = paragraphs[k];
        const QTextBlockFormat bf = block_format(p, false);
        if (k == 0) {
          cc.setBlockFormat(bf);
        } else {
          cc.insertBlock(bf, char_format(m, p.mark));
        }
        fill_paragraph(cc, m, p, doc);
        if (p.props.left != 0 || p.props.right != 0 || p.props.first != 0) hold_indents_in_cell(cc, room(), p.props);
        if (holds_tab(p)) fit_tabs_to_cell(cc, room(), px(m.default_tab), p.props.tabs);
      }
      // The first paragraph's mark shares its format with the cell.
      QTextTableCellFormat f = cell_format(m, first.props, col);
      if (!paragraphs.empty()) f.merge(char_format(m, paragraphs.front().mark));
      cell.setFormat(f);
    }
  }
  c = QTextCursor(doc);
  c.setPosition(table->lastPosition() + 1);
}

bool same_table(const rtf::Row& a, const rtf::Row& b) { return a.props == b.props && !b.page_break_before; }

}  // namespace

std::vector<qreal> column_rooms(const rtf::Document& m, const rtf::RowProps& row) {
  return rooms_by_rule(table_format(m, rtf::Row{row, {}, false}), cell_formats(m, row));
}

std::vector<qreal> measured_column_rooms(const rtf::Document& m, const rtf::RowProps& row) {
  return ScratchRow().rooms(table_format(m, rtf::Row{row, {}, false}), cell_formats(m, row));
}

QStringList font_families(const QString& rtf_name) {
  static const char* const kSans[] = {"calibri", "arial", "helvetica", "tahoma", "verdana", "segoe ui",
                                      "ms sans serif", "microsoft sans serif", "wingdings", "symbol", ""};
  static const char* const kSerif[] = {"times new roman", "times", "cambria", "georgia", "ms serif"};
  static const char* const kMono[] = {"courier new", "courier", "consolas", "lucida console"};
  static const char16_t* const kCjk[] = {
      u"simsun",         u"nsimsun",       u"simhei",          u"microsoft yahei", u"microsoft jhenghei",
      u"mingliu",        u"pmingliu",      u"kaiti",           u"fangsong",        u"dfkai-sb",
      u"ms gothic",      u"ms pgothic",    u"ms mincho",       u"ms pmincho",      u"meiryo",
      u"gulim",          u"batang",        u"malgun gothic",   u"宋体",            u"新宋体",
      u"黑体",           u"微软雅黑",      u"微軟正黑體",      u"細明體",          u"新細明體",
      u"楷体",           u"標楷體",        u"仿宋",            u"ＭＳ ゴシック",   u"ＭＳ 明朝"};
  const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
  QString n = rtf_name.trimmed().toLower();
  if (n.startsWith(u'@')) n.remove(0, 1);  // vertical-writing variants
  for (const char* s : kSans)
    if (n == QLatin1String(s) || (n.startsWith(QLatin1String("wingdings")) && *s == 'w'))
      return {QStringLiteral("Liberation Sans"), cjk};
  for (const char* s : kSerif)
    if (n == QLatin1String(s)) return {QStringLiteral("Liberation Serif"), cjk};
  for (const char* s : kMono)
    if (n == QLatin1String(s)) return {QStringLiteral("Liberation Mono"), cjk};
  for (const char16_t* s : kCjk)
    if (n == QString::fromUtf16(s)) return {cjk, QStringLiteral("Liberation Sans")};
  return {rtf_name.trimmed(), QStringLiteral("Liberation Sans"), cjk};
}

QTextDocument* new_text_document(QObject* parent) {
  auto* doc = new QTextDocument(parent);
  doc->documentLayout()->setPaintDevice(layout_device());
  doc->setPageSize(QSizeF(0, 0));  // laid out only at a width pagination gives
  doc->setDocumentMargin(0);
  doc->setUndoRedoEnabled(false);  // the box has an undo engine of its own
  QFont base(QStringLiteral("Liberation Sans"));
  base.setFamilies(font_families(QStringLiteral("Calibri")));
  base.setPointSizeF(12);
  doc->setDefaultFont(base);
  register_picture_handler(doc);
  return doc;
}

void build_document(const rtf::Document& m, QTextDocument* doc) {
  // Nothing is laid out while the document is filled, nor after: it is laid
  // out once, whole, when pagination asks for it (format_range.h), which
  // first makes sure Qt can lay it out at all.
  doc->setPageSize(QSizeF(0, 0));
  doc->clear();
  doc->setProperty("rtfCodepage", m.codepage);
  QTextCursor c(doc);
  c.beginEditBlock();
  bool fresh = true;  // the cursor's block is empty and not yet taken
  ColumnRooms rooms;
  for (size_t i = 0; i < m.blocks.size(); ++i) {
    if (const auto* p = std::get_if<rtf::Paragraph>(&m.blocks[i])) {
      if (fresh) {
        c.setBlockFormat(block_format(*p, p->page_break_before));
        c.setBlockCharFormat(char_format(m, p->mark));
        fresh = false;
      } else {
        c.insertBlock(block_format(*p, p->page_break_before), char_format(m, p->mark));
      }
      fill_paragraph(c, m, *p, doc);
      continue;
    }
    std::vector<const rtf::Row*> rows{&std::get<rtf::Row>(m.blocks[i])};
    while (i + 1 < m.blocks.size()) {
      const auto* next = std::get_if<rtf::Row>(&m.blocks[i + 1]);
      if (!next || !same_table(*rows.front(), *next)) break;
      rows.push_back(next);
      ++i;
    }
    // The table goes after the cursor's block (Qt keeps a block between two tables).
    insert_rows(c, m, rows, doc, rooms);
    fresh = true;
  }
  c.endEditBlock();
  QTextOption opt = doc->defaultTextOption();
  opt.setTabStopDistance(px(m.default_tab));
  opt.setWrapMode(wrap_mode_for(*doc));
  doc->setDefaultTextOption(opt);
}

bool is_picture(const QTextFormat& f) { return f.objectType() == kPictureObject; }

qreal glyph_overhang(const QTextDocument& doc, const QTextCharFormat& f, QChar c) {
  const QFontMetricsF metrics(f.font().resolve(doc.defaultFont()), doc.documentLayout()->paintDevice());
  return std::max<qreal>(0, -metrics.rightBearing(c));
}

}  // namespace docuvio
