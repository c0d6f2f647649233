// The engine under change: edits after the first solve, laid out
// incrementally, agree with a fresh engine and log only real conflicts; a
// seeded run of random edits on fully determined scenes checks the same.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/Platform/AppKit/TestViews.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::Box;
using wendaro::testing::frameTree;

namespace {

NSRect R(double x, double y, double w, double h) { return NSMakeRect(x, y, w, h); }

// The mask is switched off before the box joins its parent, so constraints and the intrinsic size
// alone place it. The default of -1 by -1 is AppKit's value for no intrinsic size; such a box
// needs its size from constraints. The identifier is what expected frames and logs refer to.
std::shared_ptr<Box> addBox(const std::shared_ptr<NSView>& parent, const std::string& id, NSSize intrinsic = {-1, -1}) {
  auto box = make<Box>(intrinsic);
  box->setIdentifier(id);
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  parent->addSubview(box);
  return box;
}

// The constraints come back already active and in format order, so a caller can pick one out and
// edit it later, as the case that changes a required constant does with the first.
NSLayoutConstraints vfl(const std::string& format, const NSLayoutConstraint::Views& views) {
  auto list = NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views);
  NSLayoutConstraint::activateConstraints(list);
  return list;
}

// Lays out and answers what was logged meanwhile.
std::string layOut(NSView& root) {
  // GoogleTest allows one stderr capture at a time, so this must not be called while another is
  // open. Messages from edits made before the call are not in the answer.
  testing::internal::CaptureStderr();
  root.layoutSubtreeIfNeeded();
  return testing::internal::GetCapturedStderr();
}

// Searches depth first and tests a view before its children, so the outermost match on a branch
// wins. Answers null when no view carries the identifier.
std::shared_ptr<NSView> withIdentifier(const std::shared_ptr<NSView>& view, const std::string& id) {
  if (view->identifier() == id) return view;
  for (const auto& child : view->subviews()) {
    if (auto found = withIdentifier(child, id)) return found;
  }
  return nullptr;
}

bool logsConflict(const std::string& log) { return log.find("Unable to simultaneously satisfy constraints") != std::string::npos; }

// A scene in two stages: build sets it up and hands back the edit, which runs after the first
// layout. The edit's captures hold shared pointers, so views and constraints it needs outlive
// build.
struct IncrementalCase {
  const char* name;
  // Builds the scene under the root and answers the edit that follows the
  // first layout.
  std::function<std::function<void()>(const std::shared_ptr<NSView>& root)> build;
  // Applies to the layout after the edit; the first layout must be free of conflicts in each case.
  bool conflictLogged;
  std::map<std::string, NSRect> expected;
};

}  // namespace

