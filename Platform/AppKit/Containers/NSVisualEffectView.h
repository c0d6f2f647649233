#pragma once
// NSVisualEffectView: a container that paints the sidebar background behind
// its subviews: the plain background of the desktop's sidebars. There is no blur behind windows here: material, blending
// mode, state and vibrancy are kept as set and change nothing else.

#include "Platform/AppKit/NSView.h"

namespace appkit {

class NSColor;

enum class NSVisualEffectMaterial : int {
  appearanceBased = 0,
  titlebar = 3,
  selection = 4,
  menu = 5,
  popover = 6,
  sidebar = 7,
  headerView = 10,
  sheet = 11,
  windowBackground = 12,
  hudWindow = 13,
  fullScreenUI = 15,
  toolTip = 17,
  contentBackground = 18,
  underWindowBackground = 21,
  underPageBackground = 22,
};
enum class NSVisualEffectBlendingMode : int { behindWindow = 0, withinWindow = 1 };
enum class NSVisualEffectState : int { followsWindowActiveState = 0, active = 1, inactive = 2 };

class NSVisualEffectView : public NSView {
  APPKIT_CLASS(NSVisualEffectView, NSView)

  NSVisualEffectView() = default;
  explicit NSVisualEffectView(NSRect frame) : NSView(frame) {}

  NSVisualEffectMaterial material() const { return material_; }
  void setMaterial(NSVisualEffectMaterial material) { material_ = material; }
  NSVisualEffectBlendingMode blendingMode() const { return blendingMode_; }
  void setBlendingMode(NSVisualEffectBlendingMode mode) { blendingMode_ = mode; }
  NSVisualEffectState state() const { return state_; }
  void setState(NSVisualEffectState state) { state_ = state; }
  bool isEmphasized() const { return emphasized_; }
  void setEmphasized(bool flag) { emphasized_ = flag; }
  bool allowsVibrancy() const { return allowsVibrancy_; }
  void setAllowsVibrancy(bool flag) { allowsVibrancy_ = flag; }

  static std::shared_ptr<NSColor> sidebarBackgroundColor(bool dark);

  bool isOpaque() const override { return true; }
  void drawRect(NSRect dirtyRect) override;

 private:
  NSVisualEffectMaterial material_ = NSVisualEffectMaterial::appearanceBased;
  NSVisualEffectBlendingMode blendingMode_ = NSVisualEffectBlendingMode::behindWindow;
  NSVisualEffectState state_ = NSVisualEffectState::followsWindowActiveState;
  bool emphasized_ = false;
  bool allowsVibrancy_ = true;
};

}  // namespace appkit
