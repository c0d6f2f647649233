// Frames after layout: trees with constraints and visual formats, intrinsic
// sizes, priorities, flipped or not, masks and hidden views, checked after
// layoutSubtreeIfNeeded and again after the root is resized.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/AppKit/Containers/NSStackView.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/Platform/AppKit/TestViews.h"

using namespace appkit;
using wendaro::testing::Box;
using wendaro::testing::frameTree;

namespace {

// Height is 1000 / width: a stand-in for wrapping text.
class Wrapping : public NSView {
 public:
  // Views of this class report a height only for a given width, so the pinned width has to be
  // known before the height can settle.
  bool intrinsicHeightDependsOnWidth() const override { return true; }
  NSSize intrinsicContentSizeForWidth(CGFloat width) const override {
    // The guard keeps a zero or negative width from being divided by. Width 100 gives 10 and 250
    // gives 4; the width itself is left to the constraints.
    return NSSize{NSViewNoIntrinsicMetric, width > 0 ? std::ceil(1000 / width) : 1000};
  }
};

// One table case's tree. The test sets root before it calls build, since add() puts views without
// a parent id straight into it, and the ids in views are how the expected frames find their views.
struct Scene {
  std::shared_ptr<NSView> root;
  std::map<std::string, std::shared_ptr<NSView>> views;

  // A parent has to be added before its children: views.at throws for an unknown id. Mask
  // translation is turned off before the view joins the tree, so its empty initial frame does not
  // become constraints that compete with those of the case.
  std::shared_ptr<NSView> add(const std::string& id, std::shared_ptr<NSView> view, const std::string& parent = "") {
    view->setIdentifier(id);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    (parent.empty() ? root : views.at(parent))->addSubview(view);
    views[id] = view;
    return view;
  }
  // Hands over every view added so far, so a format may name only views whose add() came first.
  // The edge "|" stands for the superview of the views next to it.
  void vfl(const std::string& format, const std::string& parent = "") {
    NSLayoutConstraint::Views named;
    for (auto& [k, v] : views) named[k] = v;
    auto list = NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, named);
    NSLayoutConstraint::activateConstraints(list);
    (void)parent;
  }
};

// One row of the table. Only ids listed in the two maps are checked. Where resized equals
// rootSize, the second check shows that the frames stay put when layout is asked for again.
struct Case {
  const char* name;
  NSSize rootSize;
  bool flipped;
  std::function<void(Scene&)> build;
  std::map<std::string, NSRect> expected;
  NSSize resized;
  std::map<std::string, NSRect> expectedAfterResize;
};

NSRect Frame(double x, double y, double w, double h) { return NSMakeRect(x, y, w, h); }

}  // namespace

