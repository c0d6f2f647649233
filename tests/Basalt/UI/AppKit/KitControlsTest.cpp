// The kit's controls without a display: segmented controls from the
// factory, pop-up buttons, sliders, tab views and addTab, the status
// view's count of running work, the status page's states, the cancelable
// spinner's looks and the image button's layout and tracking. Refused values leave one warn line
// and change nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/Extensions/NSTabViewControllerExtensions.h"
#include "Basalt/UI/AppKit/Views/OvCancelableSpinner.h"
#include "Basalt/UI/AppKit/Views/OvImageButton.h"
#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Basalt/UI/AppKit/Views/OvToolbarStatusView.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvAnimations.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using basalt::OvViewFactoryAppKitImp;

namespace {

// Counts the lines of stderr that start with "WARN:".
int warnLines(const std::string& log) {
  int count = 0;
  // Each search resumes one character past the last hit, so a text holding three "WARN:" marks
  // gives 3 and an empty one gives 0. Tests compare the total with the number of refused calls.
  for (std::size_t at = log.find("WARN:"); at != std::string::npos; at = log.find("WARN:", at + 1)) ++count;
  return count;
}

// Stands in for a controller. It notes what the sender reports while the action is still running,
// because a momentary control has cleared its selection by the time the click returns to the test.
class ControlsTarget : public NSObject {
  APPKIT_CLASS(ControlsTarget, NSObject)
  void act(const std::shared_ptr<NSObject>& sender) {
    // The casts sort senders by type. A sender that is neither kind, such as the image button,
    // leaves both lists alone and still raises the count below.
    if (auto segments = std::dynamic_pointer_cast<NSSegmentedControl>(sender)) selectedDuringAction.push_back(segments->selectedSegment());
    // A pop-up without a selection has no title, and "-" is recorded in its place so the entry
    // isn't lost.
    if (auto popUp = std::dynamic_pointer_cast<NSPopUpButton>(sender)) titlesDuringAction.push_back(popUp->titleOfSelectedItem().value_or("-"));
    ++actions;
  }
  int actions = 0;
  std::vector<long> selectedDuringAction;
  std::vector<std::string> titlesDuringAction;
};
// The entry ties the selector text "act:" to the method; setAction and withTargetAction in the
// tests pass that same text, so the two spellings must stay equal.
APPKIT_DEFINE_CLASS(ControlsTarget, NSObject, cls.addAction("act:", &ControlsTarget::act);)

class TabPaneVC : public NSViewController {
  APPKIT_CLASS(TabPaneVC, NSViewController)
  void loadView() override { setView(make<NSView>(NSMakeRect(0, 0, 50, 40))); }
};
// The class is looked up again by the text "TabPaneVC" in the addTab cases, so renaming it means
// changing those strings too.
APPKIT_DEFINE_CLASS(TabPaneVC, NSViewController)

auto controlsFactory() { return OvViewFactoryAppKitImp::shared(); }

// The constants of the view's own height and width constraints, in order.
std::vector<CGFloat> squareSides(const NSView& view) {
  // A view with a square size of 20 gives {20, 20}, and one without size constraints gives an
  // empty list. Because both sides are equal, callers needn't care which of height and width was
  // installed first.
  std::vector<CGFloat> sides;
  for (const auto& c : view.constraints()) {
    // Inactive constraints are passed over, since they have no effect on layout, and so are those
    // on other attributes.
    if (c->isActive() && (c->firstAttribute() == NSLayoutAttribute::height || c->firstAttribute() == NSLayoutAttribute::width)) {
      sides.push_back(c->constant());
    }
  }
  return sides;
}

// --- Segmented controls

TEST(KitSegments, FactoryMakesImageSegmentsAndOneDisabledFiller) {
  auto add = NSImage::imageNamed(NSImageNameAddTemplate);
  ASSERT_NE(add, nullptr);
  // The two expectation lists hold one entry more than the items: the last one is for the filler
  // segment that the factory appends.
  struct Case {
    const char* name;
    std::vector<basalt::OvSegmentItem> items;
    CGFloat width, filler;
    std::vector<bool> hasImage;
    std::vector<CGFloat> widths;
  };
  // In the first case two items at width 24 and a filler of 100 give three segments with widths
  // 24, 24 and 100. With no items the filler is still there, alone.
  const std::vector<Case> cases = {
      {"two images", {add, NSImageNameRemoveTemplate}, 24, 100, {true, true, false}, {24, 24, 100}},
      {"no widths", {add, add}, 0, 0, {true, true, false}, {0, 0, 0}},
      {"empty", {}, 24, 0, {false}, {0}},
      // Another kind of item leaves its segment empty; a name that finds
      // nothing leaves no image but takes the width.
      {"skipped", {basalt::OvSegmentItem::Other{}, "NoSuchImageAnywhere"}, 24, 10, {false, false, false}, {0, 24, 10}},
  };
  for (const auto& c : cases) {
    auto control = controlsFactory()->makeSegmentedControl(c.items, c.width, c.filler);
    // This has to be an ASSERT: the loop below indexes the expectation lists by segment, and a
    // control with more segments than expected would read past their ends.
    ASSERT_EQ(control->segmentCount(), static_cast<long>(c.hasImage.size())) << c.name;
    EXPECT_EQ(control->trackingMode(), NSSegmentSwitchTracking::momentary) << c.name;
    EXPECT_EQ(control->segmentStyle(), NSSegmentStyle::smallSquare) << c.name;
    EXPECT_FALSE(control->translatesAutoresizingMaskIntoConstraints()) << c.name;
    for (long i = 0; i < control->segmentCount(); ++i) {
      EXPECT_EQ(control->imageForSegment(i) != nullptr, c.hasImage[i]) << c.name << " segment " << i;
      EXPECT_EQ(control->widthForSegment(i), c.widths[i]) << c.name << " segment " << i;
      // True for all but the last segment. With three segments, 0 and 1 are enabled and 2 isn't;
      // with the lone filler, 0 + 1 < 1 fails, so it is disabled as well.
      EXPECT_EQ(control->isEnabledForSegment(i), i + 1 < control->segmentCount()) << c.name << " segment " << i;
    }
  }
}

TEST(KitSegments, IntrinsicWidthSumsSetWidthsAndContent) {
  auto control = controlsFactory()->makeSegmentedControl({NSImageNameAddTemplate, NSImageNameRemoveTemplate}, 24, 100);
  // 24 + 24 for the two images and 100 for the filler make 148.
  EXPECT_EQ(control->intrinsicContentSize().width, 148);
  // A segment without a width counts with its content's.
  control->setWidth(0, 1);
  // The measured width is read back from the control instead of being written down, so the sum
  // below holds whatever size the image has.
  CGFloat auto1 = control->layoutWidthForSegment(1);
  EXPECT_GT(auto1, 16);
  // The first segment and the filler keep 24 + 100 = 124, and the measured width of segment 1
  // takes the place of its former 24.
  EXPECT_EQ(control->intrinsicContentSize().width, 124 + auto1);
}

TEST(KitSegments, MomentaryClickSelectsForTheActionThenClears) {
  auto target = make<ControlsTarget>();
  auto control = controlsFactory()->makeSegmentedControl({NSImageNameAddTemplate, NSImageNameRemoveTemplate}, 24, 0);
  control->setTarget(target);
  control->setAction("act:");
  // The target sees segment 1 selected during the action, and afterwards the control reports -1.
  // Checking both shows that clearing comes after sending, not before.
  control->clickSegment(1);
  control->clickSegment(2);  // the disabled filler
  EXPECT_EQ(target->selectedDuringAction, std::vector<long>{1});
  EXPECT_EQ(control->selectedSegment(), -1);

  // With selectOne the selection outlasts the click, which gives the disabled control below
  // something to keep.
  control->setTrackingMode(NSSegmentSwitchTracking::selectOne);
  control->clickSegment(0);
  EXPECT_EQ(control->selectedSegment(), 0);
  control->setEnabled(false);
  control->clickSegment(1);
  EXPECT_EQ(control->selectedSegment(), 0);
  // One action came from the momentary click and one from the selectOne click. The clicks on the
  // filler and on the disabled control sent none.
  EXPECT_EQ(target->actions, 2);
}

TEST(KitSegments, SegmentOutsideTheControlIsRefused) {
  auto control = controlsFactory()->makeSegmentedControl({NSImageNameAddTemplate}, 24, 30);
  // Capturing starts after the control is made, so the count covers just the three calls below.
  // Fetching the text ends the capture, and failures print normally again.
  testing::internal::CaptureStderr();
  // One item and the filler make indexes 0 and 1 valid, so 2 is the first index past the end and
  // -1 lies just before the start.
  control->setWidth(50, 2);
  control->setSelected(true, -1);
  // Here the index is valid and the value is not. The width of segment 0 must come out as the 24
  // it had.
  control->setWidth(std::numeric_limits<double>::quiet_NaN(), 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnLines(log), 3) << log;
  EXPECT_EQ(control->widthForSegment(0), 24);
  EXPECT_EQ(control->widthForSegment(1), 30);
  EXPECT_EQ(control->selectedSegment(), -1);
}

TEST(KitFactoryRows, SquareImageViewsAndButtons) {
  auto icon = NSImage::imageNamed(NSImageNameAddTemplate);
  // A name that finds nothing leaves no image, even with an image given.
  auto missing = controlsFactory()->makeImageView({.identifier = "icon", .image = icon, .imageName = "NoSuchImageAnywhere", .size = 20});
  EXPECT_EQ(missing->image(), nullptr);
  EXPECT_EQ(missing->identifier(), "icon");
  // The size constraints don't depend on the image: an empty view still takes its 20 by 20 place
  // in a row.
  EXPECT_EQ(squareSides(*missing), (std::vector<CGFloat>{20, 20}));
  auto free = controlsFactory()->makeImageView({.image = icon, .noSizeConstraints = true});
  EXPECT_EQ(free->image(), icon);
  // The kit's image view: its layer shows the image, so it can turn.
  ASSERT_TRUE(std::dynamic_pointer_cast<basalt::UXLayerBackedImageView>(free));
  // Compares identity, not looks: the layer must hold the very image that was passed in.
  EXPECT_EQ(free->layer()->contents.get(), icon);
  EXPECT_FALSE(free->translatesAutoresizingMaskIntoConstraints());
  // noSizeConstraints leaves the view with no constraints at all, so whoever places it has to give
  // it its size.
  EXPECT_TRUE(free->constraints().empty());

  auto button = controlsFactory()->makeSizedButton({.title = std::nullopt, .image = icon, .size = 24});
  // An absent title becomes an empty string. The checkbox below follows the same rule.
  EXPECT_EQ(button->title(), "");
  EXPECT_EQ(button->bezelStyle(), NSBezelStyle::rounded);
  EXPECT_EQ(squareSides(*button), (std::vector<CGFloat>{24, 24}));
  auto check = controlsFactory()->makeCheckbox(std::nullopt);
  EXPECT_EQ(check->title(), "");
  EXPECT_EQ(check->buttonType(), NSButtonType::switch_);
  EXPECT_EQ(check->state(), NSControlStateValueOff);
  auto bar = controlsFactory()->makeBarProgressIndicator();
  EXPECT_EQ(bar->frame(), NSMakeRect(0, 0, 42, 4));
  EXPECT_FALSE(bar->isDisplayedWhenStopped());
  EXPECT_EQ(bar->style(), NSProgressIndicatorStyle::bar);
}

// --- Pop-up buttons

TEST(KitPopUps, TitlesStayUniqueButTheMenuKeepsDuplicates) {
  auto popUp = controlsFactory()->makePopUpButton({"One", "Two", "One", "Three"});
  // Adding a title that is already there drops the earlier item and appends a new one. The list
  // goes One; One, Two; Two, One; Two, One, Three.
  EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"Two", "One", "Three"}));
  // Going through the menu skips the check for equal titles, so a second "Two" joins as the fourth
  // item. A lookup by title then returns the first match, index 0.
  popUp->menu()->addItem(make<NSMenuItem>("Two", std::nullopt, ""));
  EXPECT_EQ(popUp->numberOfItems(), 4);
  EXPECT_EQ(popUp->indexOfItemWithTitle("Two"), 0);
  // A pop-up selects its first item until told otherwise.
  EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
  EXPECT_EQ(popUp->titleOfSelectedItem(), "Two");
  popUp->selectItemAtIndex(2);
  EXPECT_EQ(popUp->titleOfSelectedItem(), "Three");
  // -1 is the accepted way to select nothing, unlike other negative indexes, which the next test
  // shows being refused.
  popUp->selectItemAtIndex(-1);
  EXPECT_EQ(popUp->selectedItem(), nullptr);
  EXPECT_EQ(popUp->titleOfSelectedItem(), std::nullopt);
  popUp->removeAllItems();
  EXPECT_EQ(popUp->numberOfItems(), 0);
  EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
}

