#pragma once
// Continuous rotation of a layer-backed view, and the layer-backed image view
// that the view factory hands out.
//
// A view rotates about its centre on a sublayer that takes over the look of
// the view's own layer (background, border, contents); the view's own layer
// is left blank and does not move. A view may name another view to turn in
// its place (UXAnimatableView).

#include <memory>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSView.h"

namespace basalt {

// A view that names the view whose layer is animated in its place.
class UXAnimatableView {
 public:
  virtual ~UXAnimatableView() = default;
  virtual std::shared_ptr<appkit::NSView> viewToAnimate() = 0;
};

// An image view whose image is its layer's contents, so a rotation of the
// layer turns the image: the layer paints the image (stretched over the
// bounds), not a picture widget. There is no inner image container on this
// platform: viewToAnimate warns and answers the image view itself.
class UXLayerBackedImageView : public appkit::NSImageView, public UXAnimatableView {
  APPKIT_CLASS(UXLayerBackedImageView, appkit::NSImageView)

  UXLayerBackedImageView() : UXLayerBackedImageView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit UXLayerBackedImageView(appkit::NSRect frame);
  void awakeFromInit() override;

  void setImage(const std::shared_ptr<appkit::NSImage>& image) override;
  std::unique_ptr<appkit::ViewPeer> makePeer() override;

  std::shared_ptr<appkit::NSView> viewToAnimate() override;
};

struct OvViewAnimations {
  enum class Direction { forward, backward };

  // The key the rotation is added under, and the key path it animates.
  static constexpr const char* rotationKey = "org.orvane.view.rotation";

  std::shared_ptr<appkit::NSView> baseView;

  // One turn every `speed` seconds, 10000 turns at most; a running rotation
  // is left as it is. A speed that is not a positive number is refused.
  void startRotation(double speed, Direction direction) const;
  // Stops where the rotation has got to.
  void stopRotation() const;

  // The view whose layer turns: the base view's stand-in or the base view,
  // made layer-backed.
  std::shared_ptr<appkit::NSView> targetView() const;
  // The layer that turns: the first sublayer of the target's layer.
  std::shared_ptr<appkit::CALayer> rotationLayer() const;

 private:
  std::shared_ptr<appkit::CALayer> makeRotationLayer(const std::shared_ptr<appkit::CALayer>& root) const;
};

}  // namespace basalt
