// Stack views: frames AppKit gives for alignment, gravity areas, hidden
// views, insets and custom spacing, and the stack's own hugging; and the
// bookkeeping of arranged views.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/AppKit/Containers/NSStackView.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/Platform/AppKit/TestViews.h"

using namespace appkit;
using wendaro::testing::Box;
using wendaro::testing::frameTree;

namespace {

// A 300 by 100 root holding one stack, with the boxes kept by id so that the expected frames can
// name them. Frames count y from the bottom: a stack 30 high pinned to the top of the root has y =
// 70.
struct StackScene {
  std::shared_ptr<NSView> root = make<NSView>(NSMakeRect(0, 0, 300, 100));
  std::shared_ptr<NSStackView> stack = make<NSStackView>(NSZeroRect);
  std::map<std::string, std::shared_ptr<NSView>> views;

  StackScene() {
    // Otherwise the zero starting frame would itself become constraints and fight the ones from
    // pin.
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(stack);
  }
  // Makes a view with a natural size of w by h and files it under its id. An id used twice in a
  // scene would replace the earlier view.
  std::shared_ptr<Box> box(const std::string& id, CGFloat w, CGFloat h) {
    auto b = make<Box>(NSSize{w, h});
    b->setIdentifier(id);
    views[id] = b;
    return b;
  }
  // Both formats must call the stack "s". "H:|[s]" ties only the leading edge, so the stack's
  // content sets its width; "H:|[s]|" stretches it to the root's 300 points.
  void pin(const std::string& horizontal, const std::string& vertical) {
    NSLayoutConstraint::Views named{{"s", stack}};
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(horizontal, 0, nullptr, named));
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(vertical, 0, nullptr, named));
  }
};

// One scene with up to two checks: the frames after build, then those after change on the same
// scene. Only the ids listed are compared, so a case names just the frames it is about.
struct StackCase {
  const char* name;
  std::function<void(StackScene&)> build;
  std::map<std::string, NSRect> expected;  // "s" is the stack in the root
  std::function<void(StackScene&)> change = {};
  std::map<std::string, NSRect> expectedAfterChange = {};
};

NSRect rectOf(double x, double y, double w, double h) { return NSMakeRect(x, y, w, h); }

void expectFrames(StackScene& s, const std::map<std::string, NSRect>& expected, const std::string& what) {
  // Frames are stale until the layout has run, so it comes before any of them is read.
  s.root->layoutSubtreeIfNeeded();
  for (const auto& [id, frame] : expected) {
    // at() throws for an id that was never filed, so a misspelt name in the table cannot pass
    // unnoticed.
    NSRect actual = id == "s" ? s.stack->frame() : s.views.at(id)->frame();
    EXPECT_EQ(actual, frame) << what << ": " << id << frameTree(*s.root);
  }
}

}  // namespace

