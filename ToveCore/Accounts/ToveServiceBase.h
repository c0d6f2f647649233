#pragma once
// The base of service kinds: holds the service's account (typed as the
// kind's own account class), its manager, a logger and the state; reports
// every change of the state's case to the manager; owns going offline, the
// reaction to sleep, the request for authentication when credentials fail,
// the paths of the account's folders, a description and identity equality.
// Everything else is a hook for subclasses.
//
// The base does not adopt ToveService itself: a kind does, by deriving from
// ToveServiceAdoption<Kind, Base>, which hands the interface's requirements
// to the base's versions. Where the base needs the interface it checks at
// run time, and logs when a subclass forgot it.
//
// An account class used here offers
//   static std::shared_ptr<Account> withUUID(const foundation::UUID&, const ToveServiceID&,
//                                            const foundation::AnyDictionary&);  // none when unusable

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "Basalt/Foundation/SmartDescription.h"
#include "Basalt/console/Logger.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TypeName.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveService.h"
#include "ToveCore/Accounts/ToveServiceError.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/Accounts/ToveServiceState.h"

namespace tove {

// An object that holds an account of a known class.
template <class A>
class ToveAccountHoldingObject {
 public:
  using AccountType = A;
  virtual ~ToveAccountHoldingObject() = default;
  virtual std::shared_ptr<A> heldAccount() const = 0;
};

template <class Account>
class ToveServiceBase : public ToveAccountHoldingObject<Account>, public basalt::SmartDescription {
  static_assert(std::is_base_of_v<ToveAccount, Account>, "the account type of a service adopts ToveAccount");

 public:
  // Throws unsupportedAccountType for an account of another class.
  ToveServiceBase(const std::shared_ptr<ToveAccount>& anyAccount, const std::shared_ptr<ToveServiceManager>& manager)
      : log(basalt::ModuleLogger::named("S")) {
    auto typed = std::dynamic_pointer_cast<Account>(anyAccount);
    if (!typed) throw ToveServiceError::unsupportedAccountType(anyAccount);
    account = std::move(typed);
    serviceManager = manager;
  }
  ~ToveServiceBase() override = default;

  std::shared_ptr<Account> heldAccount() const override { return account; }

  // The account's folders, through the manager's account store; none while
  // the manager is inactive.
  virtual std::optional<foundation::URL> cachesDirectoryURL() const {
    if (!serviceManager || !serviceManager->accountManager) return std::nullopt;
    return serviceManager->accountManager->cachesDirectoryURL(*account);
  }
  virtual std::optional<foundation::URL> supportDirectoryURL() const {
    if (!serviceManager || !serviceManager->accountManager) return std::nullopt;
    return serviceManager->accountManager->accountSupportDirectoryURL(*account);
  }

  ToveServiceState state() const { return state_; }
  // A change of case is logged and reported; a new date or error alone is not.
  void setState(ToveServiceState newState) {
    ToveServiceState old = std::exchange(state_, std::move(newState));
    if (old == state_) return;
    basalt::console::trace("SERVICE STATE CHANGED:", *this);
    reportStateChange();
  }

  virtual std::shared_ptr<appkit::NSImage> icon() const { return nullptr; }

  virtual void reportStateChange() {
    auto service = toveService();
    if (!service) {
      log->error("service is not marked as ToveService:", *this);
      return;
    }
    serviceManager->emitChange(service);
  }

  virtual bool isOnline() const { return state_.isOnline(); }

  // The state becomes offline with the error unless it is offline already,
  // in which case it keeps its date and first error.
  virtual void goOffline(const std::optional<ToveServiceError>& error) {
    if (const auto* offline = std::get_if<ToveServiceState::offline>(&state_.value)) {
      if (!error) {
        log->log("store is already offline:", *this);
      } else {
        log->log("already offline:", offline->error, "\n  new error:", *error);
      }
      return;
    }
    if (error) log->log("going offline after error:", *error, *this);
    willGoOffline();
    setState(ToveServiceState::offline{foundation::Date::now(), error});
    didGoOffline();
  }

