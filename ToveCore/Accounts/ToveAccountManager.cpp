/*
 * Keeps live account objects in step with the configurations stored in the shared suite and tells
 * listeners what changed. resume() fills the key tables first, because loading, adding and the
 * cloud filter look group keys up there; suspend() empties them again. Adding and updating write
 * to a group in the suite, and reloadAccounts(), run at resume and on changes of the shared
 * defaults, merges the local and cloud groups and fits the objects to the result. Adding or
 * updating a cloud account also queues a sync pass, which runs on its own queue.
 */
#include "ToveCore/Accounts/ToveAccountManager.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/AtomicKeyValueStore.h"
#include "ToveCore/Accounts/ToveAccountConfigKeys.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/Accounts/ToveSyncKVSAccountsOperation.h"

namespace tove {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::UserDefaults;
using foundation::UUID;
namespace keys = ToveAccountConfigKeys;

namespace {

// The text stored under this key goes before the group keys, so two prefixes keep two separate
// sets of accounts.
constexpr const char* prefixKey = "ToveAccountsStorePrefix";

std::mutex sharedMutex;
// The language makes only the static's construction thread-safe, not later use of the pointer in
// it, so callers hold sharedMutex while they use the reference.
std::shared_ptr<ToveAccountManager>& sharedSlot() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static auto& store = *new std::shared_ptr<ToveAccountManager>();
  return store;
}

// The cast drops the fraction: 1700000000.9 becomes 1700000000.
std::int64_t now() { return static_cast<std::int64_t>(foundation::Date::now().timeIntervalSince1970()); }

std::shared_ptr<UserDefaults> localSuite() {
  if (auto suite = UserDefaults::defaultsForGroup(foundation::Bundle::Tove::appGroupIdentifier())) return suite;
  return UserDefaults::standard();
}

// Tries the widest group first. Without a machine group it ends at the same choice as
// localSuite(), and both members then use the same defaults.
std::shared_ptr<UserDefaults> sharedSuite() {
  if (auto suite = UserDefaults::defaultsForGroup(foundation::Bundle::Tove::machineGroupIdentifier())) return suite;
  if (auto suite = UserDefaults::defaultsForGroup(foundation::Bundle::Tove::appGroupIdentifier())) return suite;
  return UserDefaults::standard();
}

// Like the suites: an empty identifier names no group.
std::optional<std::string> keychainGroup() {
  // The same order as in sharedSuite(), so secrets and configurations are shared within the same
  // group when both find it.
  for (auto group : {foundation::Bundle::Tove::machineGroupIdentifier(), foundation::Bundle::Tove::appGroupIdentifier()}) {
    if (group && !group->empty()) return group;
  }
  return std::nullopt;
}

std::shared_ptr<foundation::OperationQueue> makeSyncQueue() {
  auto queue = foundation::OperationQueue::make();
  // One pass at a time: a cancelled pass that is still running has to finish before its
  // replacement starts, so two passes of this store do not work on the groups together.
  queue->setMaxConcurrentOperationCount(1);
  queue->setQualityOfService(foundation::QualityOfService::utility);
  return queue;
}

std::string reasonName(basalt::OvKeyValueStore::ChangeReason reason) {
  using Reason = basalt::OvKeyValueStore::ChangeReason;
  // There is no default case, so a compiler can warn when an enumerator is added; a value outside
  // the four falls through to the last return.
  switch (reason) {
    case Reason::serverChange: return "serverChange";
    case Reason::initialSyncDroppedChanges: return "initialSyncDroppedChanges";
    case Reason::quotaViolated: return "quotaViolated";
    case Reason::accountChanged: return "accountChanged";
  }
  return "unknown";
}

}  // namespace

// The lock covers both the test and the making, so two first callers get the same store. A store
// made here is not running until resume() is called on it.
std::shared_ptr<ToveAccountManager> ToveAccountManager::shared() {
  std::lock_guard lock(sharedMutex);
  auto& store = sharedSlot();
  if (!store) store = std::make_shared<ToveAccountManager>();
  return store;
}

void ToveAccountManager::setShared(std::shared_ptr<ToveAccountManager> store) {
  std::lock_guard lock(sharedMutex);
  // If the slot held the last reference, the old store is destroyed here with the lock held, so
  // nothing its destructor runs may call shared(). After a null store the next shared() makes a
  // new one.
  sharedSlot() = std::move(store);
}

