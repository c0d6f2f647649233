// Adding subviews with priorities, insets and formats; the frame-based
// ovflex layout and its once-per-process warnings.

#include <gtest/gtest.h>

#include "Basalt/UI/Common/Extensions/OvViewLayout.h"

using namespace appkit;
using basalt::OvSubviewArguments;
using O = NSLayoutConstraintOrientation;
using A = NSLayoutAttribute;

// Builds small view trees, adds subviews through the argument struct or lays them out with ovflex,
// then reads priorities, constraint constants and frames back. The constraint cases call
// layoutSubtreeIfNeeded before they read a frame, while the ovflex cases read frames straight
// after the call. Warnings are checked through captured standard error. Those of ovflex come once
// per process, so the case that expects them relies on no earlier call in the process having set
// them off.
TEST(ViewLayout, PrioritiesAddUp) {
  struct Case {
    OvSubviewArguments arguments;
    NSLayoutPriority horizontal, vertical;
  };
  // The general value and the value for one axis are added: 250 + 1 gives 251 horizontally, while
  // the vertical axis keeps 250. An axis value given alone is not added to the default of 250, so
  // verticalHugging = 750 gives 750 and not 1000.
  const Case cases[] = {
      {{}, 250, 250},
      {{.hugging = 250}, 250, 250},
      {{.hugging = 250, .horizontalHugging = 1}, 251, 250},
      {{.verticalHugging = 750}, 250, 750},
  };
  for (const Case& c : cases) {
    auto root = make<NSView>();
    auto view = root->addSubviewWithConstraints(make<NSView>(), c.arguments);
    EXPECT_EQ(view->horizontalContentHuggingPriority(), c.horizontal);
    EXPECT_EQ(view->verticalContentHuggingPriority(), c.vertical);
    // None of the cases sets a compression resistance, so 750 shows that hugging arguments leave
    // it at its default.
    EXPECT_EQ(view->horizontalCompressionResistancePriority(), 750);
  }
  auto root = make<NSView>();
  // The vertical axis gets 500 + 10 = 510; the horizontal one has no value of its own and stays at
  // 500.
  auto view = root->addSubviewWithConstraints(make<NSView>(), {.compressionResistance = 500, .verticalCompressionResistance = 10});
  EXPECT_EQ(view->horizontalCompressionResistancePriority(), 500);
  EXPECT_EQ(view->verticalCompressionResistancePriority(), 510);

  // Sums past required are clamped, with a warn line each.
  testing::internal::CaptureStderr();
  // Horizontal hugging sums to 1500 and vertical resistance to 1001, and both end at 1000.
  // Vertical hugging has only the general 750, and horizontal resistance is exactly 1000, which
  // needs no clamping.
  view = root->addSubviewWithConstraints(make<NSView>(), {.hugging = 750, .horizontalHugging = 750,
                                                          .compressionResistance = 1000, .verticalCompressionResistance = 1});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(view->horizontalContentHuggingPriority(), 1000);
  EXPECT_EQ(view->verticalContentHuggingPriority(), 750);
  EXPECT_EQ(view->horizontalCompressionResistancePriority(), 1000);
  EXPECT_EQ(view->verticalCompressionResistancePriority(), 1000);
  EXPECT_NE(log.find("The horizontal hugging priorities add up to 1500.0; 1000 is used"), std::string::npos) << log;
  EXPECT_NE(log.find("The vertical compression resistance priorities add up to 1001.0; 1000 is used"), std::string::npos) << log;
}

