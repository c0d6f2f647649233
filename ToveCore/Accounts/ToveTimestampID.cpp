/*
 * Builds, takes apart and prints identifiers that hold a second and a sequence number in one
 * integer. The factories taking seconds or dates go through pack(), which clamps both parts, so
 * packed values keep their time order. Local identifiers draw their sequence from a counter shared
 * by the whole process and guarded by a mutex.
 */
#include "ToveCore/Accounts/ToveTimestampID.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace tove {

namespace {

// Clamping comes before the shift: larger seconds would reach the sign bit, and a larger sequence
// would spill into the seconds. Second 1 with sequence 42 gives 16777216 + 42 = 16777258.
std::int64_t pack(std::uint64_t seconds, std::uint32_t sequence) {
  seconds = std::min(seconds, ToveTimestampID::maxSeconds);
  sequence = std::min(sequence, ToveTimestampID::maxSequence);
  return std::int64_t((seconds << 24) | sequence);
}

// Whole seconds since 1970, truncated towards zero and clamped to the layout.
std::uint64_t wholeSeconds(const foundation::Date& date) {
  double seconds = std::trunc(date.timeIntervalSince1970());
  if (!(seconds > 0)) return 0;  // also not a number
  // Must precede the cast, as converting a double beyond the integer's range is undefined.
  if (seconds >= double(ToveTimestampID::maxSeconds)) return ToveTimestampID::maxSeconds;
  return std::uint64_t(seconds);
}

}  // namespace

const ToveTimestampID ToveTimestampID::example = ToveTimestampID::withSeconds(1263896100, 42);

ToveTimestampID ToveTimestampID::withPacked(std::int64_t packed) { return ToveTimestampID(packed < 0 ? 0 : packed); }

ToveTimestampID ToveTimestampID::withSeconds(std::uint64_t seconds, std::uint32_t sequence) {
  return ToveTimestampID(pack(seconds, sequence));
}

ToveTimestampID ToveTimestampID::withDate(const foundation::Date& date, std::uint32_t sequence) {
  return ToveTimestampID(pack(wholeSeconds(date), sequence));
}

ToveTimestampID ToveTimestampID::withDate(const foundation::Date& date) {
  std::uint32_t counter = nextLocalSequence();
  // The counter stays within 0 to 255 and so never touches the marker bits: 5 gives 0xFEFE05.
  return ToveTimestampID(pack(wholeSeconds(date), localMarker | counter));
}

std::uint32_t ToveTimestampID::nextLocalSequence() {
  // Made once, on first use; the counter runs across all seconds.
  static std::mutex lock;
  static std::uint32_t next = 0;
  std::lock_guard guard(lock);
  std::uint32_t value = next;
  next = value < 255 ? value + 1 : 0;
  return value;
}

foundation::Date ToveTimestampID::date() const { return foundation::Date::withTimeIntervalSince1970(double(seconds())); }

double ToveTimestampID::timeIntervalSince(const ToveTimestampID& other) const {
  // Converted before subtracting, because an unsigned difference would wrap when the other
  // identifier is later.
  return double(seconds()) - double(other.seconds());
}

ToveTimestampID ToveTimestampID::predecessor() const {
  // Above sequence 0, subtracting one changes only the low 24 bits.
  if (sequence() > 0) return ToveTimestampID(packed_ - 1);
  if (seconds() == 0) return *this;
  return ToveTimestampID(pack(seconds() - 1, maxSequence));
}

std::string ToveTimestampID::stringValue() const {
  char text[48];
  // Six digits are a minimum: the largest sequence prints as 16777215.
  std::snprintf(text, sizeof text, "%llu.%06u", static_cast<unsigned long long>(seconds()), sequence());
  return text;
}

std::string ToveTimestampID::dateString() const {
  // ISO 8601 calendar, GMT, "yyyy-MM-dd'T'HH:mm:ss".
  std::time_t time = static_cast<std::time_t>(seconds());
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  if (isLocal()) {
    // The marker fills the top digits, so this is six hexadecimal digits without padding.
    std::snprintf(text + length, sizeof text - length, "|%X", sequence());
  } else {
    std::snprintf(text + length, sizeof text - length, "|%06u", sequence());
  }
  return text;
}

std::string ToveTimestampID::description() const { return isLocal() ? "NEW:" + dateString() : dateString(); }

}  // namespace tove
