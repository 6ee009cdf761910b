// The Qt 6 host.
#include "plenzo/host/qt_host.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMimeData>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "libplenzo/qtapp/application.h"
#include "libplenzo/qtkeys/qt_keys.h"
#include "platform/clock.h"

namespace plenzo {

using namespace kv::host;

namespace {

// Keeps the low 16 bits as a signed value: for example 70000 becomes 4464, and -5 stays -5.
int16_t low16(int v) { return static_cast<int16_t>(v); }

Qt::CursorShape cursor_shape(int id) {
  // Only the low 16 bits of id choose the shape; unknown ids get the arrow.
  switch (id & 0xFFFF) {
    case kCursorIBeam: return Qt::IBeamCursor;
    case kCursorWait: return Qt::WaitCursor;
    case kCursorCross: return Qt::CrossCursor;
    case kCursorUpArrow: return Qt::UpArrowCursor;
    case kCursorSizeNWSE: return Qt::SizeFDiagCursor;
    case kCursorSizeNESW: return Qt::SizeBDiagCursor;
    case kCursorSizeWE: return Qt::SizeHorCursor;
    case kCursorSizeNS: return Qt::SizeVerCursor;
    case kCursorSizeAll: return Qt::SizeAllCursor;
    case kCursorNo: return Qt::ForbiddenCursor;
    case kCursorHand: return Qt::PointingHandCursor;
    case kCursorAppStarting: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
  }
}

class HostWindow;

}  // namespace

// m guards queue and timer_waiting, because push can run on a thread other than Qt's. The window,
// image and timer belong to the Qt thread.
struct QtHost::Impl {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<HostWindow> window;
  QImage image;  // what the window shows: the presented pixels
  std::unique_ptr<QTimer> timer;
  std::mutex m;
  std::deque<EventRecord> queue;
  // Set when a timer record is queued and cleared when wait_record takes it, so ticks collapse
  // into one record while the consumer is behind.
  bool timer_waiting = false;
  // Makes sure only the first show pushes a paint record.
  bool shown_once = false;

  void push(const EventRecord& r) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (r.type == kEventTimer) {
        if (timer_waiting) return;  // at most one timer record waits
        timer_waiting = true;
      }
      queue.push_back(r);
    }
    // A record from another thread wakes the loop waiting for events.
    if (app && QThread::currentThread() != app->thread()) QCoreApplication::postEvent(app.get(), new QEvent(QEvent::User));
  }
};

