// Upgrav's serial link for the fuzz targets (fake_upgrav_link.cpp): the
// scanner is played from a script.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Sets the script (copied; scripted_line.h) and empties the receive ring.
void set_upgrav_script(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
