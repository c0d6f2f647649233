/*
 * Walks events, actions and undo lookups along a linked chain of responders. Whether a key event
 * was taken is learned backwards: the end of the chain raises a flag that sendKeyEvent has set up
 * on its own stack.
 */
#include "Platform/AppKit/NSResponder.h"

#include <utility>

namespace appkit {

APPKIT_DEFINE_CLASS(NSResponder, NSObject)

namespace {

// Set by noResponderFor while sendKeyEvent runs (nested sends each have
// their own).
bool* unansweredFlag = nullptr;

}  // namespace

// Once a next responder has been set, the default is out of use: setting null, or the set
// responder's death (the link is weak), ends the chain here.
std::shared_ptr<NSResponder> NSResponder::nextResponder() const {
  return hasExplicitNext_ ? explicitNext_.lock() : defaultNextResponder();
}

std::shared_ptr<NSUndoManager> NSResponder::undoManager() const {
  auto next = nextResponder();
  return next ? next->undoManager() : nullptr;
}

void NSResponder::setNextResponder(const std::shared_ptr<NSResponder>& responder) {
  explicitNext_ = responder;
  hasExplicitNext_ = true;
}

// An override that does not call the base method takes the event and stops its travel. The
// stringized name gives "keyDown:" for keyDown.
#define APPKIT_PASS_ON(method)                     \
  void NSResponder::method(const NSEvent& event) { \
    if (auto next = nextResponder()) {             \
      next->method(event);                         \
    } else {                                       \
      noResponderFor(#method ":");                 \
    }                                              \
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

void NSResponder::noResponderFor(std::string_view) {
  // The flag is null outside sendKeyEvent, so events sent directly leave no trace. An override
  // that skips this base method makes the key count as taken.
  if (unansweredFlag) *unansweredFlag = true;
}

bool NSResponder::sendKeyEvent(const NSEvent& event) {
  bool unanswered = false;
  // The destructor puts the outer send's flag back even when a handler throws; otherwise the
  // pointer would outlive the local it points to.
  struct Restore {
    bool* outer;
    ~Restore() { unansweredFlag = outer; }
  } restore{std::exchange(unansweredFlag, &unanswered)};
  // Any type other than keyUp is sent as keyDown.
  if (event.type == NSEventType::keyUp) {
    keyUp(event);
  } else {
    keyDown(event);
  }
  return !unanswered;
}

bool NSResponder::tryToPerform(std::string_view selector, const std::shared_ptr<NSObject>& sender) {
  // The search starts with this responder itself, which must be owned by a shared_ptr. The loop
  // holds a strong reference while an action runs.
  for (auto responder = std::static_pointer_cast<NSResponder>(const_cast<NSResponder*>(this)->shared_from_this());
       responder; responder = responder->nextResponder()) {
    if (responder->performAction(selector, sender)) return true;
  }
  return false;
}

}  // namespace appkit
