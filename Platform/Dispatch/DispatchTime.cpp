/*
 * Reads the monotonic clock and does saturating arithmetic on its points: sums stay between 0 and
 * the distant future, which absorbs whatever is added to it.
 */
#include "Platform/Dispatch/DispatchTime.h"

#include <cmath>
#include <ctime>

namespace dispatch {

// 1.5 gives 1500000000 ns; positive infinity gives never, while negative infinity and not-a-number
// give zero.
DispatchTimeInterval DispatchTimeInterval::fromSeconds(double s) {
  if (!std::isfinite(s)) return s > 0 ? never() : nanoseconds(0);
  return nanoseconds(static_cast<std::int64_t>(std::llround(s * 1e9)));
}

DispatchTime DispatchTime::now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return {static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec)};
}

std::uint64_t DispatchTime::nanosecondsFromNow() const {
  auto current = now().uptimeNanoseconds;
  // Unsigned subtraction would wrap to a huge delay for a point already passed.
  return uptimeNanoseconds > current ? uptimeNanoseconds - current : 0;
}

DispatchTime operator+(DispatchTime t, DispatchTimeInterval interval) {
  if (t.isDistantFuture() || interval.isNever) return DispatchTime::distantFuture();
  if (interval.nanoseconds_ < 0) {
    auto back = static_cast<std::uint64_t>(-interval.nanoseconds_);
    return {t.uptimeNanoseconds > back ? t.uptimeNanoseconds - back : 0};
  }
  auto forward = static_cast<std::uint64_t>(interval.nanoseconds_);
  // Compares the room left instead of the sum, which could wrap past zero.
  if (DispatchTime::distantFuture().uptimeNanoseconds - t.uptimeNanoseconds <= forward) return DispatchTime::distantFuture();
  return {t.uptimeNanoseconds + forward};
}

DispatchTime operator+(DispatchTime t, double seconds) { return t + DispatchTimeInterval::fromSeconds(seconds); }

}  // namespace dispatch
