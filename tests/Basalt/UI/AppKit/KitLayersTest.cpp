// Layers, the rotation animation on a manual clock, the collection item
// frame and the placeholder page, without a display.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Basalt/UI/AppKit/ViewControllers/OvLoremVC.h"
#include "Basalt/UI/AppKit/Views/OvCVIFrame.h"
#include "Basalt/UI/AppKit/Views/OvHoverImageView.h"
#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"
#include "Basalt/UI/Common/Extensions/OvAnimations.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSTextField.h"
#include "tests/Basalt/Foundation/LogCapture.h"

using namespace appkit;
using basalt::OvViewAnimations;

namespace {

// Builds views and layers in memory, changes them through their setters and compares model values,
// presentation copies, log lines and captured output with expected ones. The KitLayers cases share
// a media clock that stands still until advance() moves it, so the angle or opacity at a moment is
// plain arithmetic. An animation is therefore started first, the clock moved next and the
// presentation copy read last. The suites after them use no fixture, since nothing they check
// depends on time.
constexpr double fullTurn = 2 * std::numbers::pi;

// Every test here runs on a manual media clock starting at 1000 s.
class KitLayers : public ::testing::Test {
 protected:
  void SetUp() override { CASetManualMediaTime(1000.0); }
  // The manual time is shared by the whole process: left set, it would freeze the clock for tests
  // that run later.
  void TearDown() override { CASetManualMediaTime(std::nullopt); }
  // Steps add up: advance(1) called twice moves the clock from 1000 to 1002.
  static void advance(double seconds) { CASetManualMediaTime(CACurrentMediaTime() + seconds); }
};

// Compares by value, where a plain EXPECT_EQ on two pointers asks for the same object. Two null
// colours count as different, so a colour that was never set fails the check.
bool sameColor(const std::shared_ptr<NSColor>& a, const std::shared_ptr<NSColor>& b) {
  return a && b && a->isEqualToColor(*b);
}

// Reads the angle as shown at the current media time, in radians; the layer's own value stays at
// the model angle while an animation runs. The key path must yield a value, as the result is
// dereferenced unchecked.
double presentedAngle(const std::shared_ptr<CALayer>& layer) {
  return *layer->presentationLayer()->valueForKeyPath(kCARotationZKeyPath);
}

TEST_F(KitLayers, RotationStartsStopsAndResumesWhereItStopped) {
  auto view = make<NSView>(NSRect{{0, 0}, {40, 40}});
  view->setWantsLayer(true);
  view->layer()->backgroundColor = NSColor::withWhite(0.5, 1);
  view->layer()->borderWidth = 2;
  OvViewAnimations animations{view};

  animations.startRotation(4, OvViewAnimations::Direction::forward);
  auto rotation = animations.rotationLayer();
  ASSERT_TRUE(rotation);
  // The rotation layer took over the look, with a more transparent background.
  EXPECT_FALSE(view->layer()->backgroundColor.get());
  EXPECT_EQ(view->layer()->borderWidth, 0);
  ASSERT_TRUE(rotation->backgroundColor.get());
  // The background had alpha 1 on the view's layer.
  EXPECT_DOUBLE_EQ(rotation->backgroundColor->alpha, 0.8);
  EXPECT_EQ(rotation->borderWidth, 2);
  EXPECT_EQ(rotation->frame(), (NSRect{{0, 0}, {40, 40}}));
  EXPECT_EQ(rotation->autoresizingMask(), 18u);

  // Forward turns clockwise: a quarter fullTurn after a quarter of the speed.
  advance(1);
  EXPECT_NEAR(presentedAngle(rotation), -fullTurn / 4, 1e-3);
  // A second start keeps the running animation.
  auto first = rotation->animationForKey(OvViewAnimations::rotationKey);
  // Speed and direction of this call are both ignored. The half turn checked after the stop
  // depends on it: two seconds at the first speed of 4 s per turn.
  animations.startRotation(1, OvViewAnimations::Direction::backward);
  EXPECT_EQ(rotation->animationForKey(OvViewAnimations::rotationKey), first);

  advance(1);
  animations.stopRotation();
  EXPECT_FALSE(rotation->animationForKey(OvViewAnimations::rotationKey));
  // Asks the layer itself, not its presentation copy: stopping writes the reached angle into the
  // model. Without that the layer would jump back to 0 once the animation is gone.
  EXPECT_NEAR(*rotation->valueForKeyPath(kCARotationZKeyPath), -fullTurn / 2, 1e-3);
  advance(5);
  // With no animation left, the presentation shows the model angle, however much time passes.
  EXPECT_NEAR(presentedAngle(rotation), -fullTurn / 2, 1e-3);

  // Started again, backwards, from the half fullTurn it had reached.
  animations.startRotation(2, OvViewAnimations::Direction::backward);
  EXPECT_EQ(animations.rotationLayer(), rotation);
  EXPECT_NEAR(presentedAngle(rotation), -fullTurn / 2, 1e-3);
  advance(0.5);
  // 0.5 s of a 2 s turn is a quarter turn, and backward counts upwards: -π + π/2 = -π/2.
  EXPECT_NEAR(presentedAngle(rotation), -fullTurn / 4, 1e-3);
}

TEST_F(KitLayers, RotationEndsAfterTenThousandTurns) {
  auto view = make<NSView>(NSRect{{0, 0}, {10, 10}});
  OvViewAnimations animations{view};
  animations.startRotation(0.5, OvViewAnimations::Direction::backward);
  auto rotation = animations.rotationLayer();
  // 10000 turns of 0.5 s last 5000 s. This stops at 4999.75 s, after 9999.5 turns, so the
  // remainder after whole turns is half a turn.
  advance(0.5 * 10000 - 0.25);
  EXPECT_TRUE(rotation->hasRunningAnimations(CACurrentMediaTime()));
  EXPECT_NEAR(std::fmod(presentedAngle(rotation), fullTurn), fullTurn / 2, 1e-2);
  // Now at 5000.25 s, just past the end; the finished animation also has to be gone from the
  // layer's keys.
  advance(0.5);
  EXPECT_FALSE(rotation->hasRunningAnimations(CACurrentMediaTime()));
  EXPECT_TRUE(rotation->animationKeys().empty());
  // Without a stop, the model angle was never set: the view shows it at rest.
  EXPECT_EQ(presentedAngle(rotation), 0);
}

TEST_F(KitLayers, RotationRefusesBadSpeedsAndReportsMissingLayers) {
  basalt::testing::LogCapture log;
  auto view = make<NSView>(NSRect{{0, 0}, {10, 10}});
  OvViewAnimations animations{view};
  // NaN and infinity need a check of their own: NaN compares false with everything, and infinity
  // is greater than zero. Each refused speed logs one line, hence four.
  for (double speed : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    animations.startRotation(speed, OvViewAnimations::Direction::forward);
  }
  EXPECT_EQ(log.lines().size(), 4u);
  // A refused start may leave the view with or without a layer, but must not add a rotation layer.
  EXPECT_TRUE(view->layer() == nullptr || view->layer()->sublayers().empty());

  ::testing::internal::CaptureStdout();
  animations.stopRotation();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "stopRotation(): view got no layer ...\n");
}

