// The preview window.
#include "docuvio/ui/preview_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <array>

#include "docuvio/core/text_document.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/tool_pictures.h"
#include "platform/clock.h"

namespace docuvio {

namespace {

// Rounds to the nearest pixel: a remainder of half a pixel or more rounds up, unlike the
// truncating to_px in the document window.
int to_px(int twips) { return static_cast<int>(std::lround(twips / double(kTwipsPerPixel))); }

// A child widget filled with black; it is used for the page and thumbnail shadows.
QWidget* black_bar(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Qt::black);
  w->setPalette(p);
  return w;
}

void fill(QWidget* w, const QColor& c) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
}

// Each field is rounded on its own, so the right edge can be off by one pixel from to_px(left +
// width).
QRect pixels(const Geometry& g) { return QRect(to_px(g.left), to_px(g.top), to_px(g.width), to_px(g.height)); }

// Visibility comes from the model as well as position, so a slot's hidden shadow stays hidden.
void place(QWidget* x, const Geometry& g) {
  x->setGeometry(pixels(g));
  x->setVisible(g.visible);
}

}  // namespace

// Only the source is stored. The picture is fetched when the widget paints, so the image always
// comes from the model's current state.
void PageView::set_source(std::function<QImage()> source) {
  source_ = std::move(source);
  update();
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The fill comes first, so a missing source or a null picture leaves a plain white page.
  p.fillRect(rect(), Qt::white);
  const QImage picture = source_ ? source_() : QImage();
  if (picture.isNull()) return;
  // The widget's size in device pixels. For example, 100x140 at a ratio of 2 gives 200x280, which
  // is compared with the picture's own size.
  const QSize dots = (QSizeF(size()) * devicePixelRatioF()).toSize();
  if (dots.width() < picture.width() || dots.height() < picture.height()) {
    // Shrunk, each dot the average of the pixels it covers (under a
    // millisecond a page): a thumbnail, a page an eighth of its size, takes
    // its table lines as even grey. Drawn smoothly it would take a pixel
    // here and there, its lines gone or solid bars.
    p.drawImage(rect(), picture.scaled(dots, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return;
  }
  // The picture fits in the widget, so it is stretched to fill it, smoothed.
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(rect(), picture);
}

// Any mouse button emits clicked; the thumbnails turn this into a page choice.
void PageView::mousePressEvent(QMouseEvent*) { emit clicked(); }

QRect PreviewWindow::px(const Geometry& g) { return pixels(g); }

PreviewWindow::PreviewWindow(Preview& model, DocumentWindowUi* document_window, QWidget* parent)
    : QWidget(parent), model_(model), document_window_(document_window) {
  setWindowTitle(text::kPreviewCaption);
  setObjectName(QStringLiteral("frmPreview"));
  fill(this, QColor(0x5a, 0x5f, 0x6b));
  setMinimumSize(to_px(Preview::kMinFormWidth), to_px(Preview::kMinFormHeight));

  // picture1_ lives inside viewport_, so the page area is clipped to the viewport. ole_ lives
  // inside strip_ in the same way.
  viewport_ = new QWidget(this);
  viewport_->setObjectName(QStringLiteral("pageViewport"));
  picture1_ = new QWidget(viewport_);
  picture1_->setObjectName(QStringLiteral("Picture1"));
  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("Picture3"));
  fill(strip_, QColor(0x3c, 0x40, 0x48));
  ole_ = new QWidget(strip_);
  ole_->setObjectName(QStringLiteral("picOle"));

  vscroll1_ = new QScrollBar(Qt::Vertical, this);
  vscroll2_ = new QScrollBar(Qt::Vertical, this);
  hscroll1_ = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* s : {vscroll1_, vscroll2_, hscroll1_}) {
    s->setSingleStep(1);
    s->setPageStep(Preview::kScrollPerPage);
  }
  // sync() sets these values itself, and that emits valueChanged. The syncing_ guard keeps those
  // echoes from reaching the model as scrolls.
  connect(vscroll1_, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_) model_.vscroll1_changed(v);
  });
  connect(vscroll2_, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_) model_.vscroll2_changed(v);
  });
  connect(hscroll1_, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_) model_.hscroll1_changed(v);
  });
  build_toolbar();

  // Any model change re-places every widget, and the model's waits run through wait() below.
  model_.changed = [this] { sync(); };
  model_.set_waiter([this](uint32_t ms, std::function<void()> then) { wait(ms, std::move(then)); });
  // Timer1: two seconds from start-up; its first tick switches it off.
  timer1_.setInterval(static_cast<int>(kv::clock::to_real_ms(2000)));
  // Connecting timeout to stop makes the timer fire once only.
  connect(&timer1_, &QTimer::timeout, &timer1_, &QTimer::stop);
  timer1_.start();
}

