// The demo's preferences window on a display of its own, with real pointer
// clicks: the toolbar's items switch panes and the title, the window keeps
// no minimise button, its minimum size and its saved frame; the services
// pane keeps its order and selection through events; the typed pop-up lists
// its own kind by name, stores the choice before the action arrives and
// keeps it across rebuilds; an authentication panel's peers sit where the
// model puts them. Screenshots go to build/tests/artifacts.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <filesystem>

#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "ToveCore/Accounts/ToveFakeService.h"
#include "ToveCore/AccountsUI/ToveAuthPanelVC.h"
#include "ToveCore/AccountsUI/ToveAuthPanelWC.h"
#include "ToveCore/AccountsUI/ToveServiceTitleIconView.h"
#include "ToveCore/Style/ToveStyle.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/ToveCore/AccountsUI/AccountsDemoPrefs.h"
#include "tests/ToveCore/AccountsUI/AccountsUITestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/XTestInput.h"

namespace tove::testing {
namespace {

namespace fs = std::filesystem;
using demo::DemoPopUpPaneVC;
using demo::DemoServicesPaneVC;
using wendaro::testing::misplacedPeers;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// The popover rows (GtkModelButton) under a widget, in order, with their texts.
std::vector<std::pair<std::string, GtkWidget*>> popoverRows(GtkWidget* widget) {
  std::vector<std::pair<std::string, GtkWidget*>> rows;
  if (std::string(G_OBJECT_TYPE_NAME(widget)) == "GtkModelButton") {
    char* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    rows.emplace_back(text ? text : "", widget);
    g_free(text);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    auto more = popoverRows(child);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

class PreferencesUiTest : public AccountsUIFixture {
 protected:
  static void SetUpTestSuite() { ready() = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }

  void SetUp() override {
    AccountsUIFixture::SetUp();
    ASSERT_TRUE(ready()) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    ToveServiceManager::shared()->registerServiceTypes({ToveServiceType::of<LoginKind>(), ToveServiceType::of<ToveFakeService>()});
    demo::useDemoAuthPanels();
    for (const char* name : {"Work", "home"}) create(name);
    preferences = demo::makeDemoPreferences();
    window = preferences->window();
    ASSERT_TRUE(window);
    window->setContentSize({640, 420});
    preferences->showWindow(nullptr);
    ASSERT_TRUE(window->peer());
    ASSERT_TRUE(input.focus(window->peer()->widget()));
    GtkWidget* content = window->contentView()->peer()->widget();
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(content) == 640 && gtk_widget_get_height(content) == 420; }))
        << "shown at " << gtk_widget_get_width(content) << " x " << gtk_widget_get_height(content);
    ASSERT_TRUE(settled()) << misplacedPeers(*window->contentView(), 8) << wendaro::testing::frameTree(*window->contentView());
  }
  void TearDown() override {
    if (preferences) preferences->close();
    for (auto& [uuid, panel] : std::unordered_map(running())) panel->close();
    spinMainLoopFor(std::chrono::milliseconds(20));
    AccountsUIFixture::TearDown();
  }

  static bool& ready() {
    static bool value = false;
    return value;
  }
  static std::unordered_map<foundation::UUID, std::shared_ptr<ToveAuthPanelWC>>& running() {
    return std::static_pointer_cast<ToveAuthPanelWC::AuthenticationProvider>(ToveAuthPanelWC::authenticationProvider())
        ->runningAuthentications;
  }
  bool settled() {
    return spinMainLoopUntil([&] { return misplacedPeers(*window->contentView(), 4).empty(); });
  }
  std::shared_ptr<appkit::NSTabView> tabView() { return preferences->tabVC->tabView(); }
  std::string selectedPane() {
    auto item = tabView()->selectedTabViewItem();
    const std::string* identifier = item ? item->identifier().asString() : nullptr;
    return identifier ? *identifier : "none";
  }
  template <class T>
  std::shared_ptr<T> pane(const std::string& identifier) {
    for (const auto& item : tabView()->tabViewItems()) {
      if (item->identifier() == foundation::AnyValue(identifier)) return std::dynamic_pointer_cast<T>(item->viewController());
    }
    return nullptr;
  }
  GtkWidget* toolbarButton(const std::string& identifier) {
    for (const auto& item : window->toolbar()->items()) {
      if (item->itemIdentifier() == identifier) return window->peer()->toolbarItemWidget(*item);
    }
    return nullptr;
  }
  // GTK picks the widget under the pointer when the pointer moves: aim
  // again (a pixel aside) until the widget has it, then click.
  void clickWidget(GtkWidget* widget) {
    ASSERT_TRUE(widget);
    int tries = 0;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!input.moveTo(widget, gtk_widget_get_width(widget) / 2.0 + (tries++ % 2), gtk_widget_get_height(widget) / 2.0)) return false;
      spinMainLoopFor(std::chrono::milliseconds(50));
      return (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT) != 0;
    })) << "the pointer never reached " << G_OBJECT_TYPE_NAME(widget);
    input.click();
  }
  // A service of the login kind for a new account of that name.
  std::shared_ptr<LoginKind> login(const std::string& name,
                                   ToveServiceState state = ToveServiceState::online{foundation::Date::now()}) {
    return addTestService<LoginKind>(name, std::move(state));
  }

  wendaro::testing::XTestInput input;
  std::shared_ptr<OvPreferencesWindowController> preferences;
  std::shared_ptr<appkit::NSWindow> window;
};

