// The Qt host on the offscreen platform: the window, input as records
// through the shell, painting from the presented image, clipboard and timer
// (plenzo without a display: tests/qtapp, with the other Qt programs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QRegion>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QWidget>
#include <filesystem>

#include "libplenzo/core/context/context.h"
#include "libplenzo/qtkeys/qt_keys.h"
#include "plenzo/host/qt_host.h"
#include "plenzo/shell/shell.h"
#include "test_bitmaps.h"

using namespace kv::host;

namespace fs = std::filesystem;

namespace plenzo::test {
// Points at the one host that this test program's main opens before the tests run and clears
// afterwards; every fixture here uses it.
extern QtHost* g_qt_host;
}

namespace plenzo {
namespace {

// A command value that only drain posts, as an end marker; records with any other value are what
// the tests examine.
constexpr int32_t kSentinel = 0x7E57;

// Each test gets the shared host's main window created anew, with the record queue emptied before
// and after. Records come out through shell_.pump_message, so expectations see them exactly as the
// shell takes them.
class QtHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = test::g_qt_host;
    ASSERT_NE(host_, nullptr);
    // widget() is read only after the window exists, so this order matters.
    ASSERT_TRUE(create_main_window(*host_));
    w_ = host_->widget();
    // Throws away records made while creating the window, so a test sees only what it causes.
    drain();
  }
  void TearDown() override {
    // A timer left running would keep queuing records into the next test; the drain then empties
    // what it already queued.
    stop_system_timer();
    drain();
  }

  // Every record queued so far, through the shell's window procedure.
  std::vector<EventRecord> drain() {
    // Posted behind everything queued so far: the loop takes records until this one comes back, so
    // it never waits on an empty queue. A false answer from pump_message also ends it.
    host_->post_record({kEventCommand, kSentinel, 0});
    std::vector<EventRecord> out;
    EventRecord r;
    while (shell_.pump_message(r) && !(r.type == kEventCommand && r.a == kSentinel)) out.push_back(r);
    return out;
  }

  void key(QEvent::Type type, int qt_key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier,
           bool repeat = false) {
    // The repeat flag marks events produced by auto-repeat while a key is held.
    QKeyEvent e(type, qt_key, mods, text, repeat);
    QCoreApplication::sendEvent(w_, &e);
  }
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // The global position comes from the widget's own mapping, so local and screen positions agree
    // wherever the window sits.
    QMouseEvent e(type, QPointF(at), QPointF(w_->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w_, &e);
  }

  QtHost* host_ = nullptr;
  // The window procedure's shell, with no UI library or application behind it.
  Shell shell_{kv::ui::UiEntryPoints{}, AppEntryPoints{}};
  QWidget* w_ = nullptr;
  // Declared before scope_: members are built in declaration order, so the context exists before
  // the scope makes it current, and outlives the scope at teardown.
  kv::ui::Context ui_{{.host = test::g_qt_host}};
  kv::ui::ContextScope scope_{ui_};
};

using Records = std::vector<EventRecord>;

TEST_F(QtHostTest, WindowIsCentredFramelessAndCutAtTheCorners) {
  EXPECT_EQ(host_->available_area(), (Rect{0, 0, 1024, 768}));
  // The 822 x 610 window is centred on the 1024 x 768 screen: (1024 - 822) / 2 = 101 and (768 -
  // 610) / 2 = 79.
  EXPECT_EQ(w_->geometry(), QRect(101, 79, 822, 610));
  EXPECT_TRUE(w_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(host_->window_position(), (Point{101, 79}));

  const fs::path mask = fs::temp_directory_path() / ("kv-qt-mask-" + std::to_string(getpid()) + ".bmp");
  // The mask bitmap has the window's own size, so its pixels map one to one onto window points.
  test::write_mask(mask.string(), 822, 610, false, test::kMaskPixels);
  EXPECT_EQ(shape_window_corners(*host_, mask.u16string().c_str(), 0x0000FF), 4);
  fs::remove(mask);
  const QRegion shape = w_->mask();
  // Every sampled pixel stays inside the window shape unless kMaskCut lists it.
  for (const auto& [p, colour] : test::kMaskPixels) {
    const bool cut = std::find(test::kMaskCut.begin(), test::kMaskCut.end(), p) != test::kMaskCut.end();
    EXPECT_EQ(shape.contains(QPoint(p.x, p.y)), !cut) << p.x << "," << p.y;
  }
  EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 822, 610));

  host_->move_window(5, 6);
  EXPECT_EQ(host_->window_position(), (Point{5, 6}));
  host_->set_title(u"Kestravon Dravelkit");
  EXPECT_EQ(w_->windowTitle(), "Kestravon Dravelkit");
}