void PreviewWindow::build_toolbar() {
  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("tbPreview"));
  fill(toolbar_, palette().color(QPalette::Button));
  auto* row = new QHBoxLayout(toolbar_);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(4);
  // Buttons 1 to 3 of tbPreview, each named by its command.
  struct Button {
    const char* name;
    Picture picture;
    std::function<void()> command;
  };
  // Exit closes the window, so it goes through closeEvent like the close box does.
  const Button defs[] = {{"Save", kPictureSave, [this] { model_.save(); }},
                         {"Print", kPicturePrint, [this] { model_.print(); }},
                         {"Exit", kPictureExit, [this] { close(); }}};
  for (const Button& b : defs) {
    auto* t = new QToolButton(toolbar_);
    t->setObjectName(QString::fromLatin1(b.name));
    t->setText(t->objectName());
    t->setIcon(tool_icon(b.picture));
    t->setToolTip(t->text());
    t->setToolButtonStyle(Qt::ToolButtonIconOnly);
    t->setAutoRaise(true);
    connect(t, &QToolButton::clicked, this, b.command);
    row->addWidget(t);
    buttons_.push_back(t);
  }
  row->addSpacing(12);
  // Each box is a label and a drop-down list, shown in the order they are added here. Its handler
  // gets the chosen item's text.
  add_box(QStringLiteral("Barcode"), 90, &Preview::format_clicked);
  add_box(QStringLiteral("Model"), 105, &Preview::config_clicked);
  add_box(QStringLiteral("Default"), 240, &Preview::default_clicked);
  add_box(QStringLiteral("List"), 75, &Preview::caption_clicked);
  add_box(QStringLiteral("Percentage"), 64, &Preview::percent_clicked);
  row->addStretch(1);
}

QComboBox* PreviewWindow::add_box(const QString& label, int width, void (Preview::*handler)(const QString&)) {
  // Relies on the QHBoxLayout set on toolbar_ in build_toolbar, so this must be called after that
  // layout exists.
  auto* row = static_cast<QHBoxLayout*>(toolbar_->layout());
  auto* l = new QLabel(label, toolbar_);
  auto* c = new QComboBox(toolbar_);
  c->setEditable(false);  // a drop-down list that takes only its items
  // At least `width`, and wide enough for its longest item in this font.
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  c->setMinimumWidth(width);
  c->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  c->setObjectName(label);
  row->addWidget(l);
  row->addWidget(c);
  // activated fires only when the user picks an item, not when sync() sets the index. syncing_
  // guards anyway.
  connect(c, &QComboBox::activated, this, [this, c, handler](int) {
    if (!syncing_) (model_.*handler)(c->currentText());
  });
  // The label is the key that sync() matches to one of the model's combos, so it must be one of
  // the five used there.
  boxes_.emplace_back(label, c);
  return c;
}

QComboBox* PreviewWindow::box(const QString& label) const {
  for (const auto& [l, c] : boxes_)
    if (l == label) return c;
  return nullptr;
}

QToolButton* PreviewWindow::tool_button(const QString& name) const {
  for (QToolButton* b : buttons_)
    if (b->objectName() == name) return b;
  return nullptr;
}

// The index >= 0 test keeps a query for -1 from matching a free widget.
PageView* PreviewWindow::page_view(int index) const {
  for (const PageWidgets& w : pages_)
    if (w.index == index && index >= 0) return w.page;
  return nullptr;
}

PageView* PreviewWindow::thumbnail(int index) const {
  for (const ThumbWidgets& w : thumbs_)
    if (w.index == index && index >= 0) return w.thumb;
  return nullptr;
}

