// The status bar and the owner-drawn menu style of the main window.
#pragma once
#include <QProxyStyle>
#include <QString>
#include <QWidget>

namespace kv::editor {

// The status bar (32789): three parts whose right edges are set by the
// window's layout (-1: the right edge of the bar).
class EditorStatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit EditorStatusBar(QWidget* parent);
  void SetParts(int end0, int end1, int end2);
  void SetPartText(int part, const QString& text);
  QString PartText(int part) const;
  // The rectangle of a part in the bar's coordinates.
  QRect PartRect(int part) const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int ends_[3] = {-1, -1, -1};
  QString text_[3];
};

// Menu items drawn as the editor draws them: 140 x 25 pixels (separators
// 140 x 4), white, the selected item RGB(49, 106, 197) with white text,
// disabled text RGB(197, 194, 184), the icon at (5, 5), the text at (30, 7).
class MenuStyle : public QProxyStyle {
  Q_OBJECT
 public:
  MenuStyle();
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

  static constexpr int kItemWidth = 140;
  static constexpr int kItemHeight = 25;
  static constexpr int kSeparatorHeight = 4;
};

}  // namespace kv::editor
