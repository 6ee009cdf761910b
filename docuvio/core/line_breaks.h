// How the box's document wraps. Qt wraps its lines at word boundaries, or
// anywhere in a line that holds none; it lays each such line out by first
// taking the rest of the paragraph up to its next boundary, so a paragraph
// without one takes time that grows with the square of its length. Wrapped
// anywhere throughout, that paragraph gives the same lines in time that grows
// with its length: a document with a long paragraph that begins unbroken is
// wrapped that way, and at word boundaries again where another paragraph's
// lines would differ. (Word wrapping also gives each line of such a run the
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
// (Qt lays it out again) and answers true.
bool wrap_at_words_where_lines_differ(QTextDocument& doc);

}  // namespace docuvio
