// Internal: a SerialMode as termios settings.
#pragma once
#include <termios.h>

#include <cstdint>

#include "platform/serial.h"

namespace kv::detail {

// The termios speed constant of a line speed, 0 when there is none.
speed_t speed_constant(uint32_t baud);
// Makes `t` raw and applies `mode` to it; false when the mode cannot be set.
bool make_raw_termios(const SerialMode& mode, termios& t);

}  // namespace kv::detail
