#pragma once
// Formatters of the kit: OvFormatter shows a value by its own description
// and accepts any typed text unchanged; OvUppercaseFormatter shows values in
// capitals (the factory's header labels use it).

#include "Platform/AppKit/Text/NSFormatter.h"

namespace basalt {

class OvFormatter : public appkit::NSFormatter {
  APPKIT_CLASS(OvFormatter, appkit::NSFormatter)

  OvFormatter() = default;

  std::optional<std::string> stringForObjectValue(const foundation::AnyValue& value) const override;
  // The value itself when it is attributed text whose characters are the
  // text; else the text with the value's first attributes (or the defaults).
  std::shared_ptr<appkit::NSAttributedString> attributedStringForObjectValue(
      const foundation::AnyValue& value, const appkit::NSAttributes* defaultAttributes) const override;
  bool getObjectValue(foundation::AnyValue& objectValue, const std::string& text, std::string* errorDescription) const override;
};

class OvUppercaseFormatter : public OvFormatter {
  APPKIT_CLASS(OvUppercaseFormatter, OvFormatter)

  OvUppercaseFormatter() = default;
  std::optional<std::string> stringForObjectValue(const foundation::AnyValue& value) const override;
};

}  // namespace basalt
