// The host on a Qt 6 window: a frameless widget whose mask cuts the corner
// pixels, painted from the last presented image, and whose input becomes
// records the way the old window procedure received messages.
#pragma once
#include <memory>

#include "libplenzo/host/host.h"

class QWidget;

namespace plenzo {

class QtHost : public kv::host::Host {
 public:
  // Starts Qt. Without a usable display: one line on standard error and null
  // (never Qt's abort). `argc` must outlive the host.
  static std::unique_ptr<QtHost> open(int& argc, char** argv);
  ~QtHost() override;

  QWidget* widget() const;  // the window once created (tests)

  kv::host::Rect available_area() override;
  bool create_window(const kv::host::Rect& client) override;
  void set_title(std::u16string_view title) override;
  void show() override;
  void minimise() override;
  void activate() override;
  void move_window(int x, int y) override;
  kv::host::Point window_position() override;
  void cut_pixels(const std::vector<kv::host::Point>& pixels) override;
  void present(const kv::host::BackBuffer& buffer, const kv::host::Rect& area) override;
  kv::host::Point cursor_position() override;
  bool control_down() override;
  void set_cursor(int id) override;
  void post_record(const kv::host::EventRecord& record) override;
  bool wait_record(kv::host::EventRecord& record) override;
  void start_timer(uint32_t ms) override;
  void stop_timer() override;
  uint64_t now_ms() override;
  kv::host::LocalTime local_time() override;
  void sleep_ms(uint32_t ms) override;
  bool set_clipboard(std::u16string_view text) override;
  std::optional<std::u16string> clipboard() override;

  struct Impl;

 private:
  QtHost();
  std::unique_ptr<Impl> p_;
};

}  // namespace plenzo
