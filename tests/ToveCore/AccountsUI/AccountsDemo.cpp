// accounts-demo: the accounts list with two service kinds (the fake kind
// and a login kind that signs in against a local endpoint), a creator and
// an editor with a name, a login and a password field. Passwords go to the
// Secret Service, so it runs only inside scripts/accounts-demo's private
// D-Bus session, keyring and home folder.
//
//   accounts-demo [--accounts N] [--login ok|refuse] [--prefs] [--screenshot FILE]
//     --accounts N       seeds N accounts: mixed case, one long name, one
//                        inactive, one local-only (the others synchronised);
//                        the login accounts get the password "demo"
//     --login ok|refuse  what the login endpoint answers (default ok); with
//                        refuse only the login "erin" with the password
//                        "open sesame" gets in, so every seeded login account
//                        asks for its password in an authentication panel
//     --prefs            the preferences window (Accounts, Services, Pop-up)
//                        instead of the accounts window
//     --screenshot FILE  saves a PNG of the window after its first frame
//                        and quits

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "ToveCore/Accounts/ToveFakeService.h"
#include "ToveCore/AccountsUI/ToveAccountEditorVCBase.h"
#include "ToveCore/AccountsUI/ToveAccountsVC.h"
#include "ToveCore/AccountsUI/ToveNewAccountVC.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/ToveCore/Accounts/LoginKind.h"
#include "tests/ToveCore/AccountsUI/AccountsDemoPrefs.h"

namespace tove::demo {

using testing::HTTPAccount;
using testing::LoginKind;

// Name, login and password fields above one button, in a column.
struct Form {
  std::shared_ptr<appkit::NSTextField> name;
  std::shared_ptr<appkit::NSTextField> login;
  std::shared_ptr<appkit::NSSecureTextField> password;
  std::shared_ptr<appkit::NSButton> button;
  std::shared_ptr<appkit::NSView> view;
};

Form makeForm(appkit::NSObject& target, const std::string& title, const std::string& action) {
  auto factory = appkit::NSViewController::viewFactory();
  Form form;
  form.name = factory->makeTextField("name");
  form.name->setPlaceholderString("Name");
  form.login = factory->makeTextField("login");
  form.login->setPlaceholderString("Login");
  form.password = factory->makeSecureTextField("password");
  form.password->setPlaceholderString("Password");
  // Editable fields have no width of their own.
  for (const std::shared_ptr<appkit::NSTextField>& field : {form.name, form.login, std::shared_ptr<appkit::NSTextField>(form.password)}) {
    field->widthAnchor()->constraintGreaterThanOrEqualToConstant(240)->setActive(true);
  }
  form.button = factory->makePushButton(title, nullptr);
  form.button->setIdentifier("submit");
  form.button->setTarget(target.shared_from_this());
  form.button->setAction(action);
  basalt::OvStackArguments column;
  column.identifier = "form";
  column.alignment = appkit::NSLayoutAttribute::leading;
  column.views = {form.name, form.login, form.password, form.button};
  form.view = factory->makeVerticalStack(column);
  return form;
}

std::shared_ptr<appkit::NSView> inset(const std::shared_ptr<appkit::NSView>& content) {
  return appkit::NSViewController::viewFactory()->makeConfiguredView([&](appkit::NSView& view) {
    basalt::OvSubviewArguments layout;
    layout.constraints = {"H:|-[self(>=240)]-|", "V:|-[self]-(>=20)-|"};
    view.addSubviewWithConstraints(content, layout);
  });
}

// Creates a login account from the form; its password goes to the keychain.
class DemoCreatorVC : public basalt::OvViewControllerBase, public ToveAccountCreatorVCType {
  APPKIT_CLASS(DemoCreatorVC, basalt::OvViewControllerBase)
  void onCreateAccount(ToveAccountCallback callback) override { created_ = std::move(callback); }
  std::shared_ptr<appkit::NSView> makeView() override {
    form_ = makeForm(*this, "Create", "create:");
    return inset(form_.view);
  }
  void create(const std::shared_ptr<appkit::NSObject>&) {
    auto store = ToveAccountManager::shared();
    auto account = store->createAccount({{"name", foundation::AnyValue(form_.name->stringValue())},
                                         {"login", foundation::AnyValue(form_.login->stringValue())}},
                                        LoginKind::serviceIdentifier(), true);
    if (!account) return;
    std::string password = form_.password->stringValue();
    form_.password->setStringValue("");
    auto created = created_;
    store->setPassword(password, account, [created, account](const auto&) {
      if (created) created(account);
    });
  }

 private:
  Form form_;
  ToveAccountCallback created_;
};

// Shows and edits a login account; an empty password field keeps the
// stored password.
class DemoEditorVC : public ToveAccountEditorVCBase<LoginKind> {
  APPKIT_CLASS(DemoEditorVC, ToveAccountEditorVCBase<LoginKind>)
  std::shared_ptr<appkit::NSView> makeView() override {
    form_ = makeForm(*this, "Save", "save:");
    return inset(form_.view);
  }
  void representedAccountDidChange(const std::shared_ptr<HTTPAccount>& account) override {
    ToveAccountEditorVCBase::representedAccountDidChange(account);
    view();
    form_.name->setStringValue(account->name());
    form_.login->setStringValue(account->keychainAccount().value_or(""));
  }
  void save(const std::shared_ptr<appkit::NSObject>&) {
    auto account = this->account();
    if (!account) return;
    accountManager->updateAccount(account, {{"name", foundation::AnyValue(form_.name->stringValue())},
                                            {"login", foundation::AnyValue(form_.login->stringValue())}});
    std::string password = form_.password->stringValue();
    form_.password->setStringValue("");
    if (!password.empty()) accountManager->setPassword(password, account, [](const auto&) {});
  }