TEST_F(KitLayers, AnExistingSublayerIsTheRotationLayer) {
  auto view = make<NSView>(NSRect{{0, 0}, {10, 10}});
  view->setWantsLayer(true);
  auto own = make<CALayer>();
  view->layer()->addSublayer(own);
  view->layer()->backgroundColor = NSColor::whiteColor();
  // The helper is a temporary, destroyed at the end of this statement. The animation belongs to
  // the layer and outlives it, as the check for its key below shows.
  OvViewAnimations{view}.startRotation(1, OvViewAnimations::Direction::forward);
  EXPECT_EQ(view->layer()->sublayers().size(), 1u);
  EXPECT_TRUE(own->animationForKey(OvViewAnimations::rotationKey));
  EXPECT_TRUE(view->layer()->backgroundColor.get());  // nothing was copied or cleared
}

TEST_F(KitLayers, LayerBackedImageViewWarnsEveryTimeAndTurnsItself) {
  basalt::testing::LogCapture log;
  auto image = make<basalt::UXLayerBackedImageView>(NSRect{{0, 0}, {16, 16}});
  EXPECT_TRUE(image->wantsLayer());
  EXPECT_EQ(image->viewToAnimate(), image);
  EXPECT_EQ(image->viewToAnimate(), image);
  // The log is compared whole: creating the view adds no line, and each of the two calls adds its
  // own.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARN:  No NSImageViewContainerView class?",
                                                  "WARN:  No NSImageViewContainerView class?"}));
  auto picture = NSImage::withTexture(nullptr, NSSize{16, 16});
  image->setImage(picture);
  EXPECT_EQ(image->layer()->contents.get(), picture);
  OvViewAnimations{image}.startRotation(1, OvViewAnimations::Direction::forward);
  auto rotation = image->layer()->sublayers().front();
  EXPECT_EQ(rotation->contents.get(), picture);
  EXPECT_FALSE(image->layer()->contents.get());
  // A new image goes where the old one is shown: on the turning layer.
  auto other = NSImage::withTexture(nullptr, NSSize{8, 8});
  image->setImage(other);
  EXPECT_EQ(rotation->contents.get(), other);
  // The size follows the new image, not the 16 × 16 frame, even though the picture now sits on the
  // sublayer.
  EXPECT_EQ(image->intrinsicContentSize(), (NSSize{8, 8}));
}