TEST(KitPopUps, BadIndexOrForeignItemLeavesTheSelection) {
  auto popUp = controlsFactory()->makePopUpButton({"A", "B"});
  popUp->selectItemAtIndex(1);
  testing::internal::CaptureStderr();
  // Two items make index 2 the first one past the end. Together with -7, the foreign item and the
  // removal at 5 that is four refusals, so four lines are expected.
  popUp->selectItemAtIndex(2);
  popUp->selectItemAtIndex(-7);
  // The new item has the title "B" like the selected one but isn't in this menu. Items are matched
  // by identity, so the equal title doesn't help.
  popUp->selectItem(make<NSMenuItem>("B", std::nullopt, ""));
  popUp->removeItemAtIndex(5);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnLines(log), 4) << log;
  // Index 1 was chosen beforehand because it differs from the default 0; a refusal that reset the
  // selection would show here.
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
  EXPECT_EQ(popUp->numberOfItems(), 2);
}

TEST(KitPopUps, ChoosingSelectsThenSendsTheAction) {
  auto target = make<ControlsTarget>();
  auto popUp = controlsFactory()->makePopUpButton({"Name", "Date"});
  // The separator takes an index of its own: Name 0, Date 1, separator 2, Size 3. That is why Size
  // is reached at 3 below.
  popUp->menu()->addSeparator();
  popUp->addItemWithTitle("Size");
  popUp->itemAtIndex(3)->setRepresentedObject(foundation::AnyValue(42));
  popUp->setTarget(target);
  popUp->setAction("act:");
  popUp->chooseItem(popUp->itemAtIndex(3));
  // The title was read inside the action, so "Size" here proves that the selection had moved
  // before the target was called.
  EXPECT_EQ(target->titlesDuringAction, std::vector<std::string>{"Size"});
  EXPECT_EQ(popUp->indexOfItemWithRepresentedObject(foundation::AnyValue(42)), 3);
  EXPECT_TRUE(popUp->itemAtIndex(2)->isSeparatorItem());

  // A pull-down shows its first item and selects nothing.
  auto pullDown = make<NSPopUpButton>(NSMakeRect(0, 0, 80, 24), true);
  pullDown->addItemsWithTitles({"Actions", "Open"});
  // The target is shared with the pop-up above, which is why the final count is 2: one choice from
  // each button.
  pullDown->setTarget(target);
  pullDown->setAction("act:");
  pullDown->chooseItem(pullDown->itemAtIndex(1));
  EXPECT_EQ(pullDown->displayedTitle(), "Actions");
  EXPECT_EQ(pullDown->selectedItem(), nullptr);
  EXPECT_EQ(target->actions, 2);
}

