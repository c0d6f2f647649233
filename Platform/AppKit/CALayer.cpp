/*
 * Keeps a tree of layers with their geometry, keyed animations and a stack of transactions.
 * Changes to a layer ask the view at the root of its tree to redraw. Animations leave the model
 * values alone: presentedValue works out what shows at a given time, and presentationLayer puts
 * the results into a detached copy. Finished animations are dropped lazily, by the queries that
 * call pruneFinished. The manual clock and the transaction stack are static state shared by all
 * layers, without a lock.
 */
#include "Platform/AppKit/CALayer.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(CABasicAnimation, NSObject)
APPKIT_DEFINE_CLASS(CALayer, NSObject)
APPKIT_DEFINE_CLASS(CAGradientLayer, CALayer)

namespace {

std::optional<double>& manualMediaTime() {
  static std::optional<double> time;
  return time;
}

bool isFiniteRect(NSRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

std::string describeLayerFrame(NSRect r) {
  return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
         ", " + std::to_string(r.size.height) + ")";
}

}  // namespace

// A manual time, once set, replaces the system clock until it is reset to nullopt. The
// microseconds are cast to double before dividing, as an integer division would cut off the
// fractions of a second.
double CACurrentMediaTime() {
  if (manualMediaTime()) return *manualMediaTime();
  return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

void CASetManualMediaTime(std::optional<double> seconds) { manualMediaTime() = seconds; }

// --- CABasicAnimation

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
  auto animation = make<CABasicAnimation>();
  animation->keyPath = keyPath;
  return animation;
}

// A repeat count below 1 counts as one run and a negative duration as 0. Half a second repeated
// three times lasts 1.5 seconds.
double CABasicAnimation::activeDuration() const {
  return std::max(duration, 0.0) * std::max(1.0, static_cast<double>(repeatCount));
}

double CABasicAnimation::valueAt(double time, double modelValue) const {
  // Missing ends are derived from the others. With only byValue 2 and a model value of 10 the run
  // goes from 10 to 12; with toValue 5 and byValue 2 it goes from 3 to 5. If both fromValue and
  // toValue are set, byValue has no effect.
  double from = fromValue.value_or(toValue && byValue ? *toValue - *byValue : modelValue);
  double to = toValue ? *toValue : byValue ? from + *byValue : modelValue;
  if (!fromValue && !toValue && !byValue) from = to = modelValue;
  // Clamping makes a time before the start show the first value and a time after the end the last
  // one.
  double elapsed = std::clamp(time - beginTime, 0.0, activeDuration());
  // This has to come before the division below; an animation without a duration jumps to its end
  // value.
  if (duration <= 0) return to;
  double turns = elapsed / duration;
  double iteration = std::floor(turns);
  double fraction = turns - iteration;
  // The last instant of the last repetition shows its end, not a new start.
  if (elapsed >= activeDuration() && iteration > 0) {
    // With a duration of 2 and three runs, 6 seconds give 3 turns and a fraction of 0. This turns
    // them into 2 finished runs and a fraction of 1.
    iteration -= 1;
    fraction = 1;
  }
  double value = from + (to - from) * fraction;
  // Each finished run adds its whole distance. From 0 to 90, halfway through the second run, the
  // value is 45 + 90 = 135.
  if (cumulative) value += (to - from) * iteration;
  return value;
}

// --- CALayer geometry

void CALayer::setFrame(NSRect frame) {
  // A frame with a NaN or infinite part is refused as a whole and the old one stays, so the bad
  // number cannot spread to the sublayers.
  if (!isFiniteRect(frame)) {
    foundation::NSLog("CALayer: refused a frame that is not finite: " + describeLayerFrame(frame));
    return;
  }
  NSSize old = frame_.size;
  frame_ = frame;
  // Only a change of size touches the sublayers; moving the layer leaves their frames alone. Each
  // sublayer is resized through its own setFrame, which carries the change down the tree.
  if (old != frame.size) {
    CGFloat dw = frame.size.width - old.width;
    CGFloat dh = frame.size.height - old.height;
    for (const auto& sub : sublayers_) {
      CAAutoresizingMask mask = sub->autoresizingMask_;
      if (mask == kCALayerNotSizable) continue;
      NSRect f = sub->frame_;
      // The change is shared among the flexible parts of each axis.
      auto share = [](CGFloat delta, bool low, bool size, bool high, CGFloat& origin, CGFloat& length) {
        // If the width grows by 30 and both the left margin and the width are flexible, there are
        // two parts: x moves by 15 and the width grows by 15. A flexible far margin takes its part
        // without a write, as it is just the space left over.
        int parts = int(low) + int(size) + int(high);
        if (parts == 0) return;
        CGFloat each = delta / parts;
        if (low) origin += each;
        if (size) length += each;
      };
      share(dw, mask & kCALayerMinXMargin, mask & kCALayerWidthSizable, mask & kCALayerMaxXMargin, f.origin.x,
            f.size.width);
      share(dh, mask & kCALayerMinYMargin, mask & kCALayerHeightSizable, mask & kCALayerMaxYMargin, f.origin.y,
            f.size.height);
      // Shrinking the parent can take away more than the sublayer has, so the size stops at 0.
      f.size.width = std::max<CGFloat>(0, f.size.width);
      f.size.height = std::max<CGFloat>(0, f.size.height);
      sub->setFrame(f);
    }
  }
  setNeedsDisplay();
}

void CALayer::setAnchorPoint(NSPoint point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
    foundation::NSLog("CALayer: refused an anchor point that is not finite");
    return;
  }
  anchorPoint_ = point;
  setNeedsDisplay();
}

