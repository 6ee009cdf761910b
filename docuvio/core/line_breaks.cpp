// Choosing how the box's document wraps.
#include "docuvio/core/line_breaks.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <vector>

#include "docuvio/core/layout_formats.h"

namespace docuvio {

namespace {

// A run of this many characters without a break is worth wrapping anywhere
// (shorter runs cost little either way).
constexpr int kLongRun = 2048;

// What word wrapping may take for the runs of a document, as the sum of the
// squares of their lengths: one run of 128 Ki characters, a fraction of a
// second.
constexpr double kWordWrapBudget = double(128 * 1024) * (128 * 1024);

// Characters before or after which Qt's word wrapping may end a piece of a
// line: blanks and tabs, pictures, separators, controls and format characters.
bool ends_pieces(QChar c) {
  if (c.isSpace() || c == QChar::ObjectReplacementCharacter) return true;
  switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

// Whether word wrapping may end a piece of a line at a position in
// (from, to]: a break opportunity there, or a character that ends pieces
// there or just before. It counts more positions than Qt does, never fewer,
// so a doubt keeps word wrapping.
bool may_break_within(const QString& text, int from, int to) {
  to = std::min(to, static_cast<int>(text.size()) - 1);
  if (to <= from) return false;
  for (int i = from; i <= to; ++i)
    if (ends_pieces(text[i])) return true;
  QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
  lines.setPosition(from);
  const qsizetype next = lines.toNextBoundary();
  return next != -1 && next <= to;
}

// Word wrapping's time for the document's runs without a break: the sum of
// the squares of the lengths of those of kLongRun characters or more.
double word_wrap_cost(const QTextDocument& doc) {
  double cost = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b.length() <= kLongRun) continue;
    const QString text = b.text();
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    while (from < text.size()) {
      qsizetype next = lines.toNextBoundary();
      if (next == -1) next = text.size();
      // A character that ends pieces ends the run there too.
      for (qsizetype i = from; i < next; ++i)
        if (ends_pieces(text[i])) {
          next = i + 1;
          lines.setPosition(next);
          break;
        }
      if (next - from >= kLongRun) cost += double(next - from) * double(next - from);
      from = next;
    }
  }
  return cost;
}

// A blank Qt's line breaking ends a line after: not a tab, a line break or
// a blank that keeps its neighbours together.
bool is_blank(QChar c) {
  return c.isSpace() && c != u'\t' && c != QChar::LineSeparator && c != QChar::ParagraphSeparator &&
         c.decompositionTag() != QChar::NoBreak;
}

// A mend of a line Qt counted wider than its room for an overhang (a
// glyph reaching right of its advance): letter spacing for the characters
// [at, at + length) in the paragraph's layout.
struct Mend {
  int at = 0, length = 1;
  qreal spacing = 0;
};

// The mends of the lines of paragraph b that Qt counted wider than their
// room only for an overhang: that of a glyph after the line's end, of the
// next run (Qt takes it for the line's last when the line ends where a run
// of another format begins), or of its own last glyph where that glyph
// alone fills the line. Qt lays such a line out in its room and, finding it
// wider, again as wide as it found it; and wraps the rest of the paragraph
// at words only, so that a word wider than the room is laid out whole.
// Lines are taken up to the first other line Qt found too wide: the
// paragraph is mended only when that is such a word (what follows it is
// known once the lines before it are mended); lines counted too wide that
// no such word follows are drawn as they would be otherwise.
std::vector<Mend> lines_counted_too_wide(const QTextBlock& b) {
  std::vector<Mend> out;
  const QTextLayout* tl = b.layout();
  const int n = tl ? tl->lineCount() : 0;
  if (n < 2) return out;
  const QString text = b.text();
  constexpr qreal kFixed = 1.0 / 128;  // below Qt's unit of widths
  // Lines Qt found to fit are as wide as their room, the same after the
  // first line (which is less its indent): a line wider than the narrowest
  // was found too wide.
  const qreal indent = b.blockFormat().textIndent();
  qreal room = tl->lineAt(0).width() + indent;
  for (int i = 1; i < n; ++i) room = std::min(room, tl->lineAt(i).width());
  for (int i = 0; i < n; ++i) {
    const QTextLine line = tl->lineAt(i);
    const qreal own = i == 0 ? room - indent : room;
    const bool full = line.naturalTextWidth() >= line.width() - kFixed;
    const bool overhang = line.naturalTextWidth() > line.horizontalAdvance() + kFixed;
    const bool fits = line.horizontalAdvance() <= own + kFixed;
    const int start = line.textStart(), end = start + line.textLength();
    if (i + 1 < n && full && overhang && fits && end > start && is_blank(text[end - 1])) {
      // Its last blank made wider than the line: Qt ends the line at it as
      // before, and counts no glyph after it.
      out.push_back({end - 1, 1, line.width() + 1});
      continue;
    }
    if (line.width() > own + kFixed) {
      // After a line to mend, one Qt laid out at words only (a word wider
      // than the room, whole or cut where Qt let it run over).
      if (!out.empty() || !fits) return out;
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
      graphemes.setPosition(end);
      const int last = static_cast<int>(graphemes.toPreviousBoundary());
      const QChar c = text[last];
      if (i + 1 == n || !overhang || line.naturalTextWidth() <= own + kFixed || last < start || c.isSpace() ||
          c == QChar::ObjectReplacementCharacter || c == QChar::SoftHyphen)
        break;
      // Its glyphs' advances fit: the last is drawn as far right as before,
      // its advance taken in by the excess, which no glyph follows.
      out.push_back({last, end - last, own - line.naturalTextWidth()});
      continue;
    }
    // Where every line after the first was found too wide, the narrowest
    // was too: after a line to mend, a full one may be a word laid out whole.
    if (full && !out.empty()) return out;
  }
  return {};
}

void set_wrap_mode(QTextDocument& doc, QTextOption::WrapMode mode) {
  QTextOption option = doc.defaultTextOption();
  option.setWrapMode(mode);
  doc.setDefaultTextOption(option);
}

}  // namespace

