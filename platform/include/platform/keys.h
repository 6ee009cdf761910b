// Keystrokes typed into the active window: a process-wide key sink that
// takes virtual-key down and up events (keybd_event) and answers the state
// of a key (GetKeyState).
//
// The default sink types through the X Test extension when DISPLAY names a
// display it can open; otherwise it drops every key and warns once on
// standard error. RecorderKeySink keeps the
// events and simulates the Caps Lock toggle, for tests.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kv::keys {

// Windows virtual-key codes: what key events take and what window hosts put
// into key records.
constexpr uint8_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
                  VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
                  VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                  VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A,
                  VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2 = 0x71,
                  VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78,
                  VK_F10 = 0x79, VK_F12 = 0x7B, VK_F24 = 0x87, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0,
                  VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
                  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
                  VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD,
                  VK_OEM_7 = 0xDE;
// Letters and digits are their ASCII upper-case codes ('A' .. 'Z', '0' .. '9').

// key_state() bits.
constexpr uint16_t kKeyToggled = 0x0001;  // a toggle key (Caps Lock) is on
constexpr uint16_t kKeyDown = 0x8000;     // the key is held

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void key(uint8_t vk, bool down) = 0;
  virtual uint16_t key_state(uint8_t vk) = 0;
};

// Installs the process-wide sink; null puts the default sink back.
void set_key_sink(std::shared_ptr<KeySink> sink);
std::shared_ptr<KeySink> key_sink();

// One key event through the current sink.
void key_event(uint8_t vk, bool down);
// The state of a key from the current sink.
uint16_t key_state(uint8_t vk);

// Test sink: records every event; Caps Lock toggles on each press and counts
// as held between its press and release.
class RecorderKeySink : public KeySink {
 public:
  struct Event {
    uint8_t vk;
    bool down;
    bool operator==(const Event&) const = default;
  };
  explicit RecorderKeySink(bool caps_lock_on = false) : caps_on_(caps_lock_on) {}

  void key(uint8_t vk, bool down) override;
  uint16_t key_state(uint8_t vk) override;

  std::vector<Event> events() const;
  void clear();
  bool caps_lock_on() const;

 private:
  mutable std::mutex m_;
  std::vector<Event> events_;
  bool caps_on_;
  bool caps_held_ = false;
};

}  // namespace kv::keys
