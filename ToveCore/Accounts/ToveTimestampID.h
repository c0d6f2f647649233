#pragma once
// An identifier that orders by time: whole seconds since 1970 in the high
// bits of a 64-bit value and a 24-bit sequence number in the low bits.
//
//   bit  63      always 0
//   bits 24..62  seconds since 1970-01-01T00:00:00Z (at most 2^39 - 1)
//   bits 0..23   sequence number
//
// Identifiers made here from a date ("local" ones) carry the marker 0xFEFE
// in bits 8..23 and a process-wide counter (0...255, then 0 again) in bits
// 0..7; they sort after every identifier of an earlier second and after the
// ones of their own second whose sequence is below 0xFEFE00.
//
// Input outside the layout is clamped, never wrapped: a negative packed
// value counts as 0, seconds (and dates) beyond 2^39 - 1 as 2^39 - 1, dates
// before 1970 or not a number as 0, a sequence beyond 0xFFFFFF as 0xFFFFFF,
// and the predecessor of the value 0 is 0.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Foundation/Date.h"

namespace tove {

class ToveTimestampID {
 public:
  static constexpr std::uint64_t maxSeconds = (std::uint64_t(1) << 39) - 1;
  static constexpr std::uint32_t maxSequence = 0xFFFFFF;
  static constexpr std::uint32_t localMarker = 0xFEFE00;

  // Seconds 1263896100 (2010-01-19T10:15:00Z), sequence 42.
  static const ToveTimestampID example;

  static ToveTimestampID withPacked(std::int64_t packed);
  static ToveTimestampID withSeconds(std::uint64_t seconds, std::uint32_t sequence);
  // The date's seconds since 1970, truncated towards zero.
  static ToveTimestampID withDate(const foundation::Date& date, std::uint32_t sequence);
  // A local identifier: the date's second, the marker and the next value of
  // the process-wide counter. Safe from any thread: callers never get the
  // same counter value between two wrap-arounds.
  static ToveTimestampID withDate(const foundation::Date& date);

  std::int64_t packed() const { return packed_; }
  std::uint64_t seconds() const { return std::uint64_t(packed_) >> 24; }
  std::uint32_t sequence() const { return std::uint32_t(std::uint64_t(packed_) & maxSequence); }
  bool isLocal() const { return (sequence() & 0xFFFF00) == localMarker; }
  foundation::Date date() const;
  // Seconds from the other identifier's second to this one's; sequences do
  // not count.
  double timeIntervalSince(const ToveTimestampID& other) const;
  // The identifier just below: the previous sequence, or after sequence 0
  // the previous second's sequence 0xFFFFFF.
  ToveTimestampID predecessor() const;

  // "1263896100.000042": seconds, ".", the sequence with at least 6 digits.
  std::string stringValue() const;
  // "2010-01-19T10:15:00|000042" (in GMT); a local identifier shows its low
  // 24 bits in upper-case hexadecimal ("…|FEFE00").
  std::string dateString() const;
  // dateString(), behind "NEW:" for a local identifier.
  std::string description() const;

  friend bool operator==(const ToveTimestampID&, const ToveTimestampID&) = default;
  // By seconds, then by sequence: the numeric order of the packed values.
  friend std::strong_ordering operator<=>(const ToveTimestampID& a, const ToveTimestampID& b) {
    return a.packed_ <=> b.packed_;
  }

 private:
  constexpr explicit ToveTimestampID(std::int64_t packed) : packed_(packed) {}
  static std::uint32_t nextLocalSequence();

  std::int64_t packed_;
};

}  // namespace tove

template <>
struct std::hash<tove::ToveTimestampID> {
  std::size_t operator()(const tove::ToveTimestampID& id) const noexcept { return std::hash<std::int64_t>()(id.packed()); }
};
