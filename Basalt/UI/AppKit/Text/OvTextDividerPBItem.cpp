/*
 * Moves a text divider over the pasteboard with no payload: writing offers one fixed text under
 * two types, and reading makes a fresh item from the type name alone.
 */
#include "Basalt/UI/AppKit/Text/OvTextDividerPBItem.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvTextDividerPBItem, appkit::NSObject)

const appkit::NSPasteboardType& textDividerPasteboardType() {
  static const appkit::NSPasteboardType type = "org.orvane.text.divider";
  return type;
}

std::vector<appkit::NSPasteboardType> OvTextDividerPBItem::readableTypesForPasteboard(const appkit::NSPasteboard&) {
  return {textDividerPasteboardType()};
}

std::shared_ptr<OvTextDividerPBItem> OvTextDividerPBItem::initWithPasteboardPropertyList(const foundation::AnyValue&,
                                                                                         const appkit::NSPasteboardType& type) {
  // Plain text is written but not accepted here, so pasting ordinary text, even the same ten line
  // characters, makes no divider.
  if (type != textDividerPasteboardType()) return nullptr;
  return appkit::make<OvTextDividerPBItem>();
}

std::vector<appkit::NSPasteboardType> OvTextDividerPBItem::writableTypesForPasteboard(const appkit::NSPasteboard&) const {
  // The divider type comes first, so a receiver that takes the first type it knows prefers it to
  // the text.
  return {textDividerPasteboardType(), appkit::NSPasteboardTypeString};
}

foundation::AnyValue OvTextDividerPBItem::pasteboardPropertyListForType(const appkit::NSPasteboardType& type) const {
  if (type == appkit::NSPasteboardTypeString || type == textDividerPasteboardType()) {
    return foundation::AnyValue(textDividerPasteboardText);
  }
  return foundation::AnyValue();
}

}  // namespace basalt
