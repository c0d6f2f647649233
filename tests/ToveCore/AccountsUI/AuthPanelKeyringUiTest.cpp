// Authentication panels for login accounts whose password the 127.0.0.1
// endpoint refuses, with the private keyring and real input on a display:
// one panel per account (a second request fronts it and hands it the newer
// service), "Go Offline" and "Disable Account", and the demo's credentials
// view: a password typed into its secure field reaches the keyring and, on
// success, the restarted service goes online; "Cancel" only closes, and the
// panel stays closed until its account changes. The
// typed password is in no log line (every module at trace), no file of the
// test's folders, no label and no title.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/ToveAuthPanelVC.h"
#include "ToveCore/AccountsUI/ToveAuthPanelWC.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/ToveCore/AccountsUI/AccountsDemoPrefs.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/PrivateKeyringGuard.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace tove::testing {
namespace {

namespace fs = std::filesystem;
using demo::DemoCredentialsVC;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// Letters and digits only: one key each on the test keyboard.
const char* const panelPassword = "kx4wendaropanelsentinel9";

const auto* panelKeyring = ::testing::AddGlobalTestEnvironment(new wendaro::testing::PrivateKeyringGuard);

// The bound of each wait in the children: a guard against a hang only, far
// beyond what any step takes on a loaded machine (the child's own bound,
// below, stays under CTest's).
constexpr std::chrono::seconds patience{90};

bool waitFor(const std::function<bool()>& condition) { return spinMainLoopUntil(condition, patience); }

// Fails the child with a line on standard error.
void expectInChild(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "CHILD-FAILED: %s\n", what);
  std::fflush(stderr);
  std::_Exit(3);
}

std::unordered_map<foundation::UUID, std::shared_ptr<ToveAuthPanelWC>>& openPanels() {
  return std::static_pointer_cast<ToveAuthPanelWC::AuthenticationProvider>(ToveAuthPanelWC::authenticationProvider())
      ->runningAuthentications;
}

std::shared_ptr<ToveAuthPanelWC> panelOf(const std::shared_ptr<ToveAccount>& account) {
  auto found = openPanels().find(account->uuid());
  return found == openPanels().end() ? nullptr : found->second;
}

bool offlineRefused(const std::shared_ptr<ToveService>& service) {
  ToveServiceState state = service->state();
  const auto* offline = std::get_if<ToveServiceState::offline>(&state.value);
  return offline && offline->error && offline->error->kind() == ToveServiceError::Case::authenticationFailed;
}

// The login endpoint lets in "erin" with the panel's password only; the
// store holds two login accounts with a wrong password, and the manager
// (with the demo's panels as provider) starts their services.
struct RefusedLogins {
  wendaro::testing::HttpFixtureServer server;
  std::shared_ptr<ToveAccountManager> store;
  std::shared_ptr<ToveServiceManager> manager;
  std::shared_ptr<ToveAccount> erin;
  std::shared_ptr<ToveAccount> finn;

  explicit RefusedLogins(const char* prefix) {
    expectInChild(wendaro::testing::usePrivateDisplay() && gtk_init_check(), "no display");
    server.route("/login", [](const wendaro::testing::RecordedRequest& request) {
      std::string pair = std::string("erin:") + panelPassword;
      gchar* expected = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
      bool allowed = request.header("Authorization") == std::string("Basic ") + expected;
      g_free(expected);
      if (allowed) return wendaro::testing::FixtureReply::text("hello");
      return wendaro::testing::FixtureReply::text("no", 401).withHeader("WWW-Authenticate", "Basic realm=\"service\"");
    });
    LoginKind::loginURL() = server.url("/login");
    foundation::UserDefaults::standard()->set(foundation::AnyValue(std::string(prefix)), "ToveAccountsStorePrefix");
    manager = ToveServiceManager::shared();
    manager->registerServiceTypes({ToveServiceType::of<LoginKind>()});
    store = ToveAccountManager::shared();
    store->resume();
    demo::useDemoAuthPanels();
    erin = add("Erin", "erin");
    finn = add("Finn", "finn");
    manager->activate();
    expectInChild(waitFor([&] { return openPanels().size() == 2; }), "two panels");
  }
  std::shared_ptr<ToveAccount> add(const std::string& name, const std::string& login) {
    auto account = store->createAccount({{"name", foundation::AnyValue(name)}, {"login", foundation::AnyValue(login)}},
                                        LoginKind::serviceIdentifier(), true);
    bool stored = false;
    store->setPassword(std::string("wrong"), account, [&](const auto&) { stored = true; });
    expectInChild(waitFor([&] { return stored; }), "seeded password");
    return account;
  }
  std::shared_ptr<ToveService> serviceOf(const std::shared_ptr<ToveAccount>& account) {
    return manager->serviceForAccount(account, false);
  }
};

