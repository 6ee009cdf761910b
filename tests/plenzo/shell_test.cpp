// The shell over the headless host: key table, main loop and dispatch,
// window-procedure rules, timer, start-up and the loop's way out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "libplenzo/core/context/context.h"
#include "plenzo/shell/services.h"
#include "recording_ui.h"
#include "replace_checks.h"
#include "test_bitmaps.h"

using namespace kv::host;

namespace fs = std::filesystem;
using plenzo::test::Recorder;
using Calls = std::vector<std::string>;

namespace plenzo {
namespace {

// Recorder's state is static, so SetUp resets it, points it at this host, builds the shell over
// Recorder's tables and creates the main window. TearDown stops the timer before the shell goes.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::calls.clear();
    Recorder::next_timer = -1;
    Recorder::render_init_result = 0;
    Recorder::host = &host_;
    const kv::ui::UiEntryPoints ui = Recorder::ui();
    const AppEntryPoints app = Recorder::app();
    // The shell sits in an optional so that it is built after Recorder is set up and destroyed
    // before Recorder::host is cleared.
    shell_.emplace(ui, app);
    ASSERT_TRUE(create_main_window(host_));
  }
  void TearDown() override {
    // The timer is stopped while the shell still exists, so no timer is left armed into the next
    // test.
    stop_system_timer();
    shell_.reset();
    Recorder::host = nullptr;
  }
  HeadlessHost host_;
  kv::ui::Context ui_{{.host = &host_}};
  kv::ui::ContextScope scope_{ui_};
  ProgramSystem system_;  // the flags' "MULTI!!" sets its own
  std::optional<::plenzo::Shell> shell_;  // over the recording tables
};

TEST(KeyTable, VirtualKeysGiveTheUiKeyCodes) {
  // key_code reads the table, so build_key_table must run first.
  build_key_table();
  using namespace kv::keys;
  // Letters map to 1–26, digits to 27–36 and F1–F12 to 37–48. The navigation and modifier keys
  // take 49–63, Escape is 0, and everything else is kKeyOther (64). Lower-case 'a' is not a
  // virtual key.
  const std::pair<int, int> cases[] = {
      {'A', 1},          {'Z', 26},          {'0', 27},          {'9', 36},           {VK_F1, 37},
      {VK_F12, 48},      {VK_PRIOR, 49},     {VK_NEXT, 50},      {VK_LEFT, 51},       {VK_UP, 52},
      {VK_DOWN, 53},     {VK_RIGHT, 54},     {VK_TAB, 55},       {VK_SHIFT, 56},      {VK_HOME, 57},
      {VK_END, 58},      {VK_BACK, 59},      {VK_DELETE, 60},    {VK_RETURN, 61},     {VK_CONTROL, 62},
      {VK_SPACE, 63},    {VK_ESCAPE, 0},     {VK_INSERT, 64},    {VK_F12 + 1, 64},    {VK_MENU, 64},
      {VK_NUMPAD0, 64},  {'a', 64},          {0, 64},            {0xFF, 64},
  };
  for (auto [vk, code] : cases) EXPECT_EQ(key_code(vk), code) << "vk 0x" << std::hex << vk;
  int known = 0;
  // Counts codes that are not kKeyOther: 26 + 10 + 12 + 15 + Escape = 64.
  for (int v = 0; v < 256; ++v) known += key_code(v) != kKeyOther;
  EXPECT_EQ(known, 64) << "every other key is unknown";
}