TEST(KitPopUps, TheSelectedItemCarriesTheCheckMark) {
  auto popUp = controlsFactory()->makePopUpButton({"Name", "Date", "Size"});
  // Reads the marks afresh at each call, in menu order, so one lambda serves before and after
  // every change.
  auto states = [&] {
    std::vector<NSControlStateValue> list;
    for (const auto& item : popUp->itemArray()) list.push_back(item->state());
    return list;
  };
  using States = std::vector<NSControlStateValue>;
  EXPECT_EQ(states(), (States{1, 0, 0})) << "the first item is selected until told otherwise";
  popUp->selectItemAtIndex(2);
  EXPECT_EQ(states(), (States{0, 0, 1}));
  popUp->chooseItem(popUp->itemAtIndex(1));
  EXPECT_EQ(states(), (States{0, 1, 0}));
  // Removing the checked item checks the item that is selected now.
  popUp->removeItemAtIndex(1);
  // Date was checked at index 1. Once it is gone Name and Size remain, and the mark is on Name at
  // index 0.
  EXPECT_EQ(states(), (States{1, 0}));
  popUp->selectItemAtIndex(-1);
  EXPECT_EQ(states(), (States{0, 0}));
  // A state set by someone else stays until the pop-up checks another item.
  popUp->itemAtIndex(1)->setState(NSControlStateValueOn);
  popUp->selectItemAtIndex(0);
  EXPECT_EQ(states(), (States{1, 1}));

  // A pull-down checks nothing; turning a pop-up into one takes the mark away.
  popUp->setPullsDown(true);
  // The mark the pop-up put on item 0 goes, while the one set by hand on item 1 stays. A reset of
  // all states would give {0, 0} instead.
  EXPECT_EQ(states(), (States{0, 1}));
  auto pullDown = make<NSPopUpButton>(NSMakeRect(0, 0, 80, 24), true);
  pullDown->addItemsWithTitles({"Actions", "Open"});
  pullDown->chooseItem(pullDown->itemAtIndex(1));
  for (const auto& item : pullDown->itemArray()) EXPECT_EQ(item->state(), NSControlStateValueOff) << item->title();
}