TEST_F(KitLayers, BasicAnimationValues) {
  struct Case {
    const char* name;
    // An empty optional is an end of the animation left unset; the model value fills in where it
    // is needed.
    std::optional<double> from, to, by;
    float repeatCount;
    bool cumulative;
    double at;
    double expected;
  };
  const double model = 10;
  // Each pass lasts one second. From 1 by 2 runs to 3, so a quarter of the way is 1.5. Repeating,
  // 1.5 s is halfway through the second pass: 2 again. Cumulative, 2.5 s is two full passes of 4
  // plus half of one: 10; at 3 s all three passes are counted: 12.
  const Case cases[] = {
      {"from-to halfway", 0, 4, {}, 0, false, 0.5, 2},
      {"to only starts at the model", {}, 20, {}, 0, false, 0.5, 15},
      {"by only adds to the model", {}, {}, 2, 0, false, 0.5, 11},
      {"from-by", 1, {}, 2, 0, false, 0.25, 1.5},
      {"repeat starts over", 0, 4, {}, 3, false, 1.5, 2},
      {"cumulative repeat adds up", 0, 4, {}, 3, true, 2.5, 10},
      {"the last instant shows the end", 0, 4, {}, 3, true, 3, 12},
      {"before the start shows the start", 0, 4, {}, 0, false, -1, 0},
  };
  for (const auto& c : cases) {
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->fromValue = c.from;
    animation->toValue = c.to;
    animation->byValue = c.by;
    animation->duration = 1;
    animation->repeatCount = c.repeatCount;
    animation->cumulative = c.cumulative;
    // The offsets in the table count from here, so -1 asks for time 99. The time is passed in, and
    // the manual clock plays no part.
    animation->beginTime = 100;
    EXPECT_NEAR(animation->valueAt(100 + c.at, model), c.expected, 1e-9) << c.name;
  }
}

TEST_F(KitLayers, LayerChangesReachTheViewAndBadValuesChangeNothing) {
  auto view = make<NSView>(NSRect{{0, 0}, {100, 50}});
  view->setWantsLayer(true);
  auto root = view->layer();
  EXPECT_EQ(root->frame(), (NSRect{{0, 0}, {100, 50}}));
  auto gradient = make<CAGradientLayer>();
  gradient->setFrame(root->bounds());
  gradient->setAutoresizingMask(kCALayerWidthSizable | kCALayerHeightSizable);
  root->addSublayer(gradient);
  auto pinned = make<CALayer>();
  pinned->setFrame({{90, 0}, {10, 10}});
  // The left and top margins stretch and the size is fixed. When the view grows by 100 × 30, x
  // goes from 90 to 190 and y stays 0.
  pinned->setAutoresizingMask(kCALayerMinXMargin | kCALayerMaxYMargin);
  root->addSublayer(pinned);

  // Clears the mark left by the setup above, so that only the change of colours can set it again.
  view->setNeedsDisplay(false);
  gradient->colors = {NSColor::whiteColor(), NSColor::blackColor()};
  EXPECT_TRUE(view->needsDisplay()) << "a sublayer's change marks the view";

  view->setFrameSize({200, 80});
  EXPECT_EQ(gradient->frame(), (NSRect{{0, 0}, {200, 80}}));
  EXPECT_EQ(pinned->frame(), (NSRect{{190, 0}, {10, 10}}));

  ::testing::internal::CaptureStderr();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  gradient->setFrame({{nan, 0}, {10, 10}});
  gradient->setFrame({{0, 0}, {inf, 10}});
  gradient->setValueForKeyPath(kCARotationZKeyPath, nan);
  gradient->setAnchorPoint({0.5, nan});
  std::string errors = ::testing::internal::GetCapturedStderr();
  // One line of errors for each of the four bad calls. A single bad component rejects the whole
  // value: the finite parts of the frames and of the anchor point are not taken over either.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 4) << errors;
  EXPECT_EQ(gradient->frame(), (NSRect{{0, 0}, {200, 80}}));
  EXPECT_EQ(gradient->rotationZ(), 0);
  EXPECT_EQ(gradient->anchorPoint(), (NSPoint{0.5, 0.5}));
}

