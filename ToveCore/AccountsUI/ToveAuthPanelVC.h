#pragma once
// ToveAuthPanelVC: the content of an authentication panel: the service's
// icon (else the application's), a message naming the account, the
// embedded credentials controller, and "Disable Account" and "Go Offline".
// Without a credentials controller it makes no view. Main thread only.

#include <functional>
#include <memory>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "ToveCore/Accounts/ToveService.h"
#include "ToveCore/AccountsUI/ToveAuthViewControllerType.h"

namespace tove {

class ToveAuthPanelVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(ToveAuthPanelVC, basalt::OvViewControllerBase)

  static std::shared_ptr<ToveAuthPanelVC> make(const std::shared_ptr<ToveService>& service,
                                               const std::shared_ptr<ToveAccount>& account,
                                               const ToveAuthViewControllerClass& authViewControllerType,
                                               std::function<void()> onDone);

  std::shared_ptr<appkit::NSViewController> authVC;
  // Closes the panel.
  std::function<void()> onDone;
  std::shared_ptr<ToveService> service;
  std::shared_ptr<ToveAccount> account;

  // "The account NAME requested authentication. ..." ("???" without one).
  std::string message() const;

  // Stops the service, deactivates the account, closes.
  void disableAccount(const std::shared_ptr<appkit::NSObject>& sender);
  // Closes; the service and the account stay as they are.
  void goOffline(const std::shared_ptr<appkit::NSObject>& sender);
  // The credentials controller is done: close, then (without an error)
  // restart the service so it connects with the new credentials.
  void authenticationDidFinish(const std::optional<foundation::Error>& error);

  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  void finish();
};

}  // namespace tove