// Each scene is laid out, edited and laid out again on the same root, so the second pass works
// from an engine that already holds a solution. Frames are in the root's coordinates with y
// growing upward: a box 10 high at the top of the 100-point root has y = 90.
TEST(LayoutEngine, IncrementalChangesAgreeWithAFreshEngine) {
  const std::vector<IncrementalCase> cases = {
      {"a required width replaced in one pass", [](const std::shared_ptr<NSView>& root) {
         auto a = addBox(root, "a");
         vfl("H:|[a]", {{"a", a}});
         vfl("V:|[a(10)]", {{"a", a}});
         auto width = a->widthAnchor()->constraintEqualToConstant(50);
         width->setActive(true);
         // Both widths are required, so 50 must be out of the engine before 80 goes in; adding
         // first would report a conflict that the final set of constraints doesn't have.
         return std::function<void()>([a, width] {
           width->setActive(false);
           a->widthAnchor()->constraintEqualToConstant(80)->setActive(true);
         });
       },
       false, {{"a", R(0, 90, 80, 10)}}},
      {"a laid-out view stops translating its mask", [](const std::shared_ptr<NSView>& root) {
         // Made without addBox, because this view has to start out placed by its frame.
         auto a = make<NSView>(R(10, 10, 40, 40));
         a->setIdentifier("a");
         root->addSubview(a);
         return std::function<void()>([a] {
           // The constraints that stood for the old frame must go with the mask, or x = 10 and
           // width 40 would clash with 30 and 60. The new y is 100 - 5 - 20 = 75.
           a->setTranslatesAutoresizingMaskIntoConstraints(false);
           vfl("H:|-30-[a(60)]", {{"a", a}});
           vfl("V:|-5-[a(20)]", {{"a", a}});
         });
       },
       false, {{"a", R(30, 75, 60, 20)}}},
      {"a new constraint where a freed one was", [](const std::shared_ptr<NSView>& root) {
         auto a = addBox(root, "a");
         vfl("V:|[a(10)]", {{"a", a}});
         a->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor())->setActive(true);
         auto width = a->widthAnchor()->constraintEqualToConstant(50);
         width->setActive(true);
         // The closure's copy is the last pointer the test holds once build has returned, so the
         // reset inside it can free the constraint. An engine that told constraints apart by
         // address alone could take the new width of 70 for the old 50.
         return std::function<void()>([a, width]() mutable {
           width->setActive(false);
           width.reset();  // its memory may be handed to the next one
           a->widthAnchor()->constraintEqualToConstant(70)->setActive(true);
         });
       },
       false, {{"a", R(0, 90, 70, 10)}}},
      {"one of two baseline-aligned labels gets a 30-pt font", [](const std::shared_ptr<NSView>& root) {
         auto a = NSTextField::labelWithString("Small");
         auto b = NSTextField::labelWithString("Large");
         for (auto [label, id] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
           label->setIdentifier(id);
           label->setTranslatesAutoresizingMaskIntoConstraints(false);
           root->addSubview(label);
         }
         vfl("H:|[a]-[b]", {{"a", a}, {"b", b}});
         vfl("V:|-40-[a]", {{"a", a}});
         a->firstBaselineAnchor()->constraintEqualToAnchor(b->firstBaselineAnchor())->setActive(true);
         // No constraint is touched here: the larger font changes b's own size and the place of
         // its baseline, and the engine has to notice that. The frames depend on font metrics, so
         // this case lists none and relies on the comparison with a fresh engine.
         return std::function<void()>([b] { b->setFontSize(30); });
       },
       false, {}},
      {"a required constant changes in place", [](const std::shared_ptr<NSView>& root) {
         auto a = addBox(root, "a", {40, 17});
         auto b = addBox(root, "b", {40, 17});
         auto list = vfl("V:|-[a]-[b]", {{"a", a}, {"b", b}});
         vfl("H:|-[a]-(>=8)-|", {{"a", a}});
         vfl("H:|-[b]-(>=8)-|", {{"b", b}});
         // The first constraint is the inset above a. Raising it from 20 to 33 gives a.y = 100 -
         // 33 - 17 = 50, and b follows at 50 - 8 - 17 = 25.
         auto top = list.front();
         return std::function<void()>([top] { top->setConstant(33); });
       },
       false, {{"a", R(20, 50, 40, 17)}, {"b", R(20, 25, 40, 17)}}},
      {"content wider than its root: no negative width", [](const std::shared_ptr<NSView>& root) {
         auto a = addBox(root, "a");
         vfl("V:|[a(10)]", {{"a", a}});
         // The insets add up to 170 in a root 100 wide, which would leave a at -70. One required
         // constraint has to break instead, and the loop below checks that the width stays at 0 or
         // more.
         return std::function<void()>([a] { vfl("H:|-120-[a]-50-|", {{"a", a}}); });
       },
       true, {}},
      {"a detached root holds its size against its content", [](const std::shared_ptr<NSView>& root) {
         auto a = addBox(root, "a");
         vfl("H:|[a]|", {{"a", a}});
         vfl("V:|[a]|", {{"a", a}});
         // This root is in no window that could grow, so the minimum of 150 gives way and a keeps
         // the root's width of 100.
         return std::function<void()>([a] { a->widthAnchor()->constraintGreaterThanOrEqualToConstant(150)->setActive(true); });
       },
       true, {{"a", R(0, 0, 100, 100)}}},
      {"a frame-placed row is an island of its own", [](const std::shared_ptr<NSView>& root) {
         // With true as the second argument the row counts y from its top: the inset of 3 gives
         // the cell y = 3, where an unflipped row of height 24 would give 24 - 3 - 17 = 4.
         auto row = make<Box>(NSSize{-1, -1}, true);
         row->setIdentifier("row");
         row->setFrame(R(0, 60, 100, 24));
         row->setAutoresizingMask(NSViewWidthSizable);
         root->addSubview(row);
         auto cell = addBox(row, "cell", {30, 17});
         vfl("H:|-[cell]-(>=8)-|", {{"cell", cell}});
         vfl("V:|-3-[cell]", {{"cell", cell}});
         auto outside = addBox(root, "outside", {10, 10});
         vfl("H:|[outside]", {{"outside", outside}});
         vfl("V:[outside]|", {{"outside", outside}});
         // Changes the island from both sides in one pass: the wider root stretches the row to 150
         // through its autoresizing mask, while the cell's new intrinsic width of 44 comes from
         // within.
         return std::function<void()>([root, cell, outside] {
           EXPECT_TRUE(cell->superview()->isIslandRoot());
           root->setFrameSize(NSSize{150, 100});
           cell->setIntrinsic(NSSize{44, 17});
         });
       },
       false, {{"row", R(0, 60, 150, 24)}, {"cell", R(20, 3, 44, 17)}}},
      {"a constraint reaching into an island merges it back", [](const std::shared_ptr<NSView>& root) {
         auto row = make<Box>(NSSize{-1, -1}, true);
         row->setIdentifier("row");
         row->setFrame(R(0, 60, 100, 24));
         root->addSubview(row);
         auto cell = addBox(row, "cell", {30, 17});
         vfl("H:|-[cell]", {{"cell", cell}});
         vfl("V:|-3-[cell]", {{"cell", cell}});
         auto outside = addBox(root, "outside");
         vfl("H:|[outside(25)]", {{"outside", outside}});
         vfl("V:[outside(5)]|", {{"outside", outside}});
         return std::function<void()>([row, cell, outside] {
           // Ties a view inside the row to one outside it, so the two can no longer be solved
           // apart. The required equality beats the cell's intrinsic width of 30 and gives it the
           // outside view's 25.
           cell->widthAnchor()->constraintEqualToAnchor(outside->widthAnchor())->setActive(true);
           // Checked before the next layout: activating the constraint is enough to end the
           // island.
           EXPECT_FALSE(row->isIslandRoot());
         });
       },
       false, {{"cell", R(20, 3, 25, 17)}}},
  };
  for (const IncrementalCase& c : cases) {
    auto root = make<NSView>(R(0, 0, 100, 100));
    auto edit = c.build(root);
    std::string log = layOut(*root);
    EXPECT_FALSE(logsConflict(log)) << c.name << ", first layout: " << log;
    edit();
    log = layOut(*root);
    EXPECT_EQ(logsConflict(log), c.conflictLogged) << c.name << ": " << log;
    for (const auto& [id, frame] : c.expected) {
      auto view = withIdentifier(root, id);
      // Fatal, unlike the checks around it, because the next line dereferences the view.
      ASSERT_TRUE(view) << c.name << ": " << id;
      EXPECT_EQ(view->frame(), frame) << c.name << ": " << id << frameTree(*root);
    }
    // Covers the root's direct subviews, including those of cases that list no frames.
    for (const auto& view : root->subviews()) {
      EXPECT_GE(view->frame().size.width, 0) << c.name << frameTree(*root);
    }
    // Which side of a conflict breaks depends on the order constraints came
    // in; only scenes without one must agree with a fresh engine.
    if (!c.conflictLogged) {
      EXPECT_EQ(LayoutEngine::differencesFromFreshEngine(*root), "") << c.name << frameTree(*root);
    }
  }
}