QTextOption::WrapMode wrap_mode_for(const QTextDocument& doc) {
  return word_wrap_cost(doc) > 0 ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

bool wrap_at_words_where_lines_differ(QTextDocument& doc) {
  if (doc.defaultTextOption().wrapMode() != QTextOption::WrapAnywhere) return false;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextLayout* tl = b.layout();
    const int n = tl ? tl->lineCount() : 0;
    if (n < 2) continue;
    // Each line before the last starts a piece wider than the line, whose
    // word wrapping falls back to wrapping anywhere; the last line holds the
    // rest either way. A break before the last line's start would have ended
    // a line there instead.
    if (!may_break_within(b.text(), 0, tl->lineAt(n - 1).textStart())) continue;
    if (word_wrap_cost(doc) > kWordWrapBudget) return false;
    set_wrap_mode(doc, QTextOption::WrapAtWordBoundaryOrAnywhere);
    return true;
  }
  return false;
}

void mend_lines_counted_too_wide(QTextDocument& doc) {
  // Each round mends the lines up to the first word laid out wider than its
  // room in each paragraph; the lines after it are known in the next, as
  // Qt lays them out again. A paragraph that took no mend stays as it is;
  // no sheet needs more than a few rounds, and a contrived one is not laid
  // out without end.
  constexpr int kRounds = 16;
  std::vector<QTextBlock> todo;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.layout() && b.layout()->lineCount() > 1) todo.push_back(b);
  for (int round = 0; round < kRounds && !todo.empty(); ++round) {
    std::vector<QTextBlock> mended;
    for (const QTextBlock& b : todo) {
      const std::vector<Mend> mends = lines_counted_too_wide(b);
      if (mends.empty()) continue;
      QTextLayout* tl = b.layout();
      QList<QTextLayout::FormatRange> ranges = layout_formats(*tl, LayoutFormat::kLineEnd);
      for (const Mend& m : mends) {
        // A glyph taken in before, not enough (where every line after the
        // first was found too wide, its room was less than it seemed), more.
        qreal spacing = m.spacing;
        for (qsizetype k = 0; k < ranges.size(); ++k) {
          if (ranges[k].start != m.at) continue;
          spacing += ranges[k].format.fontLetterSpacing();
          ranges.removeAt(k);
          break;
        }
        QTextCharFormat f;
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(spacing);
        ranges.append({m.at, m.length, f});
      }
      set_layout_formats(*tl, LayoutFormat::kLineEnd, ranges);
      mended.push_back(b);
    }
    lay_out_again(doc, mended);
    todo = std::move(mended);
  }
}

}  // namespace docuvio
