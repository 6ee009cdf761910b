// Local time through the C library's time-zone rules.
#include "platform/local_time.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>

namespace kv {

namespace {

LocalTime from_tm(const std::tm& tm, int ms) {
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = ms;
  t.weekday = tm.tm_wday;
  return t;
}

}  // namespace

LocalTime local_time_of(int64_t unix_seconds) {
  std::time_t s = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (!localtime_r(&s, &tm)) return LocalTime{};
  return from_tm(tm, 0);
}

LocalTime local_time_now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  if (!localtime_r(&tv.tv_sec, &tm)) return LocalTime{};
  return from_tm(tm, static_cast<int>(tv.tv_usec / 1000));
}

LocalTime add_ms(const LocalTime& t, int64_t ms) {
  using namespace std::chrono;
  const sys_days day = year{t.year} / month{static_cast<unsigned>(t.month)} / std::chrono::day{static_cast<unsigned>(t.day)};
  const int64_t total = duration_cast<milliseconds>(day.time_since_epoch()).count() +
                        ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond + ms;
  int64_t days = total / 86400000, rem = total % 86400000;
  if (rem < 0) {
    rem += 86400000;
    --days;
  }
  const sys_days d{std::chrono::days{days}};
  const year_month_day ymd{d};
  LocalTime out;
  out.year = static_cast<int>(ymd.year());
  out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  out.weekday = static_cast<int>(weekday{d}.c_encoding());
  out.hour = static_cast<int>(rem / 3600000);
  out.minute = static_cast<int>(rem / 60000 % 60);
  out.second = static_cast<int>(rem / 1000 % 60);
  out.millisecond = static_cast<int>(rem % 1000);
  return out;
}

}  // namespace kv
