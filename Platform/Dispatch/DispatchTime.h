#pragma once
// Monotonic points in time and intervals, as dispatch queues measure them.

#include <chrono>
#include <cstdint>
#include <limits>

namespace dispatch {

// A span of time; `never` stands for an interval that does not end.
struct DispatchTimeInterval {
  std::int64_t nanoseconds_ = 0;
  bool isNever = false;

  static constexpr DispatchTimeInterval seconds(std::int64_t s) { return {s * 1'000'000'000, false}; }
  static constexpr DispatchTimeInterval milliseconds(std::int64_t ms) { return {ms * 1'000'000, false}; }
  static constexpr DispatchTimeInterval microseconds(std::int64_t us) { return {us * 1'000, false}; }
  static constexpr DispatchTimeInterval nanoseconds(std::int64_t ns) { return {ns, false}; }
  static constexpr DispatchTimeInterval never() { return {0, true}; }
  // Seconds as a floating-point number, rounded to whole nanoseconds.
  static DispatchTimeInterval fromSeconds(double s);
};

// A point on the monotonic clock (CLOCK_MONOTONIC), in nanoseconds.
struct DispatchTime {
  std::uint64_t uptimeNanoseconds = 0;

  static DispatchTime now();
  static constexpr DispatchTime distantFuture() { return {std::numeric_limits<std::uint64_t>::max()}; }

  bool isDistantFuture() const { return uptimeNanoseconds == std::numeric_limits<std::uint64_t>::max(); }
  // Nanoseconds from now until this point; 0 when it has passed.
  std::uint64_t nanosecondsFromNow() const;

  friend auto operator<=>(const DispatchTime&, const DispatchTime&) = default;
};

DispatchTime operator+(DispatchTime t, DispatchTimeInterval interval);
DispatchTime operator+(DispatchTime t, double seconds);

}  // namespace dispatch