TEST_F(KitLayers, PresentationLayerCopiesTheLook) {
  auto gradient = make<CAGradientLayer>();
  gradient->colors = {NSColor::whiteColor(), NSColor::blackColor()};
  gradient->startPoint = NSPoint{0, 0};
  gradient->cornerRadius = 3;
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->fromValue = 1;
  fade->toValue = 0;
  fade->duration = 2;
  gradient->addAnimation(fade, "fade");
  advance(0.5);
  // The cast succeeds only if the copy keeps the gradient type, not just the base layer's
  // properties.
  auto shown = std::dynamic_pointer_cast<CAGradientLayer>(gradient->presentationLayer());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->colors.get().size(), 2u);
  EXPECT_EQ(shown->startPoint.get(), (NSPoint{0, 0}));
  EXPECT_EQ(shown->endPoint.get(), (NSPoint{0.5, 1}));
  EXPECT_EQ(shown->cornerRadius, 3);
  // 0.5 s into a 2 s fade from 1 to 0 is 0.75. The model opacity stays at 1, because an animation
  // changes only what is presented.
  EXPECT_FLOAT_EQ(shown->opacity, 0.75f);
  EXPECT_FLOAT_EQ(gradient->opacity, 1.f);
}

TEST(KitItemFrame, SelectionAndHighlightRecolourTheLayer) {
  auto frame = make<basalt::OvCVIFrame>();
  auto layer = frame->layer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->cornerRadius, 8);
  EXPECT_TRUE(layer->masksToBounds);
  EXPECT_EQ(layer->borderWidth, 0.5);
  EXPECT_TRUE(sameColor(layer->borderColor, NSColor::grayColor()));
  EXPECT_DOUBLE_EQ(layer->backgroundColor->red, 0.98);
  EXPECT_EQ(frame->ovContentViewVFL(), "|-8.0-[self]-8.0-|");

  frame->setSelected(true);
  EXPECT_EQ(layer->backgroundColor.get(), frame->selectionColor);
  EXPECT_EQ(layer->borderWidth, 0.5);  // no selected border set: kept
  EXPECT_TRUE(sameColor(layer->borderColor, NSColor::grayColor()));

  frame->selectedBorderColor = NSColor::blackColor();
  frame->selectedBorderWidth = 2;
  // The new border values are applied by this call, although the frame is already selected; a
  // shortcut for an unchanged state would lose them.
  frame->setSelected(true);
  EXPECT_TRUE(sameColor(layer->borderColor, NSColor::blackColor()));
  EXPECT_EQ(layer->borderWidth, 2);

  frame->setHighlightState(NSCollectionViewItemHighlightState::asDropTarget);
  EXPECT_EQ(layer->backgroundColor.get(), frame->highlightColor);
  EXPECT_EQ(layer->borderWidth, 2);  // highlight leaves the border
  frame->setHighlightState(NSCollectionViewItemHighlightState::none);
  // The frame is still selected, so ending the highlight returns to the selection colour and not
  // to the plain background.
  EXPECT_EQ(layer->backgroundColor.get(), frame->selectionColor);

  auto blue = NSColor::withWhite(0.2, 1);
  frame->setBgColor(blue);
  frame->setSelected(false);
  EXPECT_EQ(layer->backgroundColor.get(), blue);
  EXPECT_TRUE(sameColor(layer->borderColor, NSColor::grayColor()));
  EXPECT_EQ(layer->borderWidth, 0.5);
  frame->setBgColor(NSColor::whiteColor());
  EXPECT_EQ(layer->backgroundColor.get(), blue) << "a new background shows at the next change only";
}