// A real click on a view's peer, once the pointer has it.
void clickView(wendaro::testing::XTestInput& input, const std::shared_ptr<appkit::NSView>& view) {
  expectInChild(view && view->peer(), "a view with a peer");
  GtkWidget* widget = view->peer()->widget();
  expectInChild(waitFor([&] { return gtk_widget_get_mapped(widget); }), "mapped");
  // A new window is placed and sized over a few frames: aim once it stands still.
  graphene_rect_t was{}, now{};
  expectInChild(waitFor([&] {
                  spinMainLoopFor(std::chrono::milliseconds(50));
                  if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(gtk_widget_get_root(widget)), &now)) return false;
                  bool still = graphene_rect_equal(&was, &now);
                  was = now;
                  return still;
                }),
                "the view stands still");
  int tries = 0;
  expectInChild(waitFor([&] {
                  if (!input.moveTo(widget, gtk_widget_get_width(widget) / 2.0 + (tries++ % 2), gtk_widget_get_height(widget) / 2.0)) {
                    return false;
                  }
                  spinMainLoopFor(std::chrono::milliseconds(50));
                  return (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT) != 0 || GTK_IS_TEXT(widget) ||
                         !GTK_IS_BUTTON(widget);
                }),
                "pointer on the view");
  input.click();
}

TEST_CHILD(refusedAccountsGetOnePanelEach) {
  RefusedLogins logins("panels_");
  wendaro::testing::XTestInput input;
  expectInChild(input.isOpen(), "no XTEST");
  auto erinPanel = panelOf(logins.erin);
  expectInChild(erinPanel && logins.finn && panelOf(logins.finn) != erinPanel, "one panel per account");
  expectInChild(offlineRefused(logins.serviceOf(logins.erin)), "Erin's service is offline, refused");

  // The manager replaces Erin's service; its request fronts the same panel,
  // which now restarts the newer service.
  auto newer = logins.manager->makeService(logins.erin);
  logins.manager->addService(newer, logins.erin);
  ToveAuthPanelWC::authenticationProvider()->authenticate(newer, logins.erin);
  expectInChild(openPanels().size() == 2 && panelOf(logins.erin) == erinPanel, "still one panel for Erin");
  expectInChild(erinPanel->panelVC()->service == newer, "the panel holds the newer service");

  // Go Offline: the panel closes; account and service stay as they are.
  auto erinService = logins.serviceOf(logins.erin);
  auto stateBefore = erinService->state();
  expectInChild(input.focus(erinPanel->window()->peer()->widget()), "panel focus");
  clickView(input, erinPanel->subviewWithIdentifier("go-offline"));
  expectInChild(waitFor([&] { return !panelOf(logins.erin); }), "Go Offline closes the panel");
  expectInChild(logins.store->isActive(*logins.erin), "Erin stays active");
  expectInChild(erinService->state() == stateBefore, "Erin's service is left alone");

  // Disable Account: the service stops and the account becomes inactive.
  auto finnPanel = panelOf(logins.finn);
  auto finnService = logins.serviceOf(logins.finn);
  expectInChild(input.focus(finnPanel->window()->peer()->widget()), "panel focus");
  clickView(input, finnPanel->subviewWithIdentifier("disable-account"));
  expectInChild(waitFor([&] { return !panelOf(logins.finn); }), "Disable Account closes the panel");
  expectInChild(!logins.store->isActive(*logins.finn), "Finn is inactive");
  expectInChild(std::holds_alternative<ToveServiceState::suspended>(finnService->state().value), "Finn's service stopped");
  std::printf("CHILD-OK\n");
}

