/*
 * Turns values into display text, plain or attributed, and puts links into text fields. The
 * attributed form takes its characters from the virtual stringForObjectValue, so the upper-casing
 * subclass overrides only that method and inherits the attribute handling. The link methods work
 * on a field's attributed value: addLink finds the text and passes its range to addLinkInRange,
 * which writes the link attributes that firstLinkURL later reads back.
 */
#include "Basalt/UI/AppKit/Views/OvFormatter.h"

#include <glib.h>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/Foundation/URL.h"

namespace basalt {

using appkit::NSAttributedString;
using foundation::AnyValue;

APPKIT_DEFINE_CLASS(OvFormatter, appkit::NSFormatter)
APPKIT_DEFINE_CLASS(OvUppercaseFormatter, OvFormatter)

namespace {
std::string uppercased(const std::string& text) {
  // g_utf8_strup allocates its result, so it is copied before g_free releases it. The number of
  // characters may change: "ß" becomes "SS".
  gchar* upper = g_utf8_strup(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = upper;
  g_free(upper);
  return result;
}
}  // namespace

std::optional<std::string> OvFormatter::stringForObjectValue(const AnyValue& value) const {
  if (value.isNil()) return std::nullopt;
  if (auto text = value.object<NSAttributedString>()) return text->string();
  if (const std::string* text = value.asString()) return *text;
  return value.description();
}

std::shared_ptr<NSAttributedString> OvFormatter::attributedStringForObjectValue(
    const AnyValue& value, const appkit::NSAttributes* defaultAttributes) const {
  auto text = stringForObjectValue(value);
  if (!text) return nullptr;
  appkit::NSAttributes attributes = defaultAttributes ? *defaultAttributes : appkit::NSAttributes{};
  if (auto attributed = value.object<NSAttributedString>()) {
    // The upper-case formatter turns an attributed "Name" into "NAME", which differs, so a new
    // string is built with the first character's attributes over its whole length. An attributed
    // "NAME" comes back as the same object with all its runs.
    if (attributed->string() == *text) return attributed;
    // An empty value has no first character: the defaults stay.
    if (attributed->length() > 0) attributes = attributed->attributesAtIndex(0);
  }
  return NSAttributedString::withString(*text, attributes);
}

bool OvFormatter::getObjectValue(AnyValue& objectValue, const std::string& text, std::string* errorDescription) const {
  if (errorDescription) errorDescription->clear();
  objectValue = AnyValue(text);
  return true;
}

// Only the display is upper-cased; the inherited getObjectValue still stores typed text as it was
// entered.
std::optional<std::string> OvUppercaseFormatter::stringForObjectValue(const AnyValue& value) const {
  if (value.isNil()) return std::nullopt;
  if (auto text = value.object<NSAttributedString>()) return uppercased(text->string());
  if (const std::string* text = value.asString()) return uppercased(*text);
  // Integers come out as their digits, which upper-casing leaves alone.
  return uppercased(value.description());
}

}  // namespace basalt

namespace appkit {

void NSTextField::addLink(const std::string& text, const std::string& url, const std::shared_ptr<NSColor>& color) {
  if (text.empty()) return;
  auto value = attributedStringValue();
  auto at = value->string().find(text);
  if (at == std::string::npos) return;
  // find answers a byte offset, but attribute ranges count UTF-16 units. In "é link" the word
  // "link" starts at byte 3 and at unit 2, so its range is {2, 4}. Only the first occurrence is
  // linked.
  const foundation::NSString& units = value->nsString();
  std::size_t start = units.utf16Offset(at), end = units.utf16Offset(at + text.size());
  addLinkInRange(NSRange{start, end - start}, url, color);
}

void NSTextField::addLinkInRange(NSRange range, const std::string& url, const std::shared_ptr<NSColor>& color) {
  if (range.length < 1 || range.location == NSRange::notFound) return;
  auto target = foundation::URL::withString(url);
  if (!target) {
    basalt::console::warn("addLink: the URL text forms no URL; the field is left unchanged", foundation::quoted(url));
    return;
  }
  // The change is made on a mutable copy and shows only once that copy is set back on the field.
  auto value = attributedStringValue()->mutableCopy();
  value->setAttributes({{NSForegroundColorAttributeName, color},
                        {NSUnderlineStyleAttributeName, NSUnderlineStyleSingle},
                        {NSLinkAttributeName, std::make_shared<foundation::URL>(*target)}},
                       range);
  setAttributedStringValue(value);
}

std::optional<std::string> NSTextField::firstLinkURL() const {
  auto value = attributedStringValue();
  std::optional<std::string> found;
  value->enumerateAttribute(NSLinkAttributeName, NSRange{0, value->length()}, 0,
                            [&](const foundation::AnyValue& link, NSRange, bool& stop) {
                              // The link may be stored as a string or as a URL. Any other value
                              // leaves found empty, so the enumeration goes on to the next run.
                              if (const std::string* text = link.asString()) {
                                found = *text;
                              } else if (auto url = link.object<foundation::URL>()) {
                                found = url->absoluteString();
                              }
                              stop = found.has_value();
                            });
  return found;
}

}  // namespace appkit
