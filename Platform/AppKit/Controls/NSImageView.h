#pragma once
// NSImageView: shows an image scaled and aligned in its frame (a GtkPicture
// in a box: proportionally down scales down only, GTK_CONTENT_FIT_SCALE_DOWN;
// the alignment places the picture in the box). A template image shows its
// own pixels.

#include <memory>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSImage.h"

namespace appkit {

enum class NSImageAlignment : int {
  center = 0,
  top = 1,
  topLeft = 2,
  topRight = 3,
  left = 4,
  bottom = 5,
  bottomLeft = 6,
  bottomRight = 7,
  right = 8,
};

enum class NSImageFrameStyle : int { none = 0, photo = 1, grayBezel = 2, groove = 3, button = 4 };

class NSImageView : public NSControl {
  APPKIT_CLASS(NSImageView, NSControl)

  NSImageView() = default;
  explicit NSImageView(NSRect frame) : NSControl(frame) {}
  static std::shared_ptr<NSImageView> imageViewWithImage(const std::shared_ptr<NSImage>& image);

  std::shared_ptr<NSImage> image() const { return image_; }
  virtual void setImage(const std::shared_ptr<NSImage>& image);
  NSImageScaling imageScaling() const { return scaling_; }
  void setImageScaling(NSImageScaling scaling);
  NSImageAlignment imageAlignment() const { return alignment_; }
  void setImageAlignment(NSImageAlignment alignment);
  NSImageFrameStyle imageFrameStyle() const { return frameStyle_; }
  void setImageFrameStyle(NSImageFrameStyle style) { APPKIT_MAIN_THREAD_ONLY(); frameStyle_ = style; }
  bool isEditable() const { return editable_; }
  void setEditable(bool flag) { APPKIT_MAIN_THREAD_ONLY(); editable_ = flag; }
  bool animates() const { return animates_; }
  void setAnimates(bool flag) { APPKIT_MAIN_THREAD_ONLY(); animates_ = flag; }

  // The image's size; none without image.
  NSSize intrinsicContentSize() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

 private:
  std::shared_ptr<NSImage> image_;
  NSImageScaling scaling_ = NSImageScaling::proportionallyDown;
  NSImageAlignment alignment_ = NSImageAlignment::center;
  NSImageFrameStyle frameStyle_ = NSImageFrameStyle::none;
  bool editable_ = false;
  bool animates_ = true;
};

}  // namespace appkit
