#pragma once
// The account store: the user's accounts at outside services, one live
// account object per stored configuration.
//
// Configurations live in the user-defaults suite that every application of
// the product family on the machine shares, one group per service kind
// ("<prefix>accounts_<identifier with _ for .>"), each either local-only or
// mirrored to the cloud key-value store (the group "kvs_" + that key, synced
// by ToveSyncKVSAccountsOperation). Deleted accounts stay as tombstones
// ("TS"). The store follows changes of other processes and of the cloud,
// keeps this application's list of deactivated accounts, and announces
// every change as (store, account) or (store, none) for the set as a whole.
// Passwords live in the keychain only; each account has two folders.
//
// Used on the main thread only; it takes no locks. Its group writes go
// through the suite's write lock, so a concurrent sync pass or another
// process never undoes them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/Foundation/OvKeyValueStore.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Accounts/ToveKeychain.h"
#include "ToveCore/Accounts/ToveServiceID.h"

namespace foundation {
class NotificationObserver;
class OperationQueue;
class UserDefaults;
}  // namespace foundation

namespace tove {

class AtomicKeyValueStore;
class ToveSyncKVSAccountsOperation;

class ToveAccountManager : public std::enable_shared_from_this<ToveAccountManager> {
 public:
  using Change = std::pair<std::shared_ptr<ToveAccountManager>, std::shared_ptr<ToveAccount>>;
  using ChangeCallback =
      std::function<void(const std::shared_ptr<ToveAccountManager>& store, const std::shared_ptr<ToveAccount>& account)>;
  using PasswordCompletion = std::function<void(const std::optional<std::string>& password)>;
  using SetPasswordCompletion = std::function<void(const std::optional<ToveKeychain::KeychainError>& error)>;

  // Made with the plain constructor on first use; a set store replaces it.
  static std::shared_ptr<ToveAccountManager> shared();
  static void setShared(std::shared_ptr<ToveAccountManager> store);

  // Reads nothing from the suites and loads no accounts.
  ToveAccountManager();
  // Suspends the store.
  virtual ~ToveAccountManager();

  // ---- Life cycle
  void resume();
  // The key tables are emptied; the account objects stay; a queued sync
  // pass is not cancelled.
  void suspend();
  bool isRunning() const { return kvsListener_ != nullptr; }

  // ---- Accounts
  // The accounts whose UUID is not in the inactive list.
  std::vector<std::shared_ptr<ToveAccount>> activeAccounts() const;
  // False only when the inactive list exists, holds only texts and names the account.
  bool isActive(const ToveAccount& account) const;
  void activateAccount(const std::shared_ptr<ToveAccount>& account);
  void deactivateAccount(const std::shared_ptr<ToveAccount>& account);
  // Whether the account lives in its kind's local group (a tombstone in the
  // cloud group makes it a cloud account).
  bool isLocalOnly(const ToveAccount& account) const;
  // Stamps "LM", makes the account through its registered kind with a new
  // UUID and adds it; none (logged) when the kind has no group or no type.
  std::shared_ptr<ToveAccount> createAccount(foundation::AnyDictionary configuration, const ToveServiceID& serviceID,
                                             bool localOnly);
  void addAccount(const std::shared_ptr<ToveAccount>& account, bool localOnly);
  // Merges the values into the stored configuration (the live object
  // follows at the reload that the write brings).
  void updateAccount(const std::shared_ptr<ToveAccount>& account, foundation::AnyDictionary values);

  // ---- Change events
  std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback callback);
  void removeListener(const std::shared_ptr<basalt::ListenerType>& listener);
  // Logs "REPORT CHANGE:" and emits (store, account or none).
  void reportChange(const std::shared_ptr<ToveAccount>& account);

  // ---- Loading and the cloud
  void reloadAccounts();
  // "accounts_" + the identifier with every "." replaced by "_".
  static std::string accountsKey(const ToveServiceID& serviceID);
  // Replaces any queued sync pass by a new one over the current cloud keys.
  void restartCloudSync();
  void handleKVSChange(basalt::OvKeyValueStore::ChangeReason reason, const std::set<std::string>& keys);
  void dropCloudAccountCache();