TEST(KitPopUps, IntrinsicWidthIsTheWidestItemPlusTheArrow) {
  auto popUp = controlsFactory()->makePopUpButton({"A", "A much longer title"});
  auto shortOnly = controlsFactory()->makePopUpButton({"A"});
  // Measured at the pop-up's own font size, so a changed default font doesn't break the test.
  CGFloat longText = measureText("A much longer title", popUp->fontSize(), false).size.width;
  EXPECT_GT(popUp->intrinsicContentSize().width, std::ceil(longText));
  // Taking the rounded-up text width away leaves the room for the arrow and padding, which must be
  // the same for both buttons. A text of 100.2 counts as 101. The comparison relies on both
  // pop-ups having the same font size.
  EXPECT_EQ(popUp->intrinsicContentSize().width - std::ceil(longText),
            shortOnly->intrinsicContentSize().width - std::ceil(measureText("A", popUp->fontSize(), false).size.width));
}

// --- Sliders

TEST(KitSliders, BadValuesAreRefusedWithOneWarnLine) {
  auto slider = controlsFactory()->makeSlider(5, 0, 10);
  testing::internal::CaptureStderr();
  slider->setDoubleValue(std::nan(""));
  // The range is 0 to 10, so a minimum of 11 would lie above the maximum, and a maximum of -1
  // below the minimum. Both would turn the range inside out and are refused whole.
  slider->setMinValue(11);
  slider->setMaxValue(-1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnLines(log), 3) << log;
  EXPECT_EQ(slider->doubleValue(), 5);
  EXPECT_EQ(slider->minValue(), 0);
  EXPECT_EQ(slider->maxValue(), 10);
  // A finite value outside the range isn't refused but pulled to the nearest bound: 99 becomes 10.
  // NaN has no nearest bound, hence the different treatment above.
  slider->setDoubleValue(99);
  EXPECT_EQ(slider->doubleValue(), 10);
  // Bounds above the default maximum of 1 are taken in the order that works.
  auto high = controlsFactory()->makeSlider(50, 20, 80);
  EXPECT_EQ(high->minValue(), 20);
  EXPECT_EQ(high->maxValue(), 80);
  EXPECT_EQ(high->doubleValue(), 50);
}

// --- Tab views

