#pragma once
// A point in time: seconds since 1 January 2001 00:00:00 UTC (the reference
// date) as a double, so sub-second precision is kept.

#include <compare>
#include <functional>
#include <string>

namespace foundation {

class Date {
 public:
  // Seconds between 1 January 1970 and the reference date.
  static constexpr double timeIntervalBetween1970AndReferenceDate = 978307200.0;

  // The reference date itself.
  constexpr Date() = default;
  static Date now();
  static constexpr Date withTimeIntervalSinceReferenceDate(double seconds) { return Date(seconds); }
  static constexpr Date withTimeIntervalSince1970(double seconds) {
    return Date(seconds - timeIntervalBetween1970AndReferenceDate);
  }

  constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
  constexpr double timeIntervalSince1970() const { return seconds_ + timeIntervalBetween1970AndReferenceDate; }
  // Seconds from `other` to this date (negative when this date is earlier).
  constexpr double timeIntervalSince(const Date& other) const { return seconds_ - other.seconds_; }
  // Seconds from now to this date: negative for a date in the past.
  double timeIntervalSinceNow() const;
  constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

  // "2001-01-01 00:00:00 +0000": whole seconds, UTC.
  std::string description() const;

  friend constexpr bool operator==(const Date&, const Date&) = default;
  friend constexpr auto operator<=>(const Date&, const Date&) = default;

 private:
  constexpr explicit Date(double seconds) : seconds_(seconds) {}
  double seconds_ = 0;
};

}  // namespace foundation

template <>
struct std::hash<foundation::Date> {
  std::size_t operator()(const foundation::Date& date) const noexcept {
    return std::hash<double>()(date.timeIntervalSinceReferenceDate());
  }
};