TEST_F(PreferencesUiTest, ToolbarClicksSwitchPanesAndTheWindowKeepsItsShape) {
  auto toolbar = window->toolbar();
  std::vector<std::string> identifiers;
  for (const auto& item : toolbar->items()) identifiers.push_back(item->itemIdentifier());
  EXPECT_EQ(identifiers, (std::vector<std::string>{"accounts", "services", appkit::NSToolbarFlexibleSpaceItemIdentifier, "popup"}));
  EXPECT_EQ(window->title(), "Accounts");
  EXPECT_EQ(selectedPane(), "accounts");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toolbarButton("accounts"))));
  wendaro::testing::saveScreenshot(window->peer()->widget(), fs::path(WENDARO_ARTIFACTS_DIR) / "preferences.png");

  // A click switches the pane and the title.
  clickWidget(toolbarButton("services"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return selectedPane() == "services"; }));
  EXPECT_EQ(window->title(), "Services");
  EXPECT_EQ(toolbar->selectedItemIdentifier(), "services");
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toolbarButton("accounts"))));

  // selectPane moves the pane and the toolbar's selection, not the title.
  preferences->selectPane("popup");
  EXPECT_EQ(selectedPane(), "popup");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toolbarButton("popup"))));
  EXPECT_EQ(window->title(), "Services");

  // No minimise button, whatever the desktop's layout.
  GtkHeaderBar* header = GTK_HEADER_BAR(gtk_window_get_titlebar(GTK_WINDOW(window->peer()->widget())));
  const char* layout = gtk_header_bar_get_decoration_layout(header);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(std::strstr(layout, "minimize"), nullptr) << layout;

  // Asked to shrink, the window stays at least 400 x 100.
  window->setContentSize({200, 50});
  GtkWidget* content = window->contentView()->peer()->widget();
  spinMainLoopUntil([&] { return gtk_widget_get_width(content) < 640; });
  spinMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_GE(gtk_widget_get_width(content), 400);
  EXPECT_GE(gtk_widget_get_height(content), 100);

  // The frame saved as PreferencesWC comes back in a second window.
  window->setContentSize({560, 380});
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(content) == 560 && gtk_widget_get_height(content) == 380; }));
  // Closing records where the window really was on screen.
  preferences->close();
  appkit::NSRect saved = window->frame();
  auto second = demo::makeDemoPreferences();
  ASSERT_TRUE(second->window());
  EXPECT_EQ(second->window()->frame(), saved);
  second->close();
}

