// The icon-title cell and the add/remove bar, without a display: the
// cell's subviews, icons and selection look; the bar's segments, filler
// width and remove switch.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSImage.h"
#include "ToveCore/AccountsUI/OvIconTitleTableCellView.h"
#include "ToveCore/AccountsUI/ToveAddRemoveTableViewButtons.h"

using namespace tove;
using appkit::NSBackgroundStyle;

namespace {

// Naming the image is what makes it findable: the tests below pass only a name to setIconName, or
// none at all for a twin, and expect these same objects back. The names share one registry, so
// each test image needs its own.
std::shared_ptr<appkit::NSImage> registeredImage(const std::string& name) {
  auto image = appkit::make<appkit::NSImage>(appkit::NSSize{16, 16});
  image->setName(name);
  return image;
}

// Reads what is on screen, which can differ from icon() while the row is emphasized. The cell's
// image view must be an NSImageView, because a failed cast would be dereferenced here.
std::shared_ptr<appkit::NSImage> shownImage(const OvIconTitleTableCellView& cell) {
  return std::dynamic_pointer_cast<appkit::NSImageView>(cell.imageView())->image();
}

TEST(IconTitleCell, StartsWithPlaceholdersAndRoundedIcon) {
  auto cell = appkit::make<OvIconTitleTableCellView>();
  EXPECT_EQ(cell->title(), "Title");
  EXPECT_EQ(cell->subtitle(), "Subtitle");
  EXPECT_FALSE(cell->identifier());
  ASSERT_EQ(cell->subviews().size(), 3u);
  EXPECT_EQ(cell->subviews()[0]->identifier(), "image");
  EXPECT_EQ(cell->subviews()[1]->identifier(), "title");
  EXPECT_EQ(cell->subviews()[2]->identifier(), "subtitle");
  auto layer = cell->imageView()->layer();
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->masksToBounds.get());
  EXPECT_EQ(layer->cornerRadius.get(), 8);
  // The icon is square and the row's height decides its size.
  cell->setFrameSize({200, 38});
  cell->layoutSubtreeIfNeeded();
  // The icon keeps 2 points above and below, so a row 38 high gives a side of 38 - 2 - 2 = 34. The
  // text starts 4 points after the icon, at 6 + 34 + 4 = 44, and ends 2 before the cell's edge.
  EXPECT_EQ(cell->imageView()->frame(), appkit::NSMakeRect(6, 2, 34, 34));
  EXPECT_EQ(cell->textField()->frame().origin.x, 44);
  EXPECT_EQ(cell->textField()->frame().size.width, 200 - 44 - 2);
}

TEST(IconTitleCell, SelectedTwinFollowsTheIconAndTheBackgroundStyle) {
  auto icon = registeredImage("CellTestIcon");
  // The twin is tied to its icon by name alone, the icon's name plus "Selected". The third image
  // has no such partner.
  auto twin = registeredImage("CellTestIconSelected");
  auto lonely = registeredImage("CellTestLonely");
  auto cell = appkit::make<OvIconTitleTableCellView>();

  cell->setIcon(icon);
  EXPECT_EQ(cell->selectedIcon(), twin);
  EXPECT_EQ(cell->iconName(), "CellTestIcon");
  cell->setBackgroundStyle(NSBackgroundStyle::emphasized);
  EXPECT_EQ(shownImage(*cell), twin);
  EXPECT_EQ(cell->subtitleView->textColor()->colorName(), "labelColor");
  // Given its icon again (a reload of a selected row): still the twin.
  cell->setIcon(icon);
  EXPECT_EQ(shownImage(*cell), twin);
  // Highlighted in an unfocused table (not emphasized): the normal look.
  cell->setBackgroundStyle(NSBackgroundStyle::normal);
  EXPECT_EQ(shownImage(*cell), icon);
  EXPECT_EQ(cell->subtitleView->textColor()->colorName(), "secondaryLabelColor");
  EXPECT_EQ(cell->textField()->textColor()->colorName(), "labelColor");

  // No twin, or no name: no selected icon, even one set before.
  cell->setIconName("CellTestLonely");
  EXPECT_EQ(cell->icon(), lonely);
  EXPECT_EQ(cell->selectedIcon(), nullptr);
  cell->setSelectedIcon(twin);
  // This image has no name to build a twin's name from, so setIcon drops the twin assigned by hand
  // one line earlier.
  cell->setIcon(appkit::make<appkit::NSImage>(appkit::NSSize{8, 8}));
  EXPECT_EQ(cell->selectedIcon(), nullptr);
  cell->setBackgroundStyle(NSBackgroundStyle::emphasized);
  // Without a twin an emphasized cell falls back to its plain icon instead of going blank.
  EXPECT_EQ(shownImage(*cell), cell->icon());

  // An unknown name clears the icon rather than leaving the former one in place.
  cell->setIconName("CellTestNoSuchImage");
  EXPECT_EQ(cell->icon(), nullptr);
  EXPECT_EQ(cell->selectedIcon(), nullptr);
  EXPECT_EQ(shownImage(*cell), nullptr);
}

