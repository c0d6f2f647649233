#pragma once
// A push control made of an image view and a label, laid out by its image
// position. It draws its look on its layer (border, background, corner
// radius) from its bordered flag, state and highlight, tracks the mouse
// itself (highlighted while pressed inside) and sends its action when the
// mouse goes up inside.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSTextField.h"

namespace basalt {

// OvImageButton::VibrantImage: the button's image view, whose vibrancy can
// be set (recorded; Linux has no vibrancy).
class OvImageButtonVibrantImage : public appkit::NSImageView {
  APPKIT_CLASS(OvImageButtonVibrantImage, appkit::NSImageView)
  OvImageButtonVibrantImage() = default;
  explicit OvImageButtonVibrantImage(appkit::NSRect frame) : NSImageView(frame) {}
  bool allowsVibrancy() const { return allowsVibrancy_; }
  // Stores the flag and marks the view for redisplay.
  void setAllowsVibrancy(bool flag);

 private:
  bool allowsVibrancy_ = true;
};

class OvImageButton : public appkit::NSControl {
  APPKIT_CLASS(OvImageButton, appkit::NSControl)

  using VibrantImage = OvImageButtonVibrantImage;

  struct Views {
    std::shared_ptr<VibrantImage> image;
    std::shared_ptr<appkit::NSTextField> label;
  };

  // init: the kit's initial frame.
  OvImageButton();
  // initWithFrame:
  explicit OvImageButton(appkit::NSRect frame);
  // Subviews, constraints, look, then the set-up hook.
  void awakeFromInit() override;

  virtual std::shared_ptr<appkit::NSColor> normalLabelColor() const { return appkit::NSColor::linkColor(); }
  virtual std::shared_ptr<appkit::NSColor> highlightedLabelColor() const { return appkit::NSColor::controlTextColor(); }
  virtual bool isBordered() const { return isBordered_; }
  virtual void setBordered(bool flag);
  virtual appkit::NSImageScaling imageScaling() const { return views_.image->imageScaling(); }
  // The current value changes nothing, not even the look.
  virtual void setImageScaling(appkit::NSImageScaling scaling);
  virtual appkit::NSCellImagePosition imagePosition() const { return imagePosition_; }
  virtual void setImagePosition(appkit::NSCellImagePosition position);
  virtual std::shared_ptr<appkit::NSImage> image() const { return views_.image->image(); }
  // Only the image: the border follows at the next look change.
  virtual void setImage(const std::shared_ptr<appkit::NSImage>& image) { views_.image->setImage(image); }
  virtual std::string title() const { return views_.label->stringValue(); }
  virtual void setTitle(const std::string& title);
  virtual appkit::NSControlStateValue state() const { return state_; }
  virtual void setState(appkit::NSControlStateValue state);
  virtual appkit::CGFloat imageSize() const { return 16; }
  virtual appkit::NSEdgeInsets imageInsets() const { return imageInsets_; }
  virtual void setImageInsets(appkit::NSEdgeInsets insets);
  // Removes the constraints installed last and installs those of the
  // image position.
  virtual void rebuildConstraints();
  virtual appkit::CGFloat labelCenterYOffset() const { return 1; }
  virtual appkit::CGFloat labelTrailingInset() const { return 3; }
  virtual appkit::CGFloat imageLabelSpacing() const { return 0; }
  virtual std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> layoutImageLeading();
  virtual void setup() {}
  virtual void updateLayerAppearance();

  const std::vector<std::shared_ptr<appkit::NSLayoutConstraint>>& activeConstraints() const { return activeConstraints_; }
  const Views& views() const { return views_; }
  bool allowsVibrancy() const { return allowsVibrancy_; }
  void setAllowsVibrancy(bool flag);
  std::shared_ptr<appkit::NSFont> font() const { return views_.label->font(); }
  void setFont(const std::shared_ptr<appkit::NSFont>& font) { views_.label->setFont(font); }
  bool isHighlighted() const { return isHighlighted_; }
  // The current value changes nothing.
  void setHighlighted(bool flag);
  // Whether the layer is drawn opaque (with its background).
  bool layerIsOpaque() const { return layerOpaque_; }
  void prepareForReuse();
  // Sets target and action together.
  std::shared_ptr<OvImageButton> withTargetAction(const std::shared_ptr<appkit::NSObject>& target, const appkit::Selector& action);

  // Its title, else its tool tip.
  std::optional<std::string> accessibilityLabel() const override;
  void mouseDown(const appkit::NSEvent& event) override;
  void mouseDragged(const appkit::NSEvent& event) override;
  void mouseUp(const appkit::NSEvent& event) override;

 private:
  static std::shared_ptr<appkit::NSTextField> makeLabel();
  void updateLabelColor();
  bool eventInside(const appkit::NSEvent& event) const;

  bool isBordered_ = true;
  bool allowsVibrancy_ = true;
  appkit::NSCellImagePosition imagePosition_ = appkit::NSCellImagePosition::imageLeading;
  Views views_;
  appkit::NSControlStateValue state_ = appkit::NSControlStateValueOff;
  appkit::NSEdgeInsets imageInsets_{3, 4, 3, 3};
  std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> activeConstraints_;
  bool isHighlighted_ = false;
  bool layerOpaque_ = false;
};

}  // namespace basalt