// Reports whatever size it was given, so the frame's own addition can be checked against known
// numbers.
class SizedView : public NSView {
  APPKIT_CLASS(SizedView, NSView)
  explicit SizedView(NSSize size) : size_(size) {}
  NSSize intrinsicContentSize() const override { return size_; }
  NSSize size_;
};
APPKIT_DEFINE_CLASS(SizedView, NSView)

TEST(KitItemFrame, IntrinsicSizeAddsTheInset) {
  struct Case {
    NSSize content;
    CGFloat inset;
    NSSize expected;
  };
  // The inset counts on both sides: 100 + 2 × 8 = 116. A missing metric is the number -1 and is
  // added like any other: -1 + 16 = 15. Content of 0 × 0 gets no inset at all.
  const Case cases[] = {
      {{100, 20}, 8, {116, 36}},
      {{NSViewNoIntrinsicMetric, 20}, 8, {15, 36}},
      {{0, 0}, 8, {0, 0}},
      {{10, 10}, 8.5, {27, 27}},
  };
  for (const auto& c : cases) {
    auto frame = make<basalt::OvCVIFrame>();
    EXPECT_EQ(frame->intrinsicContentSize(), (NSSize{0, 0}));
    frame->addSubview(make<SizedView>(c.content));
    frame->setInset(c.inset);
    EXPECT_EQ(frame->intrinsicContentSize(), c.expected) << c.content.width << " " << c.inset;
  }
  auto frame = make<basalt::OvCVIFrame>();
  frame->setInset(8.5);
  EXPECT_EQ(frame->ovContentViewVFL(), "|-8.5-[self]-8.5-|");
}

TEST(KitSmallViews, HoverImageViewKeepsOneTrackingArea) {
  auto view = make<basalt::OvHoverImageView>(NSRect{{0, 0}, {10, 10}});
  view->updateTrackingAreas();
  view->updateTrackingAreas();
  // The second update replaces the area of the first; adding another would report the mouse twice.
  ASSERT_EQ(view->trackingAreas().size(), 1u);
  EXPECT_EQ(view->trackingAreas().front()->options(), 641u);
  view->setNeedsDisplay(false);
  view->mouseEntered(NSEvent{});
  EXPECT_TRUE(view->mouseInside());
  EXPECT_TRUE(view->needsDisplay());
  view->mouseExited(NSEvent{});
  EXPECT_FALSE(view->mouseInside());
}

TEST(KitSmallViews, SidelineDragViewPassesClicksUp) {
  struct Recorder : NSView {
    int downs = 0, drags = 0;
    void mouseDown(const NSEvent&) override { ++downs; }
    void mouseDragged(const NSEvent&) override { ++drags; }
  };
  auto up = make<Recorder>();
  auto sideline = make<basalt::OvSidelineDragView>();
  sideline->mouseDown(NSEvent{});  // without a superview: dropped
  up->addSubview(sideline);
  sideline->mouseDown(NSEvent{});
  sideline->mouseDragged(NSEvent{});
  // One, not two: the click made before there was a superview is not kept for later.
  EXPECT_EQ(up->downs, 1);
  EXPECT_EQ(up->drags, 1);
}

TEST(KitPlaceholder, LoremShowsWhatItIsFocusedOn) {
  auto lorem = make<basalt::OvLoremVC>();
  auto label = std::dynamic_pointer_cast<NSTextField>(lorem->view());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->stringValue(), "Lorem Ipsum");
  lorem->setRepresentedObject(foundation::AnyValue(std::string("abc")));
  EXPECT_EQ(label->stringValue(), "Lorem Ipsum focused on: abc");
  lorem->setRepresentedObject(foundation::AnyValue());
  // An empty object still counts as a focus and is shown as <nil>; the bare text appears only
  // before the first object is set.
  EXPECT_EQ(label->stringValue(), "Lorem Ipsum focused on: <nil>");
}

}  // namespace
