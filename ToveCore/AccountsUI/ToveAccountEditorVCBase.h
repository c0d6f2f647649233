#pragma once
// ToveAccountEditorVCBase<S>: the plumbing every account editor of the
// service kind S shares. The edited account is the represented object when
// it is an account of S's account type; the editor hears of it through its
// hooks (representedAccountDidChange, clearAccount) and, while it is on
// screen, of changes of that very account's running service
// (serviceDidChange). Its lines go to the "AE" module logger.
//
// S is a service class that holds its account (ToveAccountHoldingObject).
// Only concrete editors are registered classes: a subclass declares
// APPKIT_CLASS(Editor, tove::ToveAccountEditorVCBase<S>) and registers with
// the accounts list. Main thread only.

#include <memory>
#include <optional>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/Foundation/FileManager.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveServiceBase.h"
#include "ToveCore/Accounts/ToveServiceManager.h"

namespace tove {

template <class S>
class ToveAccountEditorVCBase : public basalt::OvViewControllerBase {
 public:
  using AccountType = typename S::AccountType;

  ToveAccountEditorVCBase() = default;
  ~ToveAccountEditorVCBase() override { stopListening(); }

  const std::shared_ptr<basalt::ModuleLogger> log = basalt::ModuleLogger::named("AE");
  const std::shared_ptr<ToveAccountManager> accountManager = ToveAccountManager::shared();
  const std::shared_ptr<ToveServiceManager> serviceManager = ToveServiceManager::shared();
  std::shared_ptr<basalt::ListenerType> serviceListener;

  virtual std::shared_ptr<AccountType> account() const {
    return std::dynamic_pointer_cast<AccountType>(representedObject().template object<ToveAccount>());
  }
  // The running service of the account, when it is an S.
  virtual std::shared_ptr<S> service() const {
    auto account = this->account();
    if (!account) return nullptr;
    return std::dynamic_pointer_cast<S>(serviceManager->serviceForAccount(account, false));
  }
  virtual bool isActive() const {
    auto account = this->account();
    return account && accountManager->isActive(*account);
  }
  virtual bool isLocalOnly() const {
    auto account = this->account();
    return account && accountManager->isLocalOnly(*account);
  }
  virtual std::optional<foundation::URL> cachesDirectoryURL() const {
    auto account = this->account();
    if (!account) return std::nullopt;
    return accountManager->supportDirectoryURL(*account, "Caches", foundation::SearchPathDirectory::cachesDirectory);
  }
  virtual std::optional<foundation::URL> accountSupportDirectoryURL() const {
    auto account = this->account();
    if (!account) return std::nullopt;
    return accountManager->supportDirectoryURL(*account, "AccountSupport",
                                               foundation::SearchPathDirectory::applicationSupportDirectory);
  }
  virtual void activateAccount() {
    if (auto account = this->account()) accountManager->activateAccount(account);
  }
  virtual void deactivateAccount() {
    if (auto account = this->account()) accountManager->deactivateAccount(account);
  }

  // Hooks for editors; the base only logs.
  virtual void clearAccount() { log->log("clear"); }
  virtual void representedAccountDidChange(const std::shared_ptr<AccountType>& account) { log->log("changed:", account); }
  virtual void serviceDidChange(const std::shared_ptr<AccountType>& account, const std::shared_ptr<S>& service) {
    log->log("changed:\n  ", account, "\n  ", service);
  }

  virtual void setActive(bool active) {
    if (active) {
      activateAccount();
    } else {
      deactivateAccount();
    }
  }

  // Passes on only the events after which the edited account's own running
  // service is an S holding that very account object.
  virtual void serviceManagerDidChange(const std::shared_ptr<ToveServiceManager>&, const std::shared_ptr<ToveService>&) {
    auto account = this->account();
    if (!account) return;
    auto service = this->service();
    if (!service || service->heldAccount() != account) return;
    serviceDidChange(account, service);
  }

  void representedObjectDidChange(const foundation::AnyValue& previous, const foundation::AnyValue& object) override {
    OvViewControllerBase::representedObjectDidChange(previous, object);
    if (auto account = std::dynamic_pointer_cast<AccountType>(object.template object<ToveAccount>())) {
      representedAccountDidChange(account);
    } else {
      clearAccount();
    }
  }

  void willAppear() override {
    OvViewControllerBase::willAppear();
    if (serviceListener) return;
    std::weak_ptr<ToveAccountEditorVCBase> weak = this->template sharedAs<ToveAccountEditorVCBase>();
    serviceListener = serviceManager->onChange(
        [weak](const std::shared_ptr<ToveServiceManager>& manager, const std::shared_ptr<ToveService>& service) {
          if (auto self = weak.lock()) self->serviceManagerDidChange(manager, service);
        });
  }

  void didDisappear() override {
    OvViewControllerBase::didDisappear();
    stopListening();
  }

 private:
  void stopListening() {
    if (serviceListener) serviceManager->removeListener(serviceListener);
    serviceListener = nullptr;
  }
};

}  // namespace tove
