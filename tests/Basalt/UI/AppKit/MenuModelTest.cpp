// Menus without a display: which items validation enables, which item a
// key equivalent finds, and the kit's look-ups and separators.

#include <gtest/gtest.h>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Peers/MenuPeer.h"

using namespace appkit;

namespace {

// The explicit target of these tests. It implements both open: and close: but refuses close: in
// validation, so a disabled Close item is down to that refusal and not to a missing method.
class MenuTarget : public NSResponder, public NSMenuItemValidation {
  APPKIT_CLASS(MenuTarget, NSResponder)
  void open(const std::shared_ptr<NSObject>&) { ++opened; }
  void close(const std::shared_ptr<NSObject>&) {}
  bool validateMenuItem(const std::shared_ptr<NSMenuItem>& item) override { return item->action() != "close:"; }
  int opened = 0;
};

// A view that answers "open:" itself.
class MenuOwnerView : public NSView {
  APPKIT_CLASS(MenuOwnerView, NSView)
  void open(const std::shared_ptr<NSObject>&) { ++opened; }
  int opened = 0;
};

// Actions are found by these registered selector names. Neither class registers "share:", which
// the row "target lacks the action" depends on.
APPKIT_DEFINE_CLASS(MenuTarget, NSResponder, cls.addAction("open:", &MenuTarget::open); cls.addAction("close:", &MenuTarget::close);)
APPKIT_DEFINE_CLASS(MenuOwnerView, NSView, cls.addAction("open:", &MenuOwnerView::open);)

TEST(MenuModel, ValidationEnablesItemsByTheirTargets) {
  // The items are all added first and then validated by one update(). The rows separate the
  // reasons for a disabled item: the target refuses, the target has no such method, there is no
  // action, or no responder answers.
  auto target = make<MenuTarget>();
  auto menu = make<NSMenu>("Menu");
  struct Case {
    const char* title;
    std::optional<Selector> action;
    bool explicitTarget;
    bool enabled;
  };
  const Case cases[] = {
      {"validated yes", "open:", true, true},
      {"validated no", "close:", true, false},
      {"target lacks the action", "share:", true, false},
      {"no action", std::nullopt, true, false},
      {"nobody answers", "nobodyAnswers:", false, false},
  };
  for (const Case& c : cases) {
    auto item = menu->addItemWithTitle(c.title, c.action, "");
    // Only "nobody answers" goes without a target, so its action has to be looked up among the
    // responders, where nothing handles it.
    if (c.explicitTarget) item->setTarget(target);
  }
  // This item has no action, just like the row "no action" that ends up disabled; the submenu
  // alone makes the difference.
  auto withSubmenu = menu->addItemWithTitle("submenu", std::nullopt, "");
  withSubmenu->setSubmenu(make<NSMenu>("Sub"));
  menu->update();
  for (const Case& c : cases) EXPECT_EQ(menu->itemWithTitle(c.title)->isEnabled(), c.enabled) << c.title;
  EXPECT_TRUE(withSubmenu->isEnabled()) << "an item with a submenu";
  EXPECT_EQ(withSubmenu->submenu()->supermenu(), menu);

  // Without autoenabling the items keep their flags.
  menu->setAutoenablesItems(false);
  // The first update() left this item disabled. Autoenabling has to be off before the flag is set,
  // or the next update() would disable the item again.
  menu->itemWithTitle("no action")->setEnabled(true);
  menu->update();
  EXPECT_TRUE(menu->itemWithTitle("no action")->isEnabled());
}

// The item has no target and the view is in no window, so the action can reach the view only
// because the menu remembers which view it was opened for.
TEST(MenuModel, AContextMenuAsksTheChainOfItsViewFirst) {
  auto view = make<MenuOwnerView>();
  auto menu = make<NSMenu>();
  auto item = menu->addItemWithTitle("Open", "open:", "");
  NSEvent click;
  click.type = NSEventType::rightMouseDown;
  // Without a display the menu is validated and remembers its view, but
  // shows nothing.
  NSMenu::popUpContextMenu(menu, click, view);
  EXPECT_EQ(menu->contextView(), view);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(menu->targetForItem(item), view);
  EXPECT_TRUE(menu->performActionForItem(item));
  // A count of exactly 1 also shows that validating the item and asking for its target did not run
  // the action.
  EXPECT_EQ(view->opened, 1);
  EXPECT_EQ(menu->openPopover(), nullptr);
}

TEST(MenuModel, KeyEquivalentsFindEnabledItemsInSubmenus) {
  auto target = make<MenuTarget>();
  auto main = make<NSMenu>("Main");
  auto file = make<NSMenu>("File");
  // The item is created while the arguments are evaluated, so it is already in the main menu when
  // it receives its submenu.
  main->setSubmenu(file, main->addItemWithTitle("File", std::nullopt, ""));
  auto open = file->addItemWithTitle("Open", "open:", "o");
  open->setTarget(target);
  auto openAll = file->addItemWithTitle("Open All", "open:", "O");
  openAll->setTarget(target);
  auto close = file->addItemWithTitle("Close", "close:", "w");
  close->setTarget(target);

  EXPECT_EQ(main->itemForKeyEquivalent("o", NSEventModifierFlagCommand), open);
  EXPECT_EQ(main->itemForKeyEquivalent("O", NSEventModifierFlagCommand | NSEventModifierFlagShift), openAll)
      << "an upper-case key equivalent asks for Shift";
  EXPECT_EQ(main->itemForKeyEquivalent("o", 0), nullptr) << "Command is part of the key equivalent";
  // The test never calls update() itself, yet the target's refusal of close: must already count
  // when the key is looked up.
  EXPECT_EQ(main->itemForKeyEquivalent("w", NSEventModifierFlagCommand), nullptr) << "the item is disabled";

  NSEvent key;
  key.type = NSEventType::keyDown;
  key.charactersIgnoringModifiers = "o";
  key.modifierFlags = NSEventModifierFlagCommand;
  EXPECT_TRUE(main->performKeyEquivalent(key));
  // The look-ups above only return items; the one open comes from performKeyEquivalent().
  EXPECT_EQ(target->opened, 1);
}

// The GTK form of a menu: an item's enabled state changes its action and
// leaves the model alone (a shown popover keeps its rows and its focus);
// a changed title builds the model again.
TEST(MenuModel, TheGtkModelFollowsEnabledStatesInPlace) {
  auto target = make<MenuTarget>();
  auto main = make<NSMenu>("Main");
  auto file = make<NSMenu>("File");
  main->setSubmenu(file, main->addItemWithTitle("File", std::nullopt, ""));
  auto open = file->addItemWithTitle("Open", "open:", "o");
  open->setTarget(target);
  MenuModel model;
  // The first build comes before the signal is connected, so filling the empty model is not
  // counted as a change.
  model.rebuild(main.get(), "test");
  int changes = 0;
  g_signal_connect(model.model(), "items-changed",
                   G_CALLBACK(+[](GMenuModel*, int, int, int, gpointer count) { ++*static_cast<int*>(count); }),
                   &changes);
  // Reads the first action of the group, which is enough because Open is the one item with an
  // action. An empty group gives a null first name and counts as disabled. The name array belongs
  // to the caller and is freed here.
  auto enabled = [&] {
    gchar** names = g_action_group_list_actions(model.actions());
    bool on = names[0] && g_action_group_get_action_enabled(model.actions(), names[0]);
    g_strfreev(names);
    return on;
  };
  ASSERT_TRUE(enabled());

  // The flag is set by hand and no update() follows: the target accepts open:, so validation would
  // switch the item on again. The rebuild is expected to take the flag as it stands.
  open->setEnabled(false);
  model.rebuild(main.get(), "test");
  EXPECT_FALSE(enabled());
  EXPECT_EQ(changes, 0) << "the model stays";

  open->setTitle("Open\u2026");
  model.rebuild(main.get(), "test");
  // Only more than zero is asked for, since one rebuild may report its removals and insertions in
  // several signals.
  EXPECT_GT(changes, 0) << "a new title builds the model again";
  EXPECT_FALSE(enabled());
}

TEST(MenuModel, KitLookUpsAndSeparators) {
  auto menu = make<NSMenu>();
  auto first = menu->addItemWithTitle("First", "open:", "");
  auto second = menu->addItemWithTitle("Second", "open:", "");
  // Both items carry open:, and the earlier one is found.
  EXPECT_EQ(menu->itemWithAction("open:"), first);
  EXPECT_EQ(menu->itemWithAction("close:"), nullptr);
  auto bottom = menu->addSeparator();
  auto top = menu->insertSeparatorAtTop();
  EXPECT_TRUE(bottom->isSeparatorItem());
  EXPECT_EQ(menu->indexOfItem(top), 0);
  // The order is now top separator, First, Second, bottom separator, so the last index is 3.
  EXPECT_EQ(menu->indexOfItem(bottom), 3);
  // An item moves between menus; an index outside the menu is refused.
  auto other = make<NSMenu>();
  other->addItem(second);
  EXPECT_EQ(menu->indexOfItem(second), -1);
  EXPECT_EQ(second->menu(), other);
  // The other menu holds one item, so index 5 lies past its end and the count stays at 1.
  other->insertItem(make<NSMenuItem>("Far", std::nullopt, ""), 5);
  EXPECT_EQ(other->numberOfItems(), 1);

  auto app = NSApplication::shared();
  // The application object is shared by the whole process, so the main menu is cleared here and
  // again at the end to keep this test apart from others.
  app->setMainMenu(nullptr);
  EXPECT_EQ(app->applicationMenu(), nullptr);
  app->setMainMenu(make<NSMenu>("Main"));
  EXPECT_EQ(app->applicationMenu(), nullptr) << "an empty main menu has no application menu";
  auto appMenu = make<NSMenu>("Wendaro");
  app->mainMenu()->setSubmenu(appMenu, app->mainMenu()->addItemWithTitle("Wendaro", std::nullopt, ""));
  EXPECT_EQ(app->applicationMenu(), appMenu);
  app->setMainMenu(nullptr);
}

}  // namespace
