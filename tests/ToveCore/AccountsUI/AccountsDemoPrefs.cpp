/*
 * Builds a preferences window from three pane classes and supplies a password view for
 * authentication panels. The window is given the panes' classes rather than finished controllers,
 * and the panes defined here build their content in makeView. A choice in the pop-up pane arrives
 * as the "choose:" action, which first notes the stored default and then rewrites the label. For
 * authentication, useDemoAuthPanels ties the credentials class to one kind of service; a
 * controller made by makeAuthViewController hands its outcome to the completion it was given, from
 * signIn with the keychain's result or from cancel with an error.
 */
#include "tests/ToveCore/AccountsUI/AccountsDemoPrefs.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSImage.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveFakeService.h"
#include "ToveCore/AccountsUI/ToveAccountsVC.h"
#include "ToveCore/AccountsUI/ToveAuthPanelWC.h"
#include "ToveCore/AccountsUI/ToveServiceTitleIconView.h"
#include "ToveCore/Style/ToveStyle.h"

namespace tove::demo {

using testing::LoginKind;

// The two definitions after this one map action names to methods. Those strings must stay equal to
// the ones makeView passes to setAction, or a click finds no method.
APPKIT_DEFINE_CLASS(DemoServicesPaneVC, ToveServiceTableVCBase)
APPKIT_DEFINE_CLASS(DemoPopUpPaneVC, basalt::OvViewControllerBase, cls.addAction("choose:", &DemoPopUpPaneVC::choose);)
APPKIT_DEFINE_CLASS(DemoCredentialsVC, basalt::OvViewControllerBase, cls.addAction("signIn:", &DemoCredentialsVC::signIn);
                    cls.addAction("cancel:", &DemoCredentialsVC::cancel);)

namespace {

// The name of the service's account for the demo's two kinds.
std::string demoAccountName(const std::shared_ptr<ToveService>& service) {
  // The account is reached through the concrete kinds, so each is tried by cast. A fake service
  // without an account, or a service of some other kind, falls through to its identifier, and a
  // null service gives an empty string.
  if (auto login = std::dynamic_pointer_cast<LoginKind>(service)) return login->account->name();
  if (auto fake = std::dynamic_pointer_cast<ToveFakeService>(service); fake && fake->account()) return fake->account()->name();
  return service ? service->serviceIdentifier().identifier : std::string();
}

// A view with the content inset by the standard margins.
std::shared_ptr<appkit::NSView> insetContent(const std::shared_ptr<appkit::NSView>& content) {
  return appkit::NSViewController::viewFactory()->makeConfiguredView([&](appkit::NSView& view) {
    basalt::OvSubviewArguments layout;
    // The content is pinned to the top and both sides, but the bottom gap is only a minimum of 20:
    // a taller pane leaves empty space below instead of stretching the content.
    layout.constraints = {"H:|-[self]-|", "V:|-[self]-(>=20)-|"};
    view.addSubviewWithConstraints(content, layout);
  });
}

}  // namespace

// --- Services

std::shared_ptr<appkit::NSView> DemoServicesPaneVC::makeView() {
  // The table reports its own changes too: a reload that drops the selected
  // row reports none, which must not drop the choice.
  onSelect([this](const std::shared_ptr<ToveService>& service) {
    if (service) select(service);
  });
  return makeTableScrollView();
}

std::shared_ptr<appkit::NSView> DemoServicesPaneVC::tableView_viewFor(appkit::NSTableView& table, const std::shared_ptr<ToveService>& service) {
  // Reused by the table: a reload gives each shown row its view back.
  auto row = std::dynamic_pointer_cast<ToveServiceTitleIconView>(table.makeViewWithIdentifier("service", nullptr));
  // The lookup yields nothing until the table has a view to give back. The identifier set on a new
  // row must equal the one looked up above, or no row would ever be found for reuse.
  if (!row) {
    row = appkit::make<ToveServiceTitleIconView>();
    row->setIdentifier("service");
  }
  // Set on new and reused rows alike, since a reused row still carries the title and icon of the
  // service it showed before.
  row->setTitle(demoAccountName(service));
  row->setServiceID(service->serviceIdentifier().identifier);
  return row;
}

// --- Pop-up

void DemoPopUpPaneVC::choose(const std::shared_ptr<appkit::NSObject>&) {
  // Read before anything else, so the entry shows whether the pop-up had already stored its choice
  // when it sent the action. One entry is added per action, also when nothing is chosen.
  storedAtAction.push_back(foundation::UserDefaults::standard()->string(popUpChoiceKey).value_or(""));
  auto service = popUp->selectedService();
  choiceLabel->setStringValue(service ? "Chosen: " + service->account->name() : std::string("Nothing chosen"));
}

std::shared_ptr<appkit::NSView> DemoPopUpPaneVC::makeView() {
  auto factory = viewFactory();
  popUp = PopUp::make(240);
  popUp->setIdentifier("login-services");
  popUp->setLastSelectionDefaultKey(std::string(popUpChoiceKey));
  popUp->setTarget(sharedAs<appkit::NSObject>());
  popUp->setAction("choose:");
  choiceLabel = factory->makeLabel(foundation::AnyValue("Nothing chosen"));
  choiceLabel->setIdentifier("choice");
  // A window shrunk below the pane squeezes it: the line gives way before
  // the pop-up, not whichever the solver picks.
  choiceLabel->setContentCompressionResistancePriority(749, appkit::NSLayoutConstraintOrientation::vertical);
  basalt::OvStackArguments column;
  column.identifier = "popup-pane";
  column.alignment = appkit::NSLayoutAttribute::leading;
  column.views = {popUp, choiceLabel};
  return insetContent(factory->makeVerticalStack(column));
}

// --- Credentials

std::shared_ptr<DemoCredentialsVC> DemoCredentialsVC::makeAuthViewController(const std::shared_ptr<ToveAccount>& account,
                                                                             Completion completion) {
  auto controller = appkit::make<DemoCredentialsVC>();
  controller->account = account;
  controller->completion = std::move(completion);
  return controller;
}

void DemoCredentialsVC::signIn(const std::shared_ptr<appkit::NSObject>&) {
  auto store = ToveAccountManager::shared();
  // Without a store or an account the click does nothing: the typed text stays in the field and
  // the completion is not called.
  if (!store || !account) return;
  // Copied out before the field is emptied on the next line; in the other order an empty password
  // would be stored.
  std::string typed = password->stringValue();
  password->setStringValue("");
  // The callback holds its own copy of the completion and not the controller, so it can still
  // report if the panel and this controller are gone by the time the keychain answers.
  store->setPassword(typed, account, [done = completion](const std::optional<ToveKeychain::KeychainError>& error) {
    if (!done) return;
    if (error) {
      done(foundation::Error(*error));
    } else {
      done(std::nullopt);
    }
  });
}

void DemoCredentialsVC::cancel(const std::shared_ptr<appkit::NSObject>&) {
  // The local copy keeps the callable alive while it runs, even if the call closes the panel and
  // releases this controller. With no completion set, Cancel does nothing.
  if (auto done = completion) done(foundation::Error(ToveServiceError::authenticationFailed()));
}

std::shared_ptr<appkit::NSView> DemoCredentialsVC::makeView() {
  auto factory = viewFactory();
  // The account must be set before the view is first asked for, as makeAuthViewController does. An
  // account without a keychain login shows just the "Login: " prefix.
  auto login = factory->makeLabel(foundation::AnyValue("Login: " + account->keychainAccount().value_or("")));
  login->setIdentifier("login");
  password = factory->makeSecureTextField("password");
  password->setPlaceholderString("Password");
  signInButton = factory->makePushButton("Sign In", nullptr);
  signInButton->setIdentifier("sign-in");
  signInButton->setTarget(sharedAs<appkit::NSObject>());
  signInButton->setAction("signIn:");
  cancelButton = factory->makePushButton("Cancel", nullptr);
  cancelButton->setIdentifier("cancel");
  cancelButton->setTarget(sharedAs<appkit::NSObject>());
  cancelButton->setAction("cancel:");
  basalt::OvStackArguments buttons;
  buttons.views = {cancelButton, signInButton};
  basalt::OvStackArguments column;
  column.identifier = "credentials";
  column.alignment = appkit::NSLayoutAttribute::leading;
  column.views = {login, password, std::static_pointer_cast<appkit::NSView>(factory->makeHorizontalStack(buttons))};
  return factory->makeConfiguredView([&](appkit::NSView& view) {
    basalt::OvSubviewArguments layout;
    layout.constraints = {"H:|[self]|", "V:|[self]-(>=0)-|"};
    auto stack = factory->makeVerticalStack(column);
    // The panel pulls the credentials to its trailing edge at 250: the
    // column hugs less, so it takes the panel's width, and the password
    // field takes the column's (a leading column stretches nothing).
    stack->setHuggingPriority(249, appkit::NSLayoutConstraintOrientation::horizontal);
    view.addSubviewWithConstraints(stack, layout);
    // The field is at least 240 wide and otherwise as wide as the column, so a wider panel widens
    // both together.
    password->widthAnchor()->constraintGreaterThanOrEqualToConstant(240)->setActive(true);
    password->widthAnchor()->constraintEqualToAnchor(stack->widthAnchor())->setActive(true);
  });
}

// --- Window

std::shared_ptr<OvPreferencesWindowController> makeDemoPreferences() {
  using Pane = OvPreferencesWindowController::Pane;
  auto controller = appkit::make<OvPreferencesWindowController>();
  controller->setPrefPanes({
      Pane(ToveAccountsVC::staticClass(), "accounts", "Accounts", std::nullopt,
           appkit::NSImage::withIconName("system-users-symbolic", {24, 24})),
      Pane(DemoServicesPaneVC::staticClass(), "services", "Services", std::nullopt,
           appkit::NSImage::withIconName("network-server-symbolic", {24, 24})),
      Pane(DemoPopUpPaneVC::staticClass(), "popup", "Pop-up", std::nullopt,
           appkit::NSImage::withIconName("view-list-symbolic", {24, 24}), false),
  });
  return controller;
}

void useDemoAuthPanels() {
  ToveAuthPanelWC::register_<LoginKind>(ToveAuthViewControllerClass::of<DemoCredentialsVC>());
  ToveServiceManager::shared()->authenticationProvider = ToveAuthPanelWC::authenticationProvider();
}

}  // namespace tove::demo