TEST(KitTabs, SelectionByIndexAndIdentifierShowsTheItemsView) {
  auto tabs = controlsFactory()->makeTabView();
  // Without tabs and border the content covers the whole frame, so the item views can be compared
  // with plain 300 by 200 and 400 by 250 rectangles.
  tabs->setTabViewType(NSTabViewType::noTabsNoBorder);
  tabs->setFrame(NSMakeRect(0, 0, 300, 200));
  std::vector<std::shared_ptr<NSView>> views;
  for (const char* id : {"general", "accounts"}) {
    auto item = make<NSTabViewItem>(foundation::AnyValue(std::string(id)));
    item->setView(make<NSView>());
    // The views are kept aside so the test can still ask for their superview and frame after an
    // item has been deselected or removed.
    views.push_back(item->view());
    tabs->addTabViewItem(item);
  }
  // Nothing has been selected explicitly yet: the first item added becomes the selected one.
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 0);
  EXPECT_EQ(views[0]->superview(), tabs);
  tabs->selectTabViewItemWithIdentifier(foundation::AnyValue(std::string("accounts")));
  EXPECT_EQ(views[1]->superview(), tabs);
  // The view of the item that was left is taken out of the tab view, not merely hidden.
  EXPECT_EQ(views[0]->superview(), nullptr);
  EXPECT_EQ(views[1]->frame(), NSMakeRect(0, 0, 300, 200));
  tabs->setFrameSize({400, 250});
  EXPECT_EQ(views[1]->frame(), NSMakeRect(0, 0, 400, 250));

  testing::internal::CaptureStderr();
  // Two items make 2 the first index past the end. This call and the unknown identifier below are
  // refused, and "accounts" at index 1 stays selected.
  tabs->selectTabViewItemAtIndex(2);
  tabs->selectTabViewItemWithIdentifier(foundation::AnyValue(std::string("nope")));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnLines(log), 2) << log;
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 1);

  // Removing the selected item selects the one now in its place.
  tabs->removeTabViewItem(tabs->selectedTabViewItem());
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 0);
  EXPECT_EQ(views[0]->superview(), tabs);
}

TEST(KitTabs, DelegateMayRefuseAndTabbedTypesHaveAStrip) {
  // Refuses by label and records the selections that went through, so a refusal shows as an entry
  // missing from the list.
  struct Refuser : NSTabViewDelegate {
    bool tabView_shouldSelectTabViewItem(const std::shared_ptr<NSTabView>&, const std::shared_ptr<NSTabViewItem>& item) override {
      return item->label() != "Locked";
    }
    void tabView_didSelectTabViewItem(const std::shared_ptr<NSTabView>&, const std::shared_ptr<NSTabViewItem>& item) override {
      selected.push_back(item->label());
    }
    std::vector<std::string> selected;
  };
  auto delegate = std::make_shared<Refuser>();
  auto tabs = make<NSTabView>(NSMakeRect(0, 0, 300, 200));
  // Set before any item is added; otherwise the automatic selection of the first item would happen
  // unseen and the list below would lack "Open".
  tabs->setDelegate(delegate);
  for (const char* label : {"Open", "Locked"}) {
    auto item = make<NSTabViewItem>();
    item->setLabel(label);
    tabs->addTabViewItem(item);
  }
  ASSERT_NE(tabs->tabStrip(), nullptr);
  EXPECT_EQ(tabs->tabStrip()->segmentCount(), 2);
  EXPECT_EQ(tabs->tabStrip()->labelForSegment(1), "Locked");
  // The click would move the strip to segment 1. As the delegate refuses, the strip has to be set
  // back to 0, or it would point at a tab whose content isn't shown.
  tabs->tabStrip()->clickSegment(1);
  EXPECT_EQ(tabs->selectedTabViewItem()->label(), "Open");
  EXPECT_EQ(tabs->tabStrip()->selectedSegment(), 0);
  // The single entry is the automatic selection of the first item. The refused click must not be
  // reported as a selection.
  EXPECT_EQ(delegate->selected, std::vector<std::string>{"Open"});
  EXPECT_GT(tabs->contentRect().origin.y, 20);
  tabs->setTabViewType(NSTabViewType::noTabsLineBorder);
  EXPECT_EQ(tabs->tabStrip(), nullptr);
  // A line of 1 on each side takes 2 off both dimensions: 300 - 2 = 298 and 200 - 2 = 198,
  // starting at (1, 1).
  EXPECT_EQ(tabs->contentRect(), NSMakeRect(1, 1, 298, 198));
}

