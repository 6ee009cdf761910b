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

}  // namespace docuvio