// Follows one width through replacement, conflict and recovery on a single engine. Each step
// relies on which constraints the previous one left active or broken, so the order of the blocks
// matters.
TEST(LayoutEngine, RequiredWidthReplacedThenARealConflict) {
  auto root = make<NSView>(R(0, 0, 200, 100));
  auto a = addBox(root, "a");
  vfl("H:|[a]", {{"a", a}});
  vfl("V:|[a(10)]", {{"a", a}});
  auto w50 = a->widthAnchor()->constraintEqualToConstant(50);
  w50->setActive(true);
  EXPECT_EQ(layOut(*root), "");
  w50->setActive(false);
  auto w80 = a->widthAnchor()->constraintEqualToConstant(80);
  w80->setActive(true);
  EXPECT_EQ(layOut(*root), "") << "replaced in one pass: no conflict";
  // Added while 80 already holds, so the newcomer is the one that breaks and the width stays 80.
  // The identifier lets the log be searched for it.
  auto clash = a->widthAnchor()->constraintEqualToConstant(90);
  clash->setIdentifier("clash");
  clash->setActive(true);
  std::string log = layOut(*root);
  EXPECT_TRUE(logsConflict(log)) << log;
  EXPECT_NE(log.find("'clash'"), std::string::npos) << log;
  EXPECT_NE(log.find(".width == 80"), std::string::npos) << "names what it hit: " << log;
  EXPECT_EQ(a->frame().size.width, 80);
  EXPECT_EQ(layOut(*root), "") << "logged once, not again on the next pass";

  // The broken one holds as required once what it hit is gone.
  w80->setActive(false);
  EXPECT_EQ(layOut(*root), "");
  EXPECT_EQ(a->frame().size.width, 90);
  // The roles are now reversed: 90 is in force and 80 arrives last, so 80 breaks.
  w80->setActive(true);
  EXPECT_TRUE(logsConflict(layOut(*root)));
  EXPECT_EQ(a->frame().size.width, 90) << "the retried one holds, the newcomer breaks";
}

TEST(LayoutEngine, AConstraintNamingAViewOutsideTheTreeIsSkippedOnce) {
  auto root = make<NSView>(R(0, 0, 200, 100));
  auto a = addBox(root, "a");
  vfl("H:|[a(30)]", {{"a", a}});
  vfl("V:|[a(10)]", {{"a", a}});
  auto stranger = make<NSView>(R(0, 0, 70, 70));
  // Installed by hand where setActive would refuse it.
  root->addConstraint(a->widthAnchor()->constraintEqualToAnchor(stranger->widthAnchor()));
  std::string log = layOut(*root);
  EXPECT_NE(log.find("Skipping a constraint that names a view outside the view tree"), std::string::npos) << log;
  EXPECT_EQ(a->frame(), R(0, 90, 30, 10));
  // Already met by the height of 10, so it moves nothing; it is there to change the constraints
  // and make the engine work through them again, which must not repeat the warning.
  a->heightAnchor()->constraintGreaterThanOrEqualToConstant(5)->setActive(true);
  EXPECT_EQ(layOut(*root), "") << "warned once";
}

