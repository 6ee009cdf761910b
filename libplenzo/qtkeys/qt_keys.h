// Qt keys to Windows virtual keys (the codes of platform/keys.h), for the programs whose Qt
// windows feed key records of the old kind.
#pragma once

namespace kv::host {

// Qt key (Qt::Key) to Windows virtual key; 0 for keys without one. `keypad`
// selects the number-pad codes for digits and operators.
int vk_for_qt_key(int qt_key, bool keypad);

}  // namespace kv::host
