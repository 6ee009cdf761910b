// Date and time texts of the host's local time.
#include <cstdio>

#include "libplenzo/host/host.h"
#include "platform/local_time.h"
#include "plenzo/shell/services.h"

namespace plenzo {

using namespace kv::host;

namespace {

// Month 9 is spelled "Sept", the only four-letter name in the table.
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};

// Uses the host's local time when a host exists, else the platform clock.
LocalTime now_local() {
  if (Host* h = host()) return h->local_time();
  return kv::local_time_now();
}

// Copies byte for byte, terminator included. Each byte is zero-extended through unsigned char, so
// bytes above 127 do not become negative units.
void widen(const char* text, char16_t* out) {
  while ((*out++ = static_cast<unsigned char>(*text++)) != 0) {
  }
}

}  // namespace

void format_printed_date_time(char16_t* buf) {
  if (!buf) return;
  const LocalTime t = now_local();
  char text[64];
  // (month + 11) % 12 turns the 1-based month into an index, so 1 reads "Jan" and 9 gives 20 % 12
  // = 8, "Sept".
  std::snprintf(text, sizeof text, "%s. %02d,%04d %02d:%02d:%02d", kMonths[(t.month + 11) % 12], t.day, t.year,
                t.hour, t.minute, t.second);
  widen(text, buf);
}

void format_setting_date_time(char16_t* buf) {
  if (!buf) return;
  const LocalTime t = now_local();
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  widen(text, buf);
}

void format_short_date(char16_t* buf) {
  if (!buf) return;
  const LocalTime t = now_local();
  char text[64];
  // No separator comes between day and year, so 5 September 2020 gives "09/052020".
  std::snprintf(text, sizeof text, "%02d/%02d%02d", t.month, t.day, t.year);
  widen(text, buf);
}

void format_hour_minute(char16_t* buf) {
  if (!buf) return;
  const LocalTime t = now_local();
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d", t.hour, t.minute);
  widen(text, buf);
}

}  // namespace plenzo