// Invalid numbers come in two kinds: those that aren't finite leave the old value in place, while
// finite priorities out of range are clamped to 1 or 1000. Both are logged, and the layout must
// still solve afterwards.
TEST(LayoutEngine, BadValuesAreRefusedOrClamped) {
  auto root = make<NSView>(R(0, 0, 200, 100));
  auto a = addBox(root, "a", {40, 20});
  vfl("H:|[a]", {{"a", a}});
  vfl("V:|[a]", {{"a", a}});
  auto width = a->widthAnchor()->constraintEqualToConstant(60);
  // At 500 the width of 60 beats the default hugging of 250 that would pull the box to its
  // intrinsic 40, which gives the starting frame asserted below.
  width->setPriority(500);
  width->setActive(true);
  layOut(*root);
  ASSERT_EQ(a->frame().size.width, 60);

  struct Case {
    const char* name;
    std::function<void()> set;
    // Reads the value back after set has run, to show whether the old one was kept or the clamped
    // one stored.
    std::function<bool()> kept;
    const char* logged;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto H = NSLayoutConstraintOrientation::horizontal;
  const auto V = NSLayoutConstraintOrientation::vertical;
  // The cases share one constraint and one view, so their order counts: those that expect the
  // priority to stay 500 must run before the ones that clamp it to 1 and then 1000. The multiplier
  // case keeps no object to query, so its check is the log.
  const std::vector<Case> cases = {
      {"NaN priority", [&] { width->setPriority(static_cast<float>(nan)); }, [&] { return width->priority() == 500; },
       "not a finite number"},
      {"infinite priority", [&] { width->setPriority(static_cast<float>(inf)); }, [&] { return width->priority() == 500; },
       "not a finite number"},
      {"priority 0 becomes 1", [&] { width->setPriority(0); }, [&] { return width->priority() == 1; }, "between 1 and 1000"},
      {"priority 5000 becomes 1000", [&] { width->setPriority(5000); }, [&] { return width->priority() == 1000; },
       "between 1 and 1000"},
      {"NaN constant", [&] { width->setConstant(nan); }, [&] { return width->constant() == 60; }, "not a finite number"},
      {"NaN hugging", [&] { a->setContentHuggingPriority(static_cast<float>(nan), H); },
       [&] { return a->contentHuggingPriorityForOrientation(H) == 250; }, "not a finite number"},
      {"hugging 2000 becomes 1000", [&] { a->setContentHuggingPriority(2000, V); },
       [&] { return a->contentHuggingPriorityForOrientation(V) == 1000; }, "between 1 and 1000"},
      {"infinite compression resistance", [&] { a->setContentCompressionResistancePriority(static_cast<float>(-inf), H); },
       [&] { return a->contentCompressionResistancePriorityForOrientation(H) == 750; }, "not a finite number"},
      {"NaN multiplier", [&] {
         NSLayoutConstraint::withItem(a, NSLayoutAttribute::width, NSLayoutRelation::equal, root,
                                      NSLayoutAttribute::width, nan, 0);
       },
       [] { return true; }, "multiplier that is not a finite number"},
  };
  for (const Case& c : cases) {
    // Captures the setter alone. It must be closed before layOut opens its own capture.
    testing::internal::CaptureStderr();
    c.set();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.kept()) << c.name;
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
    log = layOut(*root);
    EXPECT_FALSE(logsConflict(log)) << c.name << ": " << log;
  }
  EXPECT_EQ(LayoutEngine::differencesFromFreshEngine(*root), "");
}

