#pragma once
// The smallest complete service kind: an account that holds a name and needs
// no password, and a service that goes online when started, suspends when
// stopped and only logs the other events. Its identifier is "FAKE" unless
// changed.

#include <memory>
#include <string>

#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Accounts/ToveService.h"

namespace tove {

class FakeAccount : public ToveAccount {
 public:
  FakeAccount(foundation::UUID uuid, ToveServiceID serviceIdentifier, std::string name)
      : name_(std::move(name)), serviceIdentifier_(std::move(serviceIdentifier)), uuid_(uuid) {}
  // The name is the configuration's "name" when that is a text, else empty.
  static std::shared_ptr<FakeAccount> withUUID(const foundation::UUID& uuid, const ToveServiceID& serviceIdentifier,
                                               const foundation::AnyDictionary& configuration);
  // A new random UUID.
  static std::shared_ptr<FakeAccount> withName(std::string name, ToveServiceID serviceIdentifier);

  std::string name() const override { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  ToveServiceID serviceIdentifier() const override { return serviceIdentifier_; }
  void setServiceIdentifier(ToveServiceID identifier) { serviceIdentifier_ = std::move(identifier); }
  foundation::UUID uuid() const override { return uuid_; }
  // Never a password.
  std::optional<std::string> keychainAccount() const override { return std::nullopt; }
  // {"name": name}
  foundation::AnyDictionary configuration() const override;
  // Reads "name" only; a missing or non-text name is the empty one.
  bool applyConfiguration(const foundation::AnyDictionary& configuration) override;

 private:
  std::string name_;
  ToveServiceID serviceIdentifier_;
  const foundation::UUID uuid_;
};

class ToveFakeService : public ToveServiceKind<ToveFakeService> {
 public:
  // "FAKE" until set; accounts made afterwards carry the new one.
  static ToveServiceID serviceIdentifier();
  static void setServiceIdentifier(ToveServiceID identifier);
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration);

  // Takes an account of any class; the manager is not kept.
  ToveFakeService(std::shared_ptr<ToveAccount> account, std::shared_ptr<ToveServiceManager> manager);

  // Always false, whatever the state.
  bool isOnline() const override { return false; }
  ToveServiceState state() const override { return state_; }
  void setState(ToveServiceState state) { state_ = std::move(state); }
  const std::shared_ptr<ToveAccount>& account() const { return account_; }
  void setAccount(std::shared_ptr<ToveAccount> account) { account_ = std::move(account); }

  void start() override;
  void stop() override;
  void reachabilityChanged(bool reachable) override;
  void computerWillSleep() override;
  void computerDidWake() override;
  bool onAccountChange(const std::shared_ptr<ToveAccount>& account) override;

 private:
  std::shared_ptr<ToveAccount> account_;
  ToveServiceState state_;
};

}  // namespace tove
