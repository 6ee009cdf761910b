// The in-memory host.
#include "libplenzo/host/headless_host.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/replace_file.h"

namespace kv::host {

namespace {

// 8-bit RGB rows, top row first.
bool write_png(FILE* f, int w, int h, const uint8_t* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports a failure by jumping back to this setjmp with a non-zero value, so any error in
  // the writes below frees both structs here and answers false.
  if (!info || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed with no padding, w * 3 bytes each. For w = 822, row 2 starts at byte 4932. The
  // cast only meets png_write_row's non-const parameter.
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * w * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

HeadlessHost::HeadlessHost(Clock clock, Rect screen) : clock_(clock), screen_(screen) {}

HeadlessHost::~HeadlessHost() = default;

HeadlessHost::Window HeadlessHost::window() const {
  std::lock_guard<std::mutex> lock(m_);
  return window_;
}

// The caller holds m_. A manual clock answers only what advance, sleep_ms, run_until and
// wait_record's jumps have set.
uint64_t HeadlessHost::now_locked() const { return clock_ == Clock::Manual ? manual_now_ : kv::clock::now_ms(); }

void HeadlessHost::push_locked(const EventRecord& r) {
  // Timer records coalesce: while one 14 waits in the queue, later ones are dropped. wait_record
  // clears timer_waiting_ when it hands that record out.
  if (r.type == kEventTimer) {
    if (timer_waiting_) return;  // at most one waits, as with the window system's timer
    timer_waiting_ = true;
  }
  queue_.push_back(r);
  // Wakes a wait_record that is blocked on the system clock.
  arrived_.notify_all();
}

void HeadlessHost::fire_due_locked(uint64_t now) {
  if (!timer_armed_ || now < deadline_) return;
  push_locked({kEventTimer, 0, 0});
  // A period of 0 counts as 1, so the division is defined and the deadline still moves past now.
  const uint64_t period = std::max<uint32_t>(period_, 1);
  // The deadline skips every missed period, and only one record is queued for them. Deadline 100,
  // period 30, now 170: 70 / 30 + 1 = 3, so the deadline becomes 190.
  deadline_ += period * ((now - deadline_) / period + 1);
}

void HeadlessHost::pointer(int32_t type, int x, int y) {
  std::lock_guard<std::mutex> lock(m_);
  // The cursor is kept in screen coordinates, the client origin plus the client offset, while the
  // record carries the client offset.
  cursor_ = {window_.client.left + x, window_.client.top + y};
  push_locked({type, x, y});
}

void HeadlessHost::mouse_down(Button b, int x, int y) {
  pointer(b == kLeft ? kEventLeftDown : b == kMiddle ? kEventMiddleDown : kEventRightDown, x, y);
}

void HeadlessHost::mouse_up(Button b, int x, int y) {
  pointer(b == kLeft ? kEventLeftUp : b == kMiddle ? kEventMiddleUp : kEventRightUp, x, y);
}

void HeadlessHost::click(int x, int y) {
  mouse_down(kLeft, x, y);
  mouse_up(kLeft, x, y);
}

void HeadlessHost::mouse_move(int x, int y) { pointer(kEventMouseMove, x, y); }

void HeadlessHost::mouse_leave() { inject({kEventMouseLeave, 0, 0}); }

void HeadlessHost::key_down(int vk, std::u16string_view text) {
  std::lock_guard<std::mutex> lock(m_);
  // Everything is queued under one lock, so no record from another thread lands between the
  // key-down and its 10s.
  push_locked({kEventKeyDown, vk, 0});
  for (char16_t u : text) push_locked({kEventChar, u, 0});
}

void HeadlessHost::key_up(int vk) { post_record({kEventKeyUp, vk, 0}); }

void HeadlessHost::wheel(int delta, int screen_x, int screen_y, int32_t mk) {
  std::lock_guard<std::mutex> lock(m_);
  cursor_ = {screen_x, screen_y};
  // Each half keeps only the low 16 bits. A delta of -120 becomes 0xFF88 in the high half of a; b
  // holds y high and x low.
  const uint32_t a = (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | static_cast<uint16_t>(mk);
  const uint32_t b = (static_cast<uint32_t>(static_cast<uint16_t>(screen_y)) << 16) | static_cast<uint16_t>(screen_x);
  push_locked({kEventWheel, static_cast<int32_t>(a), static_cast<int32_t>(b)});
}

void HeadlessHost::command(int32_t id, int32_t value) { post_record({kEventCommand, id, value}); }

void HeadlessHost::close() {
  std::lock_guard<std::mutex> lock(m_);
  window_.shown = false;
  push_locked({kEventEnd, 0, 0});
}

void HeadlessHost::set_control_down(bool down) {
  std::lock_guard<std::mutex> lock(m_);
  control_ = down;
}

void HeadlessHost::advance(uint64_t ms) {
  std::lock_guard<std::mutex> lock(m_);
  // With the system clock, advance does nothing.
  if (clock_ != Clock::Manual) return;
  manual_now_ += ms;
  fire_due_locked(manual_now_);
}

void HeadlessHost::set_local_time(const LocalTime& t) {
  std::lock_guard<std::mutex> lock(m_);
  local_set_ = true;
  local_base_ = t;
  // local_time later adds the host-clock milliseconds elapsed since this call to t.
  local_base_ms_ = now_locked();
}

int HeadlessHost::run_until(uint64_t until_ms, int (*loop)()) {
  {
    std::lock_guard<std::mutex> lock(m_);
    limit_ = until_ms;
    running_until_ = true;
  }
  const int result = loop ? loop() : 0;
  std::lock_guard<std::mutex> lock(m_);
  running_until_ = false;
  // Once the loop has returned, a timer this jump makes due is only queued, for a later
  // wait_record.
  if (clock_ == Clock::Manual && manual_now_ < until_ms) {
    manual_now_ = until_ms;
    fire_due_locked(manual_now_);
  }
  return result;
}

bool HeadlessHost::timer_armed() const {
  std::lock_guard<std::mutex> lock(m_);
  return timer_armed_;
}

uint32_t HeadlessHost::timer_period() const {
  std::lock_guard<std::mutex> lock(m_);
  return period_;
}

uint32_t HeadlessHost::pixel(int x, int y) const {
  std::lock_guard<std::mutex> lock(m_);
  // Outside the image the answer is 0, the same as a black pixel.
  if (x < 0 || y < 0 || x >= image_w_ || y >= image_h_) return 0;
  const uint8_t* p = &image_[(static_cast<size_t>(y) * image_w_ + x) * 3];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

std::vector<Rect> HeadlessHost::presented() const {
  std::lock_guard<std::mutex> lock(m_);
  return presented_;
}

void HeadlessHost::clear_presented() {
  std::lock_guard<std::mutex> lock(m_);
  presented_.clear();
}

bool HeadlessHost::save_png(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_);
  if (image_w_ <= 0 || image_h_ <= 0) return false;
  char* bytes = nullptr;
  size_t size = 0;
  // PNG bytes go to a memory stream first. bytes and size are only final after fclose, and then
  // replace_file writes the file in one piece.
  FILE* f = ::open_memstream(&bytes, &size);
  if (!f) return false;
  bool ok = write_png(f, image_w_, image_h_, image_.data());
  ok = std::fclose(f) == 0 && ok && kv::replace_file::replace(path, std::string_view(bytes, size));
  // bytes is freed whether the write succeeded or not.
  std::free(bytes);
  return ok;
}

int HeadlessHost::cursor_shape() const {
  std::lock_guard<std::mutex> lock(m_);
  return cursor_shape_;
}

void HeadlessHost::set_cursor_position(Point p) {
  std::lock_guard<std::mutex> lock(m_);
  cursor_ = p;
}

std::string HeadlessHost::log() const {
  std::lock_guard<std::mutex> lock(m_);
  return log_;
}

size_t HeadlessHost::queued() const {
  std::lock_guard<std::mutex> lock(m_);
  return queue_.size();
}

std::vector<EventRecord> HeadlessHost::queue() const {
  std::lock_guard<std::mutex> lock(m_);
  return {queue_.begin(), queue_.end()};
}

Rect HeadlessHost::available_area() { return screen_; }

bool HeadlessHost::create_window(const Rect& client) {
  std::lock_guard<std::mutex> lock(m_);
  if (client.empty()) return false;
  window_.created = true;
  window_.client = client;
  image_w_ = client.width();
  image_h_ = client.height();
  // The image starts black at the client size and is not resized by move_window.
  image_.assign(static_cast<size_t>(image_w_) * image_h_ * 3, 0);
  return true;
}

void HeadlessHost::set_title(std::u16string_view title) {
  std::lock_guard<std::mutex> lock(m_);
  window_.title = title;
}

void HeadlessHost::show() {
  std::lock_guard<std::mutex> lock(m_);
  // The paint record follows only the very first show. An activate before it counts as an earlier
  // appearance and suppresses the paint.
  const bool first = !window_.shown && window_.activations == 0;
  window_.shown = true;
  window_.minimised = false;
  ++window_.activations;
  push_locked({kEventActivate, 0, 0});
  if (first) push_locked({kEventPaint, 0, 0});
}

void HeadlessHost::minimise() {
  std::lock_guard<std::mutex> lock(m_);
  window_.minimised = true;
}

void HeadlessHost::activate() {
  std::lock_guard<std::mutex> lock(m_);
  window_.minimised = false;
  ++window_.activations;
  push_locked({kEventActivate, 0, 0});
}

void HeadlessHost::move_window(int x, int y) {
  std::lock_guard<std::mutex> lock(m_);
  const int w = window_.client.width(), h = window_.client.height();
  window_.client = {x, y, x + w, y + h};
}

Point HeadlessHost::window_position() {
  std::lock_guard<std::mutex> lock(m_);
  return {window_.client.left, window_.client.top};
}

void HeadlessHost::cut_pixels(const std::vector<Point>& pixels) {
  std::lock_guard<std::mutex> lock(m_);
  window_.cut = pixels;
}

void HeadlessHost::present(const BackBuffer& buffer, const Rect& area) {
  std::lock_guard<std::mutex> lock(m_);
  if (!buffer.bits) return;
  // The area is clamped to the buffer and to the image. Area {-5, 10, 900, 20}, with a buffer and
  // image 822 wide, becomes {0, 10, 822, 20}.
  const Rect r{std::max(area.left, 0), std::max(area.top, 0),
               std::min({area.right, buffer.width, image_w_}), std::min({area.bottom, buffer.height, image_h_})};
  if (r.empty()) return;
  for (int y = r.top; y < r.bottom; ++y) {
    // Back-buffer rows are stored bottom row first, so client row y reads buffer row height - 1 -
    // y. Blue and red swap in the copy.
    const uint8_t* src = buffer.bits + static_cast<size_t>(buffer.height - 1 - y) * buffer.stride + r.left * 3;
    uint8_t* dst = &image_[(static_cast<size_t>(y) * image_w_ + r.left) * 3];
    for (int x = r.left; x < r.right; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  // The clipped rectangle is recorded, not the requested one.
  presented_.push_back(r);
}

Point HeadlessHost::cursor_position() {
  std::lock_guard<std::mutex> lock(m_);
  return cursor_;
}

bool HeadlessHost::control_down() {
  std::lock_guard<std::mutex> lock(m_);
  return control_;
}

void HeadlessHost::set_cursor(int id) {
  std::lock_guard<std::mutex> lock(m_);
  cursor_shape_ = id;
}

void HeadlessHost::post_record(const EventRecord& record) {
  std::lock_guard<std::mutex> lock(m_);
  push_locked(record);
}

bool HeadlessHost::wait_record(EventRecord& record) {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    const uint64_t now = now_locked();
    // Due timers are checked before every look at the queue, so a manual jump below queues its 14
    // on the next turn.
    fire_due_locked(now);
    if (!queue_.empty()) {
      record = queue_.front();
      queue_.pop_front();
      if (record.type == kEventTimer) timer_waiting_ = false;
      return true;
    }
    // Outside run_until the limit is now, so an empty queue with nothing due answers false at once
    // rather than blocking.
    const uint64_t limit = running_until_ ? limit_ : now;
    if (clock_ == Clock::Manual) {
      // The manual clock never waits. It jumps to the armed deadline if that lies within the
      // limit, else the host reports that no record will come.
      if (!timer_armed_ || deadline_ > limit) return false;
      manual_now_ = std::max(manual_now_, deadline_);  // jump to the next deadline
      continue;
    }
    if (now >= limit) return false;
    const uint64_t until = timer_armed_ ? std::min(limit, deadline_) : limit;
    // The wait ends at the limit, at the deadline, or when a record arrives. It is capped to fit
    // the 32-bit wait, and any wake just runs the loop again.
    arrived_.wait_until(lock, kv::clock::deadline(static_cast<uint32_t>(std::min<uint64_t>(until - now, 0xFFFFFFFEu))));
  }
}

void HeadlessHost::start_timer(uint32_t ms) {
  std::lock_guard<std::mutex> lock(m_);
  timer_armed_ = true;
  period_ = ms;
  // The first record comes `ms` after this call. A zero ms is due at the next wait_record.
  deadline_ = now_locked() + ms;
}

void HeadlessHost::stop_timer() {
  std::lock_guard<std::mutex> lock(m_);
  timer_armed_ = false;
}

uint64_t HeadlessHost::now_ms() {
  std::lock_guard<std::mutex> lock(m_);
  return now_locked();
}

LocalTime HeadlessHost::local_time() {
  std::lock_guard<std::mutex> lock(m_);
  // Without set_local_time the real local wall time is answered.
  if (!local_set_) return kv::local_time_now();
  return kv::add_ms(local_base_, static_cast<int64_t>(now_locked() - local_base_ms_));
}

void HeadlessHost::sleep_ms(uint32_t ms) {
  // On the manual clock a sleep returns at once after moving the clock, which may queue a timer
  // record.
  if (clock_ == Clock::Manual)
    advance(ms);
  else
    kv::clock::sleep(ms);
}

bool HeadlessHost::set_clipboard(std::u16string_view text) {
  std::lock_guard<std::mutex> lock(m_);
  // Setting the clipboard never fails here. Until the first set, clipboard() answers nullopt.
  clipboard_ = std::u16string(text);
  return true;
}

std::optional<std::u16string> HeadlessHost::clipboard() {
  std::lock_guard<std::mutex> lock(m_);
  return clipboard_;
}

void HeadlessHost::write_log(std::string_view text) {
  std::lock_guard<std::mutex> lock(m_);
  // Log text is kept in memory for log() instead of going to standard error.
  log_.append(text);
}

}  // namespace kv::host
