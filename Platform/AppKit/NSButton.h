#pragma once
// NSButton: push buttons, toolbar buttons, toggles and check boxes. Its peer
// is a GtkButton (a GtkCheckButton for switches, a GtkToggleButton for
// push-on/push-off kinds); the key equivalent is a window shortcut, Command
// (bit 20) standing for Ctrl.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSImage.h"

namespace appkit {

enum class NSBezelStyle : int {
  rounded = 1,
  regularSquare = 2,
  disclosure = 5,
  shadowlessSquare = 6,
  circular = 7,
  texturedSquare = 8,
  helpButton = 9,
  smallSquare = 10,
  texturedRounded = 11,
  roundRect = 12,
  recessed = 13,
  roundedDisclosure = 14,
  inline_ = 15,
};

enum class NSButtonType : int {
  momentaryLight = 0,
  pushOnPushOff = 1,
  toggle = 2,
  switch_ = 3,
  radio = 4,
  momentaryChange = 5,
  onOff = 6,
  momentaryPushIn = 7,
};

enum class NSCellImagePosition : int {
  noImage = 0,
  imageOnly = 1,
  imageLeft = 2,
  imageRight = 3,
  imageBelow = 4,
  imageAbove = 5,
  imageOverlaps = 6,
  imageLeading = 7,
  imageTrailing = 8,
};

using NSControlStateValue = int;
inline constexpr NSControlStateValue NSControlStateValueMixed = -1;
inline constexpr NSControlStateValue NSControlStateValueOff = 0;
inline constexpr NSControlStateValue NSControlStateValueOn = 1;

class NSButton : public NSControl {
  APPKIT_CLASS(NSButton, NSControl)

  NSButton() = default;
  explicit NSButton(NSRect frame) : NSControl(frame) {}

  const std::string& title() const { return stringValue(); }
  void setTitle(const std::string& title) { setStringValue(title); }
  std::shared_ptr<NSImage> image() const { return image_; }
  void setImage(const std::shared_ptr<NSImage>& image);
  NSCellImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(NSCellImagePosition position);
  // How an image shown alone fits the button: at its own size (none, the
  // default), scaled down to fit when larger, to fill keeping its aspect,
  // or stretched to fill. A button without a border gives its image the
  // whole frame; a bordered one the room inside its border.
  NSImageScaling imageScaling() const { return imageScaling_; }
  void setImageScaling(NSImageScaling scaling);
  NSBezelStyle bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(NSBezelStyle style);
  NSButtonType buttonType() const { return buttonType_; }
  void setButtonType(NSButtonType type);
  NSControlStateValue state() const { return state_; }
  void setState(NSControlStateValue state);
  bool allowsMixedState() const { return allowsMixedState_; }
  void setAllowsMixedState(bool flag) { APPKIT_MAIN_THREAD_ONLY(); allowsMixedState_ = flag; }
  bool isBordered() const { return bordered_; }
  void setBordered(bool flag);
  // A bordered button that draws its frame only while the pointer is
  // inside it, and while it is on (GTK's flat style).
  bool showsBorderOnlyWhileMouseInside() const { return showsBorderOnlyWhileMouseInside_; }
  void setShowsBorderOnlyWhileMouseInside(bool flag);
  bool isTransparent() const { return transparent_; }
  void setTransparent(bool flag);
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const std::string& key);
  NSEventModifierFlags keyEquivalentModifierMask() const { return keyEquivalentModifiers_; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask);

  // --- Defined by the cross-platform shim (Duokit/AppKit/UXTableView-AppKit.cpp)
  // On exactly when the state is on; mixed reads as off.
  bool isOn() const;
  void setOn(bool on);

  // The widget that stands for a button type: a check button for switches
  // and radios, a toggle button for the kinds that stay on between clicks
  // (push-on/push-off, toggle, on-off), else a push button.
  enum class PeerKind { push, check, toggle };
  static PeerKind peerKindOf(NSButtonType type);

  // Acts as a click: a switch or toggle changes state, then the action is sent.
  void performClick(const std::shared_ptr<NSObject>& sender);

  // An enabled button takes the keyboard (as with full keyboard access).
  bool acceptsFirstResponder() const override { return isEnabled() && !refusesFirstResponder(); }
  // The peer takes the click: an enabled button keeps its press from the
  // responders behind it (a split view that drags the window by its
  // background would start a move and cancel the click). A disabled one
  // passes it on.
  void mouseDown(const NSEvent& event) override;
  NSSize intrinsicContentSize() const override;
  CGFloat firstBaselineOffsetFromTop() const override;
  CGFloat lastBaselineOffsetFromBottom() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

 private:
  std::shared_ptr<NSImage> image_;
  NSCellImagePosition imagePosition_ = NSCellImagePosition::noImage;
  NSImageScaling imageScaling_ = NSImageScaling::none;
  NSBezelStyle bezelStyle_ = NSBezelStyle::rounded;
  NSButtonType buttonType_ = NSButtonType::momentaryPushIn;
  NSControlStateValue state_ = NSControlStateValueOff;
  bool allowsMixedState_ = false;
  bool bordered_ = true;
  bool showsBorderOnlyWhileMouseInside_ = false;
  bool transparent_ = false;
  std::string keyEquivalent_;
  NSEventModifierFlags keyEquivalentModifiers_ = NSEventModifierFlagCommand;
};

}  // namespace appkit
