/*
 * Opens at most one authentication panel per account and routes later requests to it. A request
 * looks up the credentials controller registered for the service's identifier, builds a window
 * around it and records that window under the account's UUID. Provider and panel then hold each
 * other strongly, and closing the window breaks that cycle. Controllers must be registered before
 * a request arrives, because the lookup happens once per new panel.
 */
#include "ToveCore/AccountsUI/ToveAuthPanelWC.h"

#include "Basalt/console/Logger.h"
#include "ToveCore/AccountsUI/ToveAuthPanelVC.h"

namespace tove {

APPKIT_DEFINE_CLASS(ToveAuthPanelWC, basalt::OvWindowController)

std::unordered_map<std::string, ToveAuthViewControllerClass>& ToveAuthPanelWC::authViewControllerTypes() {
  // Allocated once and never deleted, so the registry stays usable while other statics are
  // destroyed at exit.
  static auto* types = new std::unordered_map<std::string, ToveAuthViewControllerClass>();
  return *types;
}

void ToveAuthPanelWC::register_(const ToveAuthViewControllerClass& type, const std::string& serviceIdentifier) {
  authViewControllerTypes()[serviceIdentifier] = type;
}

std::shared_ptr<ToveAuthPanelWC> ToveAuthPanelWC::makePanel(const std::shared_ptr<ToveService>& service,
                                                            const std::shared_ptr<ToveAccount>& account) {
  const auto& types = authViewControllerTypes();
  // A null service takes the same way out as an unregistered identifier.
  auto found = service ? types.find(service->serviceIdentifier().identifier) : types.end();
  if (found == types.end()) return nullptr;
  auto panel = appkit::make<ToveAuthPanelWC>();
  panel->setTitle("Authentication for Account " + (account ? account->name() : std::string()));
  // The panel owns its content and the content owns this closure, so a strong capture would keep
  // both alive after closing.
  std::weak_ptr<ToveAuthPanelWC> weak = panel;
  auto content = ToveAuthPanelVC::make(service, account, found->second, [weak] {
    if (auto self = weak.lock()) self->close();
  });
  panel->setContentViewController(content);
  if (auto window = panel->window()) window->setLevel(appkit::NSModalPanelWindowLevel);
  return panel;
}

std::shared_ptr<ToveServiceAuthenticationProvider> ToveAuthPanelWC::authenticationProvider() {
  static auto* provider = new std::shared_ptr<AuthenticationProvider>(std::make_shared<AuthenticationProvider>());
  return *provider;
}

std::shared_ptr<ToveAuthPanelVC> ToveAuthPanelWC::panelVC() {
  return std::dynamic_pointer_cast<ToveAuthPanelVC>(contentViewController());
}

void ToveAuthPanelWC::setup() {
  OvWindowController::setup();
  setDefaultWindowContentSize({680, 660});
  setTitle("Authentication");
}

appkit::NSWindowStyleMask ToveAuthPanelWC::windowStyleMask() const {
  return OvWindowController::windowStyleMask() & ~appkit::NSWindowStyleMask{0x4000};
}

void ToveAuthPanelWC::windowWillClose(const appkit::NSNotification& notification) {
  OvWindowController::windowWillClose(notification);
  // The entry may hold the last reference: keep this controller to the end.
  auto self = sharedAs<ToveAuthPanelWC>();
  // Both fields are set only by authenticate, so a panel straight from makePanel has no entry to
  // erase.
  if (provider && account) provider->runningAuthentications.erase(account->uuid());
  provider = nullptr;
  account = nullptr;
}

void ToveAuthPanelWC::AuthenticationProvider::authenticate(const std::shared_ptr<ToveService>& service,
                                                            const std::shared_ptr<ToveAccount>& account) {
  if (!account) return;
  const foundation::UUID key = account->uuid();
  if (auto running = runningAuthentications.find(key); running != runningAuthentications.end()) {
    auto panel = running->second;
    // A later success restarts the service that asked last.
    if (auto content = panel->panelVC(); content && service) content->service = service;
    panel->showWindow(nullptr);
    return;
  }
  auto panel = makePanel(service, account);
  if (!panel) {
    basalt::console::error("could no create auth panel for account:", account);
    return;
  }
  // Both fields must be in place before the window shows, since windowWillClose needs them to find
  // the entry.
  panel->provider = shared_from_this();
  panel->account = account;
  runningAuthentications[key] = panel;
  panel->showWindow(nullptr);
}

}  // namespace tove
