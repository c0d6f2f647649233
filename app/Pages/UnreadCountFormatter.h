#pragma once
// The short text of a count badge: nothing for no count, the number up to
// 500, "∞" above that and "🤯" above 1000.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Text/NSFormatter.h"

namespace wendaro {

class UnreadCountFormatter : public appkit::NSFormatter {
  APPKIT_CLASS(UnreadCountFormatter, appkit::NSFormatter)

  static constexpr std::int64_t crazyLevel = 1000;
  static constexpr std::int64_t infinityLevel = 500;

  UnreadCountFormatter() = default;
  static const std::shared_ptr<UnreadCountFormatter>& shared();

  std::optional<std::string> stringForCount(std::int64_t count) const;
  // A number that is exactly a 64-bit integer goes through the badge rule,
  // a text comes back unchanged, anything else gives nothing.
  std::optional<std::string> stringForObjectValue(const foundation::AnyValue& value) const override;
};

}  // namespace wendaro
