// A UI library and an application that only record what the shell calls,
// in order, as short texts ("down 5 5", "frame", "run_timers").
#pragma once
#include <string>
#include <vector>

#include "libplenzo/host/headless_host.h"
#include "plenzo/shell/shell.h"

namespace plenzo::test {

// The entry points are captureless lambdas, so everything they record lives in static members.
// Nothing here clears calls, so each use starts from whatever earlier calls left in it.
struct Recorder {
  static inline std::vector<std::string> calls;
  // Returned unchanged by every run_timers call; tests set it before the shell asks.
  static inline int32_t next_timer = -1;  // what run_timers answers
  // render_init records its call and then answers this value.
  static inline int render_init_result = 0;
  // When this is null, or when its timer is not armed, run_timers records armed=0.
  static inline kv::host::HeadlessHost* host = nullptr;

  static void add(std::string s) { calls.push_back(std::move(s)); }
  static std::string xy(const char* what, int32_t a, int32_t b) {
    return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b);
  }
  // A fixed address that is never dereferenced here. The two entry points that check their stage
  // record bad stage for any other pointer.
  static kv::ui::Stage* stage() { return reinterpret_cast<kv::ui::Stage*>(0x5A6E); }

  static kv::ui::UiEntryPoints ui() {
    kv::ui::UiEntryPoints t;
    t.render_init = [] {
      add("render_init");
      return render_init_result;
    };
    t.render_exit = [] { add("render_exit"); };
    t.stage_init = [] { add("stage_init"); };
    t.stage_exit = [] { add("stage_exit"); };
    t.stage = &stage;
    t.set_right_button = [](kv::ui::Stage* s, int32_t on) { add(s == stage() ? "right " + std::to_string(on) : "bad stage"); };
    t.dispatch_mouse_down = [](kv::ui::Stage*, int32_t x, int32_t y) { add(xy("down", x, y)); };
    t.dispatch_mouse_up = [](kv::ui::Stage*, int32_t x, int32_t y) { add(xy("up", x, y)); };
    t.dispatch_double_click = [](kv::ui::Stage*, int32_t x, int32_t y) { add(xy("double", x, y)); };
    t.dispatch_mouse_move = [](kv::ui::Stage*, int32_t x, int32_t y, int32_t held) {
      add(xy("move", x, y) + " " + std::to_string(held));
    };
    t.dispatch_mouse_leave = [](kv::ui::Stage*, int32_t held) { add("leave " + std::to_string(held)); };
    t.dispatch_key_down = [](kv::ui::Stage*, int32_t k) { add("key_down " + std::to_string(k)); };
    t.dispatch_key_up = [](kv::ui::Stage*, int32_t k) { add("key_up " + std::to_string(k)); };
    t.dispatch_char = [](kv::ui::Stage*, int32_t u, int32_t h) { add(xy("char", u, h)); };
    t.dispatch_wheel = [](kv::ui::Stage*, int32_t a, int32_t b) { add(xy("wheel", a, b)); };
    t.set_key_state = [](int32_t k, int32_t d) { add(xy("state", k, d)); };
    t.run_timers = [] {
      // Records whether the host's timer is armed at the moment the shell runs timers.
      add(std::string("run_timers armed=") + (host && host->timer_armed() ? "1" : "0"));
      return next_timer;
    };
    t.create_back_buffer = [](kv::host::Host*) { add("create_back_buffer"); };
    t.destroy_back_buffer = [] { add("destroy_back_buffer"); };
    t.blit_back_buffer = [] { add("blit"); };
    t.stage_render_frame = [] { add("frame"); };
    t.stage_collect_deleted = [](kv::ui::Stage* s) { add(s == stage() ? "collect" : "bad stage"); };
    return t;
  }

  static AppEntryPoints app() {
    AppEntryPoints t;
    t.load_libraries = [] { add("load_libraries"); };
    t.set_trace = [](int32_t on) { add("trace " + std::to_string(on)); };
    t.set_force_2d = [](int32_t on) { add("2d " + std::to_string(on)); };
    t.build_main_window = [] { add("build_main_window"); };
    t.window_title = []() -> const char16_t* {
      add("window_title");
      // The title is a fixed UTF-16 literal, so the pointer stays valid after the call.
      return u"Map Title";
    };
    t.app_exit = [] { add("app_exit"); };
    t.command = [](int32_t id, int32_t value) { add(xy("command", id, value)); };
    t.leave_host_link = [] { add("leave_host_link"); };
    return t;
  }

  // The calls without the Control-key state that every pump stores first.
  static std::vector<std::string> without_control() {
    std::vector<std::string> out;
    // rfind from position 0 can only match at the start, so this drops exactly the entries that
    // begin with state 62 followed by a blank.
    for (const std::string& c : calls)
      if (c.rfind("state 62 ", 0) != 0) out.push_back(c);
    return out;
  }
  static int count(const std::string& what) {
    int n = 0;
    // Counts only whole-entry matches, so an entry such as down 5 5 does not count towards down.
    for (const std::string& c : calls) n += c == what;
    return n;
  }
};

}  // namespace plenzo::test
