#pragma once
// The responder chain. Event methods pass an unhandled event to the next
// responder; at the end of the chain noResponderFor: is called. Actions
// travel the same way through tryToPerform.

#include <memory>
#include <utility>

#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/AppKit/NSUndoManager.h"

namespace appkit {

class NSResponder : public NSObject {
  APPKIT_CLASS(NSResponder, NSObject)

  // The explicitly set next responder, else the one the object's place in
  // the view, controller and window tree gives.
  std::shared_ptr<NSResponder> nextResponder() const;
  void setNextResponder(const std::shared_ptr<NSResponder>& responder);

  virtual bool acceptsFirstResponder() const { return false; }
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }

  virtual void mouseDown(const NSEvent& event);
  virtual void mouseUp(const NSEvent& event);
  virtual void mouseDragged(const NSEvent& event);
  virtual void mouseMoved(const NSEvent& event);
  virtual void mouseEntered(const NSEvent& event);
  virtual void mouseExited(const NSEvent& event);
  virtual void rightMouseDown(const NSEvent& event);
  virtual void rightMouseUp(const NSEvent& event);
  virtual void scrollWheel(const NSEvent& event);
  virtual void keyDown(const NSEvent& event);
  virtual void keyUp(const NSEvent& event);
  virtual void flagsChanged(const NSEvent& event);

  // The undo manager of the next responder (a window has its own), or
  // none at the end of the chain.
  virtual std::shared_ptr<NSUndoManager> undoManager() const;

  // Kit helper (Basalt): runs the body inside an undo group of the
  // responder's undo manager when there is one, else just runs it; answers
  // the body's result.
  template <class Body>
  decltype(auto) withUndoGrouping(Body&& body) {
    auto manager = undoManager();
    if (!manager) return std::forward<Body>(body)();
    struct Group {
      NSUndoManager& manager;
      ~Group() { manager.endUndoGrouping(); }
    };
    manager->beginUndoGrouping();
    Group group{*manager};
    return std::forward<Body>(body)();
  }

  // Performs the action here when answered, else asks the next responder.
  bool tryToPerform(std::string_view selector, const std::shared_ptr<NSObject>& sender);

  // Called on the last responder of the chain with the event message that
  // nobody took ("keyDown:"); AppKit beeps there, the base does nothing.
  virtual void noResponderFor(std::string_view selector);
  // Sends a key event (keyDown: or keyUp: by its type) along the chain from
  // here: true when a responder took it, false when it ran off the end of
  // the chain (then GTK may act on the key).
  bool sendKeyEvent(const NSEvent& event);

 protected:
  virtual std::shared_ptr<NSResponder> defaultNextResponder() const { return nullptr; }

 private:
  std::weak_ptr<NSResponder> explicitNext_;
  bool hasExplicitNext_ = false;
};

}  // namespace appkit