// Both addTab forms share one core; each case runs on a tab view
// controller and on a plain tab view.
TEST(KitTabs, AddTabTakesInstancesClassesAndNames) {
  auto icon = NSImage::imageNamed(NSImageNameAddTemplate);
  // added tells whether addTab should return an item at all, and hasImage whether that item has an
  // image. An image that can't be found costs the picture, an unusable controller costs the whole
  // tab.
  struct Case {
    const char* name;
    basalt::OvEmbeddedChild controller;
    basalt::OvTabImage image;
    bool added;
    bool hasImage;
  };
  const std::vector<Case> cases = {
      {"instance and image", make<TabPaneVC>(), icon, true, true},
      {"class name and image name", "TabPaneVC", NSImageNameAddTemplate, true, true},
      {"class, no image", classOf<TabPaneVC>(), nullptr, true, false},
      {"image name that finds nothing", "TabPaneVC", "NoSuchImageAnywhere", true, false},
      {"image of another kind", "TabPaneVC", basalt::OvTabImage::Other{}, true, false},
      {"unknown class name", "NoSuchPaneVC", icon, false, false},
      {"a number", basalt::OvEmbeddedChild::Other{}, icon, false, false},
  };
  // Whatever the calls below print is taken off the test's output and dropped; the text isn't
  // checked.
  testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    // A fresh pair for each case, so the expected number of items is simply 1 or 0.
    auto controller = make<NSTabViewController>();
    auto tabs = make<NSTabView>();
    auto viaController = controller->addTab(c.controller, c.image);
    auto viaTabView = tabs->addTab(c.controller, c.image);
    // Both forms go through the same checks, and form names the failing one in the message. The
    // counts are read after both calls have been made.
    for (const auto& [form, item, count] : {std::tuple{"controller", viaController, controller->tabViewItems().size()},
                                            std::tuple{"tab view", viaTabView, tabs->tabViewItems().size()}}) {
      EXPECT_EQ(item != nullptr, c.added) << c.name << " via " << form;
      EXPECT_EQ(count, c.added ? 1u : 0u) << c.name << " via " << form;
      // A refused tab has been fully checked by now, and the lines below would dereference null.
      if (!item) continue;
      EXPECT_EQ(item->image() != nullptr, c.hasImage) << c.name << " via " << form;
      auto view = item->viewController()->view();
      EXPECT_EQ(view->autoresizingMask(), NSViewWidthSizable | NSViewHeightSizable) << c.name << " via " << form;
      // Autoresizing leads here, not constraints: with the flexible width and height above, the
      // view fills the content area as the tab view changes size.
      EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints()) << c.name << " via " << form;
    }
    if (viaController) {
      // This runs after the plain tab view has been given the same controller. In the instance
      // case both forms share one TabPaneVC, and its parent must still be the tab view controller.
      EXPECT_EQ(viaController->viewController()->parentViewController(), controller) << c.name;
    }
  }
  testing::internal::GetCapturedStdout();
}

// --- Kit views

TEST(KitStatusView, SpinnerCountRunsTheBarWhileWorkIsReported) {
  auto status = make<basalt::OvToolbarStatusView>();
  auto bar = status->progressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(status->frame(), NSMakeRect(0, 0, 320, 25));
  EXPECT_TRUE(basalt::OvToolbarStatusView::requiresConstraintBasedLayout());
  // A stop without a start leaves the count at 0. Were it to reach -1, the next start would only
  // bring it back to 0 and the bar would stay still.
  status->stopSpinning(false);
  EXPECT_EQ(status->spinnerCount(), 0);
  EXPECT_FALSE(bar->isRunning());
  status->startSpinning();
  status->startSpinning();
  status->stopSpinning(false);
  // Two starts and one stop leave one piece of work, so the bar keeps running.
  EXPECT_EQ(status->spinnerCount(), 1);
  EXPECT_TRUE(bar->isRunning());
  status->startSpinning();
  status->startSpinning();
  // Two more starts raise the count from 1 to 3. Passing true drops it to 0 in one call, where
  // false takes away just one.
  status->stopSpinning(true);
  EXPECT_EQ(status->spinnerCount(), 0);
  EXPECT_FALSE(bar->isRunning());
  status->setStatusText("Fetching");
  EXPECT_EQ(status->statusText(), "Fetching");
}

// The parts a status page shows, in stack order: picture, spinner, title,
// detail, button ("-" for a hidden part).
std::string shownParts(const basalt::OvStatusPageView& page) {
  // Every part has a fixed place in the string, so one comparison checks what is shown and what is
  // hidden. A title with detail and button reads "--TDB".
  std::string parts;
  parts += page.imageView()->isHidden() ? "-" : "P";
  parts += page.spinner()->isHidden() ? "-" : "S";
  parts += page.titleLabel()->isHidden() ? "-" : "T";
  parts += page.detailLabel()->isHidden() ? "-" : "D";
  parts += page.actionButton()->isHidden() ? "-" : "B";
  return parts;
}

TEST(KitStatusPage, MessagesShowExactlyTheirPartsAndTheButtonRunsTheAction) {
  auto page = make<basalt::OvStatusPageView>(NSMakeRect(0, 0, 400, 300));
  EXPECT_TRUE(page->isHidden());
  EXPECT_EQ(page->state(), basalt::OvStatusPageView::State::nothing);

  int runs = 0;
  // One page goes through all the cases in turn, so each message also has to hide what the one
  // before it left: the third must take away the detail and button of the second.
  struct Case {
    basalt::OvStatusPageView::Message message;
    std::string parts;
  } cases[] = {
      {{.title = "This package has no README."}, "--T--"},
      {{.title = "The README could not be loaded.", .detail = "The server answered 500.", .actionTitle = "Try Again",
        .action = [&] { ++runs; }},
       "--TDB"},
      {{.title = "No packages found", .iconName = "system-search-symbolic"}, "P-T--"},
  };
  for (const auto& c : cases) {
    page->showMessage(c.message);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->state(), basalt::OvStatusPageView::State::message);
    EXPECT_EQ(shownParts(*page), c.parts) << c.message.title;
    EXPECT_EQ(page->titleLabel()->stringValue(), c.message.title);
    EXPECT_EQ(page->detailLabel()->stringValue(), c.message.detail);
    EXPECT_EQ(page->actionButton()->title(), c.message.actionTitle);
    EXPECT_EQ(page->imageView()->image() != nullptr, !c.message.iconName.empty());
  }

  // The loop ended on a message without an action, so the one with "Try Again" is shown again
  // before the click.
  page->showMessage(cases[1].message);
  page->actionButton()->performClick(nullptr);
  EXPECT_EQ(runs, 1);
  // An action may replace the message it came from.
  page->showMessage({.title = "Again", .actionTitle = "Try Again", .action = [&] {
                       ++runs;
                       page->showLoading();
                     }});
  page->actionButton()->performClick(nullptr);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(page->state(), basalt::OvStatusPageView::State::loading);
  // Without a message nothing runs.
  page->performAction(nullptr);
  EXPECT_EQ(runs, 2);

  page->clear();
  EXPECT_TRUE(page->isHidden());
  EXPECT_EQ(page->state(), basalt::OvStatusPageView::State::nothing);
}

