// The engine comm state and its INI file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>

#include <platform/ini.h>
#include <platform/named_file.h>
#include <platform/replace_file.h>
#include <platform/text.h>

#include "scan/comm_ini.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"

using kv::scan::g_plain;

namespace {

// A null path becomes an empty string, which read_all then fails to open.
std::string path_of(const char16_t* p) {
  return p ? kv::text::to_utf8(std::u16string_view(p, kv::text::u16len(p))) : std::string();
}

// Only the all-upper or all-lower spelling matches, anywhere in the key. A key such as "ComPort"
// therefore matches no setting and is ignored.
bool has(const std::string& s, const char* upper, const char* lower) {
  return s.find(upper) != std::string::npos || s.find(lower) != std::string::npos;
}

// Applies one "key=value" line; false when the value is refused.
bool apply_setting(const std::string& key, int value) {
  auto& c = g_plain.comm;
  if (has(key, "BPS", "bps")) {
    c.rate = value;
  } else if (has(key, "COMPORT", "comport")) {
    c.port = value;
    if (value < 1) return false;
  } else if (has(key, "DATABIT", "databit")) {
    c.data_bits = value;
    if (value < 7 || value > 8) return false;
  } else if (has(key, "STOPBIT", "stopbit")) {
    if (value != 1 && value != 2) {
      c.stop_code = value;
      return false;
    }
    // Stop bits 1 or 2 become stop codes 0 or 1, which GetCommParamString and the INI writer turn
    // back with + 1.
    c.stop_code = value - 1;
  } else if (has(key, "PARITY", "parity")) {
    c.parity = value;
    if (value < 0 || value > 4) return false;
  }
  return true;
}

}  // namespace

// Returns the text's length, capped at kCommParamChars - 1 when snprintf truncated it. A null
// `out` or a parity outside 0..4 returns 0 and writes nothing. Example: port 3, rate 9600, 8 data
// bits, parity 2, stop code 0 gives "COM3:9600,8,e,1".
KV_EXPORT int GetCommParamString(char* out) {
  return kv::guarded(0, [&]() -> int {
    static const char kParity[] = "noems";
    auto& c = g_plain.comm;
    int parity = c.parity.load();
    if (!out || parity < 0 || parity > 4) return 0;
    // The stop-bit field may hold a refused value of any size: add in 64 bits.
    int n = std::snprintf(out, kCommParamChars, "COM%d:%d,%d,%c,%lld", c.port.load(), c.rate.load(),
                          c.data_bits.load(), kParity[parity], static_cast<long long>(c.stop_code.load()) + 1);
    return n < kCommParamChars ? n : kCommParamChars - 1;
  });
}

// engine_flag is cleared first, so it reads 1 only after the whole file has been applied. The
// function stops at the first refused value and returns 0, keeping the settings applied before it.
// atoi gives 0 for a non-numeric value, which COMPORT refuses.
KV_EXPORT int SetEngineCommStateByINI(const char16_t* ini_path, char* out) {
  return kv::guarded(0, [&]() -> int {
    g_plain.comm.engine_flag = 0;
    const auto bytes = kv::named_file::read_all(path_of(ini_path), kv::ini::kMaxFileSize);
    if (!bytes) return 0;
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
      // Only the value is trimmed, not the key. Lines with a leading blank before "#" or "//" are
      // therefore not skipped.
      if (line.rfind("#", 0) == 0 || line.rfind("//", 0) == 0) continue;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq);
      std::string value = line.substr(eq + 1);
      kv::scan::TrimLine(value);
      if (value.empty()) continue;
      if (!apply_setting(key, std::atoi(value.c_str()))) return 0;
    }
    GetCommParamString(out);
    g_plain.comm.engine_flag = 1;
    return 1;
  });
}

// Keeps "#" lines and lines naming MODULE, COMPORT or VERSION (case-sensitive here). It replaces
// the first other "=" line with the four current settings and drops every later one, as well as
// lines without "=". A file with no such line gets no settings written.
KV_EXPORT void SyncEngineCommStateWithINI(const char16_t* ini_path) {
  kv::guarded([&] {
    std::string path = path_of(ini_path);
    std::string text;
    {
      const auto bytes = kv::named_file::read_all(path, kv::ini::kMaxFileSize);
      if (!bytes) return;
      std::istringstream in(*bytes);
      auto& c = g_plain.comm;
      bool settings_written = false;
      std::string line;
      while (std::getline(in, line)) {
        kv::scan::TrimLine(line);
        if (!line.empty() && line[0] == '#') {
          text += line + "\r\n";
          continue;
        }
        if (line.find('=') == std::string::npos) continue;
        if (line.find("MODULE") != std::string::npos || line.find("COMPORT") != std::string::npos ||
            line.find("VERSION") != std::string::npos) {
          text += line + "\r\n";
          continue;
        }
        if (settings_written) continue;
        settings_written = true;
        text += "BPS=" + std::to_string(c.rate.load()) + "\r\n";
        text += "DATABIT=" + std::to_string(c.data_bits.load()) + "\r\n";
        text += "PARITY=" + std::to_string(c.parity.load()) + "\r\n";
        text += "STOPBIT=" + std::to_string(static_cast<long long>(c.stop_code.load()) + 1) + "\r\n";
      }
    }
    // The file is replaced only after the read has finished, and with the rebuilt text only.
    kv::replace_file::replace(path, text);
  });
}

KV_EXPORT int IfEngine() { return g_plain.comm.engine_flag.load(); }

KV_EXPORT const char16_t* GetTestingComPortInfo() {
  return kv::guarded(u"", [&]() -> const char16_t* {
    // The text is rebuilt on each call from what the search tries now; scan's
    // search never fills a testing port, so its port name stays empty.
    static std::mutex lock;
    // The static buffer is rebuilt on every call, so a pointer returned earlier shows the latest
    // text. With an empty name it reads "Testing: BPS:115200".
    static char16_t text[64];
    std::lock_guard<std::mutex> guard(lock);
    kv::scan::TestingPort t = kv::scan::testing_port();
    char buf[64];
    std::snprintf(buf, sizeof buf, "Testing:%s BPS:%d", kv::text::to_ansi(t.name).c_str(), t.rate);
    kv::scan::copy_text(text, std::size(text), kv::text::from_ansi(buf));
    return text;
  });
}