TEST(IconTitleCell, TextsAreKeptAsTypedAndNeedTheirLabels) {
  auto cell = appkit::make<OvIconTitleTableCellView>();
  cell->setTitle("<b>&");
  EXPECT_EQ(cell->textField()->stringValue(), "<b>&");
  // The label is the only store for the title: once it is gone, setTitle does nothing and title()
  // reads as empty. The subtitle behaves the same way below.
  cell->setTextField(nullptr);
  cell->setTitle("ignored");
  EXPECT_EQ(cell->title(), "");
  cell->subtitleView = nullptr;
  cell->setSubtitle("ignored");
  EXPECT_EQ(cell->subtitle(), "");
}

// Records the bar's selection while its action runs.
class BarTarget : public appkit::NSObject {
 public:
  bool performAction(std::string_view selector, const std::shared_ptr<appkit::NSObject>& sender) override {
    if (selector != "onTableViewButtonClick:") return false;
    // The selection has to be read during the action, since the bar is back at none once the click
    // is over. The cast is unchecked, so only a bar may send this selector.
    heard.push_back(std::static_pointer_cast<ToveAddRemoveTableViewButtons>(sender)->selection());
    return true;
  }
  std::vector<ToveAddRemoveTableViewButtons::Selection> heard;
};

TEST(AddRemoveBar, FillerTakesTheRestOfTheFrame) {
  auto bar = appkit::make<ToveAddRemoveTableViewButtons>();
  EXPECT_EQ(bar->segmentCount(), 3);
  EXPECT_EQ(bar->intrinsicContentSize().width, 50);
  EXPECT_EQ(bar->widthForSegment(0), 24);
  EXPECT_EQ(bar->widthForSegment(1), 24);
  EXPECT_FALSE(bar->isEnabledForSegment(2));
  EXPECT_EQ(bar->trackingMode(), appkit::NSSegmentSwitchTracking::momentary);
  EXPECT_EQ(bar->segmentStyle(), appkit::NSSegmentStyle::smallSquare);
  EXPECT_FALSE(bar->translatesAutoresizingMaskIntoConstraints());
  struct Case {
    appkit::CGFloat bar, filler;
  };
  // The filler gets the bar's width less 52, and never less than zero: 200 - 52 = 148, while 40 -
  // 52 would be negative and gives 0. One bar takes all the sizes in turn, so the filler must
  // shrink as well as grow.
  for (Case c : {Case{200, 148}, Case{300, 248}, Case{52, 0}, Case{40, 0}}) {
    bar->setFrameSize({c.bar, 22});
    EXPECT_EQ(bar->widthForSegment(2), c.filler) << "bar " << c.bar;
  }
}

TEST(AddRemoveBar, CanDeleteSwitchesOnlyTheRemoveButtonAndClicksTellTheSelection) {
  auto bar = appkit::make<ToveAddRemoveTableViewButtons>();
  // Made, the remove button is still enabled until canDelete is assigned.
  EXPECT_FALSE(bar->canDelete());
  EXPECT_TRUE(bar->isEnabledForSegment(1));
  // canDelete already reads false here, yet the assignment must still reach the segment. A setter
  // that skipped unchanged values would leave the remove button enabled.
  bar->setCanDelete(false);
  EXPECT_FALSE(bar->isEnabledForSegment(1));
  EXPECT_TRUE(bar->isEnabledForSegment(0));

  auto target = appkit::make<BarTarget>();
  bar->setTarget(target);
  bar->setAction("onTableViewButtonClick:");
  bar->clickSegment(0);
  bar->clickSegment(1);  // disabled: no action
  bar->setCanDelete(true);
  bar->clickSegment(1);
  bar->clickSegment(2);  // the filler is never enabled
  using S = ToveAddRemoveTableViewButtons::Selection;
  // Four clicks give two actions: add from the first, remove from the third, once canDelete is
  // true.
  EXPECT_EQ(target->heard, (std::vector<S>{S::add, S::delete_}));
  EXPECT_EQ(bar->selection(), S::none);

  bar->setRemoveToolTip("Remove the account");
  EXPECT_EQ(bar->removeToolTip(), "Remove the account");
  bar->setRemoveToolTip(std::nullopt);
  EXPECT_EQ(bar->removeToolTip(), std::nullopt);
  EXPECT_EQ(bar->accessibilityLabelForSegment(0), "Add");
  EXPECT_EQ(bar->accessibilityLabelForSegment(1), "Remove");
}

}  // namespace