// The last two members wrap sharedDefaults and kvs, and members are built in the order of their
// declaration, so the class must go on declaring them after those two.
ToveAccountManager::ToveAccountManager()
    : log(basalt::ModuleLogger::named("AM")),
      keychain(ToveKeychain::make(keychainGroup(), dispatch::DispatchQueue::main())),
      localDefaults(localSuite()),
      sharedDefaults(sharedSuite()),
      kvs(basalt::OvKeyValueStore::make()),
      syncQueue(makeSyncQueue()),
      groupStore_(atomicKeyValueStore(sharedDefaults)),
      cloudStore_(atomicKeyValueStore(kvs->kvs)) {}

// The registered handlers hold only weak pointers, so a running store can get here with both still
// registered; suspend() removes them.
ToveAccountManager::~ToveAccountManager() { suspend(); }

std::string ToveAccountManager::description() const {
  return std::string("<ToveAccountManager: ") + (isRunning() ? "running" : "suspended") + ", " +
         std::to_string(accounts.size()) + " accounts>";
}

const std::string& ToveAccountManager::ToveAccountsStorePrefix() {
  // Kept after the first read, so a prefix changed later has no effect on this store, even across
  // suspend() and resume().
  if (!storePrefix_) storePrefix_ = localDefaults->string(prefixKey).value_or("");
  return *storePrefix_;
}

std::string ToveAccountManager::accountsKey(const ToveServiceID& serviceID) {
  std::string key = serviceID.identifier;
  // "com.example.mail" gives "accounts_com_example_mail". Identifiers must differ in more than
  // dots against underscores: "a.b" and "a_b" would share one group.
  std::replace(key.begin(), key.end(), '.', '_');
  return "accounts_" + key;
}

// Finds nothing while the store is suspended, or for a kind registered after the last resume(), so
// creating, adding and updating such accounts fail with a log line.
std::optional<std::string> ToveAccountManager::accountKey(const ToveServiceID& serviceID) const {
  auto it = serviceIDToAccountKey.find(serviceID);
  if (it == serviceIDToAccountKey.end()) return std::nullopt;
  return it->second;
}

// ---- Life cycle

void ToveAccountManager::makeAccountKeys(const std::string& prefix) {
  // Built anew from the kinds registered at this moment. With prefix "p_" and identifier "a.b" the
  // local key is "p_accounts_a_b" and the cloud key "kvs_p_accounts_a_b".
  serviceIDToAccountKey.clear();
  localAccountKeys.clear();
  cloudAccountKeys.clear();
  for (const auto& [serviceID, type] : ToveServiceManager::shared()->serviceTypes) {
    std::string key = prefix + accountsKey(serviceID);
    serviceIDToAccountKey[serviceID] = key;
    localAccountKeys.insert(key);
    cloudAccountKeys.insert(keys::cloudKeyPrefix + key);
  }
}

void ToveAccountManager::resume() {
  // Running means that the cloud listener is set; returning here keeps a second call from
  // registering the listener and the observer twice.
  if (isRunning()) {
    log->warn("called resume on an running AM", *this);
    return;
  }
  log->trace("resuming ...");
  const std::string& prefix = ToveAccountsStorePrefix();
  if (!prefix.empty()) basalt::console::warn("Using profile prefix:", prefix);
  makeAccountKeys(prefix);
  std::string watched;
  for (const auto& key : localAccountKeys) watched += (watched.empty() ? "" : ",") + key;
  log->log("Watching keys:", watched);

  // Both handlers capture a weak pointer, so their registration does not keep the store alive. It
  // is empty unless a shared_ptr owns the store, and the handlers would then do nothing.
  std::weak_ptr<ToveAccountManager> weak = weak_from_this();
  kvsListener_ = kvs->onChange([weak](const std::shared_ptr<basalt::OvKeyValueStore>&,
                                      basalt::OvKeyValueStore::ChangeReason reason, const std::set<std::string>& changed) {
    auto self = weak.lock();
    if (!self) return;
    // An empty set does not say what changed, so it counts as relevant; otherwise one of this
    // store's cloud keys must be in it.
    bool relevant = changed.empty() || std::any_of(changed.begin(), changed.end(), [&](const std::string& key) {
                      return self->cloudAccountKeys.count(key) > 0;
                    });
    if (relevant) self->handleKVSChange(reason, changed);
  });
  restartCloudSync();
  // Loads what the suite holds now, without waiting for the pass just queued; what that pass
  // writes is picked up by a later reload.
  reloadAccounts();
  // Delivered on the main queue because reloadAccounts() changes the accounts without a lock.
  defaultsObserver_ = foundation::NotificationCenter::default_()->addObserver(
      UserDefaults::didChangeNotification, AnyValue(sharedDefaults), foundation::OperationQueue::main(),
      [weak](const foundation::Notification&) {
        auto self = weak.lock();
        if (!self) return;
        self->log->trace("defaults changed, reloading accounts ...");
        self->reloadAccounts();
      });
}

