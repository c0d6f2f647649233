#pragma once
// A toolbar item whose enabled state follows its action: enabled when the
// key (or main) window's responder chain has an object that answers the
// action and, if it validates user interface items, allows it. Its view,
// when a control, is enabled and disabled with it.

#include <string>

#include "Platform/AppKit/NSToolbar.h"

namespace basalt {

class OvToolbarItem : public appkit::NSToolbarItem {
  APPKIT_CLASS(OvToolbarItem, appkit::NSToolbarItem)

  // initWithItemIdentifier:
  explicit OvToolbarItem(std::string itemIdentifier) : NSToolbarItem(std::move(itemIdentifier)) {}

  bool isEnabled() const override { return NSToolbarItem::isEnabled(); }
  // Also the view's, when it is a control.
  void setEnabled(bool enabled) override;
  // The item's explicit target plays no part: only the responder chain of
  // the key window, else the main window, decides. Without view, action or
  // window the platform's validation runs.
  void validate() override;
};

}  // namespace basalt
