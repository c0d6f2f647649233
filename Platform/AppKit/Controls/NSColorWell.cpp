/*
 * Stores the colour shown by a well and has the peer, when there is one, follow it. A colour set
 * by code stops there, while a user's pick goes through the same setter and then sends the action.
 */
#include "Platform/AppKit/Controls/NSColorWell.h"

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/SelectionPeers.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSColorWell, NSControl)

std::shared_ptr<NSColor> NSColorWell::color() const { return color_ ? color_ : NSColor::withWhite(1, 1); }

void NSColorWell::setColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!color) {
    foundation::NSLog("WARN: a colour well cannot show no colour; it keeps its colour");
    return;
  }
  color_ = color;
  if (peer()) peer()->update();
}

void NSColorWell::userPicked(const std::shared_ptr<NSColor>& color) {
  if (!color || !isEnabled()) return;
  // Stored before the action goes out, so the target already reads the new colour.
  setColor(color);
  sendAction(action(), target());
}

std::unique_ptr<ViewPeer> NSColorWell::makePeer() { return makeColorWellPeer(*this); }

}  // namespace appkit
