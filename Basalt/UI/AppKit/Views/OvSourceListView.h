#pragma once
// The look of a sidebar-style source list: an outline that makes no
// disclosure buttons, and a row view that never takes the emphasized
// (key-window) selection look.

#include <memory>
#include <string>

#include "Platform/AppKit/Lists/NSOutlineView.h"

namespace basalt {

class OvSourceListView : public appkit::NSOutlineView {
  APPKIT_CLASS(OvSourceListView, appkit::NSOutlineView)

  OvSourceListView() = default;
  explicit OvSourceListView(appkit::NSRect frame) : NSOutlineView(frame) {}

  static bool requiresConstraintBasedLayout() { return true; }
  // Nil for the disclosure button; anything else as the base.
  std::shared_ptr<appkit::NSView> makeViewWithIdentifier(const std::string& identifier,
                                                         const std::shared_ptr<appkit::NSObject>& owner) override;
};

class OvSourceListTableRowView : public appkit::NSTableRowView {
  APPKIT_CLASS(OvSourceListTableRowView, appkit::NSTableRowView)

  OvSourceListTableRowView() = default;
  // Always false; setting it changes nothing.
  bool isEmphasized() const override { return false; }
  void setEmphasized(bool) override {}
};

}  // namespace basalt
