/*
 * Turns a count into badge text by two thresholds, tested from the higher down.
 */
#include "app/Pages/UnreadCountFormatter.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(UnreadCountFormatter, appkit::NSFormatter)

const std::shared_ptr<UnreadCountFormatter>& UnreadCountFormatter::shared() {
  // Allocated once and never freed, so the formatter stays usable while other statics are
  // destroyed at exit.
  static const auto* formatter = new std::shared_ptr<UnreadCountFormatter>(appkit::make<UnreadCountFormatter>());
  return *formatter;
}

std::optional<std::string> UnreadCountFormatter::stringForCount(std::int64_t count) const {
  if (count < 1) return std::nullopt;
  // Must come before the lower test, which larger counts also pass: 500 gives "500", 501 and 1000
  // give "∞", 1001 gives "🤯".
  if (count > crazyLevel) return "\xF0\x9F\xA4\xAF";  // 🤯
  if (count > infinityLevel) return "\xE2\x88\x9E";   // ∞
  return std::to_string(count);
}

std::optional<std::string> UnreadCountFormatter::stringForObjectValue(const foundation::AnyValue& value) const {
  if (auto count = value.numberAsInt64()) return stringForCount(*count);
  if (const auto* text = value.asString()) return *text;
  return std::nullopt;
}

}  // namespace wendaro
