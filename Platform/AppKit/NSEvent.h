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
// Function keys as the platform's private-use characters: F1 is U+F704, F2
// U+F705 and so on; the Menu key U+F735.
inline constexpr const char* NSF5FunctionKey = "\xef\x9c\x88";
// The arrow keys: U+F700 up, U+F701 down, U+F702 left, U+F703 right.
inline constexpr const char* NSUpArrowFunctionKey = "\xef\x9c\x80";
inline constexpr const char* NSDownArrowFunctionKey = "\xef\x9c\x81";
inline constexpr const char* NSLeftArrowFunctionKey = "\xef\x9c\x82";
inline constexpr const char* NSRightArrowFunctionKey = "\xef\x9c\x83";
// Home U+F729, End U+F72B, Page Up U+F72C, Page Down U+F72D.
inline constexpr const char* NSHomeFunctionKey = "\xef\x9c\xa9";
inline constexpr const char* NSEndFunctionKey = "\xef\x9c\xab";
inline constexpr const char* NSPageUpFunctionKey = "\xef\x9c\xac";
inline constexpr const char* NSPageDownFunctionKey = "\xef\x9c\xad";
inline constexpr const char* NSF10FunctionKey = "\xef\x9c\x8d";
inline constexpr const char* NSMenuFunctionKey = "\xef\x9c\xb5";
// The Delete key.
inline constexpr const char* NSDeleteCharacter = "\x7f";

struct NSEvent {
  NSEventType type = NSEventType::leftMouseDown;
  NSPoint locationInWindow{};
  NSEventModifierFlags modifierFlags = 0;
  std::string characters{};
  std::string charactersIgnoringModifiers{};
  unsigned keyCode = 0;
  int clickCount = 0;
  // Mouse events: the button (0 left, 1 right, 2 middle), the time in
  // seconds of the system's clock, and the input device that sent the event
  // (a GdkDevice; what a window drag asks the display server to follow).
  int buttonNumber = 0;
  double timestamp = 0;
  void* device = nullptr;
  CGFloat scrollingDeltaX = 0;
  CGFloat scrollingDeltaY = 0;
  // Touchpad and kinetic deltas are points; wheel deltas count line scrolls.
  bool hasPreciseScrollingDeltas = false;
  std::weak_ptr<NSWindow> window{};

  // The desktop's double-click time in seconds (GTK's
  // gtk-double-click-time; 0.4 without a display).
  static double doubleClickInterval();
};

}  // namespace appkit
