#pragma once
// The base of HTTP services that log in with the account's password from
// the keychain: resume goes to connecting, fetches the password through the
// account store and runs the kind's connect step; network, wake and
// foreground bring a service that failed back online, sleep and background
// take an online one offline.
//
// An account edit restarts the service only when the account's
// configuration or password differs from what the service last connected
// with.
//
// Every go-online attempt has a number. The password callback acts only for
// the latest attempt while the service is still connecting: a service that
// was stopped (or dropped by its manager) meanwhile, or that started a newer
// attempt, does not connect with it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ToveCore/Accounts/PropertyListEquality.h"
#include "ToveCore/Accounts/ToveAccountConfigKeys.h"
#include "ToveCore/Accounts/ToveHTTPService.h"

namespace tove {

template <class Account>
class ToveBasicHTTPService : public ToveHTTPService<Account> {
  using Base = ToveHTTPService<Account>;

 public:
  using Base::Base;

  // Runs once the new service is shared, at the end of its construction.
  virtual void didInitialize() {}

  virtual void resume() {
    if (std::holds_alternative<ToveServiceState::suspended>(this->state().value)) {
      this->log->log("Resume:", *this);
      goOnline();
    } else {
      this->log->warn("attempt to resume a running service:", *this);
    }
  }
  virtual void stop() {
    this->log->log("Stop:", *this);
    this->setState(ToveServiceState::suspended{});
  }
  // The kind's connect step, on the main queue: the state it ends in.
  virtual ToveServiceState connect(const std::string&) {
    return ToveServiceState::offline{foundation::Date::now(), ToveServiceError::notImplemented()};
  }

  bool onAccountChange(const std::shared_ptr<ToveAccount>& changed) override {
    if (changed.get() != static_cast<ToveAccount*>(this->account.get())) {
      this->log->error("serviceAccountChange, old:", this->account, "new:", changed);
      return false;
    }
    if (!std::dynamic_pointer_cast<Account>(changed)) {
      this->log->error("invalid account type:", changed, "expected:", foundation::typeName<Account>());
      return false;
    }
    if (!changed->keychainAccount()) return false;
    if (std::holds_alternative<ToveServiceState::suspended>(this->state().value)) {
      this->log->log("not activating suspended service on account change:", changed);
      return false;
    }
    // The manager asks on every change of the store: a service whose
    // account is as it connected with stays as it is, and so does a refusal
    // of its credentials that the user answered with Cancel.
    if (!accountChangedSinceConnecting()) return false;
    if (this->isOnline()) this->goOffline(std::nullopt);
    goOnline();
    return true;
  }

  void reachabilityChanged(bool) override {
    const auto* error = this->offlineError();
    if (!error) return;
    if (error->kind() == ToveServiceError::Case::authenticationFailed) {
      this->log->log("reachability changed, but we are in auth-mode ...");
      return;
    }
    goOnline();
  }
  void computerDidWake() override {
    if (isRetryable()) {
      this->log->log("service computer-awake, attempt to go online.");
      goOnline();
    } else if (std::holds_alternative<ToveServiceState::connecting>(this->state().value)) {
      this->log->log("service computer-awake, connecting state?");
    }
  }
  void enterForeground() override {
    if (!isRetryable()) return;
    this->log->log("service enter-fg, attempt to go online.");
    goOnline();
  }
  void enterBackground() override {
    if (this->isOnline()) this->goOffline(ToveServiceError::applicationInBackground());
  }

 protected:
  void goOnline() {
    const std::uint64_t attempt = ++goOnlineAttempt_;
    connectedConfiguration_ = withoutStamp(this->account->configuration());
    connectedPasswordGeneration_.reset();
    this->setState(ToveServiceState::connecting{foundation::Date::now()});
    if (!this->account->keychainAccount()) {
      this->log->error("missing keychainAccount in:", this->account);
      this->setState(ToveServiceState::offline{foundation::Date::now(), ToveServiceError::missingResult()});
      return;
    }
    auto store = this->serviceManager->accountManager;
    if (!store) {
      this->log->error("missing account manager in:", *this->serviceManager);
      this->setState(ToveServiceState::offline{foundation::Date::now(), ToveServiceError::missingResult()});
      return;
    }
    // The callback keeps the service and the account.
    auto keep = this->toveService();
    store->password(this->account, [this, keep, store, account = this->account, attempt](const std::optional<std::string>& password) {
      passwordDidArrive(password, attempt, store->passwordGeneration(*account));
    });
  }

  void passwordDidArrive(const std::optional<std::string>& password, std::uint64_t attempt, std::uint64_t generation) {
    if (attempt != goOnlineAttempt_ || !std::holds_alternative<ToveServiceState::connecting>(this->state().value)) {
      this->log->trace("dropping the password of an outdated connection attempt:", *this);
      return;
    }
    connectedPasswordGeneration_ = generation;
    if (password && !password->empty()) {
      this->setState(connect(*password));
    } else {
      this->log->error("could not retrieve password for:", this->account);
      this->setState(ToveServiceState::offline{foundation::Date::now(), ToveServiceError::invalidConnectInfo(this->account)});
    }
  }

 private:
  // Offline with an error other than a refusal of the credentials.
  bool isRetryable() const {
    const auto* error = this->offlineError();
    return error && error->kind() != ToveServiceError::Case::authenticationFailed;
  }

  static foundation::AnyDictionary withoutStamp(foundation::AnyDictionary configuration) {
    configuration.erase(ToveAccountConfigKeys::lastModified);
    return configuration;
  }
  // Whether the account's configuration (its modification stamp aside) or
  // its password differs from what the last connection attempt used. An
  // attempt still waiting for its password reads the current one.
  bool accountChangedSinceConnecting() const {
    if (!connectedConfiguration_ || !propertyListsEqual(withoutStamp(this->account->configuration()), *connectedConfiguration_)) {
      return true;
    }
    auto store = this->serviceManager->accountManager;
    return store && connectedPasswordGeneration_ && store->passwordGeneration(*this->account) != *connectedPasswordGeneration_;
  }

  std::uint64_t goOnlineAttempt_ = 0;
  // What the last connection attempt started with; none before the first.
  std::optional<foundation::AnyDictionary> connectedConfiguration_;
  std::optional<std::uint64_t> connectedPasswordGeneration_;
};

}  // namespace tove