TEST_F(PreferencesUiTest, ServicesListActiveOnesByKindAndKeepTheSelectionThroughEvents) {
  auto lena = login("Lena");
  auto kai = login("Kai", ToveServiceState::suspended{});
  auto fake = addTestService<ToveFakeService>("Fake one");
  clickWidget(toolbarButton("services"));
  auto services = pane<DemoServicesPaneVC>("services");
  ASSERT_TRUE(services);
  auto table = services->tableView();
  ASSERT_TRUE(spinMainLoopUntil([&] { return selectedPane() == "services" && table->numberOfRows() == 2; }));
  // The suspended service is left out; the others go by kind.
  EXPECT_EQ(services->arrangedObjects, (std::vector<std::shared_ptr<ToveService>>{fake, lena}));
  ASSERT_TRUE(settled()) << misplacedPeers(*window->contentView(), 4);
  auto row = std::dynamic_pointer_cast<ToveServiceTitleIconView>(table->viewAtColumn(0, 1, false));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title(), "Lena");
  EXPECT_EQ(row->serviceID(), LoginKind::serviceIdentifier().identifier);
  EXPECT_EQ(row->iconView->image(), ToveStyle::shared()->serviceIcon(LoginKind::serviceIdentifier().identifier));

  // A click on a row selects its service.
  clickWidget(row->peer()->widget());
  ASSERT_TRUE(spinMainLoopUntil([&] { return services->selectedObject() == lena; }));
  EXPECT_EQ(table->selectedRow(), 1);

  // The suspended service comes back first by kind: the selection follows
  // its service to its new row.
  kai->setState(ToveServiceState::online{foundation::Date::now()});
  EXPECT_EQ(services->arrangedObjects.size(), 3u);
  EXPECT_EQ(services->selectedObject(), lena);
  EXPECT_EQ(services->arrangedObjects[static_cast<std::size_t>(table->selectedRow())], lena);
  // Suspending one leaves the order of the others and the selection.
  fake->setState(ToveServiceState::suspended{});
  ToveServiceManager::shared()->emitChange(fake);
  ASSERT_EQ(services->arrangedObjects.size(), 2u);
  EXPECT_EQ(services->selectedObject(), lena);
  ASSERT_GE(table->selectedRow(), 0);
  EXPECT_EQ(services->arrangedObjects[static_cast<std::size_t>(table->selectedRow())], lena);
  ASSERT_TRUE(settled()) << misplacedPeers(*window->contentView(), 4);
}

TEST_F(PreferencesUiTest, PopUpListsItsKindByNameStoresTheChoiceFirstAndKeepsIt) {
  // The remembered account is listed only once the services arrive.
  auto beaAccount = LoginKind::make(foundation::UUID(), {{"name", foundation::AnyValue("Bea")}});
  foundation::UserDefaults::standard()->set(foundation::AnyValue(beaAccount->uuid().uuidString()), demo::popUpChoiceKey);
  clickWidget(toolbarButton("popup"));
  auto popUpPane = pane<DemoPopUpPaneVC>("popup");
  ASSERT_TRUE(popUpPane && popUpPane->popUp);
  auto popUp = popUpPane->popUp;
  ASSERT_TRUE(spinMainLoopUntil([&] { return selectedPane() == "popup"; }));
  EXPECT_EQ(popUp->numberOfItems(), 0);

  auto bea = std::make_shared<LoginKind>(beaAccount, ToveServiceManager::shared());
  bea->setState(ToveServiceState::online{foundation::Date::now()});
  ToveServiceManager::shared()->addService(bea, beaAccount);
  auto adam = login("Adam");
  auto cleo = login("Cleo", ToveServiceState::suspended{});
  addTestService<ToveFakeService>("Alice (another kind)");
  auto otherAdam = login("Adam");
  // Own kind only, by name, none suspended, one item per service.
  EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"Adam", "Adam", "Bea"}));
  EXPECT_EQ(popUp->selectedService(), bea) << "restored on the first fill";

  // An unrelated state flip rebuilds the items; the choice stays.
  cleo->setState(ToveServiceState::connecting{foundation::Date::now()});
  EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"Adam", "Adam", "Bea", "Cleo"}));
  EXPECT_EQ(popUp->selectedService(), bea);
  ASSERT_TRUE(settled()) << misplacedPeers(*window->contentView(), 4);

  // A pointer choice of the second "Adam": its account's UUID is stored
  // by the time the action arrives.
  GtkWidget* button = popUp->peer()->widget();
  clickWidget(button);
  GtkWidget* popover = GTK_IS_MENU_BUTTON(button) ? GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button))) : nullptr;
  ASSERT_TRUE(popover);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(popover) && popoverRows(popover).size() == 4; }));
  auto rows = popoverRows(popover);
  ASSERT_EQ(rows[1].first, "Adam");
  clickWidget(rows[1].second);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !popUpPane->storedAtAction.empty(); }));
  auto chosen = popUp->selectedService();
  ASSERT_TRUE(chosen == adam || chosen == otherAdam);
  EXPECT_EQ(chosen, popUp->services()[1]);
  EXPECT_EQ(popUpPane->storedAtAction, (std::vector<std::string>{chosen->account->uuid().uuidString()}));
  EXPECT_EQ(popUpPane->choiceLabel->stringValue(), "Chosen: Adam");
}