TEST_CHILD(typedPasswordSignsInThroughThePanel) {
  RefusedLogins logins("typed_");
  wendaro::testing::XTestInput input;
  expectInChild(input.isOpen(), "no XTEST");
  auto panel = panelOf(logins.erin);
  auto credentials = std::dynamic_pointer_cast<DemoCredentialsVC>(panel->panelVC()->authVC);
  expectInChild(credentials != nullptr, "the demo's credentials view");
  auto window = panel->window();
  // Both panels open at one place: Finn's steps aside while Erin's is used.
  openPanels().at(logins.finn->uuid())->window()->orderOut(nullptr);
  expectInChild(input.focus(window->peer()->widget()), "panel focus");
  clickView(input, credentials->password);
  expectInChild(waitFor([&] { return window->firstResponder() != nullptr; }), "field focused");
  expectInChild(input.type(panelPassword), "typing");
  expectInChild(waitFor([&] { return credentials->password->stringValue() == panelPassword; }), "typed text arrived");
  // No label and no title of either panel shows it.
  for (const auto& [uuid, open] : openPanels()) {
    auto shown = open->window();
    expectInChild(shown->title().find(panelPassword) == std::string::npos, "a window title");
    for (appkit::NSView* view : wendaro::testing::viewsOfTree(*shown->contentView())) {
      auto* field = dynamic_cast<appkit::NSTextField*>(view);
      if (field && !dynamic_cast<appkit::NSSecureTextField*>(view)) {
        expectInChild(field->stringValue().find(panelPassword) == std::string::npos, "a label or field");
      }
    }
  }

  // Sign In: the password reaches the keyring, the panel closes, and the
  // restarted service goes online on the endpoint's 200.
  auto erinService = logins.serviceOf(logins.erin);
  clickView(input, credentials->signInButton);
  expectInChild(waitFor([&] { return !panelOf(logins.erin); }), "the panel closed");
  expectInChild(waitFor([&] { return erinService->isOnline(); }), "online after 200");
  expectInChild(credentials->password->stringValue().empty(), "the field is emptied");
  bool done = false;
  std::optional<std::string> stored;
  logins.store->password(logins.erin, [&](const std::optional<std::string>& password) {
    stored = password;
    done = true;
  });
  expectInChild(waitFor([&] { return done; }) && stored == std::string(panelPassword), "the keyring holds it");

  // Cancel: an error completion only closes the panel.
  auto finnPanel = panelOf(logins.finn);
  auto finnCredentials = std::dynamic_pointer_cast<DemoCredentialsVC>(finnPanel->panelVC()->authVC);
  auto finnService = logins.serviceOf(logins.finn);
  finnPanel->showWindow(nullptr);
  expectInChild(input.focus(finnPanel->window()->peer()->widget()), "panel focus");
  clickView(input, finnCredentials->cancelButton);
  expectInChild(waitFor([&] { return !panelOf(logins.finn); }), "Cancel closes the panel");
  expectInChild(offlineRefused(finnService), "Finn's service is not restarted");
  const auto refusedAt = std::get<ToveServiceState::offline>(finnService->state().value).since;

  // An edit of Erin's account restarts her service only: the refusal that
  // Finn's user answered with Cancel stays, and asks for no panel. Erin's
  // service changes only in the synchronisation that follows the edit,
  // which is over once her first event has come.
  int erinEvents = 0;
  auto listener = logins.manager->onChange([&](const auto&, const std::shared_ptr<ToveService>& service) {
    if (service == erinService) ++erinEvents;
  });
  logins.store->updateAccount(logins.erin, {{"name", foundation::AnyValue(std::string("Erin B"))}});
  expectInChild(waitFor([&] { return erinEvents > 0; }), "Erin's service restarted");
  logins.manager->removeListener(listener);
  expectInChild(offlineRefused(finnService) &&
                    std::get<ToveServiceState::offline>(finnService->state().value).since == refusedAt,
                "Finn's service is left as it was");
  expectInChild(openPanels().empty(), "no panel is left");
  expectInChild(waitFor([&] { return erinService->isOnline(); }), "Erin online again");

  // A new password is a change of Finn's account: it is tried, refused, and
  // the panel asks again.
  bool newPasswordStored = false;
  logins.store->setPassword(std::string("still wrong"), logins.finn, [&](const auto&) { newPasswordStored = true; });
  expectInChild(waitFor([&] { return newPasswordStored && panelOf(logins.finn) != nullptr; }),
                "a panel for Finn's new password");
  std::printf("CHILD-OK\n");
}

bool holdsText(const fs::path& file, const std::string& text) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  return wendaro::testing::readFile(file).find(text) != std::string::npos;
}

wendaro::testing::ChildResult runAtTrace(const std::string& child) {
  std::map<std::string, std::optional<std::string>> environment{{"LOGLEVEL", "trace"}};
  for (const char* module : {"KC", "AM", "SM", "S", "AE"}) environment[std::string("LOGLEVEL_") + module] = "trace";
  return wendaro::testing::runTestChild(child, environment, std::chrono::seconds(280));
}

TEST(AuthPanelKeyring, RefusedAccountsGetOnePanelEachAndItsButtonsAct) {
  auto child = runAtTrace("refusedAccountsGetOnePanelEach");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_NE(child.out.find("CHILD-OK"), std::string::npos) << child.out;
}

TEST(AuthPanelKeyring, PasswordTypedIntoThePanelReachesTheKeyringOnly) {
  auto child = runAtTrace("typedPasswordSignsInThroughThePanel");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_NE(child.out.find("CHILD-OK"), std::string::npos) << child.out;
  EXPECT_NE((child.out + child.err).find("REPORT CHANGE:"), std::string::npos) << "the log ran at trace";
  EXPECT_EQ((child.out + child.err).find(panelPassword), std::string::npos) << "the password is in the log";
  for (const auto& entry : fs::recursive_directory_iterator(wendaro::testing::testHome(), fs::directory_options::skip_permission_denied)) {
    EXPECT_FALSE(holdsText(entry.path(), panelPassword)) << entry.path();
  }
}

}  // namespace
}  // namespace tove::testing
