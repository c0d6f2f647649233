// The accounts list on a display of its own: peers where the model puts
// them (also after a resize), the selected row's look while the table has
// the focus, and real pointer clicks on the bar's + and - segments and on
// the removal sheet's first button.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "Platform/AppKit/NSAlert.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "ToveCore/AccountsUI/OvIconTitleTableCellView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/ToveCore/AccountsUI/AccountsUITestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/XTestInput.h"

namespace tove::testing {

// Drives a real accounts window with X pointer input and checks model, GTK peers and store against
// each other. The fixture fills the store, registers the held kind's editor and creator, shows the
// list in a 640 by 400 window and lets a test start once frames and peers agree. Tests then act
// through the pointer, the first responder or the controllers, and run the main loop until the
// effect shows, because layout, hover and dialogs need it to run. Expectations without a wait
// state that the effect is already complete at that point.
APPKIT_DEFINE_CLASS(RecordingEditor, ToveAccountEditorVCBase<HeldService>)
APPKIT_DEFINE_CLASS(DemoCreator, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(MuteCreator, basalt::OvViewControllerBase)

namespace {

namespace fs = std::filesystem;
using wendaro::testing::misplacedPeers;
using wendaro::testing::spinMainLoopUntil;

class AccountsListUiTest : public AccountsUIFixture {
 protected:
  // Runs once, before any fixture object exists. The && keeps GTK from initialising when the
  // private display did not come up.
  static void SetUpTestSuite() { ready() = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }

  // The base goes first: it shares the store and empties the editor and creator registries, so
  // registering before it would be undone. A failed ASSERT here skips the test body, but TearDown
  // still runs.
  void SetUp() override {
    AccountsUIFixture::SetUp();
    ASSERT_TRUE(ready()) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    keepServiceTypes({HeldService::serviceIdentifier()});
    ToveAccountsVCBase::register_(RecordingEditor::staticClass(), &DemoCreator::staticClass(), HeldService::serviceIdentifier());
    // Mixed case exercises the sort order, "<b>&" would be markup if it were not shown as plain
    // text, and the last name is wider than the list.
    for (const char* name : {"Zulu", "alpha", "beta", "<b>&", "A very long account name that is cut at the edge of its row"}) {
      create(name);
    }
    // An inactive account keeps its row: these five names and this one make the six rows the tests
    // count.
    store()->deactivateAccount(create("Gamma (inactive)"));
    list = appkit::make<ToveAccountsVC>();
    window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 640, 400),
                                            appkit::NSWindowStyleMaskTitled | appkit::NSWindowStyleMaskResizable,
                                            appkit::NSBackingStoreType::buffered, false);
    window->setTitle("Accounts");
    window->setContentViewController(list);
    // The expected frames are computed from this size, for example a list height of 400 - 20 - 42
    // = 338, so it is set once the controller's view is in place.
    window->setContentSize({640, 400});
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->peer());
    ASSERT_TRUE(input.focus(window->peer()->widget()));
    // Laid out at the window's size (the list fills its height but 62).
    ASSERT_TRUE(spinMainLoopUntil([&] { return list->tableVC()->view()->frame().size.height == 400 - 20 - 42; }))
        << wendaro::testing::frameTree(*window->contentView());
    // The wait above looks at the list's model frame; this one also needs the GTK widgets to have
    // followed.
    ASSERT_TRUE(settled()) << misplacedPeers(*window->contentView(), 12) << wendaro::testing::frameTree(*window->contentView());
  }
  // The window may be null if SetUp stopped early. The short spin lets the close be processed
  // while the store is still shared, before the base takes it away.
  void TearDown() override {
    if (window) window->close();
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
    AccountsUIFixture::TearDown();
  }