 private:
  Form form_;
};

APPKIT_DEFINE_CLASS(DemoCreatorVC, basalt::OvViewControllerBase, cls.addAction("create:", &DemoCreatorVC::create);)
APPKIT_DEFINE_CLASS(DemoEditorVC, ToveAccountEditorVCBase<LoginKind>, cls.addAction("save:", &DemoEditorVC::save);)

struct Options {
  int accounts = 0;
  bool loginOK = true;
  bool prefs = false;
  std::string screenshot;
};

// Calls `done` once the login accounts' passwords are stored.
void seed(int count, std::function<void()> done) {
  auto store = ToveAccountManager::shared();
  auto pending = std::make_shared<int>(1);
  auto finished = [pending, done] {
    if (--*pending == 0) done();
  };
  static const char* names[] = {"Work", "home", "Build server", "alpha", "Zulu mirror", "backup"};
  for (int i = 0; i < count; ++i) {
    std::string name = i == 1 ? "A long account name that is cut at the edge of the list of accounts"
                              : std::string(names[i % 6]) + (i >= 6 ? " " + std::to_string(i) : "");
    bool fake = i % 2 == 1;
    foundation::AnyDictionary configuration{{"name", foundation::AnyValue(name)}};
    if (!fake) configuration["login"] = foundation::AnyValue("erin");
    // The third account is the local-only one, the fourth is inactive.
    auto account = store->createAccount(configuration, fake ? ToveFakeService::serviceIdentifier() : LoginKind::serviceIdentifier(),
                                        i == 2);
    if (account && i == 3) store->deactivateAccount(account);
    if (account && !fake) {
      ++*pending;
      store->setPassword(std::string("demo"), account, [finished](const auto&) { finished(); });
    }
  }
  finished();
}

class Delegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    server.route("/login", [ok = options.loginOK](const wendaro::testing::RecordedRequest& request) {
      return ok ? wendaro::testing::FixtureReply::text("hello") : testing::login(request);
    });
    LoginKind::loginURL() = server.url("/login");
    auto manager = ToveServiceManager::shared();
    manager->registerServiceTypes({ToveServiceType::of<ToveFakeService>(), ToveServiceType::of<LoginKind>()});
    ToveAccountManager::shared()->resume();
    ToveAccountsVCBase::register_(DemoEditorVC::staticClass(), &DemoCreatorVC::staticClass(), LoginKind::serviceIdentifier());
    useDemoAuthPanels();
    seed(options.accounts, [manager] { manager->activate(); });
    if (options.prefs) {
      preferences = makeDemoPreferences();
      window = preferences->window();
      window->setContentSize({640, 420});
      preferences->showWindow(nullptr);
    } else {
      list = appkit::make<ToveAccountsVC>();
      window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 640, 420),
                                              appkit::NSWindowStyleMaskTitled | appkit::NSWindowStyleMaskClosable |
                                                  appkit::NSWindowStyleMaskResizable,
                                              appkit::NSBackingStoreType::buffered, false);
      window->setTitle("Accounts");
      window->setContentViewController(list);
      window->setContentSize({640, 420});
      window->center();
      window->makeKeyAndOrderFront(nullptr);
    }
    if (!options.screenshot.empty()) {
      // After the first frames the list is laid out and painted.
      g_timeout_add(1500, +[](gpointer data) -> gboolean {
        auto* self = static_cast<Delegate*>(data);
        GtkWidget* shown = self->window->peer()->widget();
        wendaro::testing::saveScreenshot(shown, self->options.screenshot);
        bool saved = std::filesystem::exists(self->options.screenshot);
        std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", self->options.screenshot.c_str(),
                    gtk_widget_get_width(shown), gtk_widget_get_height(shown));
        appkit::NSApplication::shared()->terminate(nullptr);
        return G_SOURCE_REMOVE;
      }, this);
    }
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override { return true; }

  Options options;
  wendaro::testing::HttpFixtureServer server;
  std::shared_ptr<ToveAccountsVC> list;
  std::shared_ptr<OvPreferencesWindowController> preferences;
  std::shared_ptr<appkit::NSWindow> window;
};

}  // namespace tove::demo

int main(int argc, char** argv) {
  // Passwords must never reach the user's own keyring or home folder.
  const char* session = std::getenv("WENDARO_ACCOUNTS_DEMO_HOME");
  const char* home = std::getenv("HOME");
  if (!session || !home || std::string(session) != home || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr, "accounts-demo runs only inside scripts/accounts-demo (a private session, keyring and home)\n");
    return 2;
  }
  auto delegate = std::make_shared<tove::demo::Delegate>();
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    bool hasValue = i + 1 < argc;
    if (argument == "--accounts" && hasValue) {
      delegate->options.accounts = std::atoi(argv[++i]);
    } else if (argument == "--login" && hasValue && (std::string(argv[i + 1]) == "ok" || std::string(argv[i + 1]) == "refuse")) {
      delegate->options.loginOK = std::string(argv[++i]) == "ok";
    } else if (argument == "--prefs") {
      delegate->options.prefs = true;
    } else if (argument == "--screenshot" && hasValue) {
      delegate->options.screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: accounts-demo [--accounts N] [--login ok|refuse] [--prefs] [--screenshot FILE]\n");
      return 2;
    }
  }
  // Screenshots render through cairo, as the tests' do.
  if (!delegate->options.screenshot.empty()) setenv("GSK_RENDERER", "cairo", 0);
  auto app = appkit::NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.AccountsDemo");
  return app->run();
}