// The destructor calls this too, perhaps on a store that was never resumed, so it goes on when not
// running and tests each registration before removing it.
void ToveAccountManager::suspend() {
  if (isRunning()) {
    log->trace("suspending ...");
  } else {
    log->info("called suspend on an inactive AM", *this);
  }
  if (defaultsObserver_) {
    foundation::NotificationCenter::default_()->removeObserver(defaultsObserver_);
    defaultsObserver_.reset();
  }
  if (kvsListener_) {
    kvs->removeListener(kvsListener_);
    kvsListener_.reset();
  }
  // The account objects stay, but reloadAccounts() must not run in this state: without keys it
  // would find no entries and remove every account.
  serviceIDToAccountKey.clear();
  localAccountKeys.clear();
  cloudAccountKeys.clear();
}

// ---- Loading

std::optional<std::pair<UUID, const AnyDictionary*>> ToveAccountManager::parseAccountEntry(const std::string& text,
                                                                                          const AnyValue& value,
                                                                                          const AnyValue& localGroup) {
  auto uuid = UUID::withUUIDString(text);
  if (!uuid) {
    log->error("could not parse account UUID:", text, "in:", localGroup);
    return std::nullopt;
  }
  const auto* configuration = value.asDictionary();
  if (!configuration) {
    log->error("value of account", *uuid, "is not a config-dict?", value);
    return std::nullopt;
  }
  // The pointer leads into value, so it is good only as long as the caller keeps the group value.
  // Entries refused above are skipped, not deleted from the group.
  return std::pair{*uuid, configuration};
}

// Example: the local group holds A, B and C, the cloud group holds B and a tombstone for C. The
// result is B from the cloud and A from the local group, and B and C are then deleted from the
// local group, since a tombstone in the cloud outranks a local entry as well.
ToveAccountManager::Configs ToveAccountManager::mergeLocalAndCloud(const std::string& key) {
  Configs result{dictionaryValue(*groupStore_, key), dictionaryValue(*groupStore_, keys::cloudKeyPrefix + key), {}};
  // Both live for the process.
  static const AnyDictionary& empty = *new AnyDictionary();
  static const std::string& tombstone = *new std::string(keys::tombstone);
  // The dereference relies on dictionaryValue() giving either nil or a dictionary. The entries
  // point into these two values, which travel in the same result.
  const AnyDictionary& localGroup = result.local.isNil() ? empty : *result.local.asDictionary();
  const AnyDictionary& cloudGroup = result.cloud.isNil() ? empty : *result.cloud.asDictionary();
  log->trace("  key:", key, "\n  local:", localGroup, "\n  cloud:", cloudGroup);

  // The cloud entry of an account wins. The same text in both groups is
  // caught by text; a UUID written in another case needs the UUIDs.
  std::unordered_set<UUID> cloudUUIDs;
  result.entries.reserve(localGroup.size() + cloudGroup.size());
  for (const auto& [text, value] : cloudGroup) {
    auto parsed = parseAccountEntry(text, value, result.local);
    if (!parsed || parsed->second->count(tombstone)) continue;
    // The set serves only the comparison with local entries, so it stays empty when there are
    // none.
    if (!localGroup.empty()) cloudUUIDs.insert(parsed->first);
    result.entries.push_back(*parsed);
  }
  std::vector<std::string> movedToCloud;
  for (const auto& [text, value] : localGroup) {
    auto parsed = parseAccountEntry(text, value, result.local);
    if (!parsed) continue;
    if (!cloudGroup.empty() && cloudGroup.count(text)) {
      movedToCloud.push_back(text);
    } else if (!parsed->second->count(tombstone) && (cloudUUIDs.empty() || !cloudUUIDs.count(parsed->first))) {
      result.entries.push_back(*parsed);
    }
  }
  if (!movedToCloud.empty()) {
    // Removed from the group as it stands, not written back from this copy:
    // entries stored meanwhile stay.
    groupStore_->updateDictionary(key, [&](AnyDictionary& group) {
      bool changed = false;
      // The erase stands before the || so that it runs for every text; the other way round, the
      // first success would skip the rest. The result stays false when another writer has already
      // removed them all.
      for (const auto& text : movedToCloud) changed = group.erase(text) > 0 || changed;
      return changed;
    });
  }
  return result;
}

