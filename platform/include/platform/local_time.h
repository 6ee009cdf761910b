// Local wall-clock time (the TZ setting applies), broken down the way the
// programs print it.
#pragma once
#include <cstdint>

namespace kv {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 .. 12
  int day = 1;    // 1 .. 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday
};

// Now, in local time.
LocalTime local_time_now();
// A moment given in seconds since 1970-01-01 UTC, in local time.
LocalTime local_time_of(int64_t unix_seconds);
// The wall time `ms` milliseconds after `t`, counted on the calendar alone
// (no time-zone changes in between).
LocalTime add_ms(const LocalTime& t, int64_t ms);

}  // namespace kv