namespace {

class HostWindow : public QWidget {
 public:
  // A frameless top-level window. paintEvent covers its whole area from image, so Qt paints no
  // background first. Mouse tracking makes moves arrive without a held button, and StrongFocus
  // lets key events reach it.
  explicit HostWindow(QtHost::Impl& p) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), p_(p) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // Before QWidget's own handling, so Tab never moves focus.
        key(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
        return true;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        // Activation and deactivation push the same record with no payload.
        p_.push({kEventActivate, 0, 0});
        break;
      case QEvent::Leave:
        // No move comes from outside the window (without a held button), so
        // the stage hears of it here or keeps a hover lit.
        p_.push({kEventMouseLeave, 0, 0});
        break;
      default:
        break;
    }
    return QWidget::event(e);
  }

  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    // Copies only the damaged rectangle from image, which present must have filled.
    painter.drawImage(e->rect(), p_.image, e->rect());
  }

  void showEvent(QShowEvent* e) override {
    if (!p_.shown_once) {
      p_.shown_once = true;
      // The first show asks the stage for a full paint.
      p_.push({kEventPaint, 0, 0});
    }
    QWidget::showEvent(e);
  }

  void closeEvent(QCloseEvent* e) override {
    // The close becomes kEventEnd for the record consumer. Qt itself does not quit, because open
    // turned off quitting on the last window closed.
    p_.push({kEventEnd, 0, 0});
    e->accept();
  }

  void mousePressEvent(QMouseEvent* e) override {
    // A press that makes a double click arrives as the double click alone.
    if (e->flags() & Qt::MouseEventCreatedDoubleClick) return;
    // Other buttons map to -1, which pointer drops.
    pointer(e, e->button() == Qt::LeftButton     ? kEventLeftDown
               : e->button() == Qt::MiddleButton ? kEventMiddleDown
               : e->button() == Qt::RightButton  ? kEventRightDown
                                                 : -1);
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    pointer(e, e->button() == Qt::LeftButton     ? kEventLeftUp
               : e->button() == Qt::MiddleButton ? kEventMiddleUp
               : e->button() == Qt::RightButton  ? kEventRightUp
                                                 : -1);
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Right and middle double clicks were never translated.
    pointer(e, e->button() == Qt::LeftButton ? kEventDoubleClick : -1);
  }

  void mouseMoveEvent(QMouseEvent* e) override { pointer(e, kEventMouseMove); }

  void wheelEvent(QWheelEvent* e) override {
    const int delta = e->angleDelta().y();
    if (delta == 0) return;  // sideways wheels had a message of their own
    int32_t mk = 0;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) mk |= kMkLeft;
    if (b & Qt::RightButton) mk |= kMkRight;
    if (b & Qt::MiddleButton) mk |= kMkMiddle;
    if (e->modifiers() & Qt::ShiftModifier) mk |= kMkShift;
    if (e->modifiers() & Qt::ControlModifier) mk |= kMkControl;
    const QPoint g = e->globalPosition().toPoint();
    // a packs the delta into its high half and the key flags into its low half; b packs global y
    // into its high half and x into its low half. For example, delta 120 with Shift at global
    // (300, 40) gives a = 0x00780000 | kMkShift and b = 0x0028012C. Unlike pointer records, these
    // are screen coordinates.
    const uint32_t a = (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | static_cast<uint16_t>(mk);
    const uint32_t bw = (static_cast<uint32_t>(static_cast<uint16_t>(g.y())) << 16) | static_cast<uint16_t>(g.x());
    p_.push({kEventWheel, static_cast<int32_t>(a), static_cast<int32_t>(bw)});
    e->accept();
  }

 private:
  // Drops types below 0. Positions are window-local and cut to 16 bits by low16.
  void pointer(QMouseEvent* e, int type) {
    if (type < 0) return;
    const QPoint pos = e->position().toPoint();
    p_.push({type, low16(pos.x()), low16(pos.y())});
  }

  void key(QKeyEvent* k, bool press) {
    const int qk = k->key();
    const Qt::KeyboardModifiers mods = k->modifiers();
    // System keys (Alt, Alt with a key, F10) went to the window system's own
    // menu handling and never reached the window as key records.
    const bool alt = qk == Qt::Key_Alt || (mods & Qt::AltModifier);
    // Alt together with Control still passes.
    if (qk == Qt::Key_F10 || (alt && !(mods & Qt::ControlModifier))) return;
    const int vk = vk_for_qt_key(qk, mods & Qt::KeypadModifier);
    if (!press) {
      if (!k->isAutoRepeat()) p_.push({kEventKeyUp, vk, 0});  // a held key repeats its press only
      return;
    }
    // The press record comes first, then one kEventChar for each UTF-16 unit of the text, so a
    // surrogate pair gives two records. Auto-repeat presses push both again.
    p_.push({kEventKeyDown, vk, 0});
    const QString text = k->text();
    for (QChar c : text) {
      if (c.unicode() == 0x7F) continue;  // Delete has no character
      p_.push({kEventChar, c.unicode(), 0});
    }
  }

  QtHost::Impl& p_;
};

}  // namespace

QtHost::QtHost() : p_(std::make_unique<Impl>()) {}

// The timer goes first because its slot holds a raw Impl pointer. The window goes before the
// application, which is destroyed last.
QtHost::~QtHost() {
  p_->timer.reset();
  p_->window.reset();
  p_->app.reset();
}

// A null result from start_application means Qt could not start. The timer keeps Qt's default
// repeat and fires until stop_timer is called.
std::unique_ptr<QtHost> QtHost::open(int& argc, char** argv) {
  std::unique_ptr<QApplication> app = kv::qtapp::start_application(argc, argv, "plenzo");
  if (!app) return nullptr;
  std::unique_ptr<QtHost> h(new QtHost());
  h->p_->app = std::move(app);
  QApplication::setQuitOnLastWindowClosed(false);
  h->p_->timer = std::make_unique<QTimer>();
  h->p_->timer->setTimerType(Qt::PreciseTimer);
  Impl* p = h->p_.get();
  QObject::connect(h->p_->timer.get(), &QTimer::timeout, [p] { p->push({kEventTimer, 0, 0}); });
  return h;
}

QWidget* QtHost::widget() const { return p_->window.get(); }

Rect QtHost::available_area() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, answers a client-sized rectangle at the origin. Rects are left, top,
  // right, bottom.
  if (!screen) return {0, 0, kClientWidth, kClientHeight};
  const QRect g = screen->availableGeometry();
  return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

