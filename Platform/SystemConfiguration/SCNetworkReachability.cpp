/*
 * Keeps the latest flags of one host and reports changes to a callback on a dispatch queue.
 * Creation and each network change start a check; checkFinished drops stale results, stores the
 * flags and queues a delivery. Two counters under mutex_ sort out late arrivals: lastCheck_
 * numbers the checks, delivery_ the callback and queue settings.
 */
#include "Platform/SystemConfiguration/SCNetworkReachability.h"

#include "Platform/Dispatch/DispatchQueue.h"

namespace systemconfiguration {

namespace {

std::mutex overrideMutex;
std::optional<std::string> hostOverride;

}  // namespace

void setReachabilityHostOverrideForTesting(std::optional<std::string> host) {
  std::lock_guard lock(overrideMutex);
  hostOverride = std::move(host);
}

SCNetworkReachability::SCNetworkReachability(std::string host, std::shared_ptr<SCNetworkBackend> backend)
    : host_(std::move(host)), backend_(std::move(backend)) {}

SCNetworkReachability::~SCNetworkReachability() = default;

void SCNetworkReachability::start() {
  std::weak_ptr<SCNetworkReachability> weak = weak_from_this();
  // Weak, because the target owns this observer through changes_ and a strong capture would keep
  // it alive for good.
  changes_ = backend_->observeChanges([weak] {
    if (auto target = weak.lock()) target->check();
  });
  check();
}

void SCNetworkReachability::check() {
  std::uint64_t number;
  {
    std::lock_guard lock(mutex_);
    // If check 2 starts while check 1 is running, a late result of 1 no longer equals lastCheck_
    // and is dropped. The lock ends before checkHost, which may call back before it returns;
    // checkFinished would then lock mutex_ again.
    number = ++lastCheck_;
  }
  std::weak_ptr<SCNetworkReachability> weak = weak_from_this();
  backend_->checkHost(host_, [weak, number](SCNetworkReachabilityFlags flags) {
    if (auto target = weak.lock()) target->checkFinished(number, flags);
  });
}

void SCNetworkReachability::checkFinished(std::uint64_t check, SCNetworkReachabilityFlags flags) {
  SCNetworkReachabilityCallBack callout;
  std::shared_ptr<dispatch::DispatchQueue> queue;
  std::uint64_t delivery;
  {
    std::lock_guard lock(mutex_);
    if (check != lastCheck_) return;
    bool changed = !checkedFlags_ || *checkedFlags_ != flags;
    // Stored even with no callback or queue set, so a callback added later hears of the next
    // change, not of these flags.
    checkedFlags_ = flags;
    if (!changed || !callout_ || !queue_) return;
    callout = callout_;
    queue = queue_;
    delivery = delivery_;
  }
  std::weak_ptr<SCNetworkReachability> weak = weak_from_this();
  queue->async([weak, callout, delivery, flags] {
    auto target = weak.lock();
    if (!target) return;
    {
      std::lock_guard lock(target->mutex_);
      // A result queued under delivery 3 is dropped here if the callback or queue was set again
      // meanwhile, making it 4.
      if (target->delivery_ != delivery) return;
    }
    callout(target, flags);
  });
}

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const std::string& nodename) {
  std::string host = nodename;
  {
    std::lock_guard lock(overrideMutex);
    if (hostOverride) host = *hostOverride;
  }
  // Tested after the override, so an empty name still gives a target when an override host is set.
  if (host.empty()) return nullptr;
  auto target = std::make_shared<SCNetworkReachability>(std::move(host), networkBackend());
  target->start();
  return target;
}

bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target, SCNetworkReachabilityCallBack callout) {
  if (!target) return false;
  std::lock_guard lock(target->mutex_);
  target->callout_ = std::move(callout);
  ++target->delivery_;
  return true;
}

bool SCNetworkReachabilitySetDispatchQueue(const SCNetworkReachabilityRef& target,
                                           std::shared_ptr<dispatch::DispatchQueue> queue) {
  if (!target) return false;
  std::lock_guard lock(target->mutex_);
  target->queue_ = std::move(queue);
  ++target->delivery_;
  return true;
}

bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags& flags) {
  if (!target) return false;
  {
    std::lock_guard lock(target->mutex_);
    if (target->checkedFlags_) {
      flags = *target->checkedFlags_;
      return true;
    }
  }
  // Asked outside the lock, and not stored, so the first finished check still counts as a change.
  flags = target->backend_->flagsBeforeCheck();
  return true;
}

}  // namespace systemconfiguration
