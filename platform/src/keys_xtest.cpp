// Keystrokes through the X Test extension. libX11 and libXtst are loaded
// when the sink is first opened, so neither the build nor a machine without
// X needs them; their few entry points are declared here for the same reason.
#include "keys_xtest.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace kv::keys {

namespace {

// X keysyms (X11/keysymdef.h); stable protocol values.
constexpr uint32_t XK_BackSpace = 0xFF08, XK_Tab = 0xFF09, XK_Return = 0xFF0D, XK_Pause = 0xFF13, XK_Escape = 0xFF1B,
                   XK_Home = 0xFF50, XK_Left = 0xFF51, XK_Up = 0xFF52, XK_Right = 0xFF53, XK_Down = 0xFF54,
                   XK_Prior = 0xFF55, XK_Next = 0xFF56, XK_End = 0xFF57, XK_Insert = 0xFF63, XK_Num_Lock = 0xFF7F,
                   XK_KP_Multiply = 0xFFAA, XK_KP_Add = 0xFFAB, XK_KP_Subtract = 0xFFAD, XK_KP_Decimal = 0xFFAE,
                   XK_KP_Divide = 0xFFAF, XK_KP_0 = 0xFFB0, XK_F1 = 0xFFBE, XK_Shift_L = 0xFFE1, XK_Shift_R = 0xFFE2,
                   XK_Control_L = 0xFFE3, XK_Control_R = 0xFFE4, XK_Caps_Lock = 0xFFE5, XK_Alt_L = 0xFFE9,
                   XK_Alt_R = 0xFFEA, XK_Delete = 0xFFFF;

// Xlib types, as far as these calls need them.
struct Display;
using Window = unsigned long;
using KeySym = unsigned long;
using Bool = int;

struct XApi {
  Display* (*open_display)(const char*);
  int (*close_display)(Display*);
  int (*flush)(Display*);
  unsigned char (*keysym_to_keycode)(Display*, KeySym);
  int (*query_keymap)(Display*, char[32]);
  Window (*default_root_window)(Display*);
  Bool (*query_pointer)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);
  Bool (*query_extension)(Display*, int*, int*, int*, int*);
  int (*fake_key_event)(Display*, unsigned int, Bool, unsigned long);
};

constexpr unsigned int kLockMask = 1u << 1;  // Caps Lock in the core modifier state

template <typename F>
bool resolve(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

// The libraries stay loaded for the life of the process: Xlib registers
// handlers that must not outlive its code.
bool load_x(XApi& x, std::string& why) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) {
    why = "libX11.so.6 is not installed";
    return false;
  }
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xtst) {
    why = "libXtst.so.6 is not installed";
    return false;
  }
  if (!resolve(x11, "XOpenDisplay", x.open_display) || !resolve(x11, "XCloseDisplay", x.close_display) ||
      !resolve(x11, "XFlush", x.flush) || !resolve(x11, "XKeysymToKeycode", x.keysym_to_keycode) ||
      !resolve(x11, "XQueryKeymap", x.query_keymap) || !resolve(x11, "XDefaultRootWindow", x.default_root_window) ||
      !resolve(x11, "XQueryPointer", x.query_pointer) || !resolve(xtst, "XTestQueryExtension", x.query_extension) ||
      !resolve(xtst, "XTestFakeKeyEvent", x.fake_key_event)) {
    why = "libX11/libXtst lack an expected function";
    return false;
  }
  return true;
}

class XTestKeySink : public KeySink {
 public:
  XTestKeySink(const XApi& x, Display* d) : x_(x), d_(d) {}
  ~XTestKeySink() override { x_.close_display(d_); }

  void key(uint8_t vk, bool down) override {
    std::lock_guard<std::mutex> lock(m_);
    const unsigned int code = keycode(vk);
    if (code == 0) return;  // no such key on this keyboard
    x_.fake_key_event(d_, code, down ? 1 : 0, 0);
    x_.flush(d_);
  }

