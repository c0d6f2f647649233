// The constraint builder: items, numbers, insets, attribute mapping, the
// collectors and their failures.

#include <gtest/gtest.h>

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/NSViewController.h"

using namespace appkit;
using basalt::OvConstraintArgument;
using A = NSLayoutAttribute;

namespace {
// Makes its view in code, so that a controller can stand in as an item without a nib.
struct OwnView : NSViewController {
  void loadView() override { setView(make<NSView>()); }
};
}  // namespace

TEST(ConstraintBuilder, MakeResolvesItemsNumbersAndInsets) {
  auto view = make<NSView>();
  auto other = make<NSView>();
  auto controller = make<OwnView>();
  // The order is top, left, bottom, right. Four different values make a mixed-up side show in the
  // expected constants: trailing gives -40, width -(20 + 40) = -60, and height with a constant of
  // 5 gives 5 - (10 + 30) = -35.
  const NSEdgeInsets insets{10, 20, 30, 40};

  struct Case {
    const char* name;
    basalt::OvLayoutConstraintArguments arguments;
    std::shared_ptr<NSObject> first, second;
    // The expected values after resolving. With no second attribute given, the first one is used
    // on both sides; with a number or nothing as second item there is none.
    A secondAttribute;
    double multiplier, constant;
  };
  // The last three rows cover an edge set against a size. Top against 0.3 of the height turns into
  // the bottom edge with 1 - 0.3 = 0.7, left against the width into the right edge with 0.3
  // unchanged, and leading is passed through as it is.
  const Case cases[] = {
      {"a number is the constant", {.item = view, .attribute = A::height, .secondItem = 32.0}, view, nullptr, A::notAnAttribute, 1, 32},
      {"an integer too", {.item = view, .attribute = A::height, .secondItem = 32}, view, nullptr, A::notAnAttribute, 1, 32},
      {"nothing relates to 0", {.item = view, .attribute = A::width}, view, nullptr, A::notAnAttribute, 1, 0},
      {"controllers stand for their views", {.item = controller, .attribute = A::top, .secondItem = controller}, controller->view(), controller->view(), A::top, 1, 0},
      {"trailing inset", {.item = view, .attribute = A::trailing, .secondItem = other, .insets = insets}, view, other, A::trailing, 1, -40},
      {"width inset", {.item = view, .attribute = A::width, .secondItem = other, .insets = insets}, view, other, A::width, 1, -60},
      {"centre Y inset", {.item = view, .attribute = A::centerY, .secondItem = other, .insets = insets}, view, other, A::centerY, 1, -20},
      {"height inset and constant", {.item = view, .attribute = A::height, .secondItem = other, .constant = 5, .insets = insets}, view, other, A::height, 1, -35},
      {"top against height", {.item = view, .attribute = A::top, .secondItem = other, .secondAttribute = A::height, .multiplier = 0.3}, view, other, A::bottom, 0.7, 0},
      {"left against width", {.item = view, .attribute = A::left, .secondItem = other, .secondAttribute = A::width, .multiplier = 0.3}, view, other, A::right, 0.3, 0},
      {"leading is not mapped", {.item = view, .attribute = A::leading, .secondItem = other, .secondAttribute = A::width, .multiplier = 0.3}, view, other, A::width, 0.3, 0},
  };
  for (const Case& c : cases) {
    auto made = NSLayoutConstraint::make(c.arguments);
    EXPECT_EQ(made->firstItem(), c.first) << c.name;
    EXPECT_EQ(made->secondItem(), c.second) << c.name;
    EXPECT_EQ(made->secondAttribute(), c.secondAttribute) << c.name;
    // The mapped multiplier is computed, and 1 - 0.3 need not equal the literal 0.7 exactly, so a
    // plain comparison could fail.
    EXPECT_DOUBLE_EQ(made->multiplier(), c.multiplier) << c.name;
    EXPECT_DOUBLE_EQ(made->constant(), c.constant) << c.name;
    // Making a constraint doesn't switch it on; the caller has to activate it.
    EXPECT_FALSE(made->isActive()) << c.name;
  }
  auto withPriority = NSLayoutConstraint::make({.item = view, .attribute = A::width, .priority = 250.0f});
  EXPECT_EQ(withPriority->priority(), 250);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the process is forked
// while little else has run.
TEST(ConstraintBuilderDeathTest, ProgrammingErrorsStopWithTheirMessage) {
  auto view = make<NSView>();
  EXPECT_DEATH(NSLayoutConstraint::make({.attribute = A::width}), "did not specify base view");
  // A number and a constant both given: the caller meant one of them.
  EXPECT_DEATH(NSLayoutConstraint::make({.item = view, .attribute = A::width, .secondItem = 5, .constant = 3}),
               "unexpected second constraint item type: Int");
  // The message names the class of the object, so a wrong item can be told from a wrong number.
  EXPECT_DEATH(NSLayoutConstraint::make({.item = view, .attribute = A::width, .secondItem = make<NSObject>()}),
               "unexpected second constraint item type: NSObject");
  NSLayoutConstraints out;
  // The third argument receives the collected constraints; the call never gets that far.
  EXPECT_DEATH(NSLayoutConstraint::collectConstraints({OvConstraintArgument(42)}, {}, out),
               "unexpected constraint argument type: int");
  // Leading lies on the horizontal axis and top on the vertical one, so no anchor pair fits.
  EXPECT_DEATH(NSLayoutConstraint::makeWithAnchors({.item = view, .attribute = A::leading, .secondView = view, .secondAttribute = A::top}),
               "layout dimensions do not match!");
  EXPECT_DEATH(NSLayoutConstraint::makeWithAnchors({.item = view, .attribute = A::notAnAttribute, .secondView = view}),
               "could not detect layout anchor dimension!");
  // The known relations are -1, 0 and 1; another value stops instead of being taken for equality.
  EXPECT_DEATH(NSLayoutConstraint::makeWithAnchors({.item = view, .attribute = A::width, .relation = 2, .secondView = view}),
               "unexpected relation 2");
  // A vertical edge against a width anchor: a position can't be tied to a size.
  EXPECT_DEATH(NSLayoutConstraint::makeToAnchor(view, A::top, 0, view->widthAnchor(), std::nullopt, std::nullopt),
               "layout dimensions do not match!");
}

TEST(ConstraintBuilder, CollectorsAndHelpers) {
  auto root = make<NSView>();
  auto view = make<NSView>();
  // The formats further down find this view by its identifier, without an entry in a views
  // dictionary.
  view->setIdentifier("title");
  root->addSubview(view);
  auto c = NSLayoutConstraint::make({.item = view, .attribute = A::width, .secondItem = 10});
  NSLayoutConstraint::Views views{{"v", view}};

  EXPECT_TRUE(NSLayoutConstraint::constraintsFrom(OvConstraintArgument::List{}).empty());
  // The format gives two constraints, one for each edge, and the finished constraint follows
  // unchanged, so the list has three with c last.
  auto mixed = NSLayoutConstraint::constraintsFrom(OvConstraintArgument::List{"H:|[v]|", c}, &views);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed.back(), c);
  // A bare number gives an empty result here, while one inside the list passed to
  // collectConstraints stops the process.
  EXPECT_TRUE(NSLayoutConstraint::constraintsFrom(OvConstraintArgument(7)).empty());
  EXPECT_TRUE(NSLayoutConstraint::activateConstraintsFrom(OvConstraintArgument::List{}).empty());

  // A format the parser rejects is logged and adds nothing.
  testing::internal::CaptureStderr();
  // This format lacks its closing bracket; the next is well formed but names a view that isn't in
  // the dictionary. Both are logged and give an empty result.
  EXPECT_TRUE(NSLayoutConstraint::constraintsFrom("H:|[v", &views).empty());
  EXPECT_TRUE(NSLayoutConstraint::activateConstraintsFrom("H:|[nobody]|", &views).empty());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("ERROR: cannot use visual format: H:|[v"), std::string::npos) << log;
  EXPECT_NE(log.find("nobody is not a key in the views dictionary."), std::string::npos) << log;

  // Views by identifier, else by place; formats 3 to 6 only with a second.
  auto plain = make<NSView>();
  root->addSubview(plain);
  // The view plain has no identifier and is reached as v1, its place in the list, while the other
  // answers to "title". The null entry does no harm.
  std::vector<std::shared_ptr<NSView>> list{plain, nullptr, view};
  // The second format is missing, so the third is left out and the single gap between the two
  // views remains.
  EXPECT_EQ(NSLayoutConstraint::constraintsFromFormats("H:[v1][title]", {std::nullopt, "H:[v3]"}, nullptr, list).size(), 1u);
  // One horizontal and one vertical gap make two.
  EXPECT_EQ(NSLayoutConstraint::constraintsFromFormats("H:[v1][title]", {"V:[v1][title]"}, nullptr, list).size(), 2u);

  auto edges = NSLayoutConstraint::edgeConstraints(view, root, {});
  ASSERT_EQ(edges.size(), 4u);
  // The order is part of the result: code that picks an edge by index depends on it.
  const A order[] = {A::leading, A::trailing, A::top, A::bottom};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(edges[i]->firstAttribute(), order[i]);
    EXPECT_EQ(edges[i]->constant(), 0);
  }

  auto low = NSLayoutConstraint::make({.item = view, .attribute = A::width, .priority = 250.0f});
  auto high = NSLayoutConstraint::make({.item = view, .attribute = A::height, .priority = 750.0f});
  // An empty list gives 0 instead of dividing by its size.
  EXPECT_EQ(basalt::priority({}), 0);
  // The value for several constraints is their mean: (250 + 750) / 2 = 500.
  EXPECT_EQ(basalt::priority({low, high}), 500);

  EXPECT_EQ(NSView::standardSpacing(), 8);
  // Asked a second time on purpose: a repeated read must give the same spacing as the first.
  EXPECT_EQ(NSView::standardSpacing(), 8);
  EXPECT_EQ(NSView::standardEdgeSpacing(), 20);
  EXPECT_EQ(basalt::defaultViewFrame(), NSMakeRect(0, 0, 128, 128));
}