void ToveAccountManager::applyAccountConfig(const UUID& uuid, const std::string& key, const AnyDictionary& config,
                                            Accounts& kept, std::vector<std::shared_ptr<ToveAccount>>& updated,
                                            std::vector<std::shared_ptr<ToveAccount>>& added) {
  std::shared_ptr<ToveAccount>* existing = nullptr;
  // Takes the object out of accounts, so what remains there after the last entry is what the store
  // no longer holds. The object itself is kept, and pointers that others hold to it stay valid.
  if (auto node = accounts.extract(uuid)) {
    existing = &kept.insert(std::move(node)).position->second;
  } else if (auto it = kept.find(uuid); it != kept.end()) {
    // The UUID was met earlier in this reload, for instance in the group of another kind; the
    // later configuration goes to the same object.
    existing = &it->second;
  }
  if (existing) {
    if ((*existing)->applyConfiguration(config)) updated.push_back(*existing);
    return;
  }
  // The table runs from kind to key, so the way back is a search; only entries without a live
  // object need it.
  auto match = std::find_if(serviceIDToAccountKey.begin(), serviceIDToAccountKey.end(),
                            [&](const auto& entry) { return entry.second == key; });
  if (match == serviceIDToAccountKey.end()) {
    log->error("did not find service ID for key:", key, serviceIDToAccountKey);
    return;
  }
  const ToveServiceID& serviceID = match->first;
  auto type = ToveServiceManager::shared()->serviceType(serviceID);
  if (!type) {
    log->error("service type for id", serviceID, "is not registered,", "account:", key);
    return;
  }
  auto account = type->make(uuid, config);
  // The stored entry is left alone, so the next reload tries it again.
  if (!account) {
    log->error("service type", *type, "did not create account", "for key:", key, "uuid", uuid, "config:", config);
    return;
  }
  log->trace("added new account:", account);
  added.push_back(std::move(account));
}

void ToveAccountManager::reloadAccounts() {
  log->trace("loading accounts:");
  // Must outlive the loop that applies the entries, because their configuration pointers lead into
  // the group values held here.
  std::vector<std::pair<std::string, Configs>> groups;
  std::size_t total = 0;
  for (const auto& key : localAccountKeys) {
    Configs configs = mergeLocalAndCloud(key);
    log->trace("  account configs for key:", key, "\n    ", configs.entries);
    total += configs.entries.size();
    groups.emplace_back(key, std::move(configs));
  }
  // Every object met moves from `accounts` to `kept` (moving a node
  // allocates nothing); those left behind were removed.
  Accounts kept;
  // With room for all nodes up front, the moves below need no rehash, which could fail halfway.
  kept.reserve(std::max(total, accounts.size()));
  std::vector<std::shared_ptr<ToveAccount>> updated;
  std::vector<std::shared_ptr<ToveAccount>> added;
  try {
    for (const auto& [key, configs] : groups) {
      for (const auto& [uuid, configuration] : configs.entries) {
        applyAccountConfig(uuid, key, *configuration, kept, updated, added);
      }
    }
  } catch (...) {
    // Brings the objects already moved back into accounts, so an exception from a kind's code does
    // not lose them.
    accounts.merge(kept);
    throw;
  }
  std::vector<std::shared_ptr<ToveAccount>> removed;
  // Example: with A and B live and B and C stored, B has moved to kept, A is left here as removed
  // and C is in added. Listeners then hear of B if its values changed, and once of the set as a
  // whole.
  for (const auto& [uuid, account] : accounts) removed.push_back(account);
  accounts = std::move(kept);
  for (const auto& account : added) accounts[account->uuid()] = account;
  if (!removed.empty()) log->trace("removing accounts:", removed);
  // Reports come last, when accounts is complete, and run over a local list, so a listener may
  // change the accounts without disturbing the loop.
  for (const auto& account : updated) reportChange(account);
  if (!added.empty() || !removed.empty()) reportChange(nullptr);
}

// ---- Creating and changing accounts

