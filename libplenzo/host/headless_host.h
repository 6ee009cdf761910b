// A host without a window system, for tests and for running the shell in
// memory: the window is a record, input is injected, the clock is manual (or
// kv::clock), the clipboard and the cursor are fields, what is presented
// lands in an image that can be saved as PNG, and log lines are kept.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"

namespace kv::host {

class HeadlessHost : public Host {
 public:
  enum class Clock {
    Manual,  // starts at 0; moves only by advance(), sleep_ms() and run_until()
    System,  // kv::clock
  };
  explicit HeadlessHost(Clock clock = Clock::Manual, Rect screen = {0, 0, 1024, 768});
  ~HeadlessHost() override;

  struct Window {
    bool created = false;
    bool shown = false;
    bool minimised = false;
    int activations = 0;
    Rect client;  // screen coordinates
    std::u16string title;
    std::vector<Point> cut;
  };
  Window window() const;

  // --- Injection: records as the window would queue them; pointer helpers
  // also put the cursor at the matching screen position.
  void inject(const EventRecord& r) { post_record(r); }
  enum Button { kLeft, kMiddle, kRight };
  void mouse_down(Button b, int x, int y);
  void mouse_up(Button b, int x, int y);
  void click(int x, int y);  // left down and up
  void mouse_move(int x, int y);
  void mouse_leave();  // the pointer left the window: 19 (the cursor stays)
  void key_down(int vk, std::u16string_view text = {});  // 9, then one 10 per unit
  void key_up(int vk);
  void wheel(int delta, int screen_x, int screen_y, int32_t mk = 0);
  void command(int32_t id, int32_t value);
  void close();  // the window system closes the window: 0
  void set_control_down(bool down);

  // --- Clock
  // Moves the manual clock; a due timer queues its 14.
  void advance(uint64_t ms);
  // Fixes the local wall time now; it then runs with the host clock.
  void set_local_time(const LocalTime& t);
  // Runs `loop` (the shell's main loop) while the host answers records up to
  // `until_ms` on its clock: with the queue empty the manual clock jumps to
  // the next timer deadline within that time and queues 14. The loop sees no
  // further record once nothing is due by then; the manual clock ends at
  // `until_ms`. Answers the loop's result.
  int run_until(uint64_t until_ms, int (*loop)());
  bool timer_armed() const;
  uint32_t timer_period() const;

  // --- What was presented: the client area as RGB rows (top row first),
  // black until drawn, and the clipped rectangle of every present.
  uint32_t pixel(int x, int y) const;  // 0xRRGGBB
  std::vector<Rect> presented() const;
  void clear_presented();
  bool save_png(const std::string& path) const;

  int cursor_shape() const;
  void set_cursor_position(Point p);
  std::string log() const;
  size_t queued() const;
  std::vector<EventRecord> queue() const;

  // --- Host
  Rect available_area() override;
  bool create_window(const Rect& client) override;
  void set_title(std::u16string_view title) override;
  void show() override;
  void minimise() override;
  void activate() override;
  void move_window(int x, int y) override;
  Point window_position() override;
  void cut_pixels(const std::vector<Point>& pixels) override;
  void present(const BackBuffer& buffer, const Rect& area) override;
  Point cursor_position() override;
  bool control_down() override;
  void set_cursor(int id) override;
  void post_record(const EventRecord& record) override;
  bool wait_record(EventRecord& record) override;
  void start_timer(uint32_t ms) override;
  void stop_timer() override;
  uint64_t now_ms() override;
  LocalTime local_time() override;
  void sleep_ms(uint32_t ms) override;
  bool set_clipboard(std::u16string_view text) override;
  std::optional<std::u16string> clipboard() override;
  void write_log(std::string_view text) override;

 private:
  uint64_t now_locked() const;
  void fire_due_locked(uint64_t now);  // queues 14 when the timer is due
  void push_locked(const EventRecord& r);
  void pointer(int32_t type, int x, int y);

  mutable std::mutex m_;
  std::condition_variable arrived_;
  const Clock clock_;
  const Rect screen_;
  uint64_t manual_now_ = 0;
  uint64_t limit_ = 0;  // run_until's end; records wait no longer than this
  bool running_until_ = false;

  Window window_;
  std::deque<EventRecord> queue_;
  bool timer_waiting_ = false;  // a 14 is in the queue
  bool timer_armed_ = false;
  uint32_t period_ = 0;
  uint64_t deadline_ = 0;

  bool local_set_ = false;
  LocalTime local_base_;
  uint64_t local_base_ms_ = 0;

  std::vector<uint8_t> image_;  // RGB, kClientWidth x kClientHeight at most
  int image_w_ = 0, image_h_ = 0;
  std::vector<Rect> presented_;
  Point cursor_;
  int cursor_shape_ = kCursorArrow;
  bool control_ = false;
  std::optional<std::u16string> clipboard_;
  std::string log_;
};

}  // namespace kv::host