  uint16_t key_state(uint8_t vk) override {
    std::lock_guard<std::mutex> lock(m_);
    uint16_t state = 0;
    if (const unsigned int code = keycode(vk)) {
      char keys[32] = {};
      x_.query_keymap(d_, keys);
      if (keys[code / 8] & (1 << (code % 8))) state |= kKeyDown;
    }
    if (vk == VK_CAPITAL) {
      Window root = 0, child = 0;
      int rx = 0, ry = 0, wx = 0, wy = 0;
      unsigned int mask = 0;
      x_.query_pointer(d_, x_.default_root_window(d_), &root, &child, &rx, &ry, &wx, &wy, &mask);
      if (mask & kLockMask) state |= kKeyToggled;
    }
    return state;
  }

 private:
  unsigned int keycode(uint8_t vk) {
    const uint32_t sym = keysym_for_vk(vk);
    if (sym == 0) return 0;
    unsigned int code = x_.keysym_to_keycode(d_, sym);
    // Keymaps without the right-hand modifier: the left one does the same.
    if (code == 0 && sym == XK_Control_R) code = x_.keysym_to_keycode(d_, XK_Control_L);
    if (code == 0 && sym == XK_Alt_R) code = x_.keysym_to_keycode(d_, XK_Alt_L);
    if (code == 0 && sym == XK_Shift_R) code = x_.keysym_to_keycode(d_, XK_Shift_L);
    return code;
  }

  XApi x_;
  Display* d_;
  std::mutex m_;  // one Xlib connection, used by one thread at a time
};

}  // namespace

uint32_t keysym_for_vk(uint8_t vk) {
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';
  if (vk >= '0' && vk <= '9') return vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return XK_KP_0 + (vk - VK_NUMPAD0);
  if (vk >= VK_F1 && vk <= VK_F24) return XK_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_BACK: return XK_BackSpace;
    case VK_TAB: return XK_Tab;
    case VK_RETURN: return XK_Return;
    case VK_SHIFT:
    case VK_LSHIFT: return XK_Shift_L;
    case VK_RSHIFT: return XK_Shift_R;
    case VK_CONTROL:
    case VK_LCONTROL: return XK_Control_L;
    case VK_RCONTROL: return XK_Control_R;
    case VK_MENU:
    case VK_LMENU: return XK_Alt_L;
    case VK_RMENU: return XK_Alt_R;
    case VK_PAUSE: return XK_Pause;
    case VK_CAPITAL: return XK_Caps_Lock;
    case VK_ESCAPE: return XK_Escape;
    case VK_SPACE: return ' ';
    case VK_PRIOR: return XK_Prior;
    case VK_NEXT: return XK_Next;
    case VK_END: return XK_End;
    case VK_HOME: return XK_Home;
    case VK_LEFT: return XK_Left;
    case VK_UP: return XK_Up;
    case VK_RIGHT: return XK_Right;
    case VK_DOWN: return XK_Down;
    case VK_INSERT: return XK_Insert;
    case VK_DELETE: return XK_Delete;
    case VK_MULTIPLY: return XK_KP_Multiply;
    case VK_ADD: return XK_KP_Add;
    case VK_SUBTRACT: return XK_KP_Subtract;
    case VK_DECIMAL: return XK_KP_Decimal;
    case VK_DIVIDE: return XK_KP_Divide;
    case VK_NUMLOCK: return XK_Num_Lock;
    // Punctuation keys of a US layout, unshifted.
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return 0;
  }
}

std::unique_ptr<KeySink> open_xtest_key_sink(std::string* why) {
  std::string reason;
  std::unique_ptr<KeySink> sink;
  const char* display = std::getenv("DISPLAY");
  XApi x{};
  if (!display || !*display) {
    reason = "DISPLAY is not set";
  } else if (load_x(x, reason)) {
    if (Display* d = x.open_display(nullptr)) {
      int event = 0, error = 0, major = 0, minor = 0;
      if (x.query_extension(d, &event, &error, &major, &minor)) {
        sink = std::make_unique<XTestKeySink>(x, d);
      } else {
        x.close_display(d);
        reason = "the display has no X Test extension";
      }
    } else {
      reason = std::string("cannot open display ") + display;
    }
  }
  if (why) *why = reason;
  return sink;
}

}  // namespace kv::keys
