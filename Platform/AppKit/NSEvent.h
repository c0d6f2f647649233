#pragma once
// An input event as the responder chain passes it on.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"

namespace appkit {

class NSWindow;

enum class NSEventType : int {
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  mouseEntered = 8,
  mouseExited = 9,
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  scrollWheel = 22,
};

using NSEventModifierFlags = std::uint64_t;
inline constexpr NSEventModifierFlags NSEventModifierFlagShift = 1 << 17;
inline constexpr NSEventModifierFlags NSEventModifierFlagControl = 1 << 18;
inline constexpr NSEventModifierFlags NSEventModifierFlagOption = 1 << 19;
inline constexpr NSEventModifierFlags NSEventModifierFlagCommand = 1 << 20;
inline constexpr NSEventModifierFlags NSEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000ULL;

// The characters of Shift-Tab.
inline constexpr const char* NSBackTabCharacter = "\x19";

struct NSEvent {
  NSEventType type = NSEventType::leftMouseDown;
  NSPoint locationInWindow{};
  NSEventModifierFlags modifierFlags = 0;
  std::string characters{};
  std::string charactersIgnoringModifiers{};
  unsigned keyCode = 0;
  int clickCount = 0;
  CGFloat scrollingDeltaX = 0;
  CGFloat scrollingDeltaY = 0;
  // Touchpad and kinetic deltas are points; wheel deltas count line scrolls.
  bool hasPreciseScrollingDeltas = false;
  std::weak_ptr<NSWindow> window{};
};

}  // namespace appkit
