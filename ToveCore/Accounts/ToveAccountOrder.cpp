#include <algorithm>
#include <unordered_set>

#include "ToveCore/Accounts/ToveAccountManager.h"

namespace tove {

namespace {
// Names compare by their UTF-8 bytes, which is code-point order.
bool sortsBefore(bool aActive, const std::string& aName, bool bActive, const std::string& bName) {
  if (aActive != bActive) return aActive;
  return aName < bName;
}
}  // namespace

bool accountSortsBefore(const ToveAccount& a, const ToveAccount& b, const ToveAccountManager& store) {
  return sortsBefore(store.isActive(a), a.name(), store.isActive(b), b.name());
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
  for (const auto& [uuid, account] : accounts) entries.push_back({account, active.count(account.get()) > 0, account->name()});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return sortsBefore(a.active, a.name, b.active, b.name);
  });
  std::vector<std::shared_ptr<ToveAccount>> sorted;
  for (auto& entry : entries) sorted.push_back(std::move(entry.account));
  return sorted;
}

}  // namespace tove