TEST_F(Shell, LoopRendersOneFrameAfterEachRecordAndStopsAtZero) {
  start_system_timer(50);
  // next_timer is what run_timers answers, so the timer is re-armed at 120 ms after the timer
  // record.
  Recorder::next_timer = 120;
  host_.inject({kEventMouseMove, 5, 5});
  host_.inject({kEventMiddleDown, 1, 1});
  host_.inject({kEventTimer, 0, 0});
  // The end record makes main_loop answer 0. The move queued after it stays unread.
  host_.inject({kEventEnd, 0, 0});
  host_.inject({kEventMouseMove, 9, 9});
  EXPECT_EQ(main_loop(), 0);
  // Each of the three real records is followed by one frame and collect. The end record gets no
  // frame.
  EXPECT_EQ(Recorder::without_control(), (Calls{"move 5 5 0", "frame", "collect",  // the move
                                                "frame", "collect",               // the middle press reaches nothing
                                                "run_timers armed=0", "frame", "collect"}));
  // Four stores, one before each of the four records read, counting the end record.
  EXPECT_EQ(Recorder::count("state 62 0"), 4) << "the Control key is stored before every record";
  EXPECT_TRUE(host_.timer_armed());
  EXPECT_EQ(host_.timer_period(), 120u);
  EXPECT_EQ(host_.queue(), (std::vector<EventRecord>{{kEventMouseMove, 9, 9}})) << "records after 0 stay unread";
}

TEST_F(Shell, DispatchTable) {
  struct Case {
    EventRecord record;
    Calls calls;  // without the frame
  };
  // The cases run in order and share the shell's state: the press marks the button held until the
  // release. Key 'Q' gives code 17 and char 'q' gives 113. The wheel words pass through unchanged,
  // shown in decimal: 0x00780008 is 7864328 and 0x01000200 is 16777728.
  const Case cases[] = {
      {{kEventLeftDown, 300, 40}, {"down 300 40"}},
      {{kEventMouseMove, 7, 8}, {"move 7 8 1"}},  // held since the press
      {{kEventMouseLeave, 0, 0}, {"leave 1"}},     // the stage keeps the press
      {{kEventLeftUp, 300, 40}, {"up 300 40"}},
      {{kEventMouseMove, 7, 8}, {"move 7 8 0"}},
      {{kEventMouseLeave, 0, 0}, {"leave 0"}},
      {{kEventRightDown, 3, 4}, {"right 1", "down 3 4"}},  // the flag before the press
      {{kEventRightUp, 3, 4}, {"up 3 4", "right 0"}},     // and cleared after the release
      {{kEventMiddleUp, 3, 4}, {}},
      {{kEventDoubleClick, 5, 6}, {"double 5 6"}},
      {{kEventKeyDown, 'Q', 0}, {"state 17 1", "key_down 17"}},
      {{kEventChar, 'q', 0}, {"char 113 0"}},
      {{kEventKeyUp, 'Q', 0}, {"state 17 0", "key_up 17"}},
      {{kEventWheel, 0x00780008, 0x01000200}, {"wheel 7864328 16777728"}},
      {{kEventActivate, 0, 0}, {"blit"}},
      {{kEventPaint, 0, 0}, {"blit"}},
      {{kEventCommand, 31, 2}, {"command 31 2"}},
      {{kEventCommand, 0, 0}, {"command 0 0"}},  // any id reaches the application
      {{12, 1, 2}, {}},                           // not a record type: no frame either
      {{kEventMouseMove, -3, -4}, {"move -3 -4 0"}},
  };
  for (const Case& c : cases) {
    Recorder::calls.clear();
    host_.inject(c.record);
    main_loop();
    Calls want = c.calls;
    // Type 12 is no record type, so nothing is called, not even a frame.
    if (c.record.type != 12) {
      want.push_back("frame");
      want.push_back("collect");
    }
    EXPECT_EQ(Recorder::without_control(), want) << "type " << c.record.type << " a " << c.record.a;
  }
}