TEST(StackView, FramesTable) {
  const std::vector<StackCase> cases = {
      {"row hugs its views and centres them across",
       [](StackScene& s) {
         // 40 + 8 + 60 = 108 wide and as high as the taller box. The lower one is centred at (30 -
         // 20) / 2 = 5.
         s.stack->setViews({s.box("a", 40, 20), s.box("b", 60, 30)}, NSStackViewGravity::leading);
         s.pin("H:|[s]", "V:|[s]");
       },
       {{"s", rectOf(0, 70, 108, 30)}, {"a", rectOf(0, 5, 40, 20)}, {"b", rectOf(48, 0, 60, 30)}}},
      {"a spacer without size takes the room of a stretched row",
       [](StackScene& s) {
         // A plain view has no natural size, so only its width of at least 10 binds it. It takes
         // 300 - 40 - 60 - 2 * 8 = 184, and its height of 4 centres at 13.
         auto spacer = make<NSView>();
         s.views["sp"] = spacer;
         spacer->setTranslatesAutoresizingMaskIntoConstraints(false);
         spacer->heightAnchor()->constraintEqualToConstant(4)->setActive(true);
         spacer->widthAnchor()->constraintGreaterThanOrEqualToConstant(10)->setActive(true);
         s.stack->setViews({s.box("a", 40, 20), spacer, s.box("b", 60, 30)}, NSStackViewGravity::leading);
         s.pin("H:|[s]|", "V:|[s]");
       },
       {{"a", rectOf(0, 5, 40, 20)}, {"sp", rectOf(48, 13, 184, 4)}, {"b", rectOf(240, 0, 60, 30)}}},
      {"hidden views are detached and come back when shown",
       [](StackScene& s) {
         s.stack->setViews({s.box("a", 40, 20), s.box("b", 30, 20), s.box("c", 50, 20)}, NSStackViewGravity::leading);
         // A detached view takes its spacing with it: 40 + 8 + 50 = 98. Shown again, it brings
         // back 30 + 8, which makes 136 and moves c from 48 to 86.
         s.views["b"]->setHidden(true);
         s.pin("H:|[s]", "V:|[s]");
       },
       {{"s", rectOf(0, 80, 98, 20)}, {"a", rectOf(0, 0, 40, 20)}, {"c", rectOf(48, 0, 50, 20)}},
       [](StackScene& s) { s.views["b"]->setHidden(false); },
       {{"s", rectOf(0, 80, 136, 20)}, {"b", rectOf(48, 0, 30, 20)}, {"c", rectOf(86, 0, 50, 20)}}},
      {"top, bottom and fill alignment in a taller row",
       [](StackScene& s) {
         s.stack->setViews({s.box("a", 40, 20)}, NSStackViewGravity::leading);
         s.stack->setAlignment(NSLayoutAttribute::top);
         // The fixed height of 50 leaves room to align in: top puts the box at 50 - 20 = 30,
         // bottom at 0.
         s.pin("H:|[s]", "V:|[s(50)]");
       },
       {{"a", rectOf(0, 30, 40, 20)}},
       [](StackScene& s) { s.stack->setAlignment(NSLayoutAttribute::bottom); },
       {{"a", rectOf(0, 0, 40, 20)}}},
      {"fill alignment stretches across",
       [](StackScene& s) {
         s.stack->setViews({s.box("a", 40, 20)}, NSStackViewGravity::leading);
         // Height as the alignment ties the views to the stack's height, so the box becomes 50
         // high against its natural 20.
         s.stack->setAlignment(NSLayoutAttribute::height);
         s.pin("H:|[s]", "V:|[s(50)]");
       },
       {{"a", rectOf(0, 0, 40, 50)}}},
      {"leading, centre and trailing gravity areas",
       [](StackScene& s) {
         // Added in reverse on purpose: the gravity area decides the place, not the order of
         // adding. The centre box sits at (300 - 20) / 2 = 140 and the trailing one at 300 - 60 =
         // 240.
         s.stack->addView(s.box("t", 60, 20), NSStackViewGravity::trailing);
         s.stack->addView(s.box("c", 20, 20), NSStackViewGravity::center);
         s.stack->addView(s.box("l", 40, 20), NSStackViewGravity::leading);
         s.pin("H:|[s]|", "V:|[s]");
       },
       {{"l", rectOf(0, 0, 40, 20)}, {"c", rectOf(140, 0, 20, 20)}, {"t", rectOf(240, 0, 60, 20)}}},
      {"column aligned leading, first view on top",
       [](StackScene& s) {
         s.stack->setOrientation(NSUserInterfaceLayoutOrientation::vertical);
         // The column is 20 + 8 + 30 = 58 high. With y counted from the bottom, the first view, on
         // top, has the larger y: 58 - 20 = 38.
         s.stack->setViews({s.box("a", 40, 20), s.box("b", 60, 30)}, NSStackViewGravity::top);
         // Centred, the narrower box would start at (60 - 40) / 2 = 10; leading puts it at 0.
         s.stack->setAlignment(NSLayoutAttribute::leading);
         s.pin("H:|[s]", "V:|[s]");
       },
       {{"s", rectOf(0, 42, 60, 58)}, {"a", rectOf(0, 38, 40, 20)}, {"b", rectOf(0, 0, 60, 30)}}},
      {"edge insets and a custom spacing",
       [](StackScene& s) {
         auto a = s.box("a", 40, 20);
         s.stack->setViews({a, s.box("b", 60, 30)}, NSStackViewGravity::leading);
         // The order is top, left, bottom, right. Along the row both side insets count as given,
         // but across it the centred views get the larger of 4 and 6 on both sides: 6 + 30 + 6 =
         // 42.
         s.stack->setEdgeInsets(NSEdgeInsetsMake(4, 10, 6, 12));
         s.stack->setSpacing(5);
         // Replaces the spacing of 5 after this one view: 10 + 40 + 20 puts b at 70, and 60 + 12
         // more make the width 142.
         s.stack->setCustomSpacing(20, a);
         s.pin("H:|[s]", "V:|[s]");
       },
       {{"s", rectOf(0, 58, 142, 42)}, {"a", rectOf(10, 11, 40, 20)}, {"b", rectOf(70, 6, 60, 30)}}},
      {"centred across, the larger of the two insets keeps both sides clear",
       [](StackScene& s) {
         s.stack->setViews({s.box("a", 40, 20)}, NSStackViewGravity::leading);
         // The 8 applies above and below: 8 + 20 + 8 = 36. After the change the bottom inset is
         // the larger, giving 3 + 20 + 3 = 26.
         s.stack->setEdgeInsets(NSEdgeInsetsMake(8, 0, 2, 0));
         s.pin("H:|[s]", "V:|[s]");
       },
       {{"s", rectOf(0, 64, 40, 36)}, {"a", rectOf(0, 8, 40, 20)}},
       [](StackScene& s) { s.stack->setEdgeInsets(NSEdgeInsetsMake(1, 0, 3, 0)); },
       {{"s", rectOf(0, 74, 40, 26)}, {"a", rectOf(0, 3, 40, 20)}}},
      {"the stack's hugging against its views' hugging",
       [](StackScene& s) {
         s.stack->setViews({s.box("a", 40, 20), s.box("b", 60, 20)}, NSStackViewGravity::leading);
         // 200 is weaker than the stack's own 250, so b stretches to 300 - 40 - 8 = 252. Once the
         // stack's hugging drops to 150, b holds its 60 and the spare room stays empty after it.
         s.views["b"]->setContentHuggingPriority(200, NSLayoutConstraintOrientation::horizontal);
         s.pin("H:|[s]|", "V:|[s]");
       },
       {{"a", rectOf(0, 0, 40, 20)}, {"b", rectOf(48, 0, 252, 20)}},
       [](StackScene& s) { s.stack->setHuggingPriority(150, NSLayoutConstraintOrientation::horizontal); },
       {{"a", rectOf(0, 0, 40, 20)}, {"b", rectOf(48, 0, 60, 20)}}},
      {"fill distribution: the view that hugs least takes the room",
       [](StackScene& s) {
         s.stack->setViews({s.box("a", 40, 20), s.box("b", 60, 20)}, NSStackViewGravity::leading);
         s.stack->setDistribution(NSStackViewDistribution::fill);
         // The box with the weaker hugging gives way: 300 - 60 - 8 = 232 for a. With fillEqually
         // the hugging no longer decides, and each gets (300 - 8) / 2 = 146.
         s.views["a"]->setContentHuggingPriority(200, NSLayoutConstraintOrientation::horizontal);
         s.pin("H:|[s]|", "V:|[s]");
       },
       {{"a", rectOf(0, 0, 232, 20)}, {"b", rectOf(240, 0, 60, 20)}},
       [](StackScene& s) { s.stack->setDistribution(NSStackViewDistribution::fillEqually); },
       {{"a", rectOf(0, 0, 146, 20)}, {"b", rectOf(154, 0, 146, 20)}}},
  };
  for (const auto& c : cases) {
    // A fresh scene for each case, so no constraint or setting carries over to the next.
    StackScene scene;
    c.build(scene);
    expectFrames(scene, c.expected, c.name);
    if (c.change) {
      // The scene has already been laid out here, so the second check passes only if the changed
      // property makes the stack lay out again.
      c.change(scene);
      expectFrames(scene, c.expectedAfterChange, std::string(c.name) + " (changed)");
    }
  }
}