TEST(LayoutFrames, Table) {
  const std::vector<Case> cases = {
      {"visual format row with equal widths", {300, 100}, false,
       [](Scene& s) {
         s.add("a", make<NSView>());
         s.add("b", make<NSView>());
         // The bare dashes take 20 at the edges and 8 between the views: 300 - 20 - 8 - 20 = 252,
         // so 126 each, and b starts at 20 + 126 + 8 = 154. At 400 wide the share is 352 / 2 =
         // 176.
         s.vfl("H:|-[a]-[b(==a)]-|");
         s.vfl("V:|-[a]-|");
         s.vfl("V:|-[b]-|");
       },
       {{"a", Frame(20, 20, 126, 60)}, {"b", Frame(154, 20, 126, 60)}},
       {400, 200},
       {{"a", Frame(20, 20, 176, 160)}, {"b", Frame(204, 20, 176, 160)}}},
      {"flipped root measures from the top", {200, 100}, true,
       [](Scene& s) {
         s.add("a", make<NSView>());
         // In a flipped root y grows downward, so the 10 from the top is the frame's y, whatever
         // the root's height.
         s.vfl("V:|-10-[a(30)]");
         s.vfl("H:|[a]|");
       },
       {{"a", Frame(0, 10, 200, 30)}},
       {200, 300},
       {{"a", Frame(0, 10, 200, 30)}}},
      {"unflipped root keeps the top edge", {200, 100}, false,
       [](Scene& s) {
         s.add("a", make<NSView>());
         // The same format as in the flipped case, but y is now counted from the bottom: 100 - 10
         // - 30 = 60, and 300 - 10 - 30 = 260 once the root is taller.
         s.vfl("V:|-10-[a(30)]");
         s.vfl("H:|[a]|");
       },
       {{"a", Frame(0, 60, 200, 30)}},
       {200, 300},
       {{"a", Frame(0, 260, 200, 30)}}},
      {"intrinsic size with hugging and compression", {300, 100}, false,
       [](Scene& s) {
         s.add("v", make<Box>(NSSize{50, 20}));
         // Neither axis is pinned at its far end, so the size comes from the intrinsic 50 by 20.
         // With the top inset, y is 100 - 20 - 20 = 60.
         s.vfl("H:|-[v]");
         s.vfl("V:|-[v]");
       },
       {{"v", Frame(20, 60, 50, 20)}},
       {300, 100},
       {{"v", Frame(20, 60, 50, 20)}}},
      {"a 251 width beats hugging 250, a 249 one does not", {300, 100}, false,
       [](Scene& s) {
         auto strong = s.add("strong", make<Box>(NSSize{50, 20}));
         auto weak = s.add("weak", make<Box>(NSSize{50, 20}));
         s.vfl("H:|[strong]");
         s.vfl("H:|[weak]");
         s.vfl("V:|[strong][weak]");
         auto w1 = strong->widthAnchor()->constraintEqualToConstant(100);
         // One above and one below the hugging priority of 250, which pulls both boxes to their
         // intrinsic 50. The 251 width therefore reaches 100, while the 249 one leaves its box at
         // 50.
         w1->setPriority(251);
         auto w2 = weak->widthAnchor()->constraintEqualToConstant(100);
         w2->setPriority(249);
         NSLayoutConstraint::activateConstraints({w1, w2});
       },
       {{"strong", Frame(0, 80, 100, 20)}, {"weak", Frame(0, 60, 50, 20)}},
       {300, 100},
       {{"strong", Frame(0, 80, 100, 20)}, {"weak", Frame(0, 60, 50, 20)}}},
      {"translated mask follows the superview", {200, 100}, false,
       [](Scene& s) {
         // Built by hand, not with add(), because add() turns off the mask translation this case
         // is about.
         auto v = make<NSView>(NSMakeRect(10, 10, 50, 50));
         v->setIdentifier("v");
         // Width and the margin below are the flexible parts. The root grows by 100 by 50, so the
         // width goes from 50 to 150 and y from 10 to 60, while the left margin and the height
         // stay.
         v->setAutoresizingMask(NSViewWidthSizable | NSViewMinYMargin);
         s.root->addSubview(v);
         s.views["v"] = v;
       },
       {{"v", Frame(10, 10, 50, 50)}},
       {300, 150},
       {{"v", Frame(10, 60, 150, 50)}}},
      {"hidden views keep their place", {200, 50}, false,
       [](Scene& s) {
         auto a = s.add("a", make<NSView>());
         s.add("b", make<NSView>());
         s.vfl("H:|[a(50)][b]|");
         s.vfl("V:|[a]|");
         s.vfl("V:|[b]|");
         // Hiding leaves the constraints active: a still takes its 50, and b gets the remaining
         // 150, or 50 when the root shrinks to 100.
         a->setHidden(true);
       },
       {{"a", Frame(0, 0, 50, 50)}, {"b", Frame(50, 0, 150, 50)}},
       {100, 50},
       {{"a", Frame(0, 0, 50, 50)}, {"b", Frame(50, 0, 50, 50)}}},
      {"a location multiplier measures from the ancestor's top", {100, 100}, true,
       [](Scene& s) {
         auto a = s.add("a", make<NSView>());
         s.vfl("H:|[a]|");
         s.vfl("V:[a(10)]");
         // The root's bottom lies at its height when measured from its top, so a's top is at 0.7 *
         // 100 = 70, and at 140 when the height is 200.
         NSLayoutConstraint::withItem(a, NSLayoutAttribute::top, NSLayoutRelation::equal, s.root,
                                      NSLayoutAttribute::bottom, 0.7, 0)
             ->setActive(true);
       },
       {{"a", Frame(0, 70, 100, 10)}},
       {100, 200},
       {{"a", Frame(0, 140, 100, 10)}}},
      {"first baselines line up", {200, 100}, true,
       [](Scene& s) {
         auto a = make<Box>(NSSize{40, 30});
         // Baselines count from the top of each box. The first one lands at 40 + 10 = 50, so the
         // second box must start at 50 - 25 = 25; nothing else sets its vertical position.
         a->baseline = 10;
         auto b = make<Box>(NSSize{40, 30});
         b->baseline = 25;
         s.add("a", a);
         s.add("b", b);
         s.vfl("H:|[a]-[b]");
         s.vfl("V:|-40-[a]");
         a->firstBaselineAnchor()->constraintEqualToAnchor(b->firstBaselineAnchor())->setActive(true);
       },
       {{"a", Frame(0, 40, 40, 30)}, {"b", Frame(48, 25, 40, 30)}},
       {200, 100},
       {{"a", Frame(0, 40, 40, 30)}, {"b", Frame(48, 25, 40, 30)}}},
      {"nested containers with insets", {300, 200}, true,
       [](Scene& s) {
         // The box has no intrinsic size, so its insets alone size it: 300 - 20 = 280 wide. It is
         // flipped, which makes inner's y of 20 a distance from the box's top.
         s.add("box", make<Box>(NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}, true));
         s.add("inner", make<NSView>(), "box");
         s.vfl("H:|-10-[box]-10-|");
         s.vfl("V:|-10-[box]-10-|");
         // Here "|" is the box, as inner's superview, so inner is 280 - 40 = 240 wide, and 140
         // after the resize.
         NSLayoutConstraint::Views v{{"inner", s.views["inner"]}};
         NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|-[inner]-|", 0, nullptr, v));
         NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:|-[inner(40)]", 0, nullptr, v));
       },
       {{"box", Frame(10, 10, 280, 180)}, {"inner", Frame(20, 20, 240, 40)}},
       {200, 200},
       {{"box", Frame(10, 10, 180, 180)}, {"inner", Frame(20, 20, 140, 40)}}},
      {"height follows width", {100, 300}, true,
       [](Scene& s) {
         s.add("text", make<Wrapping>());
         s.vfl("H:|[text]|");
         // There is no bottom edge in the format, so the height can only come from the wrapping
         // rule: 10 at width 100, then 4 at width 250.
         s.vfl("V:|[text]");
       },
       {{"text", Frame(0, 0, 100, 10)}},
       {250, 300},
       {{"text", Frame(0, 0, 250, 4)}}},
  };

  // Each case gets a fresh scene, and the checks are EXPECTs, so one wrong frame does not hide the
  // cases after it.
  for (const Case& c : cases) {
    Scene s;
    s.root = make<Box>(NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}, c.flipped);
    s.root->setFrame(NSRect{{0, 0}, c.rootSize});
    c.build(s);
    s.root->layoutSubtreeIfNeeded();
    for (const auto& [id, frame] : c.expected) {
      EXPECT_EQ(s.views.at(id)->frame(), frame) << c.name << ": " << id << frameTree(*s.root);
    }
    // The same views and constraints are laid out again from the state the first pass left, so a
    // value that fails to update shows up here.
    s.root->setFrameSize(c.resized);
    s.root->layoutSubtreeIfNeeded();
    for (const auto& [id, frame] : c.expectedAfterResize) {
      EXPECT_EQ(s.views.at(id)->frame(), frame) << c.name << " after resize: " << id << frameTree(*s.root);
    }
  }
}

