// frmPreview on Qt Widgets: the tool bar with Save, Print and Exit and the
// five boxes, the thumbnail strip, the page area with its page pictures and
// shadows, and the scroll bars, each placed from the preview's model.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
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
  PageView* page_view(int index) const;
  PageView* thumbnail(int index) const;
  QToolButton* tool_button(const QString& name) const;  // "Save", "Print", "Exit"

  // The wait after an option change: the window takes no input, then `then` runs.
  void wait(uint32_t ms, std::function<void()> then);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  struct SlotWidgets {
    PageView* page;
    QWidget* right;
    QWidget* bottom;
    PageView* thumb;
    QLabel* label;
    QWidget* thumb_right;
    QWidget* thumb_bottom;
  };
  void build_toolbar();
  QComboBox* add_box(const QString& label, int width, void (Preview::*handler)(const QString&));
  void ensure_widgets(size_t count);
  static QRect px(const Geometry& g);

  Preview& model_;
  QPointer<DocumentWindowUi> document_window_;
  QWidget* toolbar_ = nullptr;
  std::vector<QToolButton*> buttons_;
  std::vector<std::pair<QString, QComboBox*>> boxes_;
  QWidget* strip_ = nullptr;    // Picture3
  QWidget* thumbs_ = nullptr;   // picOle
  QWidget* viewport_ = nullptr; // where the page area shows
  QWidget* picture1_ = nullptr; // the page area
  QScrollBar* vscroll1_ = nullptr;
  QScrollBar* vscroll2_ = nullptr;
  QScrollBar* hscroll1_ = nullptr;
  std::vector<SlotWidgets> slots_;
  QTimer timer1_;
  bool syncing_ = false;
};

}  // namespace docuvio