  // ---- Passwords, folders and deletion (ToveAccountManagerSecrets.cpp)
  // The completion runs on the main queue, or at once for an account
  // without keychain account.
  void password(const std::shared_ptr<ToveAccount>& account, PasswordCompletion completion);
  // Stores the password, or deletes the item for none; then reports a change
  // of the account, whatever the outcome, and calls the completion.
  void setPassword(const std::optional<std::string>& password, const std::shared_ptr<ToveAccount>& account,
                   SetPasswordCompletion completion);
  // Counts the changes of the account's password that this store has seen
  // by reading or storing it, before it hands the password on: a service
  // that remembers the count it connected with knows whether the password
  // changed since, without keeping it. 0 while the store has seen none.
  // Accounts that name the same keychain item share the count.
  std::uint64_t passwordGeneration(const ToveAccount& account);
  // Tombstones in both groups, the secret unless another account shares it,
  // both folders (in the background), then a change of the set.
  void deleteAccount(const std::shared_ptr<ToveAccount>& account);
  void dropKeychainPassword(const std::shared_ptr<ToveAccount>& account);
  // Computed only, nothing is made. None (logged) when the profile prefix
  // cannot be part of a folder name.
  std::optional<foundation::URL> supportDirectoryURL(const ToveAccount& account, const std::string& folderName,
                                                     foundation::SearchPathDirectory directory);
  std::optional<foundation::URL> cachesDirectoryURL(const ToveAccount& account);
  std::optional<foundation::URL> accountSupportDirectoryURL(const ToveAccount& account);
  std::optional<foundation::URL> appGroupContainerURL();
  // Removes the folder on a global queue; symbolic links in it go as links.
  void trashSupportData(const std::optional<foundation::URL>& url);

  // ---- Order (ToveAccountOrder.cpp)
  // Active accounts first, then by name in code-point order.
  std::vector<std::shared_ptr<ToveAccount>> sortedAccounts() const;

  // The profile prefix, read from the local suite at first use and kept.
  const std::string& ToveAccountsStorePrefix();
  // APP_SANDBOX_CONTAINER_ID set and not empty; computed at first use and kept.
  bool isSandboxed();

  // "<ToveAccountManager: running, 3 accounts>"
  std::string description() const;

  const std::shared_ptr<basalt::ModuleLogger> log;
  const std::shared_ptr<ToveKeychain> keychain;
  const std::shared_ptr<foundation::UserDefaults> localDefaults;
  const std::shared_ptr<foundation::UserDefaults> sharedDefaults;
  const std::shared_ptr<basalt::OvKeyValueStore> kvs;
  basalt::EventListenerSet<Change> changeListeners;
  std::unordered_map<ToveServiceID, std::string> serviceIDToAccountKey;
  std::set<std::string> localAccountKeys;
  std::set<std::string> cloudAccountKeys;
  using Accounts = std::unordered_map<foundation::UUID, std::shared_ptr<ToveAccount>>;
  Accounts accounts;
  const std::shared_ptr<foundation::OperationQueue> syncQueue;
  // The sync pass queued last.
  std::shared_ptr<ToveSyncKVSAccountsOperation> syncOp;

 private:
  // The live configurations of one kind's groups; they point into the two
  // group values, which they keep.
  struct Configs {
    foundation::AnyValue local;
    foundation::AnyValue cloud;
    std::vector<std::pair<foundation::UUID, const foundation::AnyDictionary*>> entries;
  };

  std::optional<std::string> accountKey(const ToveServiceID& serviceID) const;
  void makeAccountKeys(const std::string& prefix);
  Configs mergeLocalAndCloud(const std::string& key);
  std::optional<std::pair<foundation::UUID, const foundation::AnyDictionary*>> parseAccountEntry(
      const std::string& text, const foundation::AnyValue& value, const foundation::AnyValue& localGroup);
  void applyAccountConfig(const foundation::UUID& uuid, const std::string& key, const foundation::AnyDictionary& configuration,
                          Accounts& kept, std::vector<std::shared_ptr<ToveAccount>>& updated,
                          std::vector<std::shared_ptr<ToveAccount>>& added);
  void makeTombstone(const std::string& groupKey, const foundation::UUID& uuid, std::int64_t time);
  // The inactive list; none when absent or holding anything but texts.
  std::optional<std::vector<std::string>> inactiveList() const;
  std::optional<bool> synchronizable(const ToveAccount& account) const;
  // The keychain item's service and account, as one text.
  std::string keychainItemKey(const ToveAccount& account);
  // What was read or stored for the item: a password, or none for no item.
  void notePassword(const std::string& item, const std::optional<std::string>& password);

  // The account groups and the cloud copy as the sync pass and the group
  // writes see them.
  const std::shared_ptr<AtomicKeyValueStore> groupStore_;
  const std::shared_ptr<AtomicKeyValueStore> cloudStore_;
  std::shared_ptr<foundation::NotificationObserver> defaultsObserver_;
  std::optional<std::string> storePrefix_;
  std::shared_ptr<basalt::ListenerType> kvsListener_;
  std::optional<bool> isSandboxed_;
  // Per keychain item: a digest of the password last seen (keyed by a
  // random key of this store, none for no item) and its generation.
  struct SeenPassword {
    std::optional<std::string> digest;
    std::uint64_t generation = 0;
  };
  std::unordered_map<std::string, SeenPassword> seenPasswords_;
  std::uint64_t lastPasswordGeneration_ = 0;
  std::string passwordDigestKey_;
};

// The name as it sorts: composed (NFC), compared by code point.
std::string accountNameSortKey(const std::string& name);
// Whether a is listed before b: the active one first, else by name.
bool accountSortsBefore(const ToveAccount& a, const ToveAccount& b, const ToveAccountManager& store);

}  // namespace tove