TEST(LayoutFrames, ConstantChangesDeactivationAndFittingSize) {
  auto root = make<NSView>(NSMakeRect(0, 0, 300, 100));
  auto a = make<Box>(NSSize{80, 20});
  a->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(a);
  auto leading = a->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor(), 10);
  auto top = a->topAnchor()->constraintEqualToAnchor(root->topAnchor(), 5);
  // Written from the root to the view so that the constant is a positive inset. This one and the
  // bottom stay inactive until the fitting size is checked.
  auto trailing = root->trailingAnchor()->constraintEqualToAnchor(a->trailingAnchor(), 10);
  auto bottom = root->bottomAnchor()->constraintEqualToAnchor(a->bottomAnchor(), 5);
  NSLayoutConstraint::activateConstraints({leading, top});
  root->layoutSubtreeIfNeeded();
  // The root is unflipped, so a top inset of 5 gives y = 100 - 5 - 20 = 75.
  EXPECT_EQ(a->frame(), Frame(10, 75, 80, 20)) << frameTree(*root);

  // The constraint stays active while its constant changes; the next layout has to pick that up
  // without a new activation.
  leading->setConstant(30);
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(a->frame(), Frame(30, 75, 80, 20)) << frameTree(*root);

  // Edges to the superview make the fitting size the content plus insets.
  NSLayoutConstraint::activateConstraints({trailing, bottom});
  // Leading 30 + content 80 + trailing 10 = 120, and 5 + 20 + 5 = 30.
  EXPECT_EQ(root->fittingSize(), (NSSize{120, 30}));
  // The detached root keeps its frame; the weaker hugging gives way.
  root->layoutSubtreeIfNeeded();
  // All four edges are now required, so the box stretches past its intrinsic size to 300 - 30 - 10
  // = 260 by 100 - 5 - 5 = 90.
  EXPECT_EQ(a->frame(), Frame(30, 5, 260, 90)) << frameTree(*root);

  NSLayoutConstraint::deactivateConstraints({trailing, bottom});
  EXPECT_FALSE(trailing->isActive());
  root->layoutSubtreeIfNeeded();
  // With the far edges gone, hugging brings the box back to 80 by 20.
  EXPECT_EQ(a->frame(), Frame(30, 75, 80, 20)) << frameTree(*root);

  // Removing the view takes the constraints to its superview with it.
  a->removeFromSuperview();
  EXPECT_FALSE(leading->isActive());
  EXPECT_TRUE(root->constraints().empty());
}

