// Qt keys to Windows virtual keys, as a US keyboard gives them.
#include <QtCore/qnamespace.h>

#include "libplenzo/host/host.h"
#include "libplenzo/qtkeys/qt_keys.h"

namespace kv::host {

// Returns 0 for a key with no mapping; `keypad` gives keypad keys their own codes first, and any
// other keypad key falls through to the main table.
int vk_for_qt_key(int k, bool keypad) {
  if (keypad) {
    // Keypad digits map to consecutive numpad codes: Key_7 gives VK_NUMPAD0 + 7.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return kv::keys::VK_NUMPAD0 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Asterisk: return kv::keys::VK_MULTIPLY;
      case Qt::Key_Plus: return kv::keys::VK_ADD;
      case Qt::Key_Minus: return kv::keys::VK_SUBTRACT;
      case Qt::Key_Period: return kv::keys::VK_DECIMAL;
      case Qt::Key_Slash: return kv::keys::VK_DIVIDE;
      // Keypad Enter gives the same code as the main Return key.
      case Qt::Key_Enter: return kv::keys::VK_RETURN;
      default: break;
    }
  }
  // Letter codes equal uppercase ASCII: Key_Q gives 'A' + 16, which is 'Q'.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  // Both ranges are contiguous: Key_F5 gives VK_F1 + 4.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return kv::keys::VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return kv::keys::VK_BACK;
    case Qt::Key_Tab:
    // Shift+Tab, which Qt reports as Backtab, gives the plain Tab code; Shift is a key of its own.
    case Qt::Key_Backtab: return kv::keys::VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kv::keys::VK_RETURN;
    case Qt::Key_Shift: return kv::keys::VK_SHIFT;
    case Qt::Key_Control: return kv::keys::VK_CONTROL;
    case Qt::Key_Alt: return kv::keys::VK_MENU;
    case Qt::Key_Pause: return kv::keys::VK_PAUSE;
    case Qt::Key_CapsLock: return kv::keys::VK_CAPITAL;
    case Qt::Key_Escape: return kv::keys::VK_ESCAPE;
    case Qt::Key_Space: return kv::keys::VK_SPACE;
    case Qt::Key_PageUp: return kv::keys::VK_PRIOR;
    case Qt::Key_PageDown: return kv::keys::VK_NEXT;
    case Qt::Key_End: return kv::keys::VK_END;
    case Qt::Key_Home: return kv::keys::VK_HOME;
    case Qt::Key_Left: return kv::keys::VK_LEFT;
    case Qt::Key_Up: return kv::keys::VK_UP;
    case Qt::Key_Right: return kv::keys::VK_RIGHT;
    case Qt::Key_Down: return kv::keys::VK_DOWN;
    case Qt::Key_Insert: return kv::keys::VK_INSERT;
    case Qt::Key_Delete: return kv::keys::VK_DELETE;
    case Qt::Key_NumLock: return kv::keys::VK_NUMLOCK;
    case Qt::Key_ScrollLock: return kv::keys::VK_SCROLL;
    case Qt::Key_Meta: return 0x5B;  // left Windows key
    case Qt::Key_Menu: return 0x5D;  // application key
    // Punctuation of the US layout (shifted or not).
    case Qt::Key_Semicolon:
    // Qt reports the shifted character, so each pair of cases names the two characters of one US
    // key, and both give that key's code.
    case Qt::Key_Colon: return kv::keys::VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return kv::keys::VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return kv::keys::VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return kv::keys::VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return kv::keys::VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return kv::keys::VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return kv::keys::VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return kv::keys::VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return kv::keys::VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return kv::keys::VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return kv::keys::VK_OEM_7;
    // Shifted digits of the US layout.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    // Off the keypad '*' is Shift+8; on the keypad it was already mapped to VK_MULTIPLY, and '+'
    // likewise to VK_ADD.
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

}  // namespace kv::host
