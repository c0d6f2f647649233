#pragma once
// What the tests of the account layer share: a log that keeps every line,
// two service kinds (alpha with a password, beta without), a store set up
// with them, and a way to let queued work finish.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/Operation.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/PropertyListEquality.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveService.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/Accounts/ToveSyncKVSAccountsOperation.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestSupport.h"

namespace tove::testing {

struct LogLine {
  basalt::LogLevel level;
  std::string module;   // "AM", "KC", … or "" for the global logger
  std::string message;  // without the module prefix
  std::vector<std::string> values;
};

// The lines of a recording logger installed as the global logger at first
// use, before any module logger of the layer is made, so every module line
// arrives there.
class TestLog {
 public:
  static TestLog& shared() {
    static TestLog* log = new TestLog();
    return *log;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    recorder_->take();
    kept_.clear();
  }
  std::vector<LogLine> lines() {
    std::lock_guard lock(mutex_);
    for (auto& line : recorder_->take()) kept_.push_back(split(std::move(line)));
    return kept_;
  }
  // The lines of one module (or of the global logger, ""), with a message.
  std::vector<LogLine> find(const std::string& module, const std::string& message) {
    std::vector<LogLine> found;
    for (const auto& line : lines()) {
      if (line.module == module && line.message == message) found.push_back(line);
    }
    return found;
  }
  // "LEVEL module: message value value" of every line, for failure output.
  std::string dump() {
    std::string text;
    for (const auto& line : lines()) {
      text += std::string(line.level.description()) + " " + line.module + ": " + line.message;
      for (const auto& value : line.values) text += " " + value;
      text += "\n";
    }
    return text;
  }

 private:
  TestLog() : recorder_(std::make_shared<wendaro::testing::RecordingLogger>()) { basalt::setGlobalLogger(recorder_); }

  // A module line is the name, ": " and blanks up to the widest name.
  static LogLine split(wendaro::testing::RecordingLogger::Line recorded) {
    LogLine line{recorded.level, "", std::move(recorded.message), std::move(recorded.values)};
    auto colon = line.message.find(": ");
    if (colon != std::string::npos && colon < line.message.find(' ')) {
      std::size_t width = static_cast<std::size_t>(basalt::maxModulePrefixLength());
      std::size_t start = colon + 2 + (width > colon ? width - colon : 0);
      if (line.message.size() >= start && line.message.find_first_not_of(' ', colon + 2) >= start) {
        line.module = line.message.substr(0, colon);
        line.message = line.message.substr(start);
      }
    }
    return line;
  }

  std::mutex mutex_;
  std::shared_ptr<wendaro::testing::RecordingLogger> recorder_;
  std::vector<LogLine> kept_;
};

// An account whose fields are its configuration minus the store's stamps;
// the alpha kind keeps its password under the "login" field.
class TestAccount : public ToveAccount {
 public:
  TestAccount(ToveServiceID kind, foundation::UUID uuid, const foundation::AnyDictionary& configuration, bool withLogin)
      : kind_(std::move(kind)), uuid_(uuid), withLogin_(withLogin) {
    applyConfiguration(configuration);
  }

  std::string name() const override {
    const auto* text = fields_.count("name") ? fields_.at("name").asString() : nullptr;
    return text ? *text : "";
  }
  ToveServiceID serviceIdentifier() const override { return kind_; }
  foundation::UUID uuid() const override { return uuid_; }
  foundation::AnyDictionary configuration() const override { return fields_; }
  std::optional<std::string> keychainAccount() const override {
    if (!withLogin_ || !fields_.count("login")) return std::nullopt;
    const auto* text = fields_.at("login").asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }
  bool applyConfiguration(const foundation::AnyDictionary& configuration) override {
    foundation::AnyDictionary fields = configuration;
    fields.erase("LM");
    fields.erase("TS");
    if (propertyListsEqual(fields, fields_)) return false;
    fields_ = std::move(fields);
    return true;
  }