TEST(ViewGeometry, ConversionsAndHitTesting) {
  // An unflipped root holds a flipped box, which holds a leaf 10 from its top.
  auto root = make<Box>(NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}, false);
  root->setFrame(Frame(0, 0, 200, 100));
  auto box = make<Box>(NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}, true);
  // In the root the box spans x 20 to 120 and y 10 to 70. The leaf starts 10 below the box's top,
  // so it spans y 40 to 60 and x 25 to 55.
  box->setFrame(Frame(20, 10, 100, 60));
  root->addSubview(box);
  auto leaf = make<NSView>(Frame(5, 10, 30, 20));
  box->addSubview(leaf);

  // No window exists here; a null view then means the coordinates of the topmost view.
  EXPECT_EQ(leaf->convertPointToView({0, 0}, nullptr), (NSPoint{25, 40})) << "the leaf's bottom-left in the window";
  // The leaf's own origin is its bottom edge, which is 10 + 20 = 30 down from the top of the box.
  EXPECT_EQ(leaf->convertPointToView({0, 0}, box.get()), (NSPoint{5, 30})) << "in the flipped box, from its top";
  EXPECT_EQ(leaf->convertPointFromView({25, 40}, nullptr), (NSPoint{0, 0}));
  EXPECT_EQ(leaf->convertRectToView(leaf->bounds(), nullptr), Frame(25, 40, 30, 20));
  // The leaf's top is at 60 of 100, so 40 from the root's top. That matches its distance from the
  // bottom only because the leaf is vertically centered in the root.
  EXPECT_EQ(leaf->frameInRootTopLeft(), Frame(25, 40, 30, 20));

  EXPECT_EQ(root->hitTest({30, 50}), leaf);
  EXPECT_EQ(root->hitTest({100, 20}), box);
  EXPECT_EQ(root->hitTest({150, 90}), root);
  // A point outside the root hits nothing, not even the root.
  EXPECT_EQ(root->hitTest({250, 50}), nullptr);
  leaf->setHidden(true);
  EXPECT_EQ(root->hitTest({30, 50}), box) << "hidden views take no clicks";
}