// A shell made while another lives is the one the loop runs on until it
// goes; each keeps its own mouse-button state.
TEST_F(Shell, ANewerShellIsCurrentWhileItLives) {
  ::plenzo::Shell* outer = current_shell();
  // The fixture's shell is current at the start.
  ASSERT_EQ(outer, &*shell_);
  host_.inject({kEventLeftDown, 300, 40});
  // This press leaves the outer shell's left button held.
  main_loop();  // the outer shell's button is held
  {
    // Building a shell makes it current at once.
    const ::plenzo::Shell inner(Recorder::ui(), Recorder::app());
    EXPECT_EQ(current_shell(), &inner);
    Recorder::calls.clear();
    host_.inject({kEventMouseMove, 7, 8});
    main_loop();
    EXPECT_EQ(Recorder::without_control(), (Calls{"move 7 8 0", "frame", "collect"})) << "no button held in this one";
  }
  // When the inner shell is destroyed the outer one is current again, and its held button comes
  // back with it.
  EXPECT_EQ(current_shell(), outer);
  Recorder::calls.clear();
  host_.inject({kEventMouseMove, 7, 8});
  main_loop();
  EXPECT_EQ(Recorder::without_control(), (Calls{"move 7 8 1", "frame", "collect"}));
}

TEST_F(Shell, ControlKeyStateIsStoredBeforeTheRecord) {
  host_.set_control_down(true);
  // The host queues both a key record and a char record. Control is stored before each of them,
  // and once more before the read that finds the queue empty. 'C' maps to code 3.
  host_.key_down('C', u"\x03");
  main_loop();
  EXPECT_EQ(Recorder::calls,
            (Calls{"state 62 1", "state 3 1", "key_down 3", "frame", "collect", "state 62 1", "char 3 0", "frame",
                   "collect", "state 62 1"}));
}

TEST_F(Shell, TimerRecordsFollowTheManualClockAndRunTimersAnswer) {
  // run_timers answers -1 (nothing pending): the timer stays stopped.
  start_system_timer(100);
  // SetUp made run_timers answer -1, so the single timer record ends the timer, and the clock
  // still runs on to the limit.
  EXPECT_EQ(host_.run_until(1000, main_loop), 0);
  EXPECT_EQ(Recorder::count("run_timers armed=0"), 1);
  EXPECT_FALSE(host_.timer_armed());
  EXPECT_EQ(host_.now_ms(), 1000u);

  // 100 each time: 14 at 1100, 1200, 1300 within 1350.
  Recorder::calls.clear();
  // Answering 100 each time re-arms the timer after every timer record.
  Recorder::next_timer = 100;
  start_system_timer(100);
  host_.run_until(1350, main_loop);
  EXPECT_EQ(Recorder::count("run_timers armed=0"), 3);
  EXPECT_TRUE(host_.timer_armed());

  // 0: not armed again.
  Recorder::next_timer = 0;
  // An answer of 0 leaves the timer off.
  host_.run_until(1500, main_loop);
  EXPECT_FALSE(host_.timer_armed());

  // However long the wait, one timer record waits at a time.
  start_system_timer(10);
  // At 10 ms, 1000 ms would give 100 ticks, but only one timer record is ever queued.
  host_.advance(1000);
  EXPECT_EQ(host_.queue(), (std::vector<EventRecord>{{kEventTimer, 0, 0}}));
  stop_system_timer();
  EXPECT_FALSE(host_.timer_armed());
}

TEST_F(Shell, SystemTimerArmingRules) {
  // Periods under 10 ms are raised to 10, and the call still answers 1.
  EXPECT_EQ(start_system_timer(5), 1);
  EXPECT_EQ(host_.timer_period(), 10u) << "the shortest period";
  EXPECT_EQ(start_system_timer(250), 1);
  EXPECT_EQ(host_.timer_period(), 250u) << "arming again replaces the period";
  // -1 answers 0 and disarms the timer, so no records come even after a long wait.
  EXPECT_EQ(start_system_timer(-1), 0);
  EXPECT_FALSE(host_.timer_armed()) << "-1 means never";
  host_.advance(100000);
  EXPECT_EQ(host_.queued(), 0u);
}

