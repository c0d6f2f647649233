// The preferences window without a display: toolbar identifiers, items and
// labels, the title after loading, after a click and after selectPane, and
// the window's settings.

#include <gtest/gtest.h>

#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "ToveCore/AccountsUI/OvPreferencesWindowController.h"
#include "tests/support/TestSupport.h"

namespace tove {

// Two panes' controllers, made by their class.
class GeneralPrefsPaneVC : public basalt::OvViewControllerBase {
  // The class name is part of what the tests expect: a pane made without its own id is listed
  // under it, so renaming either class changes the identifiers and fallback labels checked below.
  APPKIT_CLASS(GeneralPrefsPaneVC, basalt::OvViewControllerBase)
};
class AdvancedPrefsPaneVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(AdvancedPrefsPaneVC, basalt::OvViewControllerBase)
};
APPKIT_DEFINE_CLASS(GeneralPrefsPaneVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(AdvancedPrefsPaneVC, basalt::OvViewControllerBase)

namespace {

using Pane = OvPreferencesWindowController::Pane;

TEST(PreferencesWindow, ToolbarIdentifiersPutTrailingPanesAfterAFlexibleSpace) {
  const auto& general = GeneralPrefsPaneVC::staticClass();
  const auto& advanced = AdvancedPrefsPaneVC::staticClass();
  const std::string flexible = appkit::NSToolbarFlexibleSpaceItemIdentifier;
  // The last argument of a Pane, false, makes it trailing. In the second case a, b, c with b
  // trailing gives a, c, the flexible space, b: leading panes keep their order and the space
  // appears only when something follows it.
  struct {
    const char* name;
    std::vector<Pane> panes;
    std::vector<std::string> identifiers;
  } cases[] = {
      {"all leading", {Pane(general), Pane(advanced, "adv")}, {"GeneralPrefsPaneVC", "adv"}},
      {"one trailing", {Pane(general, "a"), Pane(advanced, "b", {}, {}, {}, false), Pane(general, "c")}, {"a", "c", flexible, "b"}},
      {"none", {}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wc = appkit::make<OvPreferencesWindowController>();
    wc->setPrefPanes(c.panes);
    EXPECT_EQ(wc->toolbarItemIdentifiers(), c.identifiers);
    // The flexible space is no pane: the second case has four identifiers but three panes.
    EXPECT_EQ(wc->tabVC->prefPanes.size(), c.panes.size());
  }
}

TEST(PreferencesWindow, ItemsLabelsTitlesAndTheWindowsSettings) {
  auto wc = appkit::make<OvPreferencesWindowController>();
  // The second pane has neither id nor label and is trailing, so the toolbar holds General, the
  // space, then Advanced at index 2.
  wc->setPrefPanes({Pane(GeneralPrefsPaneVC::staticClass(), std::nullopt, "General"),
                    Pane(AdvancedPrefsPaneVC::staticClass(), std::nullopt, std::nullopt, std::nullopt, nullptr, false)});
  auto window = wc->window();
  ASSERT_TRUE(window);
  auto toolbar = window->toolbar();
  ASSERT_TRUE(toolbar);
  EXPECT_TRUE(toolbar->identifier().ends_with(".preferences")) << toolbar->identifier();
  EXPECT_EQ(toolbar->selectedItemIdentifier(), "GeneralPrefsPaneVC");
  EXPECT_EQ(window->title(), "General") << "the first pane's label";
  // Masking out the one bit leaves the rest of the style open.
  EXPECT_EQ(window->styleMask() & appkit::NSWindowStyleMaskMiniaturizable, 0u);
  EXPECT_EQ(window->minSize(), (appkit::NSSize{400, 100}));
  EXPECT_EQ(window->frameAutosaveName(), "PreferencesWC");
  auto tabView = wc->tabVC->tabView();
  ASSERT_TRUE(tabView);
  EXPECT_EQ(tabView->identifier(), "PreferencesTabView");
  EXPECT_EQ(tabView->tabViewType(), appkit::NSTabViewType::noTabsNoBorder);
  EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), foundation::AnyValue("GeneralPrefsPaneVC"));

  // The label without a translation is its key: the label, else the id.
  std::vector<std::string> labels;
  for (const auto& item : toolbar->items()) labels.push_back(item->label());
  // The empty string in the middle is the label of the flexible space.
  EXPECT_EQ(labels, (std::vector<std::string>{"General", "", "AdvancedPrefsPaneVC"}));
  EXPECT_EQ(toolbar->items()[0]->image(), nullptr);
  EXPECT_EQ(wc->toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(toolbar, "nobody", true), nullptr);

  // A click switches the tab and the title; selectPane keeps the title.
  auto advancedItem = toolbar->items()[2];
  // Goes through the item's own target with the item as sender, as a click would, so the wiring of
  // the item is tested along with the switch.
  advancedItem->target()->performAction("switchTabs:", advancedItem);
  EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), foundation::AnyValue("AdvancedPrefsPaneVC"));
  EXPECT_EQ(window->title(), "AdvancedPrefsPaneVC");
  // Tab and toolbar selection both move back to General while the title still names the pane
  // clicked last.
  wc->selectPane("GeneralPrefsPaneVC");
  EXPECT_EQ(tabView->selectedTabViewItem()->identifier(), foundation::AnyValue("GeneralPrefsPaneVC"));
  EXPECT_EQ(toolbar->selectedItemIdentifier(), "GeneralPrefsPaneVC");
  EXPECT_EQ(window->title(), "AdvancedPrefsPaneVC");
  wc->switchTabs(wc);  // not a toolbar item: nothing
  EXPECT_EQ(window->title(), "AdvancedPrefsPaneVC");

  // Without panes, or a first pane without label, the title stays.
  auto bare = appkit::make<OvPreferencesWindowController>();
  // This pane's toolbar label would fall back to its id, but the title at loading takes no such
  // fallback. A click does, as the title after the switch above shows.
  bare->setPrefPanes({Pane(AdvancedPrefsPaneVC::staticClass())});
  EXPECT_EQ(bare->window()->title(), "Preferences");
}

}  // namespace

}  // namespace tove
