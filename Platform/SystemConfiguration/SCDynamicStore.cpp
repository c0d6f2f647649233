/*
 * Gathers network changes from the backend and passes them in batches to the store's callback.
 * networkChanged adds watched keys to changed_ and signals the run-loop source; the source runs
 * perform, which empties changed_ and calls out. Both release mutex_ before they signal or call
 * out, so a callback may change the store's keys.
 */
#include "Platform/SystemConfiguration/SCDynamicStore.h"

#include <algorithm>

namespace systemconfiguration {

SCDynamicStore::SCDynamicStore(std::string name, SCDynamicStoreCallBack callout,
                               std::shared_ptr<SCNetworkBackend> backend)
    : name_(std::move(name)), callout_(std::move(callout)), backend_(std::move(backend)) {}

// Separate from the constructor because weak_from_this needs an owning shared_ptr. A strong
// capture would form a cycle through changes_ and keep the store alive.
void SCDynamicStore::start() {
  std::weak_ptr<SCDynamicStore> weak = weak_from_this();
  changes_ = backend_->observeChanges([weak] {
    if (auto store = weak.lock()) store->networkChanged();
  });
}

// Callers hold mutex_. A pattern may match anywhere in the key: "Global" matches
// "State:/Network/Global/IPv4".
bool SCDynamicStore::watches(const std::string& key) const {
  if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) return true;
  return std::any_of(patterns_.begin(), patterns_.end(),
                     [&](const std::regex& pattern) { return std::regex_search(key, pattern); });
}

void SCDynamicStore::networkChanged() {
  foundation::CFRunLoopSourceRef source;
  {
    std::lock_guard lock(mutex_);
    bool any = false;
    for (const auto& key : {kSCGlobalIPv4Key, kSCGlobalIPv6Key}) {
      // A key already waiting is not added again, so two changes before perform runs report it
      // once.
      if (!watches(key) || std::find(changed_.begin(), changed_.end(), key) != changed_.end()) continue;
      changed_.push_back(key);
      any = true;
    }
    if (!any) return;
    source = source_;
  }
  if (source) foundation::CFRunLoopSourceSignal(source);
}

void SCDynamicStore::perform() {
  std::vector<std::string> changed;
  {
    std::lock_guard lock(mutex_);
    changed.swap(changed_);
  }
  if (!changed.empty() && callout_) callout_(shared_from_this(), changed);
}

SCDynamicStoreRef SCDynamicStoreCreate(const std::string& name, SCDynamicStoreCallBack callout) {
  auto store = std::make_shared<SCDynamicStore>(name, std::move(callout), networkBackend());
  store->start();
  return store;
}

bool SCDynamicStoreSetNotificationKeys(const SCDynamicStoreRef& store, std::vector<std::string> keys,
                                       std::vector<std::string> patterns) {
  if (!store) return false;
  // Compiled before anything is assigned, so a bad pattern leaves the old keys and patterns in
  // place.
  std::vector<std::regex> compiled;
  try {
    for (const auto& pattern : patterns) compiled.emplace_back(pattern, std::regex::extended);
  } catch (const std::regex_error&) {
    return false;
  }
  std::lock_guard lock(store->mutex_);
  store->keys_ = std::move(keys);
  store->patterns_ = std::move(compiled);
  return true;
}

foundation::CFRunLoopSourceRef SCDynamicStoreCreateRunLoopSource(const SCDynamicStoreRef& store, long order) {
  if (!store) return nullptr;
  std::lock_guard lock(store->mutex_);
  if (!store->source_) {
    std::weak_ptr<SCDynamicStore> weak = store;
    store->source_ = foundation::CFRunLoopSourceCreate(order, [weak] {
      if (auto strong = weak.lock()) strong->perform();
    });
    // Changes that came before the source existed had nothing to signal, so they are signalled
    // now.
    if (!store->changed_.empty()) foundation::CFRunLoopSourceSignal(store->source_);
  }
  return store->source_;
}

}  // namespace systemconfiguration