TEST(LayoutFrames, RequiredConflictIsLoggedAndLayoutCompletes) {
  auto root = make<NSView>(Frame(0, 0, 200, 100));
  auto a = make<NSView>();
  a->setTranslatesAutoresizingMaskIntoConstraints(false);
  a->setIdentifier("a");
  root->addSubview(a);
  // The width of 50 comes first on purpose: the end of the test takes it as the front of a's
  // constraints.
  NSLayoutConstraint::activateConstraints({a->widthAnchor()->constraintEqualToConstant(50),
                                           a->heightAnchor()->constraintEqualToConstant(10),
                                           a->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
                                           a->topAnchor()->constraintEqualToAnchor(root->topAnchor())});
  // As required as the width of 50, so both cannot hold. The expected result is that this later
  // one is broken and the frame keeps 50.
  auto clash = a->widthAnchor()->constraintEqualToConstant(80);
  clash->setIdentifier("clash");
  clash->setActive(true);
  // Capturing has to start before the layout call, since the conflict is reported while solving.
  testing::internal::CaptureStderr();
  root->layoutSubtreeIfNeeded();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Unable to simultaneously satisfy constraints:"), std::string::npos) << log;
  EXPECT_NE(log.find("Will attempt to recover by breaking constraint \n<NSLayoutConstraint:"), std::string::npos) << log;
  EXPECT_NE(log.find("'clash' a("), std::string::npos) << log;
  EXPECT_NE(log.find(".width == 50"), std::string::npos) << "the conflicting set is named: " << log;
  EXPECT_EQ(a->frame(), Frame(0, 90, 50, 10)) << frameTree(*root);

  // The broken one holds once the other goes.
  a->constraints().front()->setActive(false);
  // With the 50 gone the clash has no rival, so the width of 80 takes effect without being
  // activated again.
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(a->frame().size.width, 80) << frameTree(*root);
}

TEST(LayoutFrames, ChurningTreesKeepLayingOutRight) {
  // Pages come and go; the engine stays correct (and compacts itself).
  auto root = make<NSView>(Frame(0, 0, 300, 200));
  for (int i = 0; i < 400; ++i) {
    auto page = make<NSView>();
    page->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(page);
    // The width cycles from 40 to 46, so a size left over from the previous page would not match.
    auto label = make<Box>(NSSize{40.0 + i % 7, 20});
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    page->addSubview(label);
    NSLayoutConstraint::Views views{{"page", page}, {"label", label}};
    // In the first two formats "|" is the root, in the last two the page. The page is 300 - 40 by
    // 200 - 40, and the label's y in it is 160 - 20 - 20 = 120.
    for (const char* f : {"H:|-[page]-|", "V:|-[page]-|", "H:|-[label]", "V:|-[label]"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(f, 0, nullptr, views));
    }
    root->layoutSubtreeIfNeeded();
    // ASSERT stops at the first bad round, whose index is printed, instead of repeating the
    // failure for up to 400 rounds.
    ASSERT_EQ(page->frame(), Frame(20, 20, 260, 160)) << i << frameTree(*root);
    ASSERT_EQ(label->frame(), Frame(20, 120, 40.0 + i % 7, 20)) << i << frameTree(*root);
    page->removeFromSuperview();
  }
  // Every page took its constraints to the root along when it was removed, so none may pile up.
  EXPECT_TRUE(root->constraints().empty());
}

