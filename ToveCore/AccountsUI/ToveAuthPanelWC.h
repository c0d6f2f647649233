#pragma once
// ToveAuthPanelWC: the window of one account's authentication panel, and
// the provider the service manager asks when a service's credentials were
// refused (authenticationProvider). The provider keeps one open panel per
// account UUID: a repeated request fronts that panel and hands it the
// service that asked now (the manager may have replaced the account's
// service meanwhile). A panel's entry goes when its window closes, however
// it closes; the next request makes a new one.
//
// Credentials controllers are registered per service identifier; a kind
// without one gets no panel (an error line, the service stays offline).
// The panel's level is the modal-panel level, kept in the model only: GTK
// has no window levels, and showing the panel presents it. Main thread only.

#include <memory>
#include <string>
#include <unordered_map>

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "Platform/Foundation/UUID.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/ToveAuthViewControllerType.h"

namespace tove {

class ToveAuthPanelVC;

class ToveAuthPanelWC : public basalt::OvWindowController {
  APPKIT_CLASS(ToveAuthPanelWC, basalt::OvWindowController)

  class AuthenticationProvider;

  // --- Registry of credentials controllers, by service identifier; a
  // later registration for an identifier replaces the earlier.
  static std::unordered_map<std::string, ToveAuthViewControllerClass>& authViewControllerTypes();
  static void register_(const ToveAuthViewControllerClass& type, const std::string& serviceIdentifier);
  template <class Service>
  static void register_(const ToveAuthViewControllerClass& type) {
    register_(type, Service::serviceIdentifier().identifier);
  }

  // A panel (not shown) for the service's account; none when the service's
  // kind has no registered credentials controller.
  static std::shared_ptr<ToveAuthPanelWC> makePanel(const std::shared_ptr<ToveService>& service,
                                                    const std::shared_ptr<ToveAccount>& account);
  // The one provider, made on first use.
  static std::shared_ptr<ToveServiceAuthenticationProvider> authenticationProvider();

  std::shared_ptr<AuthenticationProvider> provider;
  std::shared_ptr<ToveAccount> account;

  // The content controller, once the window has one.
  std::shared_ptr<ToveAuthPanelVC> panelVC();

  void setup() override;
  appkit::NSWindowStyleMask windowStyleMask() const override;
  void windowWillClose(const appkit::NSNotification& notification) override;
};

class ToveAuthPanelWC::AuthenticationProvider : public ToveServiceAuthenticationProvider,
                                               public std::enable_shared_from_this<AuthenticationProvider> {
 public:
  void authenticate(const std::shared_ptr<ToveService>& service, const std::shared_ptr<ToveAccount>& account) override;

  std::unordered_map<foundation::UUID, std::shared_ptr<ToveAuthPanelWC>> runningAuthentications;
};

}  // namespace tove