void CALayer::setGeometryFlipped(bool flag) {
  geometryFlipped_ = flag;
  setNeedsDisplay();
}

// --- Key paths

std::optional<double> CALayer::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == kCARotationZKeyPath) return rotationZ_;
  if (keyPath == "opacity") return opacity.get();
  return std::nullopt;
}

// A key path other than the two known ones is ignored without a message.
void CALayer::setValueForKeyPath(const std::string& keyPath, double value) {
  if (!std::isfinite(value)) {
    foundation::NSLog("CALayer: refused a value that is not finite for " + keyPath);
    return;
  }
  if (keyPath == kCARotationZKeyPath) {
    rotationZ_ = value;
    setNeedsDisplay();
  } else if (keyPath == "opacity") {
    opacity = static_cast<float>(value);
  }
}

// --- Tree

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
  if (!layer || layer.get() == this) return;
  // Detaching first keeps a layer in one list at a time. Adding a layer again to the same parent
  // moves it to the end of the list.
  layer->removeFromSuperlayer();
  // The parent holds its sublayers strongly and they refer back weakly, so the two do not keep
  // each other alive.
  layer->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
  sublayers_.push_back(layer);
  setNeedsDisplay();
}

void CALayer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  if (!parent) return;
  auto& list = parent->sublayers_;
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
  superlayer_.reset();
  parent->setNeedsDisplay();
}

// Climbs to the top of the tree, as only the root's view link is consulted. A tree attached to no
// view gives null, and setNeedsDisplay then does nothing.
std::shared_ptr<NSView> CALayer::owningView() const {
  const CALayer* root = this;
  while (auto up = root->superlayer_.lock()) root = up.get();
  return root->owningView_.lock();
}

void CALayer::setNeedsDisplay() const {
  if (auto view = owningView()) view->setNeedsDisplay(true);
}

// --- Animations

void CALayer::addAnimation(const std::shared_ptr<CABasicAnimation>& animation, const std::string& key) {
  if (!animation) return;
  // A begin time of 0 means "start now". The time is written into the shared animation object, so
  // the caller sees it too, and adding the same object again later keeps the first start.
  if (animation->beginTime == 0) animation->beginTime = CACurrentMediaTime();
  // A key names at most one animation. The replacement goes to the end of the list and is
  // therefore applied over the others.
  removeAnimationForKey(key);
  animations_.emplace_back(key, animation);
  setNeedsDisplay();
}

std::shared_ptr<CABasicAnimation> CALayer::animationForKey(const std::string& key) {
  pruneFinished(CACurrentMediaTime());
  for (const auto& [k, animation] : animations_) {
    if (k == key) return animation;
  }
  return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
  auto before = animations_.size();
  std::erase_if(animations_, [&](const auto& entry) { return entry.first == key; });
  if (animations_.size() != before) setNeedsDisplay();
}