TEST(KitStatusPage, TheSpinnerWaitsForTheDelayAndAnEarlierAnswerCancelsIt) {
  using wendaro::testing::spinMainLoopUntil;
  auto page = make<basalt::OvStatusPageView>(NSMakeRect(0, 0, 400, 300));
  page->showLoading();
  EXPECT_FALSE(page->isHidden());
  // The page itself is visible at once, but all its parts stay hidden until the delay has passed.
  // A quick answer therefore never flashes a spinner.
  EXPECT_EQ(shownParts(*page), "-----");
  // Waiting, it shows nothing yet leaves no part of its layout loose.
  page->layoutSubtreeIfNeeded();
  for (const auto& view : {page->subviewWithIdentifier("status-content")}) {
    EXPECT_FALSE(view->hasAmbiguousLayout()) << view->identifier().value_or("?");
  }
  // The reveal arrives through the main queue, so the loop has to run for it to happen.
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->isSpinnerShown(); }));
  EXPECT_EQ(shownParts(*page), "-S---");
  EXPECT_TRUE(page->spinner()->isRunning());
  EXPECT_EQ(page->spinner()->accessibilityLabel(), "Loading");
  // Loading again keeps the spinner up.
  page->showLoading();
  EXPECT_TRUE(page->isSpinnerShown());

  // An answer within the delay: no spinner, then or later. A marker queued
  // after the spinner's reveal with the same delay runs after it would.
  for (bool cleared : {false, true}) {
    // Brings the page back to its first state. The first round would otherwise begin with the
    // spinner still up from above, the second with the message "Done".
    page->clear();
    page->showLoading();
    if (cleared) {
      page->clear();
    } else {
      page->showMessage({.title = "Done"});
    }
    bool marker = false;
    dispatch::DispatchQueue::main()->asyncAfter(basalt::OvStatusPageView::loadingDelay, [&] { marker = true; });
    ASSERT_TRUE(spinMainLoopUntil([&] { return marker; }));
    EXPECT_FALSE(page->isSpinnerShown());
    EXPECT_EQ(shownParts(*page), cleared ? "-----" : "--T--");
    EXPECT_EQ(page->isHidden(), cleared);
  }
}

TEST(KitStatusPage, ContentIsCentredNoWiderThanItsMeasureAndKeepsTheViewLargeEnough) {
  auto page = make<basalt::OvStatusPageView>(NSMakeRect(0, 0, 600, 400));
  page->showMessage({.title = "The versions of this package could not be loaded.",
                     .detail = "Could not connect to the server: the address was refused, and so on at length.",
                     .iconName = "dialog-error-symbolic",
                     .actionTitle = "Try Again",
                     .action = [] {}});
  page->layoutSubtreeIfNeeded();
  auto content = page->subviewWithIdentifier("status-content");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->frame().size.width, basalt::OvStatusPageView::maximumContentWidth);
  // Half of 600 by 400 is (300, 200). The tolerance allows for positions being rounded to whole or
  // half points.
  EXPECT_NEAR(content->frame().midX(), 300, 0.5);
  EXPECT_NEAR(content->frame().midY(), 200, 0.5);
  // The detail wraps within the content's width.
  EXPECT_EQ(page->detailLabel()->frame().size.width, basalt::OvStatusPageView::maximumContentWidth);
  // More than one and a half times the title's point size is taken as the sign of a second line.
  EXPECT_GT(page->detailLabel()->frame().size.height, 1.5 * page->titleLabel()->font()->pointSize());

  // Narrower than the measure: the content takes the width within the
  // margins, and the view is no smaller than the content with them.
  page->setFrameSize({200, 400});
  page->layoutSubtreeIfNeeded();
  // The 200 of the view less a margin on either side; with a margin of 20, for example, 160 would
  // remain.
  EXPECT_EQ(content->frame().size.width, 200 - 2 * basalt::OvStatusPageView::margin);
  NSSize least = page->fittingSize();
  EXPECT_GE(least.height, content->frame().size.height + 2 * basalt::OvStatusPageView::margin - 0.5);
}