TEST_F(Shell, TitleBarMinimisesDragsAndStillReachesTheStage) {
  ASSERT_EQ(host_.window_position(), (Point{101, 79}));
  // The minimise box is the minimise sprite's face, 32 x 16 at (753, 26).
  host_.mouse_down(HeadlessHost::kLeft, 760, 30);
  main_loop();
  EXPECT_TRUE(host_.window().minimised);
  EXPECT_EQ(Recorder::without_control(), (Calls{"down 760 30", "frame", "collect"}));
  host_.mouse_up(HeadlessHost::kLeft, 760, 30);
  host_.mouse_move(770, 32);
  main_loop();
  EXPECT_EQ(host_.window_position(), (Point{101, 79})) << "no drag from the minimise box";
  // Restores the window for the checks that follow.
  host_.activate();
  // Above and below the face nothing is drawn of it: no minimising there.
  for (Point p : {Point{760, 25}, Point{760, 42}}) {
    host_.mouse_down(HeadlessHost::kLeft, p.x, p.y);
    host_.mouse_up(HeadlessHost::kLeft, p.x, p.y);
    main_loop();
    EXPECT_FALSE(host_.window().minimised) << p.y;
  }

  // A press in the title bar grabs the window; moves carry it along.
  host_.set_cursor(kCursorHand);
  // The press grabs the window at client (100, 10). The move to (150, 30) shifts it by (50, 20),
  // from (101, 79) to (151, 99).
  host_.mouse_down(HeadlessHost::kLeft, 100, 10);
  host_.mouse_move(150, 30);
  main_loop();
  EXPECT_EQ(host_.window_position(), (Point{151, 99}));
  // The window follows the pointer's screen position less the grab offset: 251 − 100 = 151 and 89
  // − 10 = 79.
  host_.set_cursor_position({251, 89});  // the pointer goes up 20 pixels, above the client
  host_.mouse_leave();                    // and out of the window: the drag goes on
  host_.inject({kEventMouseMove, 100, -10});
  main_loop();
  EXPECT_EQ(host_.window_position(), (Point{151, 79}));
  // After the release, moves no longer carry the window.
  host_.mouse_up(HeadlessHost::kLeft, 100, 10);
  host_.mouse_move(120, 10);
  main_loop();
  EXPECT_EQ(host_.window_position(), (Point{151, 79})) << "the release ends the drag";
  EXPECT_EQ(host_.cursor_shape(), kCursorArrow);

  // Below the title bar, and at x = 0, nothing moves.
  for (Point p : {Point{100, 26}, Point{0, 10}}) {
    host_.mouse_down(HeadlessHost::kLeft, p.x, p.y);
    host_.mouse_move(p.x + 40, p.y + 40);
    main_loop();
    EXPECT_EQ(host_.window_position(), (Point{151, 79})) << p.x << "," << p.y;
    host_.mouse_up(HeadlessHost::kLeft, p.x, p.y);
    main_loop();
  }
}

TEST_F(Shell, GlobalInitAndExitOrder) {
  // global_init clears all 64 key states, then calls render_init, stage_init and
  // build_main_window, in that order.
  EXPECT_EQ(shell_->global_init(), 0);
  Calls want;
  for (int i = 0; i < 64; ++i) want.push_back("state " + std::to_string(i) + " 0");
  want.insert(want.end(), {"render_init", "stage_init", "build_main_window"});
  EXPECT_EQ(Recorder::calls, want);
  Recorder::calls.clear();
  shell_->global_exit();
  // Teardown runs render, then app, then stage, which is not the reverse of the init order.
  EXPECT_EQ(Recorder::calls, (Calls{"render_exit", "app_exit", "stage_exit"}));

  Recorder::calls.clear();
  // A failing render_init is answered with -1, and nothing after it runs.
  Recorder::render_init_result = -1;
  EXPECT_EQ(shell_->global_init(), -1);
  EXPECT_EQ(Recorder::calls.back(), "render_init") << "nothing after a failed render_init";
}

