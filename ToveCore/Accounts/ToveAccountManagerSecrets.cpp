// The account store's passwords, folders and deletion.

#include <glib.h>

#include <cstdlib>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "ToveCore/Accounts/AtomicKeyValueStore.h"
#include "ToveCore/Accounts/ToveAccountConfigKeys.h"
#include "ToveCore/Accounts/ToveAccountManager.h"

namespace tove {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::URL;
namespace keys = ToveAccountConfigKeys;

namespace {

URL appendingFolder(const URL& url, const std::string& name) { return url.appendingPathComponent(name + "/"); }

}  // namespace

// Local-only accounts give nullopt and the others true, never false. Reading, setting and deleting
// a password all pass this value, so they must keep agreeing on it.
std::optional<bool> ToveAccountManager::synchronizable(const ToveAccount& account) const {
  return isLocalOnly(account) ? std::nullopt : std::optional<bool>(true);
}

// The environment is read on the first call and the answer kept. A variable that is set but empty
// counts as not sandboxed.
bool ToveAccountManager::isSandboxed() {
  if (!isSandboxed_) {
    const char* container = std::getenv("APP_SANDBOX_CONTAINER_ID");
    isSandboxed_ = container && *container;
  }
  return *isSandboxed_;
}

// ---- Passwords

void ToveAccountManager::password(const std::shared_ptr<ToveAccount>& account, PasswordCompletion completion) {
  auto keychainAccount = account->keychainAccount();
  if (!keychainAccount) {
    log->error("attempt to get password for pwd-less account:", account);
    if (completion) completion(std::nullopt);
    return;
  }
  // The callback holds the store weakly, so a pending read does not keep it alive; once the store
  // is gone the password goes unnoted, but the completion still runs. The item key is built now,
  // so an account edited meanwhile cannot file the result under another item.
  keychain->getPassword(ToveAccountsStorePrefix() + *keychainAccount, account->keychainService(),
                        synchronizable(*account), nullptr,
                        [log = log, weak = weak_from_this(), item = keychainItemKey(*account), account,
                         completion = std::move(completion)](const std::optional<ToveKeychain::KeychainError>& error,
                                                             const std::optional<std::string>& password) {
                          if (!password) log->log("failed to get password for account:", account, "\n  error:", error);
                          // A failed read tells nothing of the item, unless it says there is none.
                          auto store = weak.lock();
                          if (store && (password || (error && error->kind() == ToveKeychain::KeychainError::Case::notFound))) {
                            store->notePassword(item, password);
                          }
                          if (completion) completion(password);
                        });
}

void ToveAccountManager::setPassword(const std::optional<std::string>& password,
                                     const std::shared_ptr<ToveAccount>& account, SetPasswordCompletion completion) {
  auto keychainAccount = account->keychainAccount();
  if (!keychainAccount) {
    log->error("attempt to get password for pwd-less account:", account);
    if (completion) completion(std::nullopt);
    return;
  }
  std::string item = ToveAccountsStorePrefix() + *keychainAccount;
  // Unlike a read, a write holds the store strongly, so the change is noted and reported even if
  // the other owners let go first.
  auto done = [self = shared_from_this(), account, item = keychainItemKey(*account), password,
               completion = std::move(completion)](const std::optional<ToveKeychain::KeychainError>& error) {
    // Noted before the report: a service that compares passwordGeneration in answer to it must
    // already find the new number, or it would keep its old connection. After an error the number
    // stays, and the change is reported anyway.
    if (!error) self->notePassword(item, password);
    self->reportChange(account);
    if (completion) completion(error);
  };
  if (password) {
    keychain->setPassword({.password = *password,
                           .account = item,
                           .service = account->keychainService(),
                           .label = account->displayName(),
                           .synchronizable = synchronizable(*account)},
                          nullptr, std::move(done));
  } else {
    keychain->deletePassword(item, account->keychainService(), synchronizable(*account), nullptr, std::move(done));
  }
}

// Service and prefixed account name identify the item: service "web" and account "joe" under
// prefix "p-" give "web", a newline and "p-joe". Accounts that share an item share its password
// generation.
std::string ToveAccountManager::keychainItemKey(const ToveAccount& account) {
  auto keychainAccount = account.keychainAccount();
  return account.keychainService() + '\n' + ToveAccountsStorePrefix() + keychainAccount.value_or("");
}

// Gives the item a new generation when its password differs from the one last seen, keeping only a
// keyed digest. With the counter at 4, seeing "a", "a", "b" yields 5, 5, 6.
void ToveAccountManager::notePassword(const std::string& item, const std::optional<std::string>& password) {
  std::optional<std::string> digest;
  if (password) {
    // Made once and then kept: with a new key for each call, equal passwords would give different
    // digests.
    if (passwordDigestKey_.empty()) {
      // Random for each store: a digest kept in memory gives no way to try
      // passwords against it elsewhere.
      passwordDigestKey_ = foundation::UUID().uuidString() + foundation::UUID().uuidString();
    }
    gchar* hmac = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(passwordDigestKey_.data()),
                                          passwordDigestKey_.size(), reinterpret_cast<const guchar*>(password->data()),
                                          password->size());
    digest = hmac;
    g_free(hmac);
  }
  // A first sighting takes a number even when there is no password, whose empty digest would
  // otherwise match that of the fresh entry.
  auto [seen, added] = seenPasswords_.try_emplace(item);
  if (!added && seen->second.digest == digest) return;
  seen->second = {std::move(digest), ++lastPasswordGeneration_};
}