 private:
  ToveServiceID kind_;
  foundation::UUID uuid_;
  bool withLogin_;
  foundation::AnyDictionary fields_;
};

template <class Kind>
class TestService : public ToveServiceKind<Kind> {
 public:
  TestService(std::shared_ptr<ToveAccount> account, std::shared_ptr<ToveServiceManager>) : account(std::move(account)) {}
  bool isOnline() const override { return state_.isOnline(); }
  void start() override {}
  void stop() override {}
  ToveServiceState state() const override { return state_; }
  bool onAccountChange(const std::shared_ptr<ToveAccount>&) override { return false; }
  void reachabilityChanged(bool) override {}
  void computerDidWake() override {}
  void computerWillSleep() override {}
  void setState(ToveServiceState state) { state_ = std::move(state); }

  std::shared_ptr<ToveAccount> account;

 private:
  ToveServiceState state_;
};

class AlphaService : public TestService<AlphaService> {
 public:
  using TestService::TestService;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.alpha"); }
  // Refuses a configuration with "refuse".
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    if (configuration.count("refuse")) return nullptr;
    return std::make_shared<TestAccount>(serviceIdentifier(), uuid, configuration, true);
  }
};

class BetaService : public TestService<BetaService> {
 public:
  using TestService::TestService;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.beta"); }
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    return std::make_shared<TestAccount>(serviceIdentifier(), uuid, configuration, false);
  }
};

inline const std::string alphaKey = "accounts_org_orvane_test_alpha";
inline const std::string betaKey = "accounts_org_orvane_test_beta";
// The key-value store keys their cloud accounts go under.
inline const std::string alphaCloud = "kvs_" + alphaKey;
inline const std::string betaCloud = "kvs_" + betaKey;

// Runs the main thread's queue until every block posted so far has run.
inline void drainMainQueue() {
  bool reached = false;
  dispatch::postToMainThread([&] { reached = true; });
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return reached; }));
}

// Waits for the queued sync pass and for the main-queue work it and the
// store's writes brought (defaults notifications, reloads).
inline void settle(const std::shared_ptr<ToveAccountManager>& store) {
  for (int round = 0; round < 3; ++round) {
    if (auto op = store->syncOp) op->waitUntilFinished();
    drainMainQueue();
  }
}

// A fresh service manager with both kinds, a memory keychain, the log, and
// a store made at first use.
class AccountLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestLog::shared().clear();
    keychain = wendaro::testing::MemoryKeychain::install();
    ToveServiceManager::setShared(std::make_shared<ToveServiceManager>());
    ToveServiceManager::shared()->registerServiceTypes(
        {ToveServiceType::of<AlphaService>(), ToveServiceType::of<BetaService>()});
  }
  void TearDown() override {
    if (store_) settle(store_);
    store_.reset();
    ToveServiceManager::setShared(nullptr);
    wendaro::testing::MemoryKeychain::uninstall();
  }

  TestLog& log() { return TestLog::shared(); }
  const std::shared_ptr<ToveAccountManager>& store() {
    if (!store_) store_ = std::make_shared<ToveAccountManager>();
    return store_;
  }
  // An account's stored configuration in a group of the shared suite; empty
  // when there is none.
  foundation::AnyDictionary storedEntry(const std::string& key, const foundation::UUID& uuid) {
    auto group = store()->sharedDefaults->dictionary(key).value_or(foundation::AnyDictionary());
    auto it = group.find(uuid.uuidString());
    return it != group.end() && it->second.asDictionary() ? *it->second.asDictionary() : foundation::AnyDictionary();
  }

  std::shared_ptr<wendaro::testing::MemoryKeychain> keychain;
  std::shared_ptr<ToveAccountManager> store_;
};

// The store's events as texts: the account's name, or "none".
class EventRecorder {
 public:
  explicit EventRecorder(const std::shared_ptr<ToveAccountManager>& store) : store_(store) {
    handle_ = store->onChange([this](const std::shared_ptr<ToveAccountManager>& from,
                                     const std::shared_ptr<ToveAccount>& account) {
      EXPECT_EQ(from.get(), store_.get());
      events.push_back(account ? account->name() : "none");
    });
  }
  ~EventRecorder() { store_->removeListener(handle_); }
  std::vector<std::string> take() { return std::exchange(events, {}); }

  std::vector<std::string> events;

 private:
  std::shared_ptr<ToveAccountManager> store_;
  std::shared_ptr<basalt::ListenerType> handle_;
};

}  // namespace tove::testing