// Rejects an empty rectangle. The image is client-sized and black until the first present, and the
// fixed window size keeps it matched to the image. show, present and the other window calls do
// nothing until this has run.
bool QtHost::create_window(const Rect& client) {
  if (client.empty()) return false;
  p_->window = std::make_unique<HostWindow>(*p_);
  p_->image = QImage(client.width(), client.height(), QImage::Format_RGB32);
  p_->image.fill(Qt::black);
  p_->window->setFixedSize(client.width(), client.height());
  p_->window->move(client.left, client.top);
  return true;
}

void QtHost::set_title(std::u16string_view title) {
  if (p_->window) p_->window->setWindowTitle(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
}

void QtHost::show() {
  if (p_->window) p_->window->show();
}

void QtHost::minimise() {
  if (p_->window) p_->window->showMinimized();
}

void QtHost::activate() {
  if (!p_->window) return;
  if (p_->window->isMinimized()) p_->window->showNormal();
  p_->window->raise();
  p_->window->activateWindow();
}

void QtHost::move_window(int x, int y) {
  if (p_->window) p_->window->move(x, y);
}

Point QtHost::window_position() {
  if (!p_->window) return {};
  const QPoint pos = p_->window->pos();
  return {pos.x(), pos.y()};
}

void QtHost::cut_pixels(const std::vector<Point>& pixels) {
  if (!p_->window) return;
  // The mask starts as the whole image area and loses each listed pixel, given in window
  // coordinates.
  QRegion shape(0, 0, p_->image.width(), p_->image.height());
  for (const Point& px : pixels) shape -= QRegion(px.x, px.y, 1, 1);
  p_->window->setMask(shape);
}

void QtHost::present(const BackBuffer& buffer, const Rect& area) {
  if (!p_->window || !buffer.bits) return;
  QImage& img = p_->image;
  // The copied area is clipped to area, the buffer and the image.
  const int left = std::max(area.left, 0), top = std::max(area.top, 0);
  const int right = std::min({area.right, buffer.width, img.width()});
  const int bottom = std::min({area.bottom, buffer.height, img.height()});
  if (right <= left || bottom <= top) return;
  for (int y = top; y < bottom; ++y) {
    // The buffer is bottom-up, 3 bytes per pixel with stride bytes per row. With a height of 480,
    // window row 0 reads buffer row 479.
    const uint8_t* src = buffer.bits + static_cast<size_t>(buffer.height - 1 - y) * buffer.stride + left * 3;
    uint32_t* dst = reinterpret_cast<uint32_t*>(img.scanLine(y)) + left;
    for (int x = left; x < right; ++x, src += 3)
      *dst++ = 0xFF000000u | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
  }
  p_->window->update(left, top, right - left, bottom - top);
}

Point QtHost::cursor_position() {
  const QPoint pos = QCursor::pos();
  return {pos.x(), pos.y()};
}

// Reads the live keyboard state rather than the last event's modifiers.
bool QtHost::control_down() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

void QtHost::set_cursor(int id) {
  if (p_->window) p_->window->setCursor(cursor_shape(id));
}

void QtHost::post_record(const EventRecord& record) { p_->push(record); }

// Takes records first in, first out, and blocks in Qt's loop while the queue is empty. A push from
// another thread wakes that wait by posting an event. A push made during processEvents ends that
// call, and the queue is checked again.
bool QtHost::wait_record(EventRecord& record) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(p_->m);
      if (!p_->queue.empty()) {
        record = p_->queue.front();
        p_->queue.pop_front();
        if (record.type == kEventTimer) p_->timer_waiting = false;
        return true;
      }
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// The delay goes through to_real_ms and is capped at the largest int, since QTimer takes an int.
void QtHost::start_timer(uint32_t ms) { p_->timer->start(static_cast<int>(std::min<uint32_t>(kv::clock::to_real_ms(ms), 0x7FFFFFFF))); }

void QtHost::stop_timer() { p_->timer->stop(); }

uint64_t QtHost::now_ms() { return kv::clock::now_ms(); }

LocalTime QtHost::local_time() { return kv::local_time_now(); }

void QtHost::sleep_ms(uint32_t ms) { kv::clock::sleep(ms); }

bool QtHost::set_clipboard(std::u16string_view text) {
  QClipboard* c = QGuiApplication::clipboard();
  // Fails only when there is no clipboard.
  if (!c) return false;
  c->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  return true;
}

std::optional<std::u16string> QtHost::clipboard() {
  QClipboard* c = QGuiApplication::clipboard();
  const QMimeData* data = c ? c->mimeData() : nullptr;
  // Gives no value when there is no clipboard, no mime data or no text. Otherwise the UTF-16 units
  // are copied unchanged.
  if (!data || !data->hasText()) return std::nullopt;
  const QString text = data->text();
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace plenzo
