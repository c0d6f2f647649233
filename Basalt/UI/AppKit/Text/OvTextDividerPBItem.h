#pragma once
// The pasteboard form of a text divider: its own pasteboard type, the fixed
// text it travels as, and the item that copies and pastes one divider.

#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSPasteboard.h"

namespace basalt {

// "org.orvane.text.divider".
const appkit::NSPasteboardType& textDividerPasteboardType();

// What a divider puts on a pasteboard, as its own type and as plain text:
// ten box-drawing lines, whatever its plain-text form says.
inline const std::string textDividerPasteboardText = "──────────";

class OvTextDividerPBItem : public appkit::NSObject, public appkit::NSPasteboardWriting {
  APPKIT_CLASS(OvTextDividerPBItem, appkit::NSObject)

  // NSPasteboardReading: only the divider type can be read; the value
  // itself is not looked at.
  static std::vector<appkit::NSPasteboardType> readableTypesForPasteboard(const appkit::NSPasteboard& pasteboard);
  static std::shared_ptr<OvTextDividerPBItem> initWithPasteboardPropertyList(const foundation::AnyValue& propertyList,
                                                                             const appkit::NSPasteboardType& type);

  // The divider type, then plain text.
  std::vector<appkit::NSPasteboardType> writableTypesForPasteboard(const appkit::NSPasteboard& pasteboard) const override;
  // The divider's text for those two types; nil for any other.
  foundation::AnyValue pasteboardPropertyListForType(const appkit::NSPasteboardType& type) const override;

  // The item has no state: a copy is the item itself.
  std::shared_ptr<OvTextDividerPBItem> copy() { return sharedAs<OvTextDividerPBItem>(); }
};

}  // namespace basalt
