// A SerialMode as raw termios settings: no echo, no line editing, no
// translation, no software or hardware flow control.
#include "termios_mode.h"

namespace kv::detail {

// Only rates with a termios constant map; a rate such as 14400 falls to 0, which make_raw_termios
// rejects.
speed_t speed_constant(uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return 0;
  }
}

bool make_raw_termios(const SerialMode& mode, termios& t) {
  speed_t speed = speed_constant(mode.baud);
  // These checks come before cfmakeraw, so a rejected speed, a data-bit count outside 5..8 or a
  // stop-bit count other than 1 or 2 leaves `t` untouched.
  if (speed == 0 || mode.data_bits < 5 || mode.data_bits > 8) return false;
  if (mode.stop_bits != 1 && mode.stop_bits != 2) return false;
  cfmakeraw(&t);
  // Every size, parity, stop and flow-control bit is cleared first, so only what `mode` asks for
  // is set below.
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CREAD | CLOCAL;
  switch (mode.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    // Only 8 reaches here, because 5..8 was checked above.
    default: t.c_cflag |= CS8; break;
  }
  switch (mode.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: PARODD makes it always 1 (Mark), and without PARODD it
    // is always 0 (Space).
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (mode.stop_bits == 2) t.c_cflag |= CSTOPB;
  // Non-blocking reads return EAGAIN when empty, so 0 means hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // Both directions run at one speed; a false here comes after `t` was already changed.
  return cfsetispeed(&t, speed) == 0 && cfsetospeed(&t, speed) == 0;
}

}  // namespace kv::detail
