/*
 * Reads the system clock onto the reference-date scale and formats dates as UTC text with integer
 * calendar arithmetic, using no time zone data.
 */
#include "Platform/Foundation/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace foundation {

Date Date::now() {
  auto since1970 = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
  return withTimeIntervalSince1970(since1970.count());
}

double Date::timeIntervalSinceNow() const { return timeIntervalSince(now()); }

std::string Date::description() const {
  if (!std::isfinite(seconds_)) return seconds_ < 0 ? "-inf" : (seconds_ > 0 ? "inf" : "nan");
  // Civil date from days since 1970 (proleptic Gregorian), whole seconds
  // rounded down, so dates before 1970 stay correct.
  double total = std::floor(timeIntervalSince1970());
  // Larger values are shown as raw seconds since the reference date, which keeps the cast below in
  // range.
  if (std::fabs(total) > 1e15) return std::to_string(seconds_);
  long long secs = static_cast<long long>(total);
  long long days = secs / 86400;
  long long rem = secs % 86400;
  // Division truncates toward zero: -1 second gives day 0 and remainder -1, corrected here to day
  // -1 and 86399, which is 23:59:59.
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  // Days to year, month and day over 400-year eras of 146097 days.
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long year = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, so a leap day ends the year. The reference date has doe 306: year
  // 2000, doy 306, mp 10, day 1, month 1, and the step for January and February makes it 2001.
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  long long month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) year += 1;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000", year, month, day, rem / 3600,
                (rem / 60) % 60, rem % 60);
  return buffer;
}

}  // namespace foundation