TEST_F(PreferencesUiTest, AuthPanelPeersSitWhereTheModelPutsThem) {
  auto account = LoginKind::make(foundation::UUID(), {{"name", foundation::AnyValue("Erin <b>&amp;</b>")}, {"login", foundation::AnyValue("erin")}});
  auto service = std::make_shared<LoginKind>(account, ToveServiceManager::shared());
  ToveAuthPanelWC::authenticationProvider()->authenticate(service, account);
  ASSERT_EQ(running().size(), 1u);
  auto panel = running().begin()->second;
  auto panelWindow = panel->window();
  ASSERT_TRUE(panelWindow && panelWindow->peer());
  EXPECT_EQ(panelWindow->title(), "Authentication for Account Erin <b>&amp;</b>");
  EXPECT_EQ(panelWindow->level(), appkit::NSModalPanelWindowLevel);
  auto root = panelWindow->contentView();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(panelWindow->peer()->widget()) && misplacedPeers(*root, 8).empty(); }))
      << misplacedPeers(*root, 8) << wendaro::testing::frameTree(*root);
  EXPECT_EQ(root->frame().size, (appkit::NSSize{680, 660}));

  std::shared_ptr<appkit::NSImageView> icon;
  std::shared_ptr<appkit::NSTextField> message;
  for (appkit::NSView* view : wendaro::testing::viewsOfTree(*root)) {
    if (auto* image = dynamic_cast<appkit::NSImageView*>(view); image && !icon) icon = image->sharedAs<appkit::NSImageView>();
    if (auto* field = dynamic_cast<appkit::NSTextField*>(view); field && field->stringValue().starts_with("The account ")) {
      message = field->sharedAs<appkit::NSTextField>();
    }
  }
  ASSERT_TRUE(icon && message);
  EXPECT_EQ(icon->frameInRootTopLeft(), appkit::NSMakeRect(22, 22, 68, 68));
  EXPECT_EQ(message->stringValue(),
            "The account Erin <b>&amp;</b> requested authentication. Please provide the necessary credentials, or disable the account.");
  // The message wraps inside the panel: it ends 22 points before the edge
  // and takes more than one line.
  appkit::NSRect messageFrame = message->frameInRootTopLeft();
  EXPECT_EQ(messageFrame.origin.x, 22 + 68 + 22);
  EXPECT_LE(messageFrame.origin.x + messageFrame.size.width, 680 - 22);
  EXPECT_GT(messageFrame.size.height, 1.5 * message->font()->pointSize());
  // The name stays plain text on screen.
  GtkWidget* label = message->peer()->widget();
  if (GTK_IS_LABEL(label)) {
    EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(label)));
  }
  auto offline = panel->subviewWithIdentifier("go-offline");
  auto disable = panel->subviewWithIdentifier("disable-account");
  ASSERT_TRUE(offline && disable);
  appkit::NSRect offlineFrame = offline->frameInRootTopLeft();
  EXPECT_EQ(offlineFrame.origin.x + offlineFrame.size.width, 680 - 22);
  EXPECT_EQ(offlineFrame.origin.y + offlineFrame.size.height, 660 - 22);
  EXPECT_EQ(disable->frameInRootTopLeft().origin.x + disable->frameInRootTopLeft().size.width, offlineFrame.origin.x - 12);
  spinMainLoopFor(std::chrono::milliseconds(100));
  wendaro::testing::saveScreenshot(panelWindow->peer()->widget(), fs::path(WENDARO_ARTIFACTS_DIR) / "auth-panel.png");

  // Closed by the user: its entry goes, and the service stays as it was.
  panelWindow->performClose(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return running().empty(); }));
  EXPECT_TRUE(std::holds_alternative<ToveServiceState::suspended>(service->state().value));
}

}  // namespace
}  // namespace tove::testing
