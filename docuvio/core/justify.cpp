// Stretching the lines of justified paragraphs with tabs.
#include "docuvio/core/justify.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "docuvio/core/layout_formats.h"
#include "docuvio/core/text_document.h"

namespace docuvio {

namespace {

// Each line's first character and length.
std::vector<std::pair<int, int>> lines_of(const QTextLayout& tl) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < tl.lineCount(); ++i) out.emplace_back(tl.lineAt(i).textStart(), tl.lineAt(i).textLength());
  return out;
}

// The overhang of the glyph of the character at `at` (in paragraph b).
qreal overhang(const QTextDocument& doc, const QTextBlock& b, int at) {
  for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    const int from = frag.position() - b.position();
    if (at < from || at >= from + frag.length()) continue;
    return glyph_overhang(doc, frag.charFormat(), b.text()[at]);
  }
  return 0;
}

// The stretch of each line of paragraph b as it lies unstretched: from after
// its last tab (or its start) to its end, word spacing that shares what the
// line lacks of its width among the runs of blanks between its words there
// (Qt adds word spacing once to a run of blanks), rounded down to Qt's unit.
QList<QTextLayout::FormatRange> stretches(const QTextDocument& doc, const QTextBlock& b) {
  QList<QTextLayout::FormatRange> out;
  const QTextLayout* tl = b.layout();
  const QString text = b.text();
  for (int i = 0; i + 1 < tl->lineCount(); ++i) {
    const QTextLine line = tl->lineAt(i);
    const int start = line.textStart(), end = start + line.textLength();
    int last = end;  // after its last word or tab
    while (last > start && text[last - 1].isSpace() && text[last - 1] != u'\t') --last;
    if (last == start || text.mid(last, end - last).contains(QChar::LineSeparator)) continue;  // a line break ends it
    int from = start;
    for (int k = start; k < last; ++k)
      if (text[k] == u'\t') from = k + 1;
    int runs = 0;
    for (int k = from; k < last; ++k)
      if (text[k].isSpace() && (k == from || !text[k - 1].isSpace())) ++runs;
    if (runs == 0) continue;
    const qreal lacks = line.width() - line.naturalTextWidth() - overhang(doc, b, last - 1);
    if (lacks <= 0) continue;
    QTextCharFormat spacing;
    spacing.setFontWordSpacing(std::floor(lacks / runs * 64) / 64);
    out.append({from, end - from, spacing});
  }
  return out;
}

}  // namespace

bool stretch_justified_lines(QTextDocument& doc) {
  std::vector<QTextBlock> blocks;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.blockFormat().boolProperty(kJustifiedAfterTabs) && b.layout()) blocks.push_back(b);
  if (blocks.empty()) return false;
  std::vector<QTextBlock> stretched;
  std::vector<std::vector<std::pair<int, int>>> lines;
  for (const QTextBlock& b : blocks) {
    const QList<QTextLayout::FormatRange> ranges = stretches(doc, b);
    if (ranges.isEmpty()) continue;
    stretched.push_back(b);
    lines.push_back(lines_of(*b.layout()));
    set_layout_formats(*b.layout(), LayoutFormat::kStretch, ranges);
  }
  lay_out_again(doc, stretched);
  // A paragraph whose lines the stretch moved keeps its natural widths.
  std::vector<QTextBlock> moved;
  for (size_t i = 0; i < stretched.size(); ++i) {
    if (lines_of(*stretched[i].layout()) == lines[i]) continue;
    set_layout_formats(*stretched[i].layout(), LayoutFormat::kStretch, {});
    moved.push_back(stretched[i]);
  }
  lay_out_again(doc, moved);
  return true;
}

}  // namespace docuvio