TEST(StackView, ArrangedViewsBookkeeping) {
  auto a = make<NSView>(), b = make<NSView>(), c = make<NSView>(), d = make<NSView>();
  auto stack = NSStackView::stackViewWithViews({a, b});
  EXPECT_EQ(stack->orientation(), NSUserInterfaceLayoutOrientation::horizontal);
  EXPECT_EQ(stack->alignment(), NSLayoutAttribute::centerY);
  EXPECT_EQ(stack->spacing(), 8);
  EXPECT_EQ(stack->distribution(), NSStackViewDistribution::gravityAreas);
  EXPECT_EQ(stack->huggingPriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 250);
  // Views handed to the factory go into the leading area.
  EXPECT_EQ(stack->viewsInGravity(NSStackViewGravity::leading), (std::vector<std::shared_ptr<NSView>>{a, b}));
  // Arranging a view turns its autoresizing translation off; the caller does not have to.
  EXPECT_FALSE(a->translatesAutoresizingMaskIntoConstraints());

  // The index counts arranged views, so 1 puts c between a and b.
  stack->insertArrangedSubview(c, 1);
  stack->addArrangedSubview(d);
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<NSView>>{a, c, b, d}));
  EXPECT_EQ(stack->subviews().size(), 4u);

  // Removing an arranged view keeps it as a subview; removing the view or
  // taking it out of the tree drops it from the stack.
  stack->removeArrangedSubview(c);
  // Still a subview, but missing from the arranged list checked below.
  EXPECT_EQ(c->superview(), stack);
  stack->removeView(b);
  EXPECT_EQ(b->superview(), nullptr);
  d->removeFromSuperview();
  EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<NSView>>{a}));

  a->setHidden(true);
  EXPECT_EQ(stack->detachedViews(), (std::vector<std::shared_ptr<NSView>>{a}));
  // The view is still hidden; with detaching switched off it just no longer counts as detached.
  stack->setDetachesHiddenViews(false);
  EXPECT_TRUE(stack->detachedViews().empty());

  // A column takes the matching alignment of its axis.
  stack->setOrientation(NSUserInterfaceLayoutOrientation::vertical);
  EXPECT_EQ(stack->alignment(), NSLayoutAttribute::centerX);
  stack->setAlignment(NSLayoutAttribute::top);
  // An alignment set by hand stays as given even where it runs along the stack's axis, and turning
  // back to a row leaves it alone. Only the centred default was swapped above.
  EXPECT_EQ(stack->alignment(), NSLayoutAttribute::top);
  stack->setOrientation(NSUserInterfaceLayoutOrientation::horizontal);
  EXPECT_EQ(stack->alignment(), NSLayoutAttribute::top);
}
