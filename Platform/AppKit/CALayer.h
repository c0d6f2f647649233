#pragma once
// Core Animation layer model: what a layer-backed view asks its peer to paint
// behind its content. A layer paints its background, image contents,
// sublayers (in order, at their frames) and border, clipped to its rounded
// bounds when it masks; opacity and a z-rotation about the anchor point apply
// to the whole subtree. Every change tells the view that owns the layer tree,
// so its peer paints again.
//
// Animations are basic animations of a key path, sampled against the media
// clock. The presentation layer is a copy of the layer with the running
// animations applied at the current time; the peer keeps painting (on the
// frame clock) while any layer of a view's tree has an animation.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

class CALayer;
class NSImage;
class NSView;

// The media clock in seconds. Real time (monotonic) unless a test sets a
// manual clock, which then answers only what it was last set to.
double CACurrentMediaTime();
void CASetManualMediaTime(std::optional<double> seconds);

// A layer attribute that tells its layer when it is written. Reads convert to
// the value; `->` reaches into pointer-like values.
template <class T>
class CALayerProperty {
 public:
  CALayerProperty(CALayer& owner, T value) : owner_(owner), value_(std::move(value)) {}
  CALayerProperty(const CALayerProperty&) = delete;
  CALayerProperty& operator=(const CALayerProperty& other) { return *this = other.value_; }
  CALayerProperty& operator=(T value);

  operator const T&() const { return value_; }
  const T& get() const { return value_; }
  decltype(auto) operator->() const {
    if constexpr (std::is_pointer_v<T>) {
      return value_;
    } else if constexpr (requires { value_.get(); }) {
      return value_.get();
    } else {
      return &value_;
    }
  }
  decltype(auto) operator*() const { return *value_; }
  explicit operator bool() const
    requires requires(const T& v) { static_cast<bool>(v); }
  {
    return static_cast<bool>(value_);
  }

 private:
  CALayer& owner_;
  T value_;
};

// The autoresizing mask of a sublayer: which of its margins and sizes follow
// a change of its superlayer's size.
using CAAutoresizingMask = unsigned;
inline constexpr CAAutoresizingMask kCALayerNotSizable = 0;
inline constexpr CAAutoresizingMask kCALayerMinXMargin = 1;
inline constexpr CAAutoresizingMask kCALayerWidthSizable = 2;
inline constexpr CAAutoresizingMask kCALayerMaxXMargin = 4;
inline constexpr CAAutoresizingMask kCALayerMinYMargin = 8;
inline constexpr CAAutoresizingMask kCALayerHeightSizable = 16;
inline constexpr CAAutoresizingMask kCALayerMaxYMargin = 32;

// The one animated key path the kit uses; numbers only.
inline constexpr const char* kCARotationZKeyPath = "transform.rotation.z";

class CABasicAnimation : public NSObject {
  APPKIT_CLASS(CABasicAnimation, NSObject)

 public:
  static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);

  std::string keyPath;
  std::optional<double> fromValue;
  std::optional<double> toValue;
  std::optional<double> byValue;
  double duration = 0.25;
  float repeatCount = 0;
  bool cumulative = false;
  bool removedOnCompletion = true;
  // Media time of the start; 0 means "when added to a layer".
  double beginTime = 0;

  // The total active time: every repetition of the duration (at least one).
  double activeDuration() const;
  // The value at `time`, with `modelValue` standing in for an unset end.
  double valueAt(double time, double modelValue) const;
};

class CALayer : public NSObject {
  APPKIT_CLASS(CALayer, NSObject)

 public:
  CALayer() = default;
  CALayer(const CALayer&) = delete;

  // --- Geometry. A frame that is not finite is refused with a warn line.
  NSRect frame() const { return frame_; }
  void setFrame(NSRect frame);
  NSRect bounds() const { return NSRect{{0, 0}, frame_.size}; }
  // The point (unit coordinates of the bounds) that the rotation turns about.
  NSPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(NSPoint point);
  CAAutoresizingMask autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(CAAutoresizingMask mask) { autoresizingMask_ = mask; }
  // Sublayer coordinates grow downwards from the top-left corner.
  bool isGeometryFlipped() const { return geometryFlipped_; }
  void setGeometryFlipped(bool flag);