TEST_F(QtHostTest, KeysBecomeKeyCodeAndCharacterRecords) {
  struct Case {
    const char* what;
    std::function<void()> send;
    Records records;
  };
  // Records are {type, a, b}. A press gives a type 9 record with the key code, followed by one
  // type 10 record per UTF-16 unit of the key's text; a release gives type 11. Alt, Alt
  // combinations and F10 give none, while Shift+Tab and Ctrl+Alt+Q give only the key record.
  const Case cases[] = {
      {"A", [&] { key(QEvent::KeyPress, Qt::Key_A, "a"); }, {{9, 1, 0}, {10, 0x61, 0}}},
      {"A up", [&] { key(QEvent::KeyRelease, Qt::Key_A, "a"); }, {{11, 1, 0}}},
      {"Delete", [&] { key(QEvent::KeyPress, Qt::Key_Delete, QString(QChar(0x7F))); }, {{9, 60, 0}}},
      {"Tab", [&] { key(QEvent::KeyPress, Qt::Key_Tab, "\t"); }, {{9, 55, 0}, {10, 9, 0}}},
      {"Shift+Tab", [&] { key(QEvent::KeyPress, Qt::Key_Backtab, "", Qt::ShiftModifier); }, {{9, 55, 0}}},
      {"held A repeats its press only",
       [&] {
         // An auto-repeated release is dropped and the repeated press that follows is reported
         // like a fresh one, so a held key never looks released.
         key(QEvent::KeyRelease, Qt::Key_A, "a", Qt::NoModifier, true);
         key(QEvent::KeyPress, Qt::Key_A, "a", Qt::NoModifier, true);
       },
       {{9, 1, 0}, {10, 0x61, 0}}},
      {"Alt", [&] { key(QEvent::KeyPress, Qt::Key_Alt, "", Qt::AltModifier); }, {}},
      {"Alt up", [&] { key(QEvent::KeyRelease, Qt::Key_Alt, ""); }, {}},
      {"Alt+F", [&] { key(QEvent::KeyPress, Qt::Key_F, "f", Qt::AltModifier); }, {}},
      {"F10", [&] { key(QEvent::KeyPress, Qt::Key_F10, ""); }, {}},
      {"Ctrl+Alt+Q", [&] { key(QEvent::KeyPress, Qt::Key_Q, "", Qt::AltModifier | Qt::ControlModifier); }, {{9, 17, 0}}},
      {"Ctrl+C", [&] { key(QEvent::KeyPress, Qt::Key_C, "\x03", Qt::ControlModifier); }, {{9, 3, 0}, {10, 3, 0}}},
      {"F1", [&] { key(QEvent::KeyPress, Qt::Key_F1, ""); }, {{9, 37, 0}}},
      {"F12", [&] { key(QEvent::KeyPress, Qt::Key_F12, ""); }, {{9, 48, 0}}},
      {"Escape", [&] { key(QEvent::KeyPress, Qt::Key_Escape, "\x1b"); }, {{9, 0, 0}, {10, 27, 0}}},
      {"Return", [&] { key(QEvent::KeyPress, Qt::Key_Return, "\r"); }, {{9, 61, 0}, {10, 13, 0}}},
      {"Control", [&] { key(QEvent::KeyPress, Qt::Key_Control, "", Qt::ControlModifier); }, {{9, 62, 0}}},
      {"Space", [&] { key(QEvent::KeyPress, Qt::Key_Space, " "); }, {{9, 63, 0}, {10, 32, 0}}},
      {"Insert", [&] { key(QEvent::KeyPress, Qt::Key_Insert, ""); }, {{9, 64, 0}}},
      {"0", [&] { key(QEvent::KeyPress, Qt::Key_0, "0"); }, {{9, 27, 0}, {10, 0x30, 0}}},
      {"keypad 0", [&] { key(QEvent::KeyPress, Qt::Key_0, "0", Qt::KeypadModifier); }, {{9, 64, 0}, {10, 0x30, 0}}},
      {"Left", [&] { key(QEvent::KeyPress, Qt::Key_Left, ""); }, {{9, 51, 0}}},
      {"e acute", [&] { key(QEvent::KeyPress, Qt::Key_Eacute, QString(QChar(0xE9))); }, {{9, 64, 0}, {10, 0xE9, 0}}},
      {"a surrogate pair", [&] { key(QEvent::KeyPress, Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x98\x80")); },
       {{9, 64, 0}, {10, 0xD83D, 0}, {10, 0xDE00, 0}}},
  };
  // Draining after each case ties every record to the event that made it.
  for (const Case& c : cases) {
    c.send();
    EXPECT_EQ(drain(), c.records) << c.what;
  }
  // The second argument says the key came from the keypad: Plus maps to VK_ADD there and to
  // another code elsewhere.
  EXPECT_EQ(vk_for_qt_key(Qt::Key_PageUp, false), kv::keys::VK_PRIOR);
  EXPECT_EQ(vk_for_qt_key(Qt::Key_Plus, true), kv::keys::VK_ADD);
  EXPECT_EQ(vk_for_qt_key(Qt::Key_Plus, false), 0xBB);
}

TEST_F(QtHostTest, PointerRecordsAndTheirCoordinates) {
  mouse(QEvent::MouseButtonPress, {300, 40}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {-5, -7}, Qt::NoButton, Qt::LeftButton);  // captured, left of and above the client
  mouse(QEvent::MouseButtonRelease, {-5, -7}, Qt::LeftButton, Qt::NoButton);
  mouse(QEvent::MouseButtonDblClick, {10, 30}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonPress, {1, 2}, Qt::RightButton, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, {1, 2}, Qt::RightButton, Qt::NoButton);
  mouse(QEvent::MouseButtonDblClick, {1, 2}, Qt::RightButton, Qt::RightButton);
  mouse(QEvent::MouseButtonPress, {3, 4}, Qt::MiddleButton, Qt::MiddleButton);
  mouse(QEvent::MouseButtonDblClick, {3, 4}, Qt::MiddleButton, Qt::MiddleButton);
  mouse(QEvent::MouseButtonRelease, {3, 4}, Qt::MiddleButton, Qt::NoButton);
  mouse(QEvent::MouseButtonPress, {3, 4}, Qt::BackButton, Qt::BackButton);
  // Eleven events give eight records: the right and middle double clicks and the Back button make
  // none. Negative coordinates pass through unchanged.
  EXPECT_EQ(drain(), (Records{{1, 300, 40}, {7, -5, -7}, {4, -5, -7}, {8, 10, 30}, {3, 1, 2}, {6, 1, 2}, {2, 3, 4}, {5, 3, 4}}));

  // Leaving the window is a record of its own; coming in is none (a move follows).
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w_, &leave);
  QEnterEvent enter(QPointF(5, 6), QPointF(5, 6), QPointF(w_->mapToGlobal(QPoint(5, 6))));
  QCoreApplication::sendEvent(w_, &enter);
  EXPECT_EQ(drain(), (Records{{kEventMouseLeave, 0, 0}}));

  // A wheel record packs the delta into the high half of a and the button and modifier flags into
  // the low half; b packs the screen position, y high and x low, 16 bits each. Here 120 is 0x0078,
  // and y 500 = 0x01F4 over x -3 = 0xFFFD gives 0x01F4FFFD.
  QWheelEvent up(QPointF(5, 6), QPointF(-3, 500), QPoint(), QPoint(0, 120), Qt::RightButton,
                 Qt::ShiftModifier | Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w_, &up);
  // A delta of -240 becomes 0xFF10 in a's high half and the screen point 40, 30 becomes
  // 0x001E0028; the local point 5, 6 plays no part.
  QWheelEvent down(QPointF(5, 6), QPointF(40, 30), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w_, &down);
  // A sideways turn makes no record, so only two come out.
  QWheelEvent sideways(QPointF(5, 6), QPointF(40, 30), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w_, &sideways);
  EXPECT_EQ(drain(), (Records{{13, static_cast<int32_t>(0x00780000u | kMkRight | kMkShift | kMkControl),
                               static_cast<int32_t>(0x01F4FFFDu)},
                              {13, static_cast<int32_t>(0xFF100000u), static_cast<int32_t>(0x001E0028u)}}));
}

TEST_F(QtHostTest, PaintingShowsThePresentedPictureAndMakesNoRecord) {
  // Rows are stride bytes apart, with 3 bytes per pixel as put writes them.
  const int stride = back_buffer_stride(kClientWidth);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * kClientHeight, 0);
  auto put = [&](int x, int y, uint32_t rgb) {
    // Rows are stored bottom-up, with y = 0 in the last row, and each pixel's bytes are in blue,
    // green, red order.
    uint8_t* p = &bits[static_cast<size_t>(kClientHeight - 1 - y) * stride + x * 3];
    p[0] = rgb & 0xFF;
    p[1] = (rgb >> 8) & 0xFF;
    p[2] = (rgb >> 16) & 0xFF;
  };
  for (int y = 0; y < kClientHeight; ++y)
    for (int x = 0; x < kClientWidth; ++x) put(x, y, y < 300 ? 0x204060 : 0xC08000);
  const BackBuffer buffer{bits.data(), kClientWidth, kClientHeight, stride};
  host_->present(buffer, {0, 0, kClientWidth, kClientHeight});
  put(700, 5, 0xFFFFFF);
  put(700, 6, 0x00FF00);
  host_->present(buffer, {700, 5, 701, 25});  // a 1 x 20 strip
  put(10, 10, 0xFF00FF);                      // changed but not presented
  host_->present(buffer, {-50, -50, 5, 5});    // clipped to the client
  const QImage shown = w_->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(822, 610));
  EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0x204060u);
  EXPECT_EQ(shown.pixel(821, 299) & 0xFFFFFF, 0x204060u) << "top rows come from the end of the buffer";
  EXPECT_EQ(shown.pixel(0, 609) & 0xFFFFFF, 0xC08000u);
  EXPECT_EQ(shown.pixel(700, 5) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shown.pixel(700, 6) & 0xFFFFFF, 0x00FF00u);
  // Point 10, 10 lies outside the clipped rectangle 0, 0 to 5, 5, so the window still shows the
  // colour from the first present.
  EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0x204060u);
  EXPECT_EQ(drain(), Records{}) << "a paint is no record";
}

