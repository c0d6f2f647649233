#pragma once
// The dynamic store as far as change notifications of the global network
// state go: every change of the network configuration changes both global
// keys (kSCGlobalIPv4Key, kSCGlobalIPv6Key). The callback runs on the main
// thread through the store's run-loop source, with the watched keys that
// changed since it last ran.

#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "Platform/Foundation/CFRunLoop.h"
#include "Platform/SystemConfiguration/SCNetworkBackend.h"

namespace systemconfiguration {

class SCDynamicStore;
using SCDynamicStoreRef = std::shared_ptr<SCDynamicStore>;
using SCDynamicStoreCallBack = std::function<void(const SCDynamicStoreRef& store, const std::vector<std::string>& changedKeys)>;

SCDynamicStoreRef SCDynamicStoreCreate(const std::string& name, SCDynamicStoreCallBack callout);
// The keys watched: the exact keys and those matching one of the patterns
// (extended regular expressions). An invalid pattern fails and changes
// nothing.
bool SCDynamicStoreSetNotificationKeys(const SCDynamicStoreRef& store, std::vector<std::string> keys,
                                       std::vector<std::string> patterns = {});
// The store's one run-loop source; changes reach the callback once it is
// added to the run loop, changes before that are kept for it.
foundation::CFRunLoopSourceRef SCDynamicStoreCreateRunLoopSource(const SCDynamicStoreRef& store, long order);

class SCDynamicStore : public std::enable_shared_from_this<SCDynamicStore> {
 public:
  SCDynamicStore(std::string name, SCDynamicStoreCallBack callout, std::shared_ptr<SCNetworkBackend> backend);
  SCDynamicStore(const SCDynamicStore&) = delete;
  SCDynamicStore& operator=(const SCDynamicStore&) = delete;

  const std::string& name() const { return name_; }

 private:
  friend SCDynamicStoreRef SCDynamicStoreCreate(const std::string&, SCDynamicStoreCallBack);
  friend bool SCDynamicStoreSetNotificationKeys(const SCDynamicStoreRef&, std::vector<std::string>,
                                                std::vector<std::string>);
  friend foundation::CFRunLoopSourceRef SCDynamicStoreCreateRunLoopSource(const SCDynamicStoreRef&, long);

  void start();
  bool watches(const std::string& key) const;
  void networkChanged();
  void perform();

  const std::string name_;
  const SCDynamicStoreCallBack callout_;
  const std::shared_ptr<SCNetworkBackend> backend_;
  std::shared_ptr<void> changes_;

  mutable std::mutex mutex_;
  std::vector<std::string> keys_;
  std::vector<std::regex> patterns_;
  std::vector<std::string> changed_;
  foundation::CFRunLoopSourceRef source_;
};

}  // namespace systemconfiguration
