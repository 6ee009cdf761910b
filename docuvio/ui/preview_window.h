// frmPreview on Qt Widgets: the tool bar with Save, Print and Exit and the
// five boxes, the thumbnail strip, the page area with its page pictures and
// shadows, and the scroll bars, each placed from the preview's model. Pages
// and thumbnails have widgets only in or near the view: the window's cost
// does not grow with the pages.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "docuvio/core/preview.h"

namespace docuvio {

class DocumentWindowUi;

// A page picture: the page at 100 % painted into the whole widget, taken
// from its source when it is painted.
class PageView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  void set_source(std::function<QImage()> source);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  std::function<QImage()> source_;
};

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  PreviewWindow(Preview& model, DocumentWindowUi* document_window, QWidget* parent = nullptr);

  // Puts every widget where the model says.
  void sync();

  // For tests and screenshots.
  QComboBox* box(const QString& label) const;
  QScrollBar* vscroll1() const { return vscroll1_; }
  QScrollBar* vscroll2() const { return vscroll2_; }
  QScrollBar* hscroll1() const { return hscroll1_; }
  QWidget* page_area() const { return picture1_; }
  // The widgets of page slot `index`: made only for the pages in or near
  // the view, and the thumbnails in or near the strip's; null for others.
  PageView* page_view(int index) const;
  PageView* thumbnail(int index) const;
  // How many sets of page and thumbnail widgets the window has made.
  int widget_sets() const { return static_cast<int>(pages_.size() + thumbs_.size()); }
  QToolButton* tool_button(const QString& name) const;  // "Save", "Print", "Exit"

  // The wait after an option change: the window takes no input, then `then` runs.
  void wait(uint32_t ms, std::function<void()> then);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  // A page in the page area with its shadows, and a thumbnail with its
  // number and shadows: each shows the page slot `index` (-1: none).
  struct PageWidgets {
    int index = -1;
    PageView* page;
    QWidget* right;
    QWidget* bottom;
    std::array<QWidget*, 3> all() const { return {page, right, bottom}; }
  };
  struct ThumbWidgets {
    int index = -1;
    PageView* thumb;
    QLabel* label;
    QWidget* right;
    QWidget* bottom;
    std::array<QWidget*, 4> all() const { return {thumb, label, right, bottom}; }
  };
  void build_toolbar();
  QComboBox* add_box(const QString& label, int width, void (Preview::*handler)(const QString&));
  // The slots whose widgets reach into `seen` (in their parent's place),
  // and the widgets put on them: those of slots still in view stay, the
  // others go to slots come into view, more are made when they run short,
  // and the ones left over are hidden.
  template <typename W, typename Geometries, typename Make>
  void show_slots(std::vector<W>& widgets, const QRect& seen, Geometries geometries, Make make);
  void place_pages();
  void place_thumbs();
  static QRect px(const Geometry& g);

  Preview& model_;
  QPointer<DocumentWindowUi> document_window_;
  QWidget* toolbar_ = nullptr;
  std::vector<QToolButton*> buttons_;
  std::vector<std::pair<QString, QComboBox*>> boxes_;
  QWidget* strip_ = nullptr;    // Picture3
  QWidget* ole_ = nullptr;      // picOle, the thumbnails' container
  QWidget* viewport_ = nullptr; // where the page area shows
  QWidget* picture1_ = nullptr; // the page area
  QScrollBar* vscroll1_ = nullptr;
  QScrollBar* vscroll2_ = nullptr;
  QScrollBar* hscroll1_ = nullptr;
  std::vector<PageWidgets> pages_;
  std::vector<ThumbWidgets> thumbs_;
  QTimer timer1_;
  bool syncing_ = false;
};

}  // namespace docuvio