// Gives 0 for an account without a keychain account and for an item not seen yet. The number is
// only good for comparing with an earlier one of the same account.
std::uint64_t ToveAccountManager::passwordGeneration(const ToveAccount& account) {
  if (!account.keychainAccount()) return 0;
  auto seen = seenPasswords_.find(keychainItemKey(account));
  return seen == seenPasswords_.end() ? 0 : seen->second.generation;
}

// ---- Deletion

void ToveAccountManager::deleteAccount(const std::shared_ptr<ToveAccount>& account) {
  auto key = accountKey(account->serviceIdentifier());
  if (!key) {
    // Without the group (a suspended store) no tombstone could be written,
    // and the account would come back at the next resume without its secret
    // and folders: change nothing.
    log->error("got no account key for serviceID:", account->serviceIdentifier());
    return;
  }
  std::int64_t time = static_cast<std::int64_t>(foundation::Date::now().timeIntervalSince1970());
  accounts.erase(account->uuid());
  // The entries under the cloud key and the plain key are both marked, with the same time; an
  // unmarked one would remain a live configuration.
  makeTombstone(keys::cloudKeyPrefix + *key, account->uuid(), time);
  makeTombstone(*key, account->uuid(), time);
  // Comes after both tombstones, so that the sync restarts on a store that already holds them.
  restartCloudSync();
  dropKeychainPassword(account);
  trashSupportData(accountSupportDirectoryURL(*account));
  trashSupportData(cachesDirectoryURL(*account));
  // Names no account, as the one concerned has left the store. Its folders may still exist now,
  // since they are removed on another queue.
  reportChange(nullptr);
}

// Adds the time to the account's stored configuration, whose other keys stay: {"name": "x"} keeps
// its name and gains the tombstone key. The callback answers false when the group has no such
// entry, and true after an edit.
void ToveAccountManager::makeTombstone(const std::string& groupKey, const foundation::UUID& uuid, std::int64_t time) {
  std::string text = uuid.uuidString();
  groupStore_->updateDictionary(groupKey, [&](AnyDictionary& group) {
    auto it = group.find(text);
    if (it == group.end()) return false;
    if (const auto* configuration = it->second.asDictionary()) {
      log->trace("making tombstone:", text, groupKey, *configuration);
      // Edited as a copy, because the configuration pointer refers into the very value that is
      // overwritten below.
      AnyDictionary tombstone = *configuration;
      tombstone.insert_or_assign(keys::tombstone, AnyValue(time));
      it->second = AnyValue(std::move(tombstone));
    } else {
      log->warn("dropping unexpected key during account-delete:", text, "value:", it->second, "account-key:", groupKey);
      group.erase(it);
    }
    return true;
  });
}

