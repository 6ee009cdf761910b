// Formats of paragraphs' layouts only.
#include "docuvio/core/layout_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <utility>

#include "docuvio/core/text_document.h"

namespace docuvio {

namespace {

bool of_kind(const QTextLayout::FormatRange& r, LayoutFormat kind) {
  return r.format.intProperty(kLayoutFormatKind) == static_cast<int>(kind);
}

// The layout's ranges that no routine of ours put there.
QList<QTextLayout::FormatRange> others(const QTextLayout& tl) {
  QList<QTextLayout::FormatRange> out;
  for (const QTextLayout::FormatRange& r : tl.formats())
    if (!r.format.hasProperty(kLayoutFormatKind)) out.append(r);
  return out;
}

// Marks the paragraphs from the first of `blocks` to the last for Qt to lay out again.
void mark(QTextDocument& doc, const std::vector<QTextBlock>& blocks) {
  // Marks one span from the first paragraph's start to the end of the last, so `blocks` must be
  // non-empty and in document order.
  const int from = blocks.front().position();
  doc.markContentsDirty(from, blocks.back().position() + blocks.back().length() - from);
}

}  // namespace

QList<QTextLayout::FormatRange> layout_formats(const QTextLayout& tl, LayoutFormat kind) {
  QList<QTextLayout::FormatRange> out;
  for (const QTextLayout::FormatRange& r : tl.formats())
    if (of_kind(r, kind)) out.append(r);
  return out;
}

// Drops the layout's ranges of `kind` and appends `ranges`, each tagged with the kind, after the
// ranges it keeps. An empty list just removes that kind. setFormats runs only when the list
// changed, so setting the same stretch again leaves the layout alone.
void set_layout_formats(QTextLayout& tl, LayoutFormat kind, QList<QTextLayout::FormatRange> ranges) {
  QList<QTextLayout::FormatRange> all;
  for (const QTextLayout::FormatRange& r : tl.formats())
    if (!of_kind(r, kind)) all.append(r);
  for (QTextLayout::FormatRange& r : ranges) {
    r.format.setProperty(kLayoutFormatKind, static_cast<int>(kind));
    all.append(std::move(r));
  }
  if (all != tl.formats()) tl.setFormats(all);
}

void clear_layout_formats(QTextDocument& doc) {
  std::vector<QTextBlock> blocks;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QTextLayout* tl = b.layout();
    if (!tl) continue;
    const QList<QTextLayout::FormatRange> kept = others(*tl);
    // Equal sizes mean this paragraph holds no tagged range, so it is neither changed nor marked.
    if (kept.size() == tl->formats().size()) continue;
    tl->setFormats(kept);
    blocks.push_back(b);
  }
  if (!blocks.empty()) mark(doc, blocks);
}

void lay_out_again(QTextDocument& doc, const std::vector<QTextBlock>& blocks) {
  if (blocks.empty()) return;
  mark(doc, blocks);
  (void)doc.documentLayout()->documentSize();
}

}  // namespace docuvio
