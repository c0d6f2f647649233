// Searching view trees: order, recursion, identifiers and the identifier
// table of visual formats.

#include <gtest/gtest.h>

#include "Basalt/UI/Common/Extensions/OvViewLookup.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"

using namespace appkit;
using basalt::OvViewSearchOptions;

// Builds small view trees and checks which view a search by class, identifier or predicate answers
// with, then checks the helpers that walk the listed properties of a panel. Results are compared
// with the very views built beforehand, so the order in which subviews are added decides the
// expected answers. Optional searches answer null when nothing fits, while the required ones end
// the process.
TEST(ViewLookup, EarlierSubtreesComeBeforeLaterChildren) {
  // R holds A (whose subview A1 holds X1) and B (which holds X2).
  auto r = make<NSView>();
  auto a = make<NSView>();
  auto a1 = make<NSView>();
  auto x1 = make<NSButton>();
  auto b = make<NSView>();
  auto x2 = make<NSButton>();
  r->addSubview(a);
  a->addSubview(a1);
  a1->addSubview(x1);
  r->addSubview(b);
  b->addSubview(x2);

  // X2 lies one level higher than X1, so a search level by level would answer X2. Getting X1 shows
  // that the whole subtree of A is searched before B.
  EXPECT_EQ(r->subviewOfClass<NSButton>(), x1);
  // Without recursion only the direct subviews are looked at, and those of R are plain views.
  EXPECT_EQ(r->subviewOfClassWithOptions(NSButton::staticClass(), OvViewSearchOptions::none), nullptr);
  EXPECT_EQ(b->subviewOfClassWithOptions(NSButton::staticClass(), {}), x2);
  EXPECT_EQ(x1->subviewOfClass<NSButton>(), nullptr) << "the receiver is never an answer";
  EXPECT_EQ(x1->selfOrRequiredSubviewOfClass<NSButton>(), x1);
  EXPECT_EQ(r->subviewOfClass<NSTextField>(), nullptr);

  std::vector<NSView*> visited;
  // Returning false from the visitor stops the walk, and visitSubviews passes that on as its own
  // result. A1 is missing from the visited list, so the walk covers direct subviews only.
  EXPECT_FALSE(r->visitSubviews([&](const auto& v) {
    visited.push_back(v.get());
    return v != b;
  }));
  EXPECT_EQ(visited, (std::vector<NSView*>{a.get(), b.get()}));
}

TEST(ViewLookupDeathTest, RequiredSearchesStop) {
  auto r = make<NSView>();
  // The required search ends the process instead of answering null, so it runs in the child
  // process that EXPECT_DEATH starts.
  EXPECT_DEATH(r->requiredSubviewOfClass<NSButton>(), "did not find subview of class NSButton");
}

TEST(ViewLookup, IdentifiersAndTheirTable) {
  auto r = make<NSView>();
  auto first = make<NSView>();
  auto second = make<NSView>();
  auto unnamed = make<NSView>();
  auto deep = make<NSView>();
  first->setIdentifier("title");
  second->setIdentifier("title");
  deep->setIdentifier("self");
  for (auto& v : {first, second, unnamed}) r->addSubview(v);
  unnamed->addSubview(deep);

  // Two subviews share this identifier; the one added first is the answer.
  EXPECT_EQ(r->subviewWithIdentifier("title"), first);
  EXPECT_EQ(r->subviewWithIdentifier(""), nullptr);
  // The view sought lies below the unnamed one, so only a recursive search reaches it.
  EXPECT_EQ(r->subviewMatching(OvViewSearchOptions::recursive, [&](const auto& v) { return v == deep; }), deep);

  testing::internal::CaptureStderr();
  auto table = r->ovIdToSubview();
  std::string log = testing::internal::GetCapturedStderr();
  // The table keeps the first view of a duplicated identifier and reports the second in a warning,
  // rather than replacing the entry.
  EXPECT_EQ(table.at("title"), first);
  EXPECT_EQ(table.at("self"), deep) << "a subview named self takes the receiver's place";
  EXPECT_NE(log.find("WARN(ovIdToSubview()): duplicate view identifier: title base: <NSView: 0x"), std::string::npos) << log;

  // Once no subview claims the name, the self entry stands for the receiver again, as visual
  // formats expect.
  deep->setIdentifier(std::nullopt);
  EXPECT_EQ(r->ovIdToSubview().at("self"), r);
}

TEST(ViewLookup, StoredProperties) {
  struct Panel : basalt::OvStoredPropertiesListing {
    std::shared_ptr<NSView> title = make<NSTextField>();
    std::shared_ptr<NSView> icon;
    std::shared_ptr<NSButton> ok = make<NSButton>();
    std::vector<basalt::OvStoredProperty> ovStoredProperties() const override {
      // One property has a label and a view, one has a label but a null view, and one has a view
      // without a label.
      return {{"title", title}, {"icon", icon}, {std::nullopt, ok}};
    }
  } panel;
  panel.ok->setIdentifier("done");
  // The null icon is skipped, which leaves two views. The table by label also has to leave out the
  // unlabelled button, so it holds only the title.
  EXPECT_EQ(basalt::viewsOfStoredProperties(panel).size(), 2u);
  EXPECT_EQ(basalt::viewsByStoredPropertyLabel(panel).size(), 1u);
  // The label title becomes that view's identifier. The button has no label to assign, so the
  // identifier set above survives.
  basalt::assignStoredPropertyLabelsAsIdentifiers(panel);
  EXPECT_EQ(panel.title->identifier(), "title");
  EXPECT_EQ(panel.ok->identifier(), "done");
  int buttons = 0;
  // The class filter lets only the button through; the title is a text field and the icon is null.
  basalt::visitStoredProperties(panel, NSButton::staticClass(), [&](const auto&) { ++buttons; });
  EXPECT_EQ(buttons, 1);
}