template <typename W, typename Geometries, typename Make>
void PreviewWindow::show_slots(std::vector<W>& widgets, const QRect& seen, Geometries geometries, Make make) {
  // For example, if widgets sit on slots 3, 4 and 5 and the view now covers slots 4 to 6, the
  // widgets on 4 and 5 stay put. The widget on 3 is freed and moved to slot 6, and nothing new is
  // made.
  const auto& model_slots = model_.page_slots();
  // A slot is in view if it exists and any of its visible geometries, in pixels, meets seen.
  const auto in_view = [&](int i) {
    if (i < 0 || i >= static_cast<int>(model_slots.size())) return false;
    for (const Geometry* g : geometries(model_slots[i]))
      if (g->visible && px(*g).intersects(seen)) return true;
    return false;
  };
  std::vector<int> wanted;
  for (int i = 0; i < static_cast<int>(model_slots.size()); ++i)
    if (in_view(i)) wanted.push_back(i);
  // Widgets stay on their slots while these are in view.
  std::vector<size_t> free;
  for (size_t k = 0; k < widgets.size(); ++k) {
    if (in_view(widgets[k].index)) {
      // The slot keeps its widget, so it is taken out of wanted and cannot get a second one.
      std::erase(wanted, widgets[k].index);
    } else {
      widgets[k].index = -1;
      free.push_back(k);
    }
  }
  for (const int i : wanted) {
    size_t k;
    if (!free.empty()) {
      k = free.back();
      free.pop_back();
    } else {
      k = widgets.size();
      // make gets the widget's position, which stays valid as the vector grows, while its entries
      // may move.
      widgets.push_back(make(k));
    }
    widgets[k].index = i;
  }
  // Only the leftover widgets are hidden. Assigned ones are shown or hidden later by place(),
  // following their geometry.
  for (const size_t k : free)
    for (QWidget* x : widgets[k].all()) x->hide();
}

void PreviewWindow::place_pages() {
  // What the viewport shows of the page area, and a view's height around it.
  const QRect seen(-picture1_->pos(), viewport_->size());
  const auto geometries = [](const PageSlot& s) {
    return std::array{&s.preview, &s.right_shadow, &s.bottom_shadow};
  };
  // The band is widened by one view height above and below. In the example it runs from y -300 to
  // 1500, so the neighbouring pages already have widgets when scrolling begins.
  show_slots(pages_, seen.adjusted(0, -seen.height(), 0, seen.height()), geometries, [this](size_t) {
    PageWidgets w;
    w.page = new PageView(picture1_);
    w.right = black_bar(picture1_);
    w.bottom = black_bar(picture1_);
    return w;
  });
  const auto& model_slots = model_.page_slots();
  for (PageWidgets& w : pages_) {
    if (w.index < 0) continue;
    const PageSlot& s = model_slots[w.index];
    place(w.page, s.preview);
    place(w.right, s.right_shadow);
    place(w.bottom, s.bottom_shadow);
    // The page may be another, or its picture new: painted again from the model.
    w.page->set_source([this, index = w.index] { return model_.page_picture(index); });
  }
}

void PreviewWindow::place_thumbs() {
  // What the strip shows of picOle, and a strip's height around it.
  const QRect seen = QRect(-ole_->pos(), strip_->size()) & ole_->rect();
  const auto geometries = [](const PageSlot& s) {
    return std::array{&s.thumb, &s.thumb_label, &s.thumb_right, &s.thumb_bottom};
  };
  show_slots(thumbs_, seen.adjusted(0, -strip_->height(), 0, strip_->height()), geometries, [this](size_t k) {
    ThumbWidgets w;
    w.thumb = new PageView(ole_);
    w.thumb->setCursor(Qt::PointingHandCursor);
    // The lambda captures the vector position, not the slot, because a reused widget changes
    // slots. It reads the slot at click time, and a freed widget (-1) ignores the click.
    connect(w.thumb, &PageView::clicked, this, [this, k] {
      if (thumbs_[k].index >= 0) model_.thumb_clicked(thumbs_[k].index);
    });
    w.label = new QLabel(ole_);
    w.label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QPalette lp = w.label->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    w.label->setPalette(lp);
    w.right = black_bar(ole_);
    w.bottom = black_bar(ole_);
    return w;
  });
  const auto& model_slots = model_.page_slots();
  for (ThumbWidgets& w : thumbs_) {
    if (w.index < 0) continue;
    const PageSlot& s = model_slots[w.index];
    place(w.thumb, s.thumb);
    place(w.label, s.thumb_label);
    place(w.right, s.thumb_right);
    place(w.bottom, s.thumb_bottom);
    w.label->setText(s.label_text);
    w.thumb->set_source([this, index = w.index] { return model_.page_picture(index); });
  }
}