  bool settled() {
    return spinMainLoopUntil([&] { return misplacedPeers(*window->contentView(), 12).empty(); });
  }
  // False asks for an existing cell, as in AppKit, without making one. The result is null when the
  // row has none or its cell is of another class.
  std::shared_ptr<OvIconTitleTableCellView> cellOfRow(long row) {
    return std::dynamic_pointer_cast<OvIconTitleTableCellView>(list->tableVC()->tableView()->viewAtColumn(0, row, false));
  }
  // A segment of the add/remove bar clicked with the pointer.
  void clickBarSegment(int segment) {
    ASSERT_TRUE(list->addRemoveControl()->peer());
    // Segments are the direct children of the control's widget, in order: 0 is the first child, 1
    // its next sibling. An index past the end leaves null, which the assertion catches.
    GtkWidget* button = gtk_widget_get_first_child(list->addRemoveControl()->peer()->widget());
    for (int i = 0; i < segment && button; ++i) button = gtk_widget_get_next_sibling(button);
    ASSERT_TRUE(button);
    // GTK picks the widget under the pointer when the pointer moves: aim
    // again (a pixel aside) until the button has it, then press.
    int tries = 0;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      // The remainder alternates 0, 1, 0, so a button 24 wide is aimed at x = 12, 13, 12, and each
      // retry is a real movement.
      if (!input.moveTo(button, gtk_widget_get_width(button) / 2.0 + (tries++ % 2), gtk_widget_get_height(button) / 2.0)) return false;
      wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(50));
      return (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_PRELIGHT) != 0;
    })) << "the pointer never reached the segment";
    input.click();
  }
  // Static because SetUpTestSuite has no fixture object to store the result in.
  static bool& ready() {
    static bool value = false;
    return value;
  }

  wendaro::testing::XTestInput input;
  std::shared_ptr<ToveAccountsVC> list;
  std::shared_ptr<appkit::NSWindow> window;
};

TEST_F(AccountsListUiTest, SixAccountsSitWhereTheModelPutsThemAlsoAfterAResize) {
  auto table = list->tableVC()->tableView();
  EXPECT_EQ(table->numberOfRows(), 6u);
  auto listView = list->tableVC()->view();
  EXPECT_EQ(listView->frame().size.width, 210) << "a long name never widens the list";
  // The bar and the list overlap by one point instead of merely touching.
  EXPECT_EQ(list->addRemoveControl()->frame().origin.y + list->addRemoveControl()->frame().size.height,
            listView->frame().origin.y + 1);
  window->setContentSize({820, 400});
  auto config = list->configVC()->view();
  // This comes to 562; the same sum at a width of 640 gives 382, so all 180 added points go to the
  // editor side.
  ASSERT_TRUE(spinMainLoopUntil([&] { return config->frame().size.width == 820 - 20 - 8 - 210 - 20; }))
      << wendaro::testing::frameTree(*window->contentView());
  ASSERT_TRUE(settled()) << misplacedPeers(*window->contentView(), 12);
  EXPECT_EQ(listView->frame().size.width, 210);
  // The list keeps its width; the editor side takes the new width.
  EXPECT_EQ(listView->frame().size.height, 400 - 20 - 42);
  // The first account is selected as the list appears.
  EXPECT_EQ(list->selectedAccount()->name(), "<b>&");
  wendaro::testing::saveScreenshot(window->peer()->widget(), fs::path(WENDARO_ARTIFACTS_DIR) / "accounts-list.png");
}

TEST_F(AccountsListUiTest, SelectedRowShowsTheTwinWhileTheTableHasTheFocus) {
  auto icon = appkit::make<appkit::NSImage>(appkit::NSSize{16, 16});
  // Nothing but the names ties the two images together: the twin carries the icon's name with
  // "Selected" appended.
  icon->setName("AccountsUiTestIcon");
  auto twin = appkit::make<appkit::NSImage>(appkit::NSSize{16, 16});
  twin->setName("AccountsUiTestIconSelected");
  // Index 2 holds "Zulu" despite the variable's name: "<b>&" and the long "A" name come before it,
  // and capitals sort ahead of lower case.
  auto alpha = list->tableVC()->arrangedObjects[2];
  ASSERT_EQ(alpha->name(), "Zulu");
  auto service = std::make_shared<HeldService>(alpha, ToveServiceManager::shared());
  // Set before addService, which announces the service, so whoever reacts to that already finds
  // the icon.
  service->ownIcon = icon;
  ToveServiceManager::shared()->addService(service, alpha);
  list->selectObject(foundation::AnyValue(alpha));
  auto table = list->tableVC()->tableView();
  // Selection alone is not enough for the emphasized style; the table must also be first
  // responder.
  ASSERT_TRUE(window->makeFirstResponder(table));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto cell = cellOfRow(2);
    return cell && cell->backgroundStyle() == appkit::NSBackgroundStyle::emphasized;
  }));
  auto cell = cellOfRow(2);
  EXPECT_EQ(std::dynamic_pointer_cast<appkit::NSImageView>(cell->imageView())->image(), twin);
  EXPECT_EQ(cell->subtitleView->textColor()->colorName(), "labelColor");

  ASSERT_TRUE(window->makeFirstResponder(nullptr));
  ASSERT_TRUE(spinMainLoopUntil([&] { return cellOfRow(2)->backgroundStyle() == appkit::NSBackgroundStyle::normal; }));
  // This cell was fetched before the focus moved, so the check also relies on the row keeping the
  // same cell object.
  EXPECT_EQ(std::dynamic_pointer_cast<appkit::NSImageView>(cell->imageView())->image(), icon);
  EXPECT_EQ(cell->subtitleView->textColor()->colorName(), "secondaryLabelColor");
}