  virtual void computerWillSleep() {
    if (isOnline()) goOffline(ToveServiceError::computerTurnedOff());
  }
  virtual void computerDidWake() {}
  virtual void enterForeground() {}
  virtual void enterBackground() {}
  virtual void willGoOffline() {}
  // Main queue: a refusal of the credentials asks for authentication.
  virtual void didGoOffline() {
    const auto* error = offlineError();
    if (error && error->kind() == ToveServiceError::Case::authenticationFailed) requestAuthentication();
  }
  virtual void requestAuthentication() {
    auto service = toveService();
    if (!service || !serviceManager || !serviceManager->authenticationProvider) return;
    serviceManager->authenticationProvider->authenticate(service, account);
  }
  virtual void reachabilityChanged(bool reachable) {
    log->log(isOnline() ? "online, reachability changed:" : "offline, reachability changed:", reachable);
  }
  virtual void becomeInteractive() {}
  virtual void resignInteractive() {}
  virtual bool onAccountChange(const std::shared_ptr<ToveAccount>&) {
    log->warn("service needs to override onAccountChange(_:)!", *this);
    return false;
  }

  void appendToDescription(std::string& text) const override {
    text += " " + state_.description() + " " + account->description();
  }

  // Identity: true only for this very object.
  template <class T>
  bool isEqual(const T* other) const {
    return other && dynamic_cast<const void*>(other) == dynamic_cast<const void*>(this);
  }

  // An account of the kind C from its stored configuration; C must adopt
  // ToveService.
  template <class C>
  static std::shared_ptr<ToveAccount> makeAccount(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    if constexpr (std::is_base_of_v<ToveService, C>) {
      return Account::withUUID(uuid, C::serviceIdentifier(), configuration);
    } else {
      basalt::console::error("ServiceBase subclass does not implement ToveService", foundation::typeName<C>());
      return nullptr;
    }
  }

  std::shared_ptr<basalt::Logger> log;
  std::shared_ptr<Account> account;
  std::shared_ptr<ToveServiceManager> serviceManager;

 protected:
  // This object as a ToveService, when its class adopts the interface.
  virtual ToveService* adoptedService() { return nullptr; }
  std::shared_ptr<ToveService> toveService() {
    auto* service = adoptedService();
    return service ? service->weak_from_this().lock() : nullptr;
  }
  // The error of the offline state, if any.
  const ToveServiceError* offlineError() const {
    const auto* offline = std::get_if<ToveServiceState::offline>(&state_.value);
    return offline && offline->error ? &*offline->error : nullptr;
  }

 private:
  ToveServiceState state_;
};

// Adopts ToveService for the kind `Kind` built on a service base class:
//   class MyService : public ToveServiceAdoption<MyService, ToveBasicHTTPService<MyAccount>> { … };
// The kind adds its static serviceIdentifier(), start() and stop().
template <class Kind, class Base>
class ToveServiceAdoption : public Base, public ToveService {
 public:
  using Base::Base;

  const ToveServiceType& serviceType() const override { return *ToveServiceType::of<Kind>(); }
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    return Base::template makeAccount<Kind>(uuid, configuration);
  }

  bool isOnline() const override { return Base::isOnline(); }
  ToveServiceState state() const override { return Base::state(); }
  void becomeInteractive() override { Base::becomeInteractive(); }
  void resignInteractive() override { Base::resignInteractive(); }
  std::shared_ptr<appkit::NSImage> icon() const override { return Base::icon(); }
  bool onAccountChange(const std::shared_ptr<ToveAccount>& changed) override { return Base::onAccountChange(changed); }
  void reachabilityChanged(bool reachable) override { Base::reachabilityChanged(reachable); }
  void computerDidWake() override { Base::computerDidWake(); }
  void computerWillSleep() override { Base::computerWillSleep(); }
  void enterForeground() override { Base::enterForeground(); }
  void enterBackground() override { Base::enterBackground(); }
  std::string description() const override { return Base::description(); }

 protected:
  ToveService* adoptedService() override { return this; }
};

}  // namespace tove