void CALayer::removeAllAnimations() {
  if (animations_.empty()) return;
  animations_.clear();
  setNeedsDisplay();
}

std::vector<std::string> CALayer::animationKeys() {
  pruneFinished(CACurrentMediaTime());
  std::vector<std::string> keys;
  for (const auto& entry : animations_) keys.push_back(entry.first);
  return keys;
}

// An animation with removedOnCompletion off stays after its end and goes on giving its last value
// until it is removed explicitly.
void CALayer::pruneFinished(double now) {
  std::erase_if(animations_, [now](const auto& entry) {
    const auto& a = *entry.second;
    return a.removedOnCompletion && now >= a.beginTime + a.activeDuration();
  });
}

bool CALayer::hasRunningAnimations(double now) {
  pruneFinished(now);
  // The list is only tested for being empty, so an animation that has yet to begin counts as well.
  if (!animations_.empty()) return true;
  return std::any_of(sublayers_.begin(), sublayers_.end(), [now](const auto& s) { return s->hasRunningAnimations(now); });
}

// Each matching animation starts from the model value, not from the result of the one before, so
// the last one in the list that has begun decides alone.
double CALayer::presentedValue(const std::string& keyPath, double modelValue, double now) {
  pruneFinished(now);
  double value = modelValue;
  // Later animations of the same key path are applied over earlier ones.
  for (const auto& [key, animation] : animations_) {
    if (animation->keyPath == keyPath && now >= animation->beginTime) value = animation->valueAt(now, modelValue);
  }
  return value;
}

double CALayer::presentedRotationZ(double now) { return presentedValue(kCARotationZKeyPath, rotationZ_, now); }

float CALayer::presentedOpacity(double now) {
  // An animation may run past the valid range, for example through byValue, so the result is
  // limited to 0 to 1.
  return static_cast<float>(std::clamp(presentedValue("opacity", opacity.get(), now), 0.0, 1.0));
}

std::shared_ptr<CALayer> CALayer::makeBlankCopy() const { return make<CALayer>(); }

// The copy has no superlayer, sublayers or animations, so it is a snapshot of this one layer.
// Opacity and rotation use the same time and therefore fit together. makeBlankCopy supplies the
// right class with its own fields; a new property of the base class has to be copied here by hand.
std::shared_ptr<CALayer> CALayer::presentationLayer() {
  double now = CACurrentMediaTime();
  auto copy = makeBlankCopy();
  copy->frame_ = frame_;
  copy->anchorPoint_ = anchorPoint_;
  copy->autoresizingMask_ = autoresizingMask_;
  copy->geometryFlipped_ = geometryFlipped_;
  copy->backgroundColor = backgroundColor.get();
  copy->borderColor = borderColor.get();
  copy->borderWidth = borderWidth.get();
  copy->cornerRadius = cornerRadius.get();
  copy->hidden = hidden.get();
  copy->masksToBounds = masksToBounds.get();
  copy->contents = contents.get();
  copy->opacity = presentedOpacity(now);
  copy->rotationZ_ = presentedRotationZ(now);
  return copy;
}

std::shared_ptr<CALayer> CAGradientLayer::makeBlankCopy() const {
  auto copy = make<CAGradientLayer>();
  copy->colors = colors.get();
  copy->startPoint = startPoint.get();
  copy->endPoint = endPoint.get();
  return copy;
}

// --- CATransaction

namespace {
std::vector<bool>& transactions() {
  static std::vector<bool> stack;
  return stack;
}
}  // namespace

// A nested transaction starts with the flag of the outer one. With the outer flag on, turning it
// off inside affects only the inner entry, and commit brings the outer setting back.
void CATransaction::begin() { transactions().push_back(disableActions()); }
void CATransaction::commit() {
  if (!transactions().empty()) transactions().pop_back();
}
bool CATransaction::disableActions() { return !transactions().empty() && transactions().back(); }
void CATransaction::setDisableActions(bool flag) {
  // Outside a transaction there is no entry to change, so the call has no effect.
  if (!transactions().empty()) transactions().back() = flag;
}
int CATransaction::depth() { return static_cast<int>(transactions().size()); }

}  // namespace appkit
