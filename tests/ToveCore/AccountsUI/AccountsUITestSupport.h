#pragma once
// What the accounts user-interface tests share: a service kind that holds
// its account (for editors), a store shared as ToveAccountManager::shared()
// with a memory keychain, registries emptied around each test, and small
// editor and creator controllers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/ToveServiceBase.h"
#include "ToveCore/AccountsUI/ToveAccountEditorVCBase.h"
#include "ToveCore/AccountsUI/ToveAccountsVC.h"
#include "ToveCore/AccountsUI/ToveNewAccountVC.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"

namespace tove::testing {

// The held kind's accounts: a class of their own, as a real kind has.
class HeldAccount : public TestAccount {
 public:
  using TestAccount::TestAccount;
};

// A kind whose services hold their account and may carry an icon.
class HeldService : public TestService<HeldService>, public ToveAccountHoldingObject<HeldAccount> {
 public:
  using TestService::TestService;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.held"); }
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    return std::make_shared<HeldAccount>(serviceIdentifier(), uuid, configuration, true);
  }
  std::shared_ptr<HeldAccount> heldAccount() const override { return std::dynamic_pointer_cast<HeldAccount>(account); }
  std::shared_ptr<appkit::NSImage> icon() const override { return ownIcon; }
  std::shared_ptr<appkit::NSImage> ownIcon;
};

// Records the editor hooks as texts.
class RecordingEditor : public ToveAccountEditorVCBase<HeldService> {
  APPKIT_CLASS(RecordingEditor, ToveAccountEditorVCBase<HeldService>)
  void clearAccount() override {
    ToveAccountEditorVCBase::clearAccount();
    calls.push_back("clear");
  }
  void representedAccountDidChange(const std::shared_ptr<HeldAccount>& account) override {
    ToveAccountEditorVCBase::representedAccountDidChange(account);
    calls.push_back("account:" + account->name());
  }
  void serviceDidChange(const std::shared_ptr<HeldAccount>& account, const std::shared_ptr<HeldService>& service) override {
    ToveAccountEditorVCBase::serviceDidChange(account, service);
    calls.push_back("service:" + account->name());
  }
  std::vector<std::string> calls;
};

// A creator that creates "Made" accounts of the held kind on request.
class DemoCreator : public basalt::OvViewControllerBase, public ToveAccountCreatorVCType {
  APPKIT_CLASS(DemoCreator, basalt::OvViewControllerBase)
  void onCreateAccount(ToveAccountCallback callback) override { created = std::move(callback); }
  std::shared_ptr<ToveAccount> create(const std::string& name) {
    auto account = ToveAccountManager::shared()->createAccount({{"name", foundation::AnyValue(name)}},
                                                              HeldService::serviceIdentifier(), true);
    if (created) created(account);
    return account;
  }
  ToveAccountCallback created;
};

// A creator that offers no creator contract.
class MuteCreator : public basalt::OvViewControllerBase {
  APPKIT_CLASS(MuteCreator, basalt::OvViewControllerBase)
};

// A service of the kind for a new account of that name (not in the store),
// in the given state, added to the shared manager (which announces the set).
template <class Kind>
std::shared_ptr<Kind> addTestService(const std::string& name,
                                     ToveServiceState state = ToveServiceState::online{foundation::Date::now()}) {
  auto account = Kind::make(foundation::UUID(), {{"name", foundation::AnyValue(name)}});
  auto service = std::make_shared<Kind>(account, ToveServiceManager::shared());
  service->setState(std::move(state));
  ToveServiceManager::shared()->addService(service, account);
  return service;
}

class AccountsUIFixture : public AccountLayerTest {
 protected:
  void SetUp() override {
    AccountLayerTest::SetUp();
    ToveServiceManager::shared()->registerServiceTypes({ToveServiceType::of<HeldService>()});
    foundation::UserDefaults::standard()->set(foundation::AnyValue("ui_"), "ToveAccountsStorePrefix");
    store()->resume();
    ToveAccountManager::setShared(store());
    ToveAccountsVCBase::editorVCTypes().clear();
    ToveAccountsVCBase::creatorVCTypes().clear();
  }
  void TearDown() override {
    ToveAccountsVCBase::editorVCTypes().clear();
    ToveAccountsVCBase::creatorVCTypes().clear();
    ToveAccountManager::setShared(nullptr);
    AccountLayerTest::TearDown();
  }
  std::shared_ptr<ToveAccount> create(const std::string& name, const ToveServiceID& kind = HeldService::serviceIdentifier(),
                                      bool localOnly = true) {
    auto account = store()->createAccount({{"name", foundation::AnyValue(name)}}, kind, localOnly);
    EXPECT_TRUE(account) << name;
    return account;
  }
  // Only the given service kinds stay registered.
  void keepServiceTypes(const std::vector<ToveServiceID>& kinds) {
    auto& types = ToveServiceManager::shared()->serviceTypes;
    std::erase_if(types, [&](const auto& entry) { return std::find(kinds.begin(), kinds.end(), entry.first) == kinds.end(); });
  }
  static std::vector<std::string> names(const std::vector<std::shared_ptr<ToveAccount>>& accounts) {
    std::vector<std::string> out;
    for (const auto& account : accounts) out.push_back(account ? account->name() : "nil");
    return out;
  }
};

}  // namespace tove::testing
