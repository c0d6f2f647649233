#pragma once
// Formatters turn a control's object value into the text it shows, and
// typed text back into an object value. A control applies its formatter
// whenever it shows a value.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSObject.h"
#include "Platform/AppKit/Text/NSAttributedString.h"

namespace appkit {

class NSFormatter : public NSObject {
  APPKIT_CLASS(NSFormatter, NSObject)

  NSFormatter() = default;

  // The text of the value; none for a value the formatter cannot show.
  virtual std::optional<std::string> stringForObjectValue(const foundation::AnyValue& value) const {
    (void)value;
    return std::nullopt;
  }
  // The attributed text of the value; none by default, and then the control
  // shows stringForObjectValue with its own attributes.
  virtual std::shared_ptr<NSAttributedString> attributedStringForObjectValue(const foundation::AnyValue& value,
                                                                             const NSAttributes* defaultAttributes) const {
    (void)value;
    (void)defaultAttributes;
    return nullptr;
  }
  // The text to edit: the shown text by default.
  virtual std::optional<std::string> editingStringForObjectValue(const foundation::AnyValue& value) const {
    return stringForObjectValue(value);
  }
  // The object value of typed text; false (with a description) when refused.
  virtual bool getObjectValue(foundation::AnyValue& objectValue, const std::string& text, std::string* errorDescription) const {
    (void)objectValue;
    (void)text;
    if (errorDescription) *errorDescription = "no conversion";
    return false;
  }
};

}  // namespace appkit
