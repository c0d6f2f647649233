/*
 * Refuses to make a view for the outline's disclosure button identifier, and hands other
 * identifiers on to the base class together with their owner.
 */
#include "Basalt/UI/AppKit/Views/OvSourceListView.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvSourceListView, appkit::NSOutlineView)
APPKIT_DEFINE_CLASS(OvSourceListTableRowView, appkit::NSTableRowView)

std::shared_ptr<appkit::NSView> OvSourceListView::makeViewWithIdentifier(const std::string& identifier,
                                                                         const std::shared_ptr<appkit::NSObject>& owner) {
  if (identifier == appkit::NSOutlineViewDisclosureButtonKey) return nullptr;
  return NSOutlineView::makeViewWithIdentifier(identifier, owner);
}

}  // namespace basalt
