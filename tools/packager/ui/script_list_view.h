// The packager's script list (control 110): a table with a fixed header and
// four columns, rows drawn by ScriptRowDelegate, and a tip per row.
// FileDropTarget hands on the files dropped on the list or the security box.
#pragma once
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <string>
#include <vector>

namespace kv::packager {

constexpr int kColumnNo = 38, kColumnName = 206, kColumnSize = 70, kColumnDate = 133, kColumnDateScrolled = 115;
// Colours of the drawn rows.
constexpr QRgb kSelectedFill = qRgb(49, 106, 197);
constexpr QRgb kSeparator = qRgb(236, 233, 216);
// A tip wider than this wraps.
constexpr int kTipWidth = 300;

// The local files among dropped URLs, in order.
std::vector<std::string> DroppedFiles(const QMimeData* data);
// A tooltip that wraps at kTipWidth pixels of `metrics`; empty for no text.
QString TipText(const QString& text, const QFontMetrics& metrics);

// Takes the drops of local files on a widget and reports the files.
class FileDropTarget : public QObject {
  Q_OBJECT
 public:
  // Watches `widget` (for a list, its viewport) and accepts drops there.
  explicit FileDropTarget(QWidget* widget);

 signals:
  void filesDropped(const std::vector<std::string>& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

class ScriptRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // " (Active)" after the first row's name.
  void SetActiveMark(bool on) { active_mark_ = on; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  bool active_mark_ = true;
};

class ScriptListView : public QTableWidget {
  Q_OBJECT
 public:
  explicit ScriptListView(QWidget* parent);
  ScriptRowDelegate* delegate() const { return delegate_; }
  // Selected rows, ascending.
  std::vector<int> SelectedRows() const;
  void SelectOnly(int row);
  // Whether the rows are more than one page shows.
  bool RowsExceedPage() const;

 private:
  ScriptRowDelegate* delegate_;
};

}  // namespace kv::packager
