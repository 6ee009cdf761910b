// Justified paragraphs with tabs. Qt stretches a justified line over all of
// its blanks but places the text after a tab as if the line were not
// stretched (and as if the paragraph's lines before it were not either), so
// that text ends past the line's end, over the margin or a cell's border.
// Such a paragraph is laid out left-aligned (kJustifiedAfterTabs), which puts
// the text after each tab at its stop, and after the layout each of its lines
// but the last (and one that a line break ends) is stretched to the line's
// end as word processors stretch it: over the blanks after its last tab.
// The stretch is word spacing that lives in the paragraph's layout only (the
// document's formats, and so the RTF written, stay as they are), and Qt lays
// it out like any other text; a line it would wrap otherwise keeps its
// natural width.
#pragma once

class QTextDocument;

namespace docuvio {

// After a layout: stretches the lines of the document's justified paragraphs
// with tabs (Qt lays those paragraphs out again). False when it has none.
bool stretch_justified_lines(QTextDocument& doc);

}  // namespace docuvio