TEST_F(QtHostTest, ShowActivationAndCloseRecords) {
  host_->show();
  // Lets Qt deliver the show and activation events, which the host turns into records.
  QCoreApplication::processEvents();
  Records got = drain();
  EXPECT_NE(std::find(got.begin(), got.end(), EventRecord{kEventPaint, 0, 0}), got.end()) << "first show";
  for (const EventRecord& r : got) EXPECT_TRUE(r.type == kEventPaint || r.type == kEventActivate) << r.type;
  // Hiding and then showing again checks that a later show queues no paint record.
  w_->hide();
  host_->show();
  QCoreApplication::processEvents();
  got = drain();
  EXPECT_EQ(std::count(got.begin(), got.end(), EventRecord{kEventPaint, 0, 0}), 0) << "only the first show paints";
  // activate also restores the window from the minimised state.
  host_->minimise();
  EXPECT_TRUE(w_->isMinimized());
  host_->activate();
  EXPECT_FALSE(w_->isMinimized());
  w_->close();
  got = drain();
  EXPECT_NE(std::find(got.begin(), got.end(), EventRecord{kEventEnd, 0, 0}), got.end());
}

TEST_F(QtHostTest, ClipboardDropsCarriageReturnsAndCursorShapes) {
  // The length counts UTF-16 units, four here; reading the text back shows the carriage return
  // dropped, so a CR LF pair becomes a single LF.
  EXPECT_EQ(put_clipboard_text(u"a\r\nb", 4), 1);
  EXPECT_EQ(std::u16string(get_clipboard_text()), u"a\nb");
  set_cursor_shape(kCursorHand);
  EXPECT_EQ(w_->cursor().shape(), Qt::PointingHandCursor);
  set_cursor_shape(kCursorArrow);
  EXPECT_EQ(w_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(QtHostTest, TimerQueuesOneRecordAtATime) {
  EXPECT_EQ(start_system_timer(10), 1);
  EventRecord r;
  // Blocks until the first tick arrives as a record.
  ASSERT_TRUE(host_->wait_record(r));
  EXPECT_EQ(r.type, kEventTimer);
  // Several periods pass while nobody takes records: one waits. Counted on
  // the host's clock, not in loop turns: a turn may end on another event.
  const uint64_t t0 = host_->now_ms();
  while (host_->now_ms() - t0 < 60) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  stop_system_timer();
  const Records got = drain();
  // About six 10 ms periods passed in those 60 ms, yet only one timer record is waiting.
  EXPECT_EQ(std::count(got.begin(), got.end(), EventRecord{kEventTimer, 0, 0}), 1);
  // The tick count is the host's clock: read between two readings of it.
  const uint32_t before = static_cast<uint32_t>(host_->now_ms());
  // Both clock readings are cut to 32 bits like the tick count, so the three values compare
  // directly.
  const uint32_t ticks = tick_count();
  const uint32_t after = static_cast<uint32_t>(host_->now_ms());
  EXPECT_LE(before, ticks);
  EXPECT_LE(ticks, after);
}

TEST_F(QtHostTest, RecordsPostedFromAnotherThreadWakeTheLoop) {
  // post_record is called off the Qt thread; wait_record on this thread must wake and return that
  // exact record.
  std::thread poster([&] { host_->post_record({kEventCommand, 30, 2}); });
  EventRecord r;
  ASSERT_TRUE(host_->wait_record(r));
  EXPECT_EQ(r, (EventRecord{kEventCommand, 30, 2}));
  poster.join();
}

}  // namespace
}  // namespace plenzo
