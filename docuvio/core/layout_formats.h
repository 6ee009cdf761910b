// Formats that live in a paragraph's layout only (QTextLayout::setFormats):
// Qt lays them out and draws them like the document's own, but the
// document's formats, and so the RTF written, stay as they are. They hold
// for the layout they were made for: each layout of the whole document
// begins without them, and the routines that make them (line_breaks.h,
// justify.h) make them anew. Each routine keeps to the ranges of its kind
// and leaves the others'.
#pragma once
#include <QList>
#include <QTextLayout>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace docuvio {

enum class LayoutFormat : int {
  kLineEnd = 1,  // a line's last blank or glyph, mended (line_breaks.h)
  kStretch,      // a justified line's word spacing (justify.h)
};

// The layout's ranges of one kind.
QList<QTextLayout::FormatRange> layout_formats(const QTextLayout& tl, LayoutFormat kind);

// Puts `ranges` in the place of the layout's ranges of `kind`. The
// paragraph is laid out again by lay_out_again, or by the next layout.
void set_layout_formats(QTextLayout& tl, LayoutFormat kind, QList<QTextLayout::FormatRange> ranges);

// Takes every layout-only format out of the document, ahead of a layout of
// the whole document.
void clear_layout_formats(QTextDocument& doc);

// Lays the paragraphs from the first of `blocks` to the last out again, now:
// one range for all of them (Qt places every paragraph after a range anew).
void lay_out_again(QTextDocument& doc, const std::vector<QTextBlock>& blocks);

}  // namespace docuvio
