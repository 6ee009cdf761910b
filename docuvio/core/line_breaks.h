// How the box's document wraps. Qt wraps its lines at word boundaries, or
// anywhere in a line that holds none; it lays each such line out by first
// taking the rest of the paragraph up to its next boundary, so a run without
// one takes time that grows with the square of its length. Wrapped anywhere
// throughout, a paragraph of such runs gives the same lines in time that
// grows with its length: a document with a long run is wrapped that way, and
// at word boundaries again where another paragraph's lines would differ,
// unless that would take word wrapping's time for runs far longer than a
// sheet holds (a paragraph of words around a run of more than about 128 KiB):
// such a document keeps wrapping anywhere, words too, rather than keep the
// viewer busy for minutes. (Word wrapping also gives each line of a run the
// height of the tallest text further on in the run; wrapped anywhere, a line
// is as tall as its own text.)
#pragma once
#include <QTextOption>

class QTextDocument;

namespace docuvio {

// The wrapping to lay a document out with, from its text (before a layout).
QTextOption::WrapMode wrap_mode_for(const QTextDocument& doc);

// After a layout: when the document is wrapped anywhere and some paragraph's
// lines would break otherwise at word boundaries, wraps it at word boundaries
// (Qt lays it out again) and answers true; not when its runs would take word
// wrapping too long.
bool wrap_at_words_where_lines_differ(QTextDocument& doc);

// After a layout: mends the lines Qt counted wider than their room for an
// overhang (a glyph reaching right of its advance). Qt counts into a line
// that ends where a run of another format begins the overhang of a glyph of
// that run (italic glyphs most often), which the line does not hold: a line
// that fits its room may so be counted wider. Qt's document layout then
// wraps the rest of the paragraph at words only, and a later word wider
// than the room is drawn whole, past the room (in a table, over the next
// cell). In the paragraph's layout only (layout_formats.h), a line that
// ends at blanks has its last blank made wider than the line: Qt ends the
// line there as before and counts no glyph after it. A line that ends
// otherwise, whose glyphs' advances fit, has its last glyph's advance taken
// in by the excess: the glyph is drawn where it was, and nothing follows it
// on the line. Qt lays the mended paragraphs out again.
void mend_lines_counted_too_wide(QTextDocument& doc);

}  // namespace docuvio
