/*
 * Turns a view about its centre with one long Core Animation run on a sublayer, and lets an image
 * view draw its image through its layer so that the image turns too. Starting a rotation resolves
 * the target view, makes or reuses the first sublayer of its root layer and adds the animation
 * under a fixed key. Stopping finds the same sublayer through the same path and freezes the angle
 * on show. The state between calls lives in the layers, not in the struct, so a later start
 * resumes from the stored angle.
 */
#include "Basalt/UI/Common/Extensions/OvAnimations.h"

#include <cmath>
#include <iostream>
#include <numbers>
#include <utility>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace basalt {

APPKIT_DEFINE_CLASS(UXLayerBackedImageView, appkit::NSImageView)

namespace {

// 10000 turns as a single-precision float, as the rotation has always used.
constexpr double fullRotations = static_cast<float>(10000 * 2 * std::numbers::pi);

// The background gets an alpha of 0.8 whatever alpha it had, and a null background stays null.
void copyLayerAppearance(appkit::CALayer& from, appkit::CALayer& to) {
  const auto& background = from.backgroundColor.get();
  to.backgroundColor = background ? background->colorWithAlphaComponent(0.8) : nullptr;
  to.borderColor = from.borderColor.get();
  to.borderWidth = from.borderWidth.get();
  to.contents = from.contents.get();
}

}  // namespace

// --- UXLayerBackedImageView

UXLayerBackedImageView::UXLayerBackedImageView(appkit::NSRect frame) : NSImageView(frame) {}

void UXLayerBackedImageView::awakeFromInit() {
  NSImageView::awakeFromInit();
  // setImage needs a layer to put the image on; without one it only passes the image to the base
  // class.
  setWantsLayer(true);
}

void UXLayerBackedImageView::setImage(const std::shared_ptr<appkit::NSImage>& image) {
  // Read before the base call below replaces it: the old image is what tells which layer shows the
  // image now.
  auto old = this->image();
  if (auto root = layer()) {
    // Once a rotation layer has taken over the look, it shows the image.
    auto shows = root;
    if (old && !root->sublayers().empty() && root->sublayers().front()->contents.get() == old) {
      shows = root->sublayers().front();
    }
    shows->contents = image;
  }
  NSImageView::setImage(image);
}

// The layer shows the image: a plain view's widget, which paints the layer.
std::unique_ptr<appkit::ViewPeer> UXLayerBackedImageView::makePeer() { return NSView::makePeer(); }

std::shared_ptr<appkit::NSView> UXLayerBackedImageView::viewToAnimate() {
  if (appkit::Class::named("NSImageViewContainerView")) {
    auto self = sharedAs<NSView>();
    auto inner = subviewOfClass(*appkit::Class::named("NSImageViewContainerView"));
    return inner ? inner : self;
  }
  console::warn("No NSImageViewContainerView class?");
  return sharedAs<NSView>();
}

// --- OvViewAnimations

std::shared_ptr<appkit::NSView> OvViewAnimations::targetView() const {
  std::shared_ptr<appkit::NSView> target;
  if (auto animatable = std::dynamic_pointer_cast<UXAnimatableView>(baseView)) target = animatable->viewToAnimate();
  if (!target) target = baseView;
  // Callers read layer() straight after this call, so the layer is asked for here.
  if (target) target->setWantsLayer(true);
  return target;
}

std::shared_ptr<appkit::CALayer> OvViewAnimations::rotationLayer() const {
  auto target = targetView();
  auto root = target ? target->layer() : nullptr;
  if (!root) {
    std::cout << "view got no (root) layer ..." << std::endl;
    return nullptr;
  }
  return root->sublayers().empty() ? nullptr : root->sublayers().front();
}

std::shared_ptr<appkit::CALayer> OvViewAnimations::makeRotationLayer(const std::shared_ptr<appkit::CALayer>& root) const {
  // The look is moved only once: on a second start the root is already blank, and copying it again
  // would wipe the sublayer.
  if (auto existing = rotationLayer()) return existing;
  auto layer = appkit::make<appkit::CALayer>();
  layer->setFrame(root->bounds());
  layer->setAutoresizingMask(appkit::kCALayerWidthSizable | appkit::kCALayerHeightSizable);
  layer->setAnchorPoint({0.5, 0.5});
  root->addSublayer(layer);
  // Copy first, then blank the root; otherwise a motionless copy would show behind the turning
  // layer.
  copyLayerAppearance(*root, *layer);
  root->backgroundColor = nullptr;
  root->borderColor = nullptr;
  root->borderWidth = 0;
  root->contents = nullptr;
  return layer;
}

void OvViewAnimations::startRotation(double speed, Direction direction) const {
  // Written as a negated comparison so that NaN is refused too; infinity is caught by isfinite.
  if (!(speed > 0) || !std::isfinite(speed)) {
    console::warn("startRotation(speed:direction:): refused the rotation speed, not a positive number of seconds",
                  speed);
    return;
  }
  auto target = targetView();
  auto root = target ? target->layer() : nullptr;
  if (!root) {
    std::cout << "startRotation(speed:direction:)" << ": view got no layer ..." << std::endl;
    return;
  }
  auto layer = makeRotationLayer(root);
  // A new speed or direction takes effect only after stopRotation has removed the running
  // animation.
  if (layer->animationForKey(rotationKey)) return;
  auto animation = appkit::CABasicAnimation::animationWithKeyPath(appkit::kCARotationZKeyPath);
  double end = direction == Direction::forward ? -fullRotations : fullRotations;
  animation->toValue = end;
  // The duration covers all 10000 turns: a speed of 2 gives 20000 seconds, which is 2 seconds a
  // turn.
  animation->duration = speed * 10000;
  animation->cumulative = true;
  animation->repeatCount = 1;
  // Both ends shift by the stored angle, so the distance stays 10000 turns and the speed does not
  // change.
  if (auto angle = layer->valueForKeyPath(appkit::kCARotationZKeyPath)) {
    animation->fromValue = *angle;
    animation->toValue = end + *angle;
  }
  layer->addAnimation(animation, rotationKey);
}

void OvViewAnimations::stopRotation() const {
  auto target = targetView();
  auto root = target ? target->layer() : nullptr;
  auto layer = root ? rotationLayer() : nullptr;
  if (!root || !layer) {
    std::cout << "stopRotation()" << ": view got no layer ..." << std::endl;
    return;
  }
  std::optional<double> angle;
  // The presentation layer has the angle on screen, while the layer's own value is not moved by
  // the animation. It must be read before the removal and written back after it, or the view would
  // jump to its old angle.
  if (auto presentation = layer->presentationLayer()) angle = presentation->valueForKeyPath(appkit::kCARotationZKeyPath);
  layer->removeAnimationForKey(rotationKey);
  if (angle) layer->setValueForKeyPath(appkit::kCARotationZKeyPath, *angle);
}

}  // namespace basalt
