// Choosing how the box's document wraps.
#include "docuvio/core/line_breaks.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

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

}  // namespace docuvio
