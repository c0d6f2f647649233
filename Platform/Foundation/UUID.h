#pragma once
// Universally unique identifiers: 16 bytes, made at random (version 4,
// variant 1) and written as upper-case hex digits in the groups 8-4-4-4-12.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class UUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // A new random identifier from the system's random source.
  UUID();
  explicit constexpr UUID(const Bytes& bytes) : bytes_(bytes) {}
  // Only the 36-character form with hyphens after the 8th, 12th, 16th and
  // 20th digit, in upper or lower case; anything else gives none.
  static std::optional<UUID> withUUIDString(std::string_view text);

  const Bytes& bytes() const { return bytes_; }
  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
  std::string uuidString() const;
  std::string description() const { return uuidString(); }

  friend bool operator==(const UUID& a, const UUID& b);
  friend constexpr auto operator<=>(const UUID&, const UUID&) = default;
  std::size_t hash() const;

 private:
  Bytes bytes_{};
};

}  // namespace foundation

template <>
struct std::hash<foundation::UUID> {
  std::size_t operator()(const foundation::UUID& uuid) const noexcept { return uuid.hash(); }
};