TEST_F(Shell, CommandLineFlags) {
  struct Case {
    std::vector<const char*> args;
    Calls calls;
    bool multi;
  };
  // Flags must match exactly: same case, no trailing space. Up to two flags in one command line
  // all count.
  const Case cases[] = {
      {{"plenzo", "TRACE!!"}, {"trace 1"}, false},
      {{"plenzo", "2D!!", "MULTI!!"}, {"2d 1"}, true},
      {{"plenzo", "MULTI!!", "TRACE!!", "2D!!"}, {}, false},  // three arguments: none counts
      {{"plenzo", "trace!!"}, {}, false},
      {{"plenzo", "TRACE!! "}, {}, false},
      {{"plenzo"}, {}, false},
  };
  for (const Case& c : cases) {
    Recorder::calls.clear();
    // The multi-instance flag is reset before each case, so a case cannot see the flag from an
    // earlier one.
    system_.set_multi_instance(false);
    shell_->apply_command_line(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(Recorder::calls, c.calls) << c.args.size();
    if (c.multi) {
      EXPECT_TRUE(system_.multi_instance());
      // With multi-instance set, acquire_comm_lock answers 1 at once.
      EXPECT_EQ(acquire_comm_lock(), 1) << "the multi-instance flag answers at once";
    }
  }
}

TEST_F(Shell, ShellMainRunsStartUpLoopAndTeardown) {
  // A fresh host with a 1280 x 1024 screen and a manual clock.
  HeadlessHost fresh(HeadlessHost::Clock::Manual, {0, 0, 1280, 1024});
  kv::ui::Context fresh_ui({.host = &fresh});
  kv::ui::ContextScope fresh_scope(fresh_ui);
  // Recorder must point at the host that shell_main will use.
  Recorder::host = &fresh;
  // The close is queued first, so the loop reads it and ends before any other record.
  fresh.close();  // the window system closes the window once the loop runs
  const char* argv[] = {"plenzo", "TRACE!!"};
  EXPECT_EQ(shell_->shell_main(2, argv), 0);
  const HeadlessHost::Window w = fresh.window();
  // The client is centred on the screen: (1280 − 822) / 2 = 229 and (1024 − 610) / 2 = 207.
  EXPECT_EQ(w.client, (Rect{229, 207, 229 + 822, 207 + 610}));
  EXPECT_EQ(w.title, u"Map Title");
  EXPECT_TRUE(w.shown);
  // The expected order is: libraries, flags, back buffer, global init, title, one loop read
  // storing Control, global exit, then the back buffer goes.
  Calls want = {"load_libraries", "trace 1", "create_back_buffer"};
  for (int i = 0; i < 64; ++i) want.push_back("state " + std::to_string(i) + " 0");
  want.insert(want.end(), {"render_init", "stage_init", "build_main_window", "window_title", "state 62 0",
                           "render_exit", "app_exit", "stage_exit", "destroy_back_buffer"});
  EXPECT_EQ(Recorder::calls, want);
  EXPECT_EQ(fresh.queue(), (std::vector<EventRecord>{{kEventActivate, 0, 0}, {kEventPaint, 0, 0}}))
      << "the close came first";
}

TEST_F(Shell, ShellMainFailures) {
  // No window: -1 before the UI starts.
  struct NoWindow : HeadlessHost {
    // A host whose window cannot be created.
    bool create_window(const Rect&) override { return false; }
  } no_window;
  const char* argv[] = {"plenzo"};
  {
    kv::ui::Context context({.host = &no_window});
    kv::ui::ContextScope current(context);
    EXPECT_EQ(shell_->shell_main(1, argv), -1);
  }
  // Only the libraries load before the failure.
  EXPECT_EQ(Recorder::calls, (Calls{"load_libraries"}));

  // render_init fails: the line goes to the debug log (seen once the console is open).
  HeadlessHost h;
  kv::ui::Context context({.host = &h});
  kv::ui::ContextScope current(context);
  // The console is opened so that the error line reaches the host log.
  create_debug_console(nullptr);
  open_debug_console(1);
  Recorder::render_init_result = -1;
  EXPECT_EQ(shell_->shell_main(1, argv), -1);
  EXPECT_EQ(h.log(), "globalInit error\n");
  // The window is never shown when start-up fails.
  EXPECT_FALSE(h.window().shown);
  // Frees the console so that later logging does not reach a console.
  free_debug_console();
}

TEST_F(Shell, MaskCutsPureRedInTheTopCornersOnly) {
  const fs::path dir = fs::temp_directory_path() / ("kv-mask-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const auto& pixels = test::kMaskPixels;
  const std::vector<Point>& want = test::kMaskCut;
  // Both row orders must give the same cut, so the reader handles a negative height.
  for (bool top_down : {false, true}) {
    const std::string path = (dir / (top_down ? "down.bmp" : "up.bmp")).string();
    test::write_mask(path, 822, 8, top_down, pixels);
    // Only exact pure red counts. The off red at (1, 1) stays, and the red at (4, 0), (0, 4) and
    // (817, 1) lies outside the 4 x 4 corner squares.
    auto cut = mask_cut_pixels(path, 0x0000FF, kClientWidth);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(*cut, want) << (top_down ? "top-down" : "bottom-up");
  }
  // Through a path in the old form, onto the host's window.
  setenv("KESTRAVON_DRIVES", ("Q=" + dir.string()).c_str(), 1);
  // The old-style path goes through the drive mapping. The answer, 4, is the number of pixels cut.
  EXPECT_EQ(shape_window_corners(host_, u"Q:\\up.bmp", 0x0000FF), 4);
  EXPECT_EQ(host_.window().cut, want);
  unsetenv("KESTRAVON_DRIVES");

  // No mask, or not a 24-bit one: nothing is cut.
  EXPECT_EQ(shape_window_corners(host_, (dir / "none.bmp").u16string().c_str(), 0x0000FF), -1);
  std::ofstream(dir / "bad.bmp") << "BM not a bitmap";
  // A file with a BMP tag but no valid header yields no result.
  EXPECT_FALSE(mask_cut_pixels((dir / "bad.bmp").string(), 0x0000FF, kClientWidth).has_value());
  fs::remove_all(dir);
}

TEST_F(Shell, HeadlessPresentClipsAndKeepsThePicture) {
  // A 830 x 620 buffer (bigger than the client) whose pixel (x, y) is (x, y, 0x80) mod 256.
  const int w = 830, h = 620, stride = back_buffer_stride(w);
  ASSERT_EQ(back_buffer_stride(822), 2468);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stored bottom-up, so picture row y lives at row h − 1 − y.
      uint8_t* p = &bits[static_cast<size_t>(h - 1 - y) * stride + x * 3];
      p[0] = 0x80;
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x);
    }
  // Rectangles are clipped to the 822 x 610 client. (-5, 600, 20, 700) becomes (0, 600, 20, 610),
  // (815, -3, 900, 2) becomes (815, 0, 822, 2), and the third is dropped entirely.
  host_.present({bits.data(), w, h, stride}, {-5, 600, 20, 700});
  host_.present({bits.data(), w, h, stride}, {815, -3, 900, 2});
  host_.present({bits.data(), w, h, stride}, {900, 0, 910, 10});  // nothing left
  EXPECT_EQ(host_.presented(), (std::vector<Rect>{{0, 600, 20, 610}, {815, 0, 822, 2}}));
  // pixel packs red << 16 | green << 8 | blue. At (0, 600), 600 mod 256 = 0x58, giving 0x005880.
  // At (19, 609) it is 0x13 and 0x61, and at (821, 1) it is 821 mod 256 = 0x35.
  EXPECT_EQ(host_.pixel(0, 600), 0x005880u);
  EXPECT_EQ(host_.pixel(19, 609), 0x136180u);
  EXPECT_EQ(host_.pixel(821, 1), 0x350180u);
  EXPECT_EQ(host_.pixel(20, 600), 0u) << "outside what was presented";
  const fs::path png = fs::temp_directory_path() / ("kv-present-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(host_.save_png(png.string()));
  std::ifstream in(png, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  // Bytes 1 to 3 of a PNG signature spell "PNG".
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  fs::remove(png);
  const auto faults =
      kv::test::replace_faults([&](const std::string& path) { return host_.save_png(path); }, "shot.png");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

}  // namespace
}  // namespace plenzo