TEST(LayoutEngine, WindowMinimumComesFromTheLiveEngine) {
  auto window = make<NSWindow>(R(0, 0, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>();
  window->setContentView(content);
  auto label = addBox(content, "label", {120, 17});
  vfl("H:|-[label]-|", {{"label", label}});
  vfl("V:|-[label]-(>=20)-|", {{"label", label}});
  // Below the drag priority: a drag may shrink past it.
  auto soft = content->heightAnchor()->constraintGreaterThanOrEqualToConstant(250);
  soft->setPriority(505);
  soft->setActive(true);
  window->layoutIfNeeded();
  // Taken after the first layout, so that only engines built by the minimum-size queries would
  // raise the count.
  std::uint64_t built = LayoutEngine::throwAwayEnginesBuilt();
  // The width is 20 + 120 + 20 = 160 and the height 20 + 17 + 20 = 57, the trailing 20 being the
  // least the format allows.
  EXPECT_EQ(window->minimumContentSize(), (NSSize{160, 57}));
  window->setMinSize(NSSize{100, 80});
  // The larger value is taken per axis: 160 from the content and 80 from the minimum set on the
  // window.
  EXPECT_EQ(window->minimumContentSize(), (NSSize{160, 80})) << "the larger of the two";
  label->setIntrinsic(NSSize{200, 17});
  // Asked without a layout in between, so the answer has to reflect the new intrinsic width at
  // once: 20 + 200 + 20 = 240.
  EXPECT_EQ(window->minimumContentSize(), (NSSize{240, 80})) << "constraints changed: computed again";
  EXPECT_EQ(LayoutEngine::throwAwayEnginesBuilt(), built) << "no throw-away engine";
  window->layoutIfNeeded();
  EXPECT_EQ(window->frame().size, (NSSize{400, 300})) << "the window keeps its size";
  // The label fills the width between its insets, 400 - 40 = 360, and y is 300 - 20 - 17 = 263.
  EXPECT_EQ(label->frame(), R(20, 263, 360, 17));
}

// A window's content may grow the window to meet a required width; a window
// that holds its content size keeps it, and the content's conflict is
// broken and reported instead.
TEST(LayoutEngine, AWindowThatHoldsItsContentSizeKeepsIt) {
  auto window = make<NSWindow>(R(0, 0, 300, 200), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>();
  window->setContentView(content);
  auto box = addBox(content, "box", {10, 10});
  // Needs 40 + 320 + 40 = 400 points, 100 more than the window starts with.
  vfl("H:|-(40)-[box(>=320)]-(40)-|", {{"box", box}});
  vfl("V:|[box]|", {{"box", box}});
  EXPECT_FALSE(logsConflict(layOut(*content)));
  EXPECT_EQ(window->frame().size, (NSSize{400, 200})) << "grown to the required width";

  // The window has grown by now, so it is brought back to 300 first and held there afterwards; the
  // hold then keeps a size the content can't fit.
  window->setContentSize(NSSize{300, 200});
  window->setHoldsContentSize(true);
  const std::string log = layOut(*content);
  EXPECT_TRUE(logsConflict(log)) << log;
  EXPECT_EQ(window->frame().size, (NSSize{300, 200}));
  EXPECT_EQ(content->frame().size, (NSSize{300, 200}));
  window->setHoldsContentSize(false);
  // Nothing but the hold has changed, so the width constraint broken in the last pass must be
  // taken up again for the window to grow.
  EXPECT_FALSE(logsConflict(layOut(*content)));
  EXPECT_EQ(window->frame().size, (NSSize{400, 200})) << "free again: grown as before";
}

TEST(LayoutEngine, AmbiguousLayoutIsFound) {
  auto root = make<NSView>(R(0, 0, 200, 100));
  auto fixed = addBox(root, "fixed");
  vfl("H:|[fixed(20)]", {{"fixed", fixed}});
  vfl("V:|[fixed(20)]", {{"fixed", fixed}});
  auto loose = addBox(root, "loose");
  vfl("H:|[loose(20)]", {{"loose", loose}});
  // Asked before the test has run any layout. The frame check at the end shows that the query
  // leaves the real solution in place.
  EXPECT_FALSE(fixed->hasAmbiguousLayout());
  EXPECT_TRUE(loose->hasAmbiguousLayout()) << "nothing places it vertically";
  EXPECT_EQ(fixed->frame(), R(0, 80, 20, 20)) << "asking moves nothing for good";
}

// A window with a loose view in its own region and one inside an island
// (placed by its frame), a hidden view without constraints and a fixed one;
// laid out, laid out again unchanged, and again after a new constraint
// outside the island.
TEST_CHILD(windowWithLooseViews) {
  // Runs in a process of its own, started by name from the test below with chosen log levels. What
  // it writes to stderr is its whole result, so identifiers and marker lines are part of what is
  // compared.
  auto window = make<NSWindow>(R(0, 0, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>();
  content->setIdentifier("content");
  window->setContentView(content);
  auto fixed = addBox(content, "fixed");
  vfl("H:|[fixed(20)]", {{"fixed", fixed}});
  vfl("V:|[fixed(20)]", {{"fixed", fixed}});
  auto loose = addBox(content, "loose");
  vfl("H:|[loose(20)]", {{"loose", loose}});
  // Has no constraints at all, yet no expected line names it: hidden views are not reported.
  addBox(content, "hidden")->setHidden(true);
  auto island = make<NSView>(R(100, 100, 100, 100));
  island->setIdentifier("island");
  content->addSubview(island);
  // Has a height and a vertical place but nothing horizontal, which is why the log calls its x and
  // width loose.
  auto inner = addBox(island, "inner");
  vfl("V:|[inner(10)]", {{"inner", inner}});
  window->layoutIfNeeded();
  // Markers split the output by pass, so the parent can tell in which layout a warning appeared.
  std::fputs("-- unchanged\n", stderr);
  window->layoutIfNeeded();
  std::fputs("-- changed\n", stderr);
  // The view is already 20 wide, so no frame moves; only the set of constraints around the content
  // changes. That brings the warning for 'loose' again but not the one for 'inner', whose island
  // is untouched.
  fixed->widthAnchor()->constraintGreaterThanOrEqualToConstant(10)->setActive(true);
  window->layoutIfNeeded();
}

// The layout module's check writes one warn line per loose view, once per
// region and constraint generation, where the log asks for it; else nothing.
TEST(LayoutEngine, AmbiguousViewsOfAWindowAreLoggedWhereTheLogAsksForIt) {
  const std::string loose = "WARN:  Layout:   ambiguous layout: NSView 'loose' loose y, height (in NSView 'content')\n";
  const std::string inner = "WARN:  Layout:   ambiguous layout: NSView 'inner' loose x, width (in NSView 'island')\n";
  // The first pass reports both views, the unchanged one neither, and the last one only the view
  // outside the island.
  const std::string checked = loose + inner + "-- unchanged\n-- changed\n" + loose;
  const std::string silent = "-- unchanged\n-- changed\n";
  struct Case {
    // nullopt stands for a variable that is not set in the child.
    std::optional<std::string> layoutLevel, globalLevel;
    std::string err;
  };
  const Case cases[] = {
      {"warn", std::nullopt, checked},
      {"TRACE", std::nullopt, checked},
      {std::nullopt, "warn", checked},  // the module follows the global level
      {"error", "trace", silent},       // its own level wins
      {std::nullopt, std::nullopt, silent},
      {"", "log", checked},  // empty is as good as unset
  };
  for (const auto& c : cases) {
    auto child = wendaro::testing::runTestChild("windowWithLooseViews",
                                                {{"LOGLEVEL_LAYOUT", c.layoutLevel}, {"LOGLEVEL", c.globalLevel}});
    EXPECT_EQ(child.exitCode, 0);
    // The whole stderr is compared, so any additional line the child prints fails the case too.
    EXPECT_EQ(child.err, c.err) << "LOGLEVEL_LAYOUT=" << c.layoutLevel.value_or("(unset)")
                                << " LOGLEVEL=" << c.globalLevel.value_or("(unset)");
  }
}

namespace {

// A scene of views that constraints or frames place completely, with
// islands and views inside them, edited at random.
class RandomScene {
 public:
  // The seed drives every choice, so a failing seed and step can be replayed with the same build.
  // The standard leaves the distribution's algorithm open, so another library may produce other
  // scenes.
  explicit RandomScene(unsigned seed) : random_(seed) {
    root_ = make<Box>(NSSize{-1, -1}, pick(2) == 0);
    root_->setFrame(R(0, 0, 400, 300));
    for (int i = 0; i < 6; ++i) addView(root_, 0);
  }

  NSView& root() { return *root_; }
  // Set once an edit has passed its checks. After a step that found nothing to change it still
  // names the edit before.
  std::string lastEdit;

  void edit() {
    // The value 9 has no case of its own and falls to the default, so constants change in two
    // steps out of ten.
    switch (pick(10)) {
      case 0:
        return changeConstant();
      case 1:
        return changePriority();
      case 2:
        return flipMask();
      case 3:
        return moveFrame();
      case 4:
        return addView(anyContainer(), 1);
      case 5:
        return removeView();
      case 6:
        return changeIntrinsic();
      case 7:
        return crossOrUncross();
      case 8:
        lastEdit = "root size";
        root_->setFrameSize(NSSize{static_cast<double>(300 + pick(200)), static_cast<double>(200 + pick(200))});
        return;
      default:
        return changeConstant();
    }
  }

 private:
  // Entries stay in the list after their view is removed; any() and anyContainer() filter them
  // out. While a view is placed by its frame, own is empty and optionalWidth is null or inactive.
  struct Placed {
    std::shared_ptr<Box> view;
    NSLayoutConstraints own;  // the constraints that place it (when not by frame)
    std::shared_ptr<NSLayoutConstraint> optionalWidth;
  };

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  // Both ends are included: number(5, 80) picks from 76 whole values. The range must not be empty,
  // since pick needs at least one choice.
  double number(int from, int to) { return from + pick(to - from + 1); }

  std::shared_ptr<NSView> anyContainer() {
    std::vector<std::shared_ptr<NSView>> containers{root_};
    for (auto& p : placed_) {
      // The root has depth 0, so containers go down to depth 2 and views to depth 3. Views inside
      // a removed subtree no longer descend from the root and are passed over.
      if (p.view->isDescendantOf(*root_) && depth(*p.view) < 3) containers.push_back(p.view);
    }
    return containers[static_cast<std::size_t>(pick(static_cast<int>(containers.size())))];
  }
  static int depth(const NSView& view) {
    int d = 0;
    for (auto up = view.superview(); up; up = up->superview()) ++d;
    return d;
  }
  // The pointer leads into placed_, so it holds only until a view is added. Answers null when
  // every view has been removed.
  Placed* any() {
    std::vector<Placed*> live;
    for (auto& p : placed_) {
      if (p.view->superview() && p.view->isDescendantOf(*root_)) live.push_back(&p);
    }
    return live.empty() ? nullptr : live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
  }

  // The crossing constraint goes when the view it sizes is placed anew.
  void dropCrossing(const NSView& view) {
    // The crossing constraint fixes its first view's width as required. Left active, it could
    // clash with the width the new placement brings.
    if (crossing_ && crossing_->firstView().get() == &view) {
      crossing_->setActive(false);
      crossing_.reset();
    }
  }

  // Expects the view to have a superview and no active constraints from an earlier placement,
  // since own and optionalWidth are overwritten. New views meet this, and so do those placeByFrame
  // has cleared.
  void placeByConstraints(Placed& p) {
    auto view = p.view;
    dropCrossing(*view);
    auto parent = view->superview();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    p.own = {view->leadingAnchor()->constraintEqualToAnchor(parent->leadingAnchor(), number(0, 60)),
             view->topAnchor()->constraintEqualToAnchor(parent->topAnchor(), number(0, 60))};
    // Position is pinned in any case, but each size only half the time; otherwise the intrinsic
    // size decides, so the scene is fully determined either way.
    if (pick(2)) p.own.push_back(view->widthAnchor()->constraintEqualToConstant(number(5, 80)));
    if (pick(2)) p.own.push_back(view->heightAnchor()->constraintEqualToConstant(number(5, 80)));
    NSLayoutConstraint::activateConstraints(p.own);
    // Between hugging (250) and compression (750): it wins only when wider.
    p.optionalWidth = view->widthAnchor()->constraintEqualToConstant(number(5, 80));
    // With an intrinsic width of 30, an optional 50 beats hugging and gives 50, while an optional
    // 20 loses to compression resistance and leaves 30.
    p.optionalWidth->setPriority(static_cast<float>(number(300, 700)));
    p.optionalWidth->setActive(pick(2) == 0);
  }

  void placeByFrame(Placed& p) {
    dropCrossing(*p.view);
    // The old constraints must be gone by the next layout, because the frame is about to be turned
    // into required ones of its own.
    NSLayoutConstraint::deactivateConstraints(p.own);
    p.own.clear();
    if (p.optionalWidth) p.optionalWidth->setActive(false);
    auto parent = p.view->superview();
    NSSize size = parent->bounds().size;
    p.view->setTranslatesAutoresizingMaskIntoConstraints(true);
    // Sizes stay fixed: a sizable view in a shrinking superview would
    // conflict with its non-negative width.
    const NSAutoresizingMaskOptions masks[] = {NSViewNotSizable, NSViewMaxYMargin, NSViewMinXMargin,
                                                NSViewMaxXMargin | NSViewMinYMargin, NSViewMinYMargin};
    p.view->setAutoresizingMask(masks[pick(5)]);
    double w = number(5, 60), h = number(5, 60);
    // The limit of 0 keeps the range valid when the superview is the smaller one: a view 60 wide
    // in a superview of 40 gets x = 0 rather than a range ending at -20.
    p.view->setFrame(R(number(0, static_cast<int>(std::max(0.0, size.width - w))),
                       number(0, static_cast<int>(std::max(0.0, size.height - h))), w, h));
  }

  void addView(const std::shared_ptr<NSView>& parent, int) {
    lastEdit = "add a view";
    auto view = make<Box>(NSSize{number(10, 50), number(10, 30)}, pick(2) == 0);
    // Entries are never erased, so the list's size gives a name no earlier view has had.
    view->setIdentifier("v" + std::to_string(placed_.size()));
    // Must come before the placement, as both ways of placing read the superview.
    parent->addSubview(view);
    placed_.push_back(Placed{view, {}, nullptr});
    if (pick(2)) {
      placeByConstraints(placed_.back());
    } else {
      placeByFrame(placed_.back());
    }
  }

  void removeView() {
    Placed* p = any();
    if (!p) return;
    lastEdit = "remove " + *p->view->identifier();
    // Takes the view's whole subtree out of the scene; the entries below it stop counting as live
    // too.
    p->view->removeFromSuperview();
  }

  void changeConstant() {
    Placed* p = any();
    // Views placed by their frame have no constraints of their own to change.
    if (!p || p->own.empty()) return;
    lastEdit = "constant of " + *p->view->identifier();
    auto& c = p->own[static_cast<std::size_t>(pick(static_cast<int>(p->own.size())))];
    // New values stay within the ranges used when placing, so a size never falls below 5 and no
    // edit makes the scene contradictory.
    c->setConstant(c->firstAttribute() == NSLayoutAttribute::width || c->firstAttribute() == NSLayoutAttribute::height
                       ? number(5, 80)
                       : number(0, 60));
    if (p->optionalWidth && pick(2)) p->optionalWidth->setConstant(number(5, 80));
  }

  void changePriority() {
    Placed* p = any();
    if (!p || !p->optionalWidth || !p->optionalWidth->isActive()) return;
    lastEdit = "priority of " + *p->view->identifier();
    bool widthFixed = crossing_ && crossing_->firstView() == p->view;
    for (auto& c : p->own) widthFixed = widthFixed || c->firstAttribute() == NSLayoutAttribute::width;
    // One time in four the optional width becomes required, but only if neither the view's own
    // width nor the crossing constraint sets it already: two required widths, say 30 and 50, would
    // be a real conflict, which this test rules out.
    p->optionalWidth->setPriority(pick(4) == 0 && !widthFixed ? 1000.0f : static_cast<float>(number(300, 700)));
  }

  void flipMask() {
    Placed* p = any();
    if (!p) return;
    lastEdit = "mask flip of " + *p->view->identifier();
    // Each way of placing cleans up after the other, so a view can be flipped back and forth any
    // number of times.
    if (p->view->translatesAutoresizingMaskIntoConstraints()) {
      placeByConstraints(*p);
    } else {
      placeByFrame(*p);
    }
  }

  void moveFrame() {
    Placed* p = any();
    // Only frames that serve as input are moved; those of the other views are results of the
    // layout.
    if (!p || !p->view->translatesAutoresizingMaskIntoConstraints()) return;
    lastEdit = "frame of " + *p->view->identifier();
    NSRect f = p->view->frame();
    // The origin may drift below 0, but the height is held at 1 or more.
    p->view->setFrame(R(f.origin.x + number(-5, 5), f.origin.y + number(-5, 5), f.size.width, std::max(1.0, f.size.height + number(-3, 3))));
  }

  void changeIntrinsic() {
    Placed* p = any();
    if (!p) return;
    lastEdit = "intrinsic size of " + *p->view->identifier();
    p->view->setIntrinsic(NSSize{number(10, 50), number(10, 30)});
  }

  // A required width equal to a view outside its frame-placed ancestor.
  void crossOrUncross() {
    // At most one crossing constraint exists at a time, so this edit alternates between taking it
    // out and trying to add one.
    if (crossing_ && crossing_->isActive()) {
      lastEdit = "crossing constraint out";
      crossing_->setActive(false);
      crossing_.reset();
      return;
    }
    Placed* inner = any();
    Placed* outer = any();
    if (!inner || !outer || inner == outer || inner->view->translatesAutoresizingMaskIntoConstraints()) return;
    auto parent = inner->view->superview();
    // The inner view must sit below the root's direct subviews, and the outer one may neither lie
    // inside its superview nor contain it. That makes the constraint reach out of the superview's
    // subtree.
    if (!parent || parent == root_ || outer->view->isDescendantOf(*parent) || parent->isDescendantOf(*outer->view)) return;
    // Only when nothing else sets the inner view's width.
    for (auto& c : inner->own) {
      if (c->firstAttribute() == NSLayoutAttribute::width) return;
    }
    // changePriority may have made this width required, in which case it would conflict with the
    // one added next.
    if (inner->optionalWidth) inner->optionalWidth->setActive(false);
    lastEdit = "crossing constraint in from " + *outer->view->identifier() + " to " + *inner->view->identifier();
    crossing_ = inner->view->widthAnchor()->constraintEqualToAnchor(outer->view->widthAnchor());
    crossing_->setActive(true);
  }

  std::mt19937 random_;
  std::shared_ptr<Box> root_;
  std::vector<Placed> placed_;
  std::shared_ptr<NSLayoutConstraint> crossing_;
};

}  // namespace

// Runs 40 scenes of 60 edits with a layout after each, so an edit that leaves stale state in the
// live engine shows up at that step.
TEST(LayoutEngine, RandomEditsAgreeWithAFreshEngine) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    RandomScene scene(seed);
    std::string log = layOut(scene.root());
    ASSERT_FALSE(logsConflict(log)) << "seed " << seed << ": " << log;
    ASSERT_EQ(LayoutEngine::differencesFromFreshEngine(scene.root()), "") << "seed " << seed << frameTree(scene.root());
    for (int step = 0; step < 60; ++step) {
      scene.edit();
      log = layOut(scene.root());
      // Fatal, because later steps build on this state and would only repeat the failure. The
      // edits are chosen to avoid contradictions, so a logged conflict points to the engine and
      // not to the scene.
      ASSERT_FALSE(logsConflict(log)) << "seed " << seed << " step " << step << " (" << scene.lastEdit << "): " << log;
      ASSERT_EQ(LayoutEngine::differencesFromFreshEngine(scene.root()), "")
          << "seed " << seed << " step " << step << " (" << scene.lastEdit << ")" << frameTree(scene.root());
    }
  }
}
