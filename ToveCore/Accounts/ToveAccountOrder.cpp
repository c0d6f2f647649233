#include <glib.h>

#include <algorithm>
#include <unordered_set>

#include "ToveCore/Accounts/ToveAccountManager.h"

namespace tove {

namespace {
// Names compare by the UTF-8 bytes of their composed (NFC) form, which is
// the code-point order of canonically equivalent texts: a precomposed and a
// decomposed "é" tie.
bool sortsBefore(bool aActive, const std::string& aKey, bool bActive, const std::string& bKey) {
  if (aActive != bActive) return aActive;
  return aKey < bKey;
}
}  // namespace

std::string accountNameSortKey(const std::string& name) {
  gchar* composed = g_utf8_normalize(name.data(), static_cast<gssize>(name.size()), G_NORMALIZE_NFC);
  // Not UTF-8: the bytes as they are.
  if (!composed) return name;
  std::string key(composed);
  g_free(composed);
  return key;
}

bool accountSortsBefore(const ToveAccount& a, const ToveAccount& b, const ToveAccountManager& store) {
  return sortsBefore(store.isActive(a), accountNameSortKey(a.name()), store.isActive(b), accountNameSortKey(b.name()));
}

std::vector<std::shared_ptr<ToveAccount>> ToveAccountManager::sortedAccounts() const {
  // The activity of each account is read once, not at every comparison.
  std::unordered_set<const ToveAccount*> active;
  for (const auto& account : activeAccounts()) active.insert(account.get());
  struct Entry {
    std::shared_ptr<ToveAccount> account;
    bool active;
    std::string name;
  };
  std::vector<Entry> entries;
  for (const auto& [uuid, account] : accounts) {
    entries.push_back({account, active.count(account.get()) > 0, accountNameSortKey(account->name())});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return sortsBefore(a.active, a.name, b.active, b.name);
  });
  std::vector<std::shared_ptr<ToveAccount>> sorted;
  for (auto& entry : entries) sorted.push_back(std::move(entry.account));
  return sorted;
}

}  // namespace tove
