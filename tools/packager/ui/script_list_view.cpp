/*
 * Implements the script list's look and its file drops. ScriptListView sets up a fixed,
 * non-editable four-column table with whole-row extended selection and installs ScriptRowDelegate.
 * That delegate paints every cell itself: the fill, the text at a fixed offset within the row, the
 * separator lines, and a dotted frame on selected rows. FileDropTarget filters drag and drop
 * events on a watched widget, accepts only drops that carry local files and emits their paths.
 * TipText builds the rich-text tooltips that the window sets on rows and on the security box.
 */
#include "script_list_view.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include "packager_core/packager.h"

namespace kv::packager {

namespace {

// Where each column's text starts, from the row's left edge.
constexpr int kTextX[] = {5, 43, 248, 318};
// These are the running sums of the column widths: 38, 38 + 206 = 244, and 244 + 70 = 314.
constexpr int kSeparatorX[] = {38, 244, 314};

}  // namespace

std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> out;
  // Missing data or a drop without URLs gives an empty list. Non-local URLs are skipped, so a drop
  // of web links alone comes out empty and is refused.
  if (!data || !data->hasUrls()) return out;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) out.push_back(u.toLocalFile().toStdString());
  return out;
}

QString TipText(const QString& text, const QFontMetrics& metrics) {
  if (text.isEmpty()) return {};
  const QString escaped = text.toHtmlEscaped();
  // The width is measured on the unescaped text. Short text is kept on one line with
  // white-space:pre, while longer text goes into a fixed-width table so that Qt wraps it at
  // kTipWidth.
  if (metrics.horizontalAdvance(text) <= kTipWidth) return QStringLiteral("<p style='white-space:pre'>") + escaped + "</p>";
  return QStringLiteral("<table width='%1'><tr><td>").arg(kTipWidth) + escaped + "</td></tr></table>";
}

void ScriptRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect cell = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  p->save();
  p->fillRect(cell, selected ? QColor(kSelectedFill) : option.palette.base().color());
  const int column = index.column();
  // The row's left edge: the cell's left minus where the column starts.
  const int row_x = cell.left() - (column == 0 ? 0 : kSeparatorX[column - 1]);
  QString text = index.data(Qt::DisplayRole).toString();
  if (column == 3) text = text.left(static_cast<int>(kDateChars));
  if (column == 1) {
    // The name is cut to fit using the option's own font metrics. The " (Active)" mark is added
    // after the cut, so the mark itself is never cut.
    text = QString::fromStdU16String(
        CutName(text.toStdU16String(), [&](const std::u16string& s) {
          return option.fontMetrics.horizontalAdvance(QString::fromStdU16String(s));
        }));
    if (index.row() == 0 && active_mark_) text += QStringLiteral(" (Active)");
  }
  p->setPen(selected ? Qt::white : Qt::black);
  const QRect text_rect(row_x + kTextX[column], cell.top(), cell.right() - (row_x + kTextX[column]), cell.height());
  p->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  p->setPen(QColor(kSeparator));
  // Every cell draws a bottom line, and every column except the first draws a left separator.
  if (column > 0) p->drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
  p->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
  // Each cell draws the top and bottom of the frame, column 0 adds the left edge and column 3 the
  // right edge, so the four cells together form one frame around the row.
  if (selected && (option.state & QStyle::State_HasFocus || option.state & QStyle::State_Active)) {
    // A dotted focus frame around the whole row.
    QPen pen(Qt::white, 1, Qt::DotLine);
    p->setPen(pen);
    p->drawLine(cell.left(), cell.top(), cell.right(), cell.top());
    p->drawLine(cell.left(), cell.bottom() - 1, cell.right(), cell.bottom() - 1);
    if (column == 0) p->drawLine(cell.left(), cell.top(), cell.left(), cell.bottom() - 1);
    if (column == 3) p->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom() - 1);
  }
  // Restores the pen and other painter state saved above, so the next cell starts clean.
  p->restore();
}

ScriptListView::ScriptListView(QWidget* parent) : QTableWidget(0, 4, parent) {
  setHorizontalHeaderLabels({QStringLiteral("NO."), QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
  QHeaderView* header = horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setColumnWidth(0, kColumnNo);
  setColumnWidth(1, kColumnName);
  setColumnWidth(2, kColumnSize);
  setColumnWidth(3, kColumnDate);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The columns are sized to fit the width, so no horizontal scroll bar is needed.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setShowGrid(false);
  setWordWrap(false);
  setMouseTracking(true);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  delegate_ = new ScriptRowDelegate(this);
  setItemDelegate(delegate_);
}

std::vector<int> ScriptListView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  // selectedRows does not promise any order, so the rows are sorted to make front() the lowest
  // row.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ScriptListView::SelectOnly(int row) {
  clearSelection();
  // An out-of-range row, such as -1, leaves the selection empty.
  if (row < 0 || row >= rowCount()) return;
  setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollToItem(item(row, 0));
}

bool ScriptListView::RowsExceedPage() const {
  const int row_height = verticalHeader()->defaultSectionSize();
  // The check on row_height avoids a false result on zero-height rows. For example, 20 rows of 22
  // pixels give 440, which exceeds a viewport of about 260.
  return row_height > 0 && rowCount() * row_height > viewport()->height();
}

FileDropTarget::FileDropTarget(QWidget* widget) : QObject(widget) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
      auto* d = static_cast<QDragMoveEvent*>(e);
      if (DroppedFiles(d->mimeData()).empty()) d->ignore();
      else d->acceptProposedAction();
      // Returning true consumes the event, so the widget's own drag handling never runs.
      return true;
    }
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      const auto files = DroppedFiles(d->mimeData());
      if (files.empty()) {
        d->ignore();
      } else {
        d->acceptProposedAction();
        // Paths are emitted only after the drop has been accepted.
        emit filesDropped(files);
      }
      return true;
    }
    // All other events pass on to the widget unchanged.
    default: return false;
  }
}

}  // namespace kv::packager