std::shared_ptr<ToveAccount> ToveAccountManager::createAccount(AnyDictionary configuration,
                                                               const ToveServiceID& serviceID, bool localOnly) {
  // Stamped before make(), so the new object sees the time; addAccount() stamps the stored copy
  // once more.
  configuration[keys::lastModified] = AnyValue(now());
  auto key = accountKey(serviceID);
  if (!key) {
    log->error("got no account key for serviceID:", serviceID);
    return nullptr;
  }
  auto type = ToveServiceManager::shared()->serviceType(serviceID);
  if (!type) {
    log->error("service type for id", serviceID, "is not registered,", "account:", *key);
    return nullptr;
  }
  UUID uuid;
  auto account = type->make(uuid, configuration);
  if (!account) {
    log->error("service type", *type, "did not create account", "for key:", *key, "uuid", uuid, "config:",
               configuration);
    return nullptr;
  }
  addAccount(account, localOnly);
  return account;
}

void ToveAccountManager::addAccount(const std::shared_ptr<ToveAccount>& account, bool localOnly) {
  auto key = accountKey(account->serviceIdentifier());
  if (!key) {
    log->error("got no account key for serviceID:", account->serviceIdentifier());
    return;
  }
  AnyDictionary configuration = account->configuration();
  configuration[keys::lastModified] = AnyValue(now());
  // Entered before the write, so that the reload which the write brings finds this object and does
  // not make a second one for the UUID.
  accounts[account->uuid()] = account;
  log->trace("setup newly created account:", account);
  std::string groupKey = localOnly ? *key : keys::cloudKeyPrefix + *key;
  std::string text = account->uuid().uuidString();
  groupStore_->updateDictionary(groupKey, [&](AnyDictionary& group) {
    // Replaces the whole entry of that UUID in this group, even a tombstone, unlike
    // updateAccount(), which merges.
    group.insert_or_assign(text, AnyValue(configuration));
    return true;
  });
  log->trace("stored new account:", account);
  if (!localOnly) restartCloudSync();
  reportChange(nullptr);
}

void ToveAccountManager::updateAccount(const std::shared_ptr<ToveAccount>& account, AnyDictionary values) {
  // Tested before the stamp, which would make the values non-empty.
  if (values.empty()) {
    basalt::console::log("called", "updateAccount(_:with:)", "w/o any changes to:", account);
    return;
  }
  values[keys::lastModified] = AnyValue(now());
  bool local = isLocalOnly(*account);
  auto key = accountKey(account->serviceIdentifier());
  if (!key) {
    basalt::console::error("updateAccount(_:with:) got no defaults key for account:", account);
    return;
  }
  std::string groupKey = local ? *key : keys::cloudKeyPrefix + *key;
  std::string text = account->uuid().uuidString();
  bool found = false;
  groupStore_->updateDictionary(groupKey, [&](AnyDictionary& group) {
    auto it = group.find(text);
    // A missing entry is not made anew, so an update cannot bring back an account whose entry is
    // gone.
    if (it == group.end() || !it->second.asDictionary()) return false;
    AnyDictionary merged = *it->second.asDictionary();
    // Stored a=1, b=2 updated with b=3 gives a=1, b=3 and a new "LM". Names not given keep their
    // values, so a merge cannot remove one, and a tombstone keeps its "TS".
    for (const auto& [name, value] : values) merged.insert_or_assign(name, value);
    it->second = AnyValue(std::move(merged));
    found = true;
    return true;
  });
  if (!found) log->error("did not find values for account UUID:", account);
  log->trace("updated account:", account);
  if (!local) restartCloudSync();
  reportChange(account);
}

bool ToveAccountManager::isLocalOnly(const ToveAccount& account) const {
  auto key = accountKey(account.serviceIdentifier());
  // Without a group key, as after suspend(), the answer is false for any account, so false alone
  // does not prove a cloud entry.
  if (!key) return false;
  AnyValue cloud = dictionaryValue(*groupStore_, keys::cloudKeyPrefix + *key);
  if (cloud.isNil()) return true;
  return cloud.asDictionary()->count(account.uuid().uuidString()) == 0;
}

// ---- Activation

std::optional<std::vector<std::string>> ToveAccountManager::inactiveList() const {
  // The list lies outside the account groups, so the sync pass, which gets only cloud group keys,
  // does not carry it.
  return localDefaults->stringArray(keys::inactiveGUIDs);
}

bool ToveAccountManager::isActive(const ToveAccount& account) const {
  auto list = inactiveList();
  return !list || std::find(list->begin(), list->end(), account.uuid().uuidString()) == list->end();
}