TEST(ViewLayout, InsetsFormatsAndSquares) {
  auto constants = [](const std::shared_ptr<NSView>& root) {
    std::map<A, double> out;
    // A later constraint on the same attribute replaces the earlier entry, so the map holds one
    // constant per attribute.
    for (const auto& c : root->constraints()) out[c->firstAttribute()] = c->constant();
    return out;
  };
  auto root = make<NSView>(NSMakeRect(0, 0, 200, 100));
  // Without insets or formats no constraint is made, and the view keeps its autoresizing
  // behaviour.
  auto only = root->addSubviewWithConstraints(make<NSView>(), {});
  EXPECT_TRUE(root->constraints().empty());
  EXPECT_TRUE(only->translatesAutoresizingMaskIntoConstraints());

  root = make<NSView>(NSMakeRect(0, 0, 200, 100));
  // The more specific setting wins on each axis: verticalInset beats inset at top and bottom, and
  // a zero there counts as given. With both axes settled, edgeInsets has no effect. Trailing is -8
  // because an inset moves that edge inwards.
  root->addSubviewWithConstraints(make<NSView>(), {.inset = 8, .verticalInset = 0, .edgeInsets = NSEdgeInsets{1, 2, 3, 4}});
  EXPECT_EQ(constants(root), (std::map<A, double>{{A::leading, 8}, {A::trailing, -8}, {A::top, 0}, {A::bottom, 0}}));

  root = make<NSView>(NSMakeRect(0, 0, 200, 100));
  // Edge insets run top, left, bottom, right, so {1, 2, 3, 4} becomes top 1, leading 2, bottom -3
  // and trailing -4.
  root->addSubviewWithConstraints(make<NSView>(), {.edgeInsets = NSEdgeInsets{1, 2, 3, 4}});
  EXPECT_EQ(constants(root), (std::map<A, double>{{A::leading, 2}, {A::trailing, -4}, {A::top, 1}, {A::bottom, -3}}));

  root = make<NSView>(NSMakeRect(0, 0, 200, 100));
  // In a format the added view goes by the name self. Translation of the autoresizing mask has to
  // be off, or its implied constraints would compete with these.
  auto pinned = root->addSubviewWithConstraints(make<NSView>(), {.constraints = {"H:|[self]|", "V:|[self]|"}});
  EXPECT_FALSE(pinned->translatesAutoresizingMaskIntoConstraints());
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(pinned->frame(), NSMakeRect(0, 0, 200, 100));

  // The format fixes only the height at 40; the width of 40 can come only from the square flag.
  auto square = root->addSubviewWithConstraints(make<NSView>(), {.square = true, .constraints = {"V:|[self(40)]"}});
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(square->frame().size, (NSSize{40, 40}));

  auto listed = make<NSView>();
  // The roles are turned round here: the receiver is the view being added and the argument is its
  // new superview. The call returns the receiver.
  EXPECT_EQ(listed->addSubviewWithConstraintList(root, {.constraints = {"H:|[self]|"}}), listed);
  EXPECT_EQ(listed->superview(), root);

  EXPECT_TRUE(listed->addFormatConstraints("", "").empty());
  basalt::stackViewsVertically({listed});
  EXPECT_EQ(listed->constraints().size(), 0u);
}

TEST(ViewLayout, OvflexSharesOutTheRestOnce) {
  auto row = [](double width) {
    auto root = make<NSView>(NSMakeRect(0, 0, width, 40));
    // The subviews are 10 high in a root 40 high, so the expected heights of 40 show that ovflex
    // also stretches them across the row.
    for (double w : {100.0, 50.0, 100.0}) root->addSubview(make<NSView>(NSMakeRect(0, 0, w, 10)));
    return root;
  };
  auto frames = [](const std::shared_ptr<NSView>& root) {
    std::vector<NSRect> out;
    for (const auto& v : root->subviews()) out.push_back(v->frame());
    return out;
  };
  testing::internal::CaptureStderr();
  auto wide = row(500);
  // Subview 1 is the flexible one, with gaps of 10 and a minimum of 128. It gets 500 - 100 - 100 -
  // 2 * 10 = 280, which puts the last view at 110 + 280 + 10 = 400.
  wide->ovflex(1, false, 10, 128);
  EXPECT_EQ(frames(wide), (std::vector<NSRect>{NSMakeRect(0, 0, 100, 40), NSMakeRect(110, 0, 280, 40), NSMakeRect(400, 0, 100, 40)}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  auto narrow = row(300);
  // Only 300 - 200 - 20 = 80 is left, so the view gets the minimum of 128 and the row is 48 short;
  // both numbers appear in the warnings. The second call meets the same shortage and must add no
  // line.
  narrow->ovflex(1, false, 10, 128);
  narrow->ovflex(1, false, 10, 128);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(frames(narrow)[1], NSMakeRect(110, 0, 128, 40));
  EXPECT_NE(log.find(": WARNING: ovflex space collapsed: 80.0"), std::string::npos) << log;
  EXPECT_NE(log.find(": WARNING: ovflex space not sufficient: 48.0"), std::string::npos) << log;
  EXPECT_EQ(log.find("collapsed"), log.rfind("collapsed")) << "written once per process";

  auto column = make<NSView>(NSMakeRect(0, 0, 30, 300));
  for (double h : {100.0, 50.0}) column->addSubview(make<NSView>(NSMakeRect(0, 0, 10, h)));
  // With true the layout runs downwards: the flexible first view gets 300 - 50 = 250, the second
  // starts at 250, and both are widened to 30.
  column->ovflex(0, true, 0, 10);
  EXPECT_EQ(frames(column), (std::vector<NSRect>{NSMakeRect(0, 0, 30, 250), NSMakeRect(0, 250, 30, 50)}));

  // A flexible index outside the subviews changes no size.
  auto outside = row(500);
  // The middle view keeps its width of 50, so the last one starts at 110 + 50 + 10 = 170, and the
  // space after it stays unused.
  outside->ovflex(7, false, 10, 0);
  EXPECT_EQ(frames(outside), (std::vector<NSRect>{NSMakeRect(0, 0, 100, 40), NSMakeRect(110, 0, 50, 40), NSMakeRect(170, 0, 100, 40)}));
}
