// GUIDs, the serial-port list and local.ini.
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"
#include "platform/ini.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "plenzo/shell/services.h"

namespace plenzo {

using namespace kv::host;

namespace {

// Every read and write of local.ini goes to this one section.
constexpr char kLocalSection[] = "ZEVO Ombrelay";

// local.ini is found beside the executable, whatever the working directory is.
std::string local_ini_path() {
  char16_t dir[4096];
  exe_directory(dir, sizeof dir / sizeof dir[0]);
  return native_path(dir) + "local.ini";
}

// Keys and values go to and from the file in kv::text's ANSI encoding.
std::string ansi(const char16_t* s) { return kv::text::to_ansi(std::u16string_view(s, kv::text::u16len(s))); }

}  // namespace

// buf is zeroed first, so a getrandom failure other than EINTR leaves sixteen zero bytes for the
// caller. Short reads loop until all sixteen bytes are filled.
uint8_t* new_guid_bytes(uint8_t* buf) {
  if (!buf) return buf;
  std::memset(buf, 0, 16);
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return buf;  // all zero: no GUID
    got += static_cast<size_t>(n);
  }
  // Memory layout: Data1 (32-bit), Data2, Data3 (16-bit) little-endian, then
  // Data4. The version lives in Data3's top four bits (byte 7), the variant
  // in the top bits of Data4[0] (byte 8).
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
  // Byte 8 keeps its low six bits and gets the top bits 10, so 0xFF becomes 0xBF.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::memcpy(buf, bytes, 16);
  return buf;
}

// The port list is read afresh on each call. The name is cut to 256 bytes before widening, so out
// needs room for 257 units with the terminator.
int enum_com_port(int index, char16_t* out) {
  if (index < 0) return -1;
  const std::vector<kv::PortInfo> ports = kv::list_serial_ports();
  if (static_cast<size_t>(index) >= ports.size()) return -1;
  const kv::PortInfo& p = ports[static_cast<size_t>(index)];
  if (out) {
    const std::u16string name = kv::text::from_utf8(p.name.substr(0, 256));
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  }
  return p.number;
}

int read_local_setting(const char16_t* key, const char16_t* fallback, char16_t* out, int size) {
  if (!out || size <= 0) return 0;
  std::u16string value = fallback ? fallback : u"";
  if (key) {
    if (auto v = kv::ini::read_value(local_ini_path(), kLocalSection, ansi(key))) value = kv::text::from_ansi(*v);
  }
  // The copy is cut to size - 1 units, so size 4 and "COM12" copy "COM" and answer 3.
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, value.data(), n * sizeof(char16_t));
  out[n] = 0;
  return static_cast<int>(n);
}

// A null key writes nothing and answers 0. A null value reaches write_value as an empty optional,
// not as an empty text.
int write_local_setting(const char16_t* key, const char16_t* value) {
  if (!key) return 0;
  std::optional<std::string> v;
  if (value) v = ansi(value);
  return kv::ini::write_value(local_ini_path(), kLocalSection, ansi(key), v) ? 1 : 0;
}

}  // namespace plenzo
