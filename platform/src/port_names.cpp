// Port names and mode texts in their Windows forms, and where COMn lives.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/serial.h"
#include "platform/settings.h"

namespace kv {

namespace {

// Narrows the view over the same characters, dropping leading and trailing whitespace; nothing is
// copied, so the result lives only as long as the text it views.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Takes plain decimal digits only: no sign, no spaces, not empty. The limit of nine digits keeps
// the value at most 999,999,999, which fits in uint32_t without overflow. `out` is left untouched
// on failure.
bool parse_uint(std::string_view s, uint32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  out = v;
  return true;
}

}  // namespace

// Yields 1 to 255 for "COMn" (letters in any case, no leading zero) or -1. An optional device
// prefix is taken as two or more backslashes, a dot, then one or more backslashes. For example,
// "\\.\COM3" skips to index 4 and gives 3, while "\.\COM3" and "\\.COM3" fail.
int parse_port_number(std::string_view name) {
  // Optional device prefix "\\.\"; a doubled "\\\\.\\" is taken too.
  size_t i = 0;
  while (i < name.size() && name[i] == '\\') ++i;
  if (i > 0) {
    if (i < 2 || i >= name.size() || name[i] != '.') return -1;
    size_t j = ++i;
    while (i < name.size() && name[i] == '\\') ++i;
    if (i == j) return -1;
  }
  name.remove_prefix(i);
  // Four characters at least, so `digits` below holds one or more and `digits[0]` can be read.
  if (name.size() < 4) return -1;
  for (int k = 0; k < 3; ++k) {
    if (std::toupper(static_cast<unsigned char>(name[k])) != "COM"[k]) return -1;
  }
  std::string_view digits = name.substr(3);
  // "COM0" and "COM07" fail on the leading zero. "COM256" passes here but fails the range check
  // below.
  if (digits.size() > 3 || digits[0] == '0') return -1;
  uint32_t n = 0;
  if (!parse_uint(digits, n) || n < 1 || n > 255) return -1;
  return static_cast<int>(n);
}

// Fields are split on commas: rate, parity, data bits, stop bits. The work is done on a copy, so
// `mode` changes only when every field is valid, and an empty field after the rate keeps its
// current value. For example, "9600,,7" changes only the baud rate and the data bits.
bool parse_mode(std::string_view text, SerialMode& mode) {
  SerialMode m = mode;
  std::string_view fields[4];
  size_t nfields = 0;
  for (;;) {
    size_t comma = text.find(',');
    // Checked before a field is added, so a fifth field such as "9600,n,8,1,x" fails.
    if (nfields == 4) return false;
    fields[nfields++] = trim(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Rate; the two-digit short forms of the old MODE command are accepted too.
  if (fields[0].empty()) return false;
  uint32_t rate = 0;
  if (!parse_uint(fields[0], rate) || rate == 0) return false;
  // Rates other than these short forms are taken as written, for example 115200.
  switch (rate) {
    case 11: rate = 110; break;
    case 15: rate = 150; break;
    case 30: rate = 300; break;
    case 60: rate = 600; break;
    case 12: rate = 1200; break;
    case 24: rate = 2400; break;
    case 48: rate = 4800; break;
    case 96: rate = 9600; break;
    case 19: rate = 19200; break;
    default: break;
  }
  m.baud = rate;
  if (nfields > 1 && !fields[1].empty()) {
    if (fields[1].size() != 1) return false;
    switch (std::tolower(static_cast<unsigned char>(fields[1][0]))) {
      case 'n': m.parity = Parity::None; break;
      case 'o': m.parity = Parity::Odd; break;
      case 'e': m.parity = Parity::Even; break;
      case 'm': m.parity = Parity::Mark; break;
      case 's': m.parity = Parity::Space; break;
      default: return false;
    }
  }
  if (nfields > 2 && !fields[2].empty()) {
    uint32_t d = 0;
    if (!parse_uint(fields[2], d) || d < 5 || d > 8) return false;
    m.data_bits = static_cast<uint8_t>(d);
  }
  if (nfields > 3 && !fields[3].empty()) {
    // 1.5 stop bits cannot be set through termios.
    if (fields[3] == "1") {
      m.stop_bits = 1;
    } else if (fields[3] == "2") {
      m.stop_bits = 2;
    } else {
      return false;
    }
  }
  mode = m;
  return true;
}

// Splits at the first colon. The port part is not trimmed, so " COM3" fails. Text after the colon
// is trimmed, and if it is empty the mode is kept. For example, "com3: 9600,e" gives port 3 with
// the baud rate and parity set. Both outputs are written only on success.
bool parse_port_text(std::string_view text, int& port, SerialMode& mode) {
  size_t colon = text.find(':');
  int n = parse_port_number(text.substr(0, colon));
  if (n < 0) return false;
  SerialMode m = mode;
  if (colon != std::string_view::npos) {
    std::string_view rest = trim(text.substr(colon + 1));
    if (!rest.empty() && !parse_mode(rest, m)) return false;
  }
  port = n;
  mode = m;
  return true;
}

// An entry at COMn in the port folder wins when lstat finds one, dangling or not. Otherwise the
// fixed mapping is used: COM1 to COM4 become ttyS0 to ttyS3, COM5 to COM20 become ttyACM0 to
// ttyACM15, and COM21 to COM36 become ttyUSB0 to ttyUSB15 (COM22 gives /dev/ttyUSB1). Past 36 the
// result is "".
std::string port_device_path(int n) {
  if (n < 1 || n > 255) return {};
  std::string dir = settings::get_or("KESTRAVON_PORT_DIR", "");
  if (!dir.empty()) {
    std::string link = dir + "/COM" + std::to_string(n);
    struct stat st;
    if (lstat(link.c_str(), &st) == 0) {
      char buf[PATH_MAX];
      if (realpath(link.c_str(), buf)) return buf;
      // Dangling: name the missing target; opening it reports the port as missing.
      ssize_t len = readlink(link.c_str(), buf, sizeof buf - 1);
      if (len <= 0) return link;
      std::string target(buf, static_cast<size_t>(len));
      // A relative target is taken against the port folder, where the link lies.
      return target[0] == '/' ? target : dir + "/" + target;
    }
  }
  if (n <= 4) return "/dev/ttyS" + std::to_string(n - 1);
  if (n <= 20) return "/dev/ttyACM" + std::to_string(n - 5);
  if (n <= 36) return "/dev/ttyUSB" + std::to_string(n - 21);
  return {};
}

}  // namespace kv
