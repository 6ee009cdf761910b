// Which window system Qt can reach, checked before Qt starts: Qt aborts when
// its platform plugin cannot connect.
#pragma once
#include <string>

namespace kv::qtapp {

class DisplayProbe {
 public:
  DisplayProbe() = default;
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;
  // Keeps the X connection open until Qt has its own: an X server resets
  // when its last client leaves, and Qt must not meet that.
  ~DisplayProbe();

  // True when Qt can start: QT_QPA_PLATFORM names a plugin that needs no
  // server, or "wayland" with a Wayland server there, or an X display:
  // DISPLAY, else on a Wayland session the user's XWayland, which then goes
  // into DISPLAY (Qt is told to use it). Else false with `why` saying what
  // is missing.
  bool open(std::string& why);

 private:
  bool connect_x(const char* display, bool need_xwayland);

  void* lib_ = nullptr;
  void* conn_ = nullptr;
};

}  // namespace kv::qtapp