void PreviewWindow::sync() {
  // Held for the whole pass, so every scroll bar and box change made here is taken as an echo and
  // not as input.
  syncing_ = true;
  const int toolbar_h = to_px(Preview::kToolbarHeight);
  toolbar_->setGeometry(0, 0, width(), toolbar_h);
  // Pages show between the strip, the tool bar and the two scroll bars; a
  // zoomed page area reaches past them and is cut there.
  const QRect v1 = px(model_.vscroll1_geometry()), h1 = px(model_.hscroll1_geometry());
  // The page view runs from the strip's right edge to just left of vscroll1 and just above
  // hscroll1. A QRect built from two points includes both corners.
  const QRect view(QPoint(to_px(Preview::kStripWidth), toolbar_h), QPoint(v1.left() - 1, h1.top() - 1));
  viewport_->setGeometry(view);
  // The page area in window pixels, moved into the viewport's coordinates.
  picture1_->setGeometry(px(model_.page_area()).translated(-view.topLeft()));
  strip_->setGeometry(0, toolbar_h, to_px(Preview::kStripWidth), height() - toolbar_h);
  // The strip starts below the tool bar, so the thumbnails' top is made relative to the strip. A
  // negative height becomes 0.
  ole_->setGeometry(0, to_px(model_.thumbs_top()) - toolbar_h, to_px(Preview::kStripWidth),
                    std::max(0, to_px(model_.thumbs_height())));
  auto place_bar = [](QScrollBar* s, const Geometry& g, const ScrollModel& m, QRect r) {
    s->setGeometry(r);
    // The model keeps the values as they are (negative maxima too); the bar shows what it can.
    s->setRange(std::min(0, m.max), std::max(0, m.max));
    s->setValue(m.value);
    s->setEnabled(m.enabled);
    s->setVisible(g.visible);
  };
  place_bar(vscroll1_, model_.vscroll1_geometry(), model_.vscroll1(), px(model_.vscroll1_geometry()));
  place_bar(vscroll2_, model_.vscroll2_geometry(), model_.vscroll2(), px(model_.vscroll2_geometry()));
  place_bar(hscroll1_, model_.hscroll1_geometry(), model_.hscroll1(), px(model_.hscroll1_geometry()));
  // Runs after picture1_ and ole_ are placed, because the visible band is read from their
  // positions.
  place_pages();
  place_thumbs();
  for (const auto& [label, c] : boxes_) {
    // Any label other than the first four maps to the percentage box.
    const Combo& m = label == QLatin1String("Barcode")  ? model_.cb_format()
                     : label == QLatin1String("Model")  ? model_.cb_config()
                     : label == QLatin1String("Default") ? model_.cb_default()
                     : label == QLatin1String("List")   ? model_.cb_caption()
                                                        : model_.cbo_percent();
    QStringList now;
    for (int k = 0; k < c->count(); ++k) now.append(c->itemText(k));
    // Items are rebuilt only when they differ, so an unchanged list is not cleared and filled
    // again.
    if (now != m.items) {
      c->clear();
      c->addItems(m.items);
    }
    // Text that is not among the items gives index -1, and the box shows no selection.
    c->setCurrentIndex(static_cast<int>(m.items.indexOf(m.text)));
  }
  // The strip and the scroll bars lie over the page area.
  strip_->raise();
  for (QScrollBar* s : {vscroll1_, vscroll2_, hscroll1_}) s->raise();
  toolbar_->raise();
  setEnabled(!model_.waiting());
  syncing_ = false;
}

// The whole window is disabled for the wait. Using this as the timer's context means then never
// runs if the window is destroyed first. Input is enabled again before then runs.
void PreviewWindow::wait(uint32_t ms, std::function<void()> then) {
  setEnabled(false);
  QTimer::singleShot(static_cast<int>(kv::clock::to_real_ms(ms)), this, [this, then = std::move(then)] {
    setEnabled(true);
    then();
  });
}

void PreviewWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The model gets the size in twips and answers the size it keeps. For example, a 500x300 window
  // with a kept size of 600x250 is resized to 600x300, which raises another resizeEvent.
  const QSize keep = model_.form_resized(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
  const QSize want(to_px(keep.width()), to_px(keep.height()));
  if (want.width() > width() || want.height() > height()) resize(want.expandedTo(size()));
  sync();
}

void PreviewWindow::closeEvent(QCloseEvent* e) {
  // The model closes first, then the document window, which also cancels the find dialog. The
  // QPointer is null if the document window is already gone.
  model_.close();
  if (document_window_) document_window_->close_window();
  e->accept();
}

}  // namespace docuvio