  // --- Look
  CALayerProperty<std::shared_ptr<NSColor>> backgroundColor{*this, nullptr};
  CALayerProperty<std::shared_ptr<NSColor>> borderColor{*this, nullptr};
  CALayerProperty<CGFloat> borderWidth{*this, 0};
  CALayerProperty<CGFloat> cornerRadius{*this, 0};
  CALayerProperty<float> opacity{*this, 1};
  CALayerProperty<bool> hidden{*this, false};
  CALayerProperty<bool> masksToBounds{*this, false};
  // Image contents, stretched over the bounds.
  CALayerProperty<std::shared_ptr<NSImage>> contents{*this, nullptr};

  // --- Key-value access for the animated key paths ("transform.rotation.z",
  // "opacity"): nothing for any other path.
  std::optional<double> valueForKeyPath(const std::string& keyPath) const;
  void setValueForKeyPath(const std::string& keyPath, double value);
  // The model's z-rotation in radians (counter-clockwise in an unflipped layer).
  double rotationZ() const { return rotationZ_; }

  // --- Tree
  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
  void addSublayer(const std::shared_ptr<CALayer>& layer);
  void removeFromSuperlayer();

  // --- Animations. Finished animations are removed when next looked at.
  void addAnimation(const std::shared_ptr<CABasicAnimation>& animation, const std::string& key);
  std::shared_ptr<CABasicAnimation> animationForKey(const std::string& key);
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  std::vector<std::string> animationKeys();
  // Whether this layer or any below it has an animation still running.
  bool hasRunningAnimations(double now);
  // A copy of this layer (without sublayers) with its running animations
  // applied at the current media time.
  std::shared_ptr<CALayer> presentationLayer();
  // The z-rotation and opacity as shown at `now`.
  double presentedRotationZ(double now);
  float presentedOpacity(double now);

  // The view whose layer tree this is, told of every change.
  void setOwningView(const std::weak_ptr<NSView>& view) { owningView_ = view; }
  std::shared_ptr<NSView> owningView() const;
  // Tells the owning view of the tree (if any) to paint again.
  void setNeedsDisplay() const;

 protected:
  // A layer kind that paints more than the plain layer (a gradient) copies
  // its own look into a presentation copy.
  virtual std::shared_ptr<CALayer> makeBlankCopy() const;

 private:
  void pruneFinished(double now);
  double presentedValue(const std::string& keyPath, double modelValue, double now);

  NSRect frame_{};
  NSPoint anchorPoint_{0.5, 0.5};
  CAAutoresizingMask autoresizingMask_ = kCALayerNotSizable;
  bool geometryFlipped_ = false;
  double rotationZ_ = 0;
  std::vector<std::shared_ptr<CALayer>> sublayers_;
  std::weak_ptr<CALayer> superlayer_;
  std::weak_ptr<NSView> owningView_;
  std::vector<std::pair<std::string, std::shared_ptr<CABasicAnimation>>> animations_;
};

template <class T>
CALayerProperty<T>& CALayerProperty<T>::operator=(T value) {
  value_ = std::move(value);
  owner_.setNeedsDisplay();
  return *this;
}

// A layer filled with a linear gradient between its colours, spread evenly,
// from `startPoint` to `endPoint` in unit coordinates of the bounds. The
// defaults run from the bottom edge to the top edge of an unflipped layer.
class CAGradientLayer : public CALayer {
  APPKIT_CLASS(CAGradientLayer, CALayer)

 public:
  CALayerProperty<std::vector<std::shared_ptr<NSColor>>> colors{*this, {}};
  CALayerProperty<NSPoint> startPoint{*this, NSPoint{0.5, 0}};
  CALayerProperty<NSPoint> endPoint{*this, NSPoint{0.5, 1}};

 protected:
  std::shared_ptr<CALayer> makeBlankCopy() const override;
};

// Transactions nest; the innermost decides whether actions are disabled.
// Layers here have no implicit animations, so disabling actions only has to
// be answered.
class CATransaction {
 public:
  static void begin();
  static void commit();
  static bool disableActions();
  static void setDisableActions(bool flag);
  static int depth();
};

}  // namespace appkit
