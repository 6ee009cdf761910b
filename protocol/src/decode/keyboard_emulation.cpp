// Keyboard emulation: every decode byte typed as keystrokes into the active
// window, as a US keyboard layout types it.
#include "decode_state.h"
#include "platform/keys.h"

namespace kv::proto {

namespace {

using namespace kv::keys;

// Control bytes 0x00..0x1F: one key each, no modifiers.
constexpr uint8_t kControlKeys[32] = {
    0x00,    VK_LCONTROL, VK_LMENU, VK_SHIFT, VK_CAPITAL,  VK_NUMLOCK, VK_ESCAPE, VK_F1,
    VK_ADD,  VK_TAB,      VK_F2,    VK_F3,    VK_F4,       VK_RETURN,  VK_F5,     VK_F6,
    VK_F7,   VK_F8,       VK_F9,    VK_F10,   VK_RCONTROL, VK_RMENU,   VK_INSERT, VK_DELETE,
    VK_HOME, VK_END,      VK_PRIOR, VK_NEXT,  VK_UP,       VK_DOWN,    VK_LEFT,   VK_RIGHT,
};

struct Key {
  uint8_t vk;
  bool shift;
};

// Punctuation 0x20..0x7E (letters and digits are handled apart), US layout.
Key punctuation(uint8_t b) {
  switch (b) {
    case ' ': return {VK_SPACE, false};
    case '!': return {'1', true};
    case '"': return {VK_OEM_7, true};
    case '#': return {'3', true};
    case '$': return {'4', true};
    case '%': return {'5', true};
    case '&': return {'7', true};
    case '\'': return {VK_OEM_7, false};
    case '(': return {'9', true};
    case ')': return {'0', true};
    case '*': return {'8', true};
    case '+': return {VK_OEM_PLUS, true};
    case ',': return {VK_OEM_COMMA, false};
    case '-': return {VK_OEM_MINUS, false};
    case '.': return {VK_OEM_PERIOD, false};
    case '/': return {VK_OEM_2, false};
    case ':': return {VK_OEM_1, true};
    case ';': return {VK_OEM_1, false};
    case '<': return {VK_OEM_COMMA, true};
    case '=': return {VK_OEM_PLUS, false};
    case '>': return {VK_OEM_PERIOD, true};
    case '?': return {VK_OEM_2, true};
    case '@': return {'2', true};
    case '[': return {VK_OEM_4, false};
    case '\\': return {VK_OEM_5, false};
    case ']': return {VK_OEM_6, false};
    case '^': return {'6', true};
    case '_': return {VK_OEM_MINUS, true};
    case '`': return {VK_OEM_3, false};
    case '{': return {VK_OEM_4, true};
    case '|': return {VK_OEM_5, true};
    case '}': return {VK_OEM_6, true};
    case '~': return {VK_OEM_3, true};
    default: return {0, false};
  }
}

void press(uint8_t vk) {
  key_event(vk, true);
  key_event(vk, false);
}

void press_with(uint8_t modifier, uint8_t vk) {
  key_event(modifier, true);
  press(vk);
  key_event(modifier, false);
}

}  // namespace

void TypeKey(uint8_t b) {
  if (b < 0x20) {
    press(kControlKeys[b]);
  } else if (b >= 'A' && b <= 'Z') {
    // Typed through Caps Lock, which is left on.
    if (key_state(VK_CAPITAL) == 0)
      press_with(VK_CAPITAL, b);
    else
      press(b);
  } else if (b >= 'a' && b <= 'z') {
    if (key_state(VK_CAPITAL) == kKeyToggled) press(VK_CAPITAL);
    press(static_cast<uint8_t>(b - 'a' + 'A'));
  } else if (b >= '0' && b <= '9') {
    press(b);
  } else if (b < 0x7F) {
    const Key k = punctuation(b);
    if (k.shift)
      press_with(VK_SHIFT, k.vk);
    else
      press(k.vk);
  } else if (b == 0x7F) {
    press(VK_DELETE);
  } else {
    // No key on a US layout: Alt held while the code-page number is typed
    // on the numeric pad as 0 and three digits.
    key_event(VK_MENU, true);
    const uint8_t digits[4] = {0, static_cast<uint8_t>(b / 100), static_cast<uint8_t>(b / 10 % 10),
                               static_cast<uint8_t>(b % 10)};
    for (uint8_t d : digits) press(static_cast<uint8_t>(VK_NUMPAD0 + d));
    key_event(VK_MENU, false);
  }
}

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API HConnect EnableKeyboardEmulation(HConnect h, int32_t on) {
  return kv::guarded(0, [&]() -> HConnect {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return 0;
    }
    if (on)
      s->dwFlags |= kFlagKeyboard;
    else
      s->dwFlags &= ~kFlagKeyboard;
    s->store(KV_OK);
    return h;
  });
}
