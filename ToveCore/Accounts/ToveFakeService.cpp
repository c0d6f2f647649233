/*
 * Implements a service that needs neither network nor password, along with its account. An account
 * is built from a stored configuration through make, or directly from a name, and gives that name
 * back as its configuration. Starting and stopping the service log and swap its state, while the
 * other events are only logged. The service identifier is shared by the whole process, and
 * accounts hold their own copy.
 */
#include "ToveCore/Accounts/ToveFakeService.h"

#include <mutex>

#include "Basalt/console/Logger.h"

namespace tove {

namespace {

std::string nameIn(const foundation::AnyDictionary& configuration) {
  auto it = configuration.find("name");
  if (it == configuration.end()) return "";
  const auto* text = it->second.asString();
  return text ? *text : "";
}

// fakeIdentifier does no locking itself: callers hold this mutex for as long as they use its
// reference.
std::mutex identifierMutex;
ToveServiceID& fakeIdentifier() {
  // Never destroyed, so it stays usable while other statics are torn down at exit.
  static ToveServiceID& identifier = *new ToveServiceID("FAKE");  // lives for the process
  return identifier;
}

}  // namespace

std::shared_ptr<FakeAccount> FakeAccount::withUUID(const foundation::UUID& uuid, const ToveServiceID& serviceIdentifier,
                                                   const foundation::AnyDictionary& configuration) {
  return std::make_shared<FakeAccount>(uuid, serviceIdentifier, nameIn(configuration));
}

std::shared_ptr<FakeAccount> FakeAccount::withName(std::string name, ToveServiceID serviceIdentifier) {
  return std::make_shared<FakeAccount>(foundation::UUID(), std::move(serviceIdentifier), std::move(name));
}

foundation::AnyDictionary FakeAccount::configuration() const { return {{"name", foundation::AnyValue(name_)}}; }

// Answers whether the name changed: on an account named "a", {"name": "b"} gives true, and false
// when applied again. An empty dictionary clears the name.
bool FakeAccount::applyConfiguration(const foundation::AnyDictionary& configuration) {
  std::string name = nameIn(configuration);
  if (name == name_) return false;
  name_ = std::move(name);
  return true;
}

ToveServiceID ToveFakeService::serviceIdentifier() {
  // The returned copy is made before the lock is released.
  std::lock_guard lock(identifierMutex);
  return fakeIdentifier();
}

void ToveFakeService::setServiceIdentifier(ToveServiceID identifier) {
  std::lock_guard lock(identifierMutex);
  fakeIdentifier() = std::move(identifier);
}

std::shared_ptr<ToveAccount> ToveFakeService::make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
  return FakeAccount::withUUID(uuid, serviceIdentifier(), configuration);
}

ToveFakeService::ToveFakeService(std::shared_ptr<ToveAccount> account, std::shared_ptr<ToveServiceManager>)
    : account_(std::move(account)) {}

void ToveFakeService::start() {
  basalt::console::log("start fake service:", *this);
  state_ = ToveServiceState::online{foundation::Date::now()};
}

void ToveFakeService::stop() {
  basalt::console::log("stop fake service:", *this);
  state_ = ToveServiceState::suspended{};
}

void ToveFakeService::reachabilityChanged(bool reachable) { basalt::console::log("rechability changed:", reachable); }

void ToveFakeService::computerWillSleep() { basalt::console::log("computer goes to sleep ..."); }

void ToveFakeService::computerDidWake() { basalt::console::log("computer awakes ..."); }

bool ToveFakeService::onAccountChange(const std::shared_ptr<ToveAccount>&) {
  basalt::console::log("fake service never changes ...");
  return false;
}

}  // namespace tove