std::vector<std::shared_ptr<ToveAccount>> ToveAccountManager::activeAccounts() const {
  // Reads the list once for all accounts, where isActive() reads it on each call. The result
  // follows the hash table and has no fixed order; sortedAccounts() gives one.
  auto list = inactiveList();
  std::set<std::string> inactive;
  if (list) inactive.insert(list->begin(), list->end());
  std::vector<std::shared_ptr<ToveAccount>> active;
  active.reserve(accounts.size());
  for (const auto& [uuid, account] : accounts) {
    if (inactive.empty() || !inactive.count(uuid.uuidString())) active.push_back(account);
  }
  return active;
}

namespace {
// The texts of a list that holds only texts; none otherwise.
std::optional<std::vector<std::string>> stringsOf(const AnyValue& value) {
  const auto* list = value.asArray();
  if (!list) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : *list) {
    const auto* text = element.asString();
    if (!text) return std::nullopt;
    texts.push_back(*text);
  }
  return texts;
}
}  // namespace

void ToveAccountManager::activateAccount(const std::shared_ptr<ToveAccount>& account) {
  std::string text = account->uuid().uuidString();
  bool changed = false;
  localDefaults->updateValue(keys::inactiveGUIDs, [&](AnyValue& value) {
    auto list = stringsOf(value);
    // isActive() treats such a list as naming nobody, so there is nothing to take out and the
    // value stays as it is.
    if (!list) return;
    auto it = std::find(list->begin(), list->end(), text);
    if (it == list->end()) return;
    list->erase(it);
    value = AnyValue(*list);
    changed = true;
  });
  if (changed) reportChange(account);
}

void ToveAccountManager::deactivateAccount(const std::shared_ptr<ToveAccount>& account) {
  std::string text = account->uuid().uuidString();
  bool changed = false;
  localDefaults->updateValue(keys::inactiveGUIDs, [&](AnyValue& value) {
    // An absent or mixed list starts over as empty: a number beside a text leads to a list with
    // this account alone.
    auto list = stringsOf(value).value_or(std::vector<std::string>());
    // Keeps each UUID in the list once, which lets activateAccount() stop after erasing one match.
    if (std::find(list.begin(), list.end(), text) != list.end()) return;
    list.push_back(text);
    value = AnyValue(list);
    changed = true;
  });
  // Reported after the update has returned, so listeners do not run inside it.
  if (changed) reportChange(account);
}

// ---- Change events

std::shared_ptr<basalt::ListenerType> ToveAccountManager::onChange(ChangeCallback callback) {
  // The listener set passes one value per event, so the pair is taken apart here. The caller keeps
  // the returned listener to hand it to removeListener().
  return changeListeners.on([callback = std::move(callback)](const Change& change) { callback(change.first, change.second); });
}

void ToveAccountManager::removeListener(const std::shared_ptr<basalt::ListenerType>& listener) {
  changeListeners.remove(listener);
}

void ToveAccountManager::reportChange(const std::shared_ptr<ToveAccount>& account) {
  log->trace("REPORT CHANGE:", account);
  // shared_from_this() throws std::bad_weak_ptr when no shared_ptr owns the store. The pair holds
  // the store during the emit, so a listener may drop its own reference.
  changeListeners.emit(Change{shared_from_this(), account});
}

// ---- The cloud

void ToveAccountManager::restartCloudSync() {
  // However often this is called, at most the newest pass is left uncancelled.
  if (syncOp) {
    syncOp->cancel();
    syncOp.reset();
  }
  syncOp = ToveSyncKVSAccountsOperation::withKeys(cloudAccountKeys, groupStore_, cloudStore_, log);
  syncQueue->addOperation(syncOp);
}

void ToveAccountManager::handleKVSChange(basalt::OvKeyValueStore::ChangeReason reason,
                                         const std::set<std::string>& changed) {
  log->info("Handle KVS change:", reasonName(reason), changed);
  if (reason == basalt::OvKeyValueStore::ChangeReason::accountChanged) {
    log->warn("iCloud KVS account changed, drop local cloud account cache!");
    // Comes before the new pass is queued; otherwise that pass could still find the former cloud
    // account's entries in the suite.
    dropCloudAccountCache();
  }
  restartCloudSync();
}

void ToveAccountManager::dropCloudAccountCache() {
  // Only the mirrored groups go; local groups stay. The live objects of the dropped entries leave
  // at the next reload.
  for (const auto& key : cloudAccountKeys) sharedDefaults->removeObject(key);
  // Runs on a global queue to keep a possibly slow write off the main thread, and captures the
  // suite alone, so the block does not keep the store alive.
  dispatch::DispatchQueue::global()->async([defaults = sharedDefaults] { defaults->synchronize(); });
}

}  // namespace tove
