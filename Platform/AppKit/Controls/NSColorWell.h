#pragma once
// NSColorWell: shows a colour and lets the user pick another (a
// GtkColorButton); a pick sets the colour and sends the action.

#include <memory>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSControl.h"

namespace appkit {

class NSColorWell : public NSControl {
  APPKIT_CLASS(NSColorWell, NSControl)

  NSColorWell() = default;
  explicit NSColorWell(NSRect frame) : NSControl(frame) {}

  // White until set; none is refused (a well always shows a colour).
  std::shared_ptr<NSColor> color() const;
  void setColor(const std::shared_ptr<NSColor>& color);
  // The user picked the colour.
  void userPicked(const std::shared_ptr<NSColor>& color);

  NSSize intrinsicContentSize() const override { return {44, 23}; }
  std::unique_ptr<ViewPeer> makePeer() override;

 private:
  std::shared_ptr<NSColor> color_;
};

}  // namespace appkit
