#pragma once
// Reachability of a host by name. A target checks its host when it is made
// and again after every change of the network configuration; it answers its
// flags at once from the last finished check (before the first one, from the
// backend's guess) and never waits for the network.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/SystemConfiguration/SCNetworkBackend.h"

namespace dispatch {
class DispatchQueue;
}

namespace systemconfiguration {

class SCNetworkReachability;
using SCNetworkReachabilityRef = std::shared_ptr<SCNetworkReachability>;
// Runs on the target's dispatch queue.
using SCNetworkReachabilityCallBack =
    std::function<void(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags flags)>;

// A target for the host (or for the test override host); none for an empty
// name. Its first check starts at once.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const std::string& nodename);
// The callback runs after each finished check whose flags differ from the
// previous check's (after the first check always), while a callback and a
// dispatch queue are both set. None clears it; a result already on its way
// to the queue is then dropped.
bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target, SCNetworkReachabilityCallBack callout);
// None unschedules the target; a result already on its way is dropped.
bool SCNetworkReachabilitySetDispatchQueue(const SCNetworkReachabilityRef& target,
                                           std::shared_ptr<dispatch::DispatchQueue> queue);
// The flags of the last finished check, else the backend's guess. False only
// without a target.
bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags& flags);

class SCNetworkReachability : public std::enable_shared_from_this<SCNetworkReachability> {
 public:
  SCNetworkReachability(std::string host, std::shared_ptr<SCNetworkBackend> backend);
  ~SCNetworkReachability();
  SCNetworkReachability(const SCNetworkReachability&) = delete;
  SCNetworkReachability& operator=(const SCNetworkReachability&) = delete;

  // The host it checks.
  const std::string& host() const { return host_; }

 private:
  friend SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const std::string&);
  friend bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef&, SCNetworkReachabilityCallBack);
  friend bool SCNetworkReachabilitySetDispatchQueue(const SCNetworkReachabilityRef&,
                                                    std::shared_ptr<dispatch::DispatchQueue>);
  friend bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags&);

  void start();
  void check();
  void checkFinished(std::uint64_t check, SCNetworkReachabilityFlags flags);

  const std::string host_;
  const std::shared_ptr<SCNetworkBackend> backend_;
  std::shared_ptr<void> changes_;

  std::mutex mutex_;
  // Only the latest check counts: an earlier one that finishes late is stale.
  std::uint64_t lastCheck_ = 0;
  std::optional<SCNetworkReachabilityFlags> checkedFlags_;
  SCNetworkReachabilityCallBack callout_;
  std::shared_ptr<dispatch::DispatchQueue> queue_;
  // Changed with the callback or the queue; deliveries of an earlier one are
  // dropped.
  std::uint64_t delivery_ = 0;
};

}  // namespace systemconfiguration