TEST(LayoutFrames, LayoutByFramesFeedsTheConstraintsBelow) {
  // A split-like view lays out its two panes by frames; each pane's content
  // is pinned by constraints and follows the new pane frames in the same pass.
  struct Split : NSView {
    int passes = 0;
    // Indexes two subviews without checking, so both panes must be added before the first layout
    // pass.
    void layout() override {
      ++passes;
      NSRect b = bounds();
      subviews()[0]->setFrame(Frame(0, 0, 100, b.size.height));
      // The second pane starts after a gap of 1: at 400 wide it gets 299, and its content 299 - 20
      // = 279.
      subviews()[1]->setFrame(Frame(101, 0, b.size.width - 101, b.size.height));
    }
  };
  auto root = make<NSView>(Frame(0, 0, 400, 300));
  auto split = make<Split>();
  split->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(split);
  NSLayoutConstraint::Views views{{"split", split}};
  for (const char* f : {"H:|[split]|", "V:|[split]|"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(f, 0, nullptr, views));
  }
  std::vector<std::shared_ptr<NSView>> contents;
  for (int i = 0; i < 2; ++i) {
    // The panes keep mask translation on, unlike their contents, because layout() places them by
    // frame and the contents are pinned to those frames.
    auto pane = make<NSView>();
    split->addSubview(pane);
    auto content = make<NSView>();
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    pane->addSubview(content);
    NSLayoutConstraint::Views c{{"c", content}};
    for (const char* f : {"H:|-10-[c]-10-|", "V:|-10-[c]-10-|"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(f, 0, nullptr, c));
    }
    contents.push_back(content);
  }
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(contents[0]->frame(), Frame(10, 10, 80, 280)) << frameTree(*root);
  EXPECT_EQ(contents[1]->frame(), Frame(10, 10, 279, 280)) << frameTree(*root);

  root->setFrameSize({500, 300});
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(contents[1]->frame(), Frame(10, 10, 379, 280)) << frameTree(*root);
  // The count is taken after the resize has settled; a further request without changes must not
  // call layout() again.
  int passes = split->passes;
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(split->passes, passes) << "nothing changed, nothing to lay out";
}

TEST(LayoutFrames, AViewMadeDuringThePassGetsItsConstraintsInThatPass) {
  // A list-like view makes its row while it lays out (as tables and
  // collections do); the row, a stack, builds its constraints when asked to
  // update them, which it asks for while the pass runs.
  struct Lister : NSView {
    std::shared_ptr<NSStackView> row;
    void layout() override {
      NSView::layout();
      // The row is made once; without this return each later pass would add another.
      if (row) return;
      row = NSStackView::stackViewWithViews({make<Box>(NSSize{40, 10}), make<Box>(NSSize{30, 12})});
      row->setFrame(Frame(0, 0, bounds().size.width, 20));
      addSubview(row);
    }
  };
  auto root = make<NSView>(Frame(0, 0, 400, 300));
  auto lister = make<Lister>();
  lister->setFrame(Frame(0, 0, 400, 300));
  root->addSubview(lister);
  // A single call must both create the row and place its views, as no second pass is requested
  // before the checks.
  root->layoutSubtreeIfNeeded();
  ASSERT_TRUE(lister->row);
  // Views are centered across the 20 high row: (20 - 10) / 2 = 5 and (20 - 12) / 2 = 4. The second
  // starts at 40 plus a spacing of 8.
  EXPECT_EQ(lister->row->arrangedSubviews()[0]->frame(), Frame(0, 5, 40, 10)) << frameTree(*root);
  EXPECT_EQ(lister->row->arrangedSubviews()[1]->frame(), Frame(48, 4, 30, 12)) << frameTree(*root);
}

TEST(LayoutFrames, OnlyStrongerConstraintsGrowTheWindow) {
  struct Case {
    NSLayoutPriority priority;
    double width;
  };
  // The first two priorities sit on either side of 500, the strength with which a window holds its
  // size: 499 leaves it at 400, 501 widens it.
  for (Case c : {Case{499, 400}, Case{501, 600}, Case{1000, 600}}) {
    auto window = make<NSWindow>(Frame(0, 0, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
    auto content = make<NSView>();
    window->setContentView(content);
    // A lower bound only, so a window that gives way grows to exactly 600 and no further.
    auto wide = content->widthAnchor()->constraintGreaterThanOrEqualToConstant(600);
    // Set before activation, so that the constraint does not first enter the layout as a required
    // one.
    wide->setPriority(c.priority);
    wide->setActive(true);
    window->layoutIfNeeded();
    EXPECT_EQ(window->frame().size.width, c.width) << c.priority;
    EXPECT_EQ(content->frame().size.width, c.width) << c.priority;
  }
}
