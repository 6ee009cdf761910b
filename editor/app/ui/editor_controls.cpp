// The status bar and the menu style.
#include "editor_controls.h"

#include <QPainter>
#include <algorithm>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "resource_ids.h"

namespace kv::editor {

namespace {

const QColor kSelected(49, 106, 197);
const QColor kDisabledText(197, 194, 184);
const QColor kSeparatorLine(172, 168, 153);

}  // namespace

EditorStatusBar::EditorStatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(kStatusBar));
  // Auto-fill paints the window colour in the gaps between parts.
  setAutoFillBackground(true);
}

// A value of -1 sets that edge at the bar's right edge; the whole bar is repainted.
void EditorStatusBar::SetParts(int end0, int end1, int end2) {
  ends_[0] = end0;
  ends_[1] = end1;
  ends_[2] = end2;
  update();
}

void EditorStatusBar::SetPartText(int part, const QString& text) {
  // Parts outside 0 to 2 are ignored, and unchanged text causes no repaint; otherwise only that
  // part is redrawn.
  if (part < 0 || part > 2 || text_[part] == text) return;
  text_[part] = text;
  update(PartRect(part));
}

QString EditorStatusBar::PartText(int part) const { return part >= 0 && part <= 2 ? text_[part] : QString(); }

QRect EditorStatusBar::PartRect(int part) const {
  // A part starts where the previous one ends and leaves 2 pixels on its right and top: with ends
  // 100, 200, -1 and width 400, part 1 spans x 100 and width 98. Two -1 ends in a row give width
  // 0, which paintEvent skips.
  const int left = part == 0 ? 0 : (ends_[part - 1] < 0 ? width() : ends_[part - 1]);
  const int right = ends_[part] < 0 ? width() : ends_[part];
  return QRect(left, 2, std::max(0, right - left - 2), height() - 2);
}

void EditorStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor shadow = palette().color(QPalette::Mid);
  const QColor light = palette().color(QPalette::Light);
  for (int i = 0; i < 3; ++i) {
    const QRect r = PartRect(i);
    if (r.width() <= 0) continue;
    // Shadow on the top and left with light on the bottom and right draws each part as sunken; the
    // text is inset 4 pixels on the left and 2 on the right.
    p.setPen(shadow);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text_[i]);
  }
}

// Everything not overridden below is drawn by the Fusion style.
MenuStyle::MenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
  if (type == CT_MenuItem) {
    if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      // Every menu item gets the same fixed size whatever its text length.
      return QSize(kItemWidth, mi->menuItemType == QStyleOptionMenuItem::Separator ? kSeparatorHeight : kItemHeight);
    }
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_MenuHMargin:
    case PM_MenuVMargin:
      return 0;
    case PM_MenuPanelWidth:
      return 1;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
  const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  // Only menu items are drawn here; every other element goes to the base style.
  if (element != CE_MenuItem || !mi) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const QRect r = mi->rect;
  painter->save();
  if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
    painter->fillRect(r, Qt::white);
    painter->setPen(kSeparatorLine);
    painter->drawLine(r.left(), r.top() + 2, r.right(), r.top() + 2);
    painter->restore();
    return;
  }
  const bool enabled = mi->state & State_Enabled;
  // A disabled item is never highlighted, even when it is the selected one.
  const bool selected = enabled && (mi->state & State_Selected);
  painter->fillRect(r, selected ? kSelected : QColor(Qt::white));
  if (!mi->icon.isNull()) {
    const QPixmap pm = mi->icon.pixmap(QSize(16, 16), enabled ? QIcon::Normal : QIcon::Disabled);
    painter->drawPixmap(r.left() + 5, r.top() + 5, pm);
  }
  painter->setPen(selected ? QColor(Qt::white) : (enabled ? QColor(Qt::black) : kDisabledText));
  painter->setFont(mi->font);
  painter->drawText(QRect(r.left() + 30, r.top() + 7, r.width() - 30, r.height() - 7),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine, mi->text);
  painter->restore();
}

}  // namespace kv::editor
