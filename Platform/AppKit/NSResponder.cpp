#include "Platform/AppKit/NSResponder.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSResponder, NSObject)

std::shared_ptr<NSResponder> NSResponder::nextResponder() const {
  return hasExplicitNext_ ? explicitNext_.lock() : defaultNextResponder();
}

void NSResponder::setNextResponder(const std::shared_ptr<NSResponder>& responder) {
  explicitNext_ = responder;
  hasExplicitNext_ = true;
}

#define APPKIT_PASS_ON(method)                                 \
  void NSResponder::method(const NSEvent& event) {             \
    if (auto next = nextResponder()) next->method(event);      \
  }
APPKIT_PASS_ON(mouseDown)
APPKIT_PASS_ON(mouseUp)
APPKIT_PASS_ON(mouseDragged)
APPKIT_PASS_ON(mouseMoved)
APPKIT_PASS_ON(mouseEntered)
APPKIT_PASS_ON(mouseExited)
APPKIT_PASS_ON(rightMouseDown)
APPKIT_PASS_ON(rightMouseUp)
APPKIT_PASS_ON(scrollWheel)
APPKIT_PASS_ON(keyDown)
APPKIT_PASS_ON(keyUp)
APPKIT_PASS_ON(flagsChanged)
#undef APPKIT_PASS_ON

bool NSResponder::tryToPerform(std::string_view selector, const std::shared_ptr<NSObject>& sender) {
  for (auto responder = std::static_pointer_cast<NSResponder>(const_cast<NSResponder*>(this)->shared_from_this());
       responder; responder = responder->nextResponder()) {
    if (responder->performAction(selector, sender)) return true;
  }
  return false;
}

}  // namespace appkit
