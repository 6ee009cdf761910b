// The desktop key sink: virtual keys typed through the X Test extension.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/keys.h"

namespace kv::keys {

// The X keysym a virtual key types on a US layout; 0 when it has none.
uint32_t keysym_for_vk(uint8_t vk);

// A sink on the display named by DISPLAY, or null (with the reason in *why)
// when DISPLAY is unset, libX11/libXtst are missing, the display cannot be
// opened or lacks the X Test extension.
std::unique_ptr<KeySink> open_xtest_key_sink(std::string* why);

}  // namespace kv::keys