// Deletes the password unless another account in the store has the same keychain name. The
// keychain service is not compared, so a shared name alone keeps the item.
void ToveAccountManager::dropKeychainPassword(const std::shared_ptr<ToveAccount>& account) {
  auto keychainAccount = account->keychainAccount();
  if (!keychainAccount) return;
  const std::string& prefix = ToveAccountsStorePrefix();
  std::string name = prefix + *keychainAccount;
  for (const auto& [uuid, other] : accounts) {
    if (uuid == account->uuid()) continue;
    auto otherAccount = other->keychainAccount();
    if (otherAccount && prefix + *otherAccount == name) {
      log->log("not dropping keychain key, used by other account:", other);
      return;
    }
  }
  // This overload takes no completion and throws on failure. The error must not escape, or
  // deleteAccount would skip the folders and the report.
  try {
    keychain->deletePassword(name, account->keychainService(), synchronizable(*account));
  } catch (const ToveKeychain::KeychainError&) {
    log->error("could not delete password associated w/ deleted account:", account);
  }
}

// ---- Folders

std::optional<URL> ToveAccountManager::appGroupContainerURL() {
  // Without a group identifier or a container the result is nullopt, and supportDirectoryURL falls
  // back to the user's folders.
  auto group = foundation::Bundle::Tove::appGroupIdentifier();
  if (!group) return std::nullopt;
  std::string identifier = foundation::Bundle::mainTeamIdentifierPrefix() + *group;
  auto container = foundation::FileManager::default_().containerURLForSecurityApplicationGroupIdentifier(identifier);
  if (!container) log->warn("did not find app-group container:", identifier);
  return container;
}

// Only works out the URL and creates nothing. In a group container the caches of an account lie in
// Library/Caches/, in a folder named by prefix and UUID; without one, folderName is unused and
// directory picks the base.
std::optional<URL> ToveAccountManager::supportDirectoryURL(const ToveAccount& account, const std::string& folderName,
                                                           foundation::SearchPathDirectory directory) {
  const std::string& prefix = ToveAccountsStorePrefix();
  if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos) {
    // The folder is removed recursively on deletion: a "/" would steer that
    // removal into another folder.
    log->error("profile prefix cannot be part of a folder name:", prefix);
    return std::nullopt;
  }
  std::string name = prefix + account.uuid().uuidString();
  if (auto container = appGroupContainerURL()) {
    return appendingFolder(appendingFolder(appendingFolder(*container, "Library"), folderName), name);
  }
  auto folders =
      foundation::FileManager::default_().urlsForDirectory(directory, foundation::SearchPathDomainMask::userDomainMask);
  if (folders.empty()) {
    log->error("could not find applicationSupportDirectory?!");
    return std::nullopt;
  }
  URL url = folders.front();
  // Outside a sandbox the user's folders are shared with other programs, so the bundle identifier
  // goes in between.
  if (!isSandboxed()) {
    auto bundleID = foundation::Bundle::main()->bundleIdentifier();
    if (!bundleID) {
      log->error("could not find bundleID?", foundation::Bundle::main()->bundlePath());
      return std::nullopt;
    }
    url = appendingFolder(url, *bundleID);
  }
  return appendingFolder(url, name);
}

std::optional<URL> ToveAccountManager::cachesDirectoryURL(const ToveAccount& account) {
  return supportDirectoryURL(account, "Caches", foundation::SearchPathDirectory::cachesDirectory);
}

std::optional<URL> ToveAccountManager::accountSupportDirectoryURL(const ToveAccount& account) {
  return supportDirectoryURL(account, "AccountSupport", foundation::SearchPathDirectory::applicationSupportDirectory);
}

// The removal may outlast this call, so the lambda takes its own copies of log and URL and needs
// neither store nor account. Without a URL nothing is removed.
void ToveAccountManager::trashSupportData(const std::optional<URL>& url) {
  if (!url) return;
  dispatch::DispatchQueue::global()->async([log = log, url = *url] {
    log->log("trashing account support data:", url);
    auto& files = foundation::FileManager::default_();
    try {
      files.removeItemAtPath(url.path());
      log->log("trashed account support data");
    } catch (const foundation::FileManagerError&) {
      // Removal can also fail because the folder was never made; only one that is still there
      // counts as an error.
      if (files.fileExistsAtPath(url.path())) log->error("could not delete account support data:", url);
    }
  });
}

}  // namespace tove