TEST_F(AccountsListUiTest, AddingThroughTheCreatorSelectsTheNewAccount) {
  clickBarSegment(0);
  std::shared_ptr<ToveNewAccountVC> newAccount;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    newAccount = std::dynamic_pointer_cast<ToveNewAccountVC>(list->configVC()->visibleViewController);
    return newAccount != nullptr;
  })) << "the + segment shows the creator";
  EXPECT_EQ(list->selectedAccount(), nullptr);
  EXPECT_EQ(list->addRemoveControl()->selectedSegment(), -1) << "a momentary segment ends unselected";
  auto creator = newAccount->childViewControllerOfClass<DemoCreator>();
  ASSERT_TRUE(creator);
  // Creates the account in the shared store, then calls the callback the creator was given. The
  // checks below do not wait, so selection and editor must change within this call.
  auto made = creator->create("Made by the creator");
  EXPECT_EQ(list->selectedAccount(), made);
  EXPECT_EQ(list->tableVC()->selectedAccount(), made);
  EXPECT_TRUE(std::dynamic_pointer_cast<RecordingEditor>(list->configVC()->visibleViewController));
}

TEST_F(AccountsListUiTest, ClickOnTheSheetsFirstButtonRemovesRowAndFolders) {
  auto doomed = list->tableVC()->arrangedObjects[1];
  list->selectObject(foundation::AnyValue(doomed));
  // The paths are taken while the account still exists, as they are needed after its removal.
  std::vector<fs::path> folders{store()->cachesDirectoryURL(*doomed)->path(), store()->accountSupportDirectoryURL(*doomed)->path()};
  for (const auto& folder : folders) {
    fs::create_directories(folder);
    // A file inside makes each folder non-empty, so removing just an empty directory would not
    // pass.
    std::ofstream(folder / "data") << "kept by the account";
  }
  clickBarSegment(1);
  std::shared_ptr<appkit::NSAlert> alert;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto confirmation = list->deleteConfirmation();
    // The confirmation refers to its alert weakly; locking it keeps the alert alive for the rest
    // of the test.
    alert = confirmation ? confirmation->alert.lock() : nullptr;
    return alert && alert->buttonWidget(0) && gtk_widget_get_mapped(alert->buttonWidget(0));
  }));
  EXPECT_EQ(window->attachedSheet(), alert->window());
  // The dialog is placed and sized over a few frames: aim once it stands still.
  GtkWidget* first = alert->buttonWidget(0);
  // Starting from a zero rectangle, a laid-out button needs at least two equal readings, 50 ms
  // apart, to count as still.
  graphene_rect_t was{}, now{};
  ASSERT_TRUE(spinMainLoopUntil([&] {
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(50));
    if (!gtk_widget_compute_bounds(first, GTK_WIDGET(gtk_widget_get_root(first)), &now)) return false;
    bool still = graphene_rect_equal(&was, &now);
    was = now;
    return still;
  }));
  ASSERT_TRUE(input.moveToCentre(first));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return store()->accounts.count(doomed->uuid()) == 0; }))
      << (window->attachedSheet() ? "sheet still attached\n" : "sheet ended\n") << log().dump();
  EXPECT_EQ(list->tableVC()->tableView()->numberOfRows(), 5u);
  EXPECT_EQ(window->attachedSheet(), nullptr);
  // Folder removal gets a wait of its own, since the account leaving the store does not show that
  // the disk work is done.
  ASSERT_TRUE(spinMainLoopUntil([&] { return !fs::exists(folders[0]) && !fs::exists(folders[1]); }));
  // With the selected row gone, the selection moves to the first account.
  EXPECT_EQ(list->selectedAccount(), list->tableVC()->arrangedObjects.front());
}

}  // namespace
}  // namespace tove::testing