TEST(KitCancelableSpinner, HiddenExactlyWhileStoppedAndTheHoverLookChangesOnEntryAndExit) {
  auto spinner = make<basalt::OvCancelableSpinner>(NSMakeRect(0, 0, 16, 16));
  // A default event is enough, as the handlers are called directly and no position is checked.
  NSEvent event;
  EXPECT_EQ(spinner->trackingAreas().size(), 1u);
  EXPECT_EQ(spinner->cancelButton()->imageScaling(), NSImageScaling::proportionallyDown);
  spinner->setHidesWhenStopped(true);
  // The spinner has never been started, so turning the option on hides it at once, without waiting
  // for a stop.
  EXPECT_TRUE(spinner->isHidden());
  // Hovering a stopped spinner shows nothing new.
  spinner->setHidesWhenStopped(false);
  spinner->mouseEntered(event);
  EXPECT_TRUE(spinner->cancelButton()->isHidden());
  EXPECT_FALSE(spinner->spinner()->isHidden());
  spinner->mouseExited(event);

  // A start with the pointer inside keeps the spinner until it leaves and
  // enters again.
  spinner->mouseEntered(event);
  // The order matters: the pointer came in before the start, so no entry happens while it spins,
  // and it is the entry that brings up the cancel button.
  spinner->setIsSpinning(true);
  EXPECT_FALSE(spinner->spinner()->isHidden());
  EXPECT_TRUE(spinner->cancelButton()->isHidden());
  spinner->mouseExited(event);
  spinner->mouseEntered(event);
  EXPECT_TRUE(spinner->spinner()->isHidden());
  EXPECT_FALSE(spinner->cancelButton()->isHidden());

  // The Cancel click stops it with the pointer inside: the button stays
  // until the pointer leaves.
  spinner->setHidesWhenStopped(true);
  // The whole view hides because of the option, while the two looks inside it stay as they were
  // under the pointer. The later exit is what resets them.
  spinner->setIsSpinning(false);
  EXPECT_TRUE(spinner->isHidden());
  EXPECT_FALSE(spinner->spinner()->isAnimating());
  EXPECT_FALSE(spinner->cancelButton()->isHidden());
  EXPECT_TRUE(spinner->spinner()->isHidden());
  spinner->mouseExited(event);
  EXPECT_TRUE(spinner->cancelButton()->isHidden());
  // The next spin is seen.
  spinner->setIsSpinning(true);
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_FALSE(spinner->spinner()->isHidden());
  EXPECT_TRUE(spinner->cancelButton()->isHidden());
}

TEST(KitImageButton, PositionsInstallTheirConstraintsAndMouseTracksTheHighlight) {
  auto button = make<basalt::OvImageButton>();
  EXPECT_EQ(button->imagePosition(), NSCellImagePosition::imageLeading);
  EXPECT_TRUE(button->isBordered());
  EXPECT_EQ(button->activeConstraints().size(), 8u);
  EXPECT_EQ(button->views().label->textColor()->colorName(), "linkColor");
  // These positions install no constraints of their own. Their empty lists also show that the
  // eight of the first position were removed and not left behind.
  for (auto position : {NSCellImagePosition::imageRight, NSCellImagePosition::imageBelow, NSCellImagePosition::imageAbove,
                        NSCellImagePosition::imageOverlaps, NSCellImagePosition::imageTrailing}) {
    button->setImagePosition(position);
    EXPECT_TRUE(button->activeConstraints().empty()) << static_cast<int>(position);
    EXPECT_FALSE(button->views().image->isHidden());
  }
  button->setImagePosition(NSCellImagePosition::noImage);
  EXPECT_TRUE(button->views().image->isHidden());
  // With the image hidden, the label alone needs four constraints, half of the eight used for the
  // two together.
  EXPECT_EQ(button->activeConstraints().size(), 4u);
  button->setImagePosition(NSCellImagePosition::imageOnly);
  EXPECT_TRUE(button->views().label->isHidden());

  // The border follows the image only at the next look change.
  button->setImage(NSImage::imageNamed(NSImageNameAddTemplate));
  EXPECT_EQ(button->layer()->borderWidth, 0);
  // Setting the state is what brings the look up to date here, so the border goes from 0 to 1
  // although the image was set earlier.
  button->setState(NSControlStateValueOff);
  EXPECT_EQ(button->layer()->borderWidth, 1);

  auto target = make<ControlsTarget>();
  button->withTargetAction(target, "act:");
  button->setFrame(NSMakeRect(0, 0, 60, 22));
  NSEvent inside, outside;
  // The frame is 60 wide and 22 high, so (10, 10) is inside and (100, 10) is past its right edge
  // at the same height.
  inside.locationInWindow = NSPoint{10, 10};
  outside.locationInWindow = NSPoint{100, 10};
  button->mouseDown(inside);
  EXPECT_TRUE(button->isHighlighted());
  EXPECT_EQ(button->layer()->backgroundColor->colorName(), "controlHighlightColor");
  button->mouseDragged(outside);
  EXPECT_FALSE(button->isHighlighted());
  button->mouseDragged(inside);
  EXPECT_TRUE(button->isHighlighted());
  // The button is highlighted when this release comes, so the place of the release decides, not
  // the last highlight. Released outside, it sends nothing.
  button->mouseUp(outside);
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_EQ(target->actions, 0);
  button->mouseDown(inside);
  button->mouseUp(inside);
  EXPECT_EQ(target->actions, 1);
}

}  // namespace
