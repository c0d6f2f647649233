/*
 * Answers host checks and announces changes from state kept under one mutex: the current flags,
 * the checks being held and weak links to the observers. Callbacks run only after the lock is
 * released, so one that calls back into the fake, say to start another check, does not deadlock.
 */
#include "tests/support/FakeNetwork.h"

#include <algorithm>

namespace wendaro::testing {

using systemconfiguration::SCNetworkReachabilityFlags;

std::shared_ptr<FakeNetwork> FakeNetwork::install(SCNetworkReachabilityFlags flags) {
  auto network = std::make_shared<FakeNetwork>();
  network->flags_ = flags;
  systemconfiguration::setNetworkBackend(network);
  return network;
}

void FakeNetwork::uninstall() { systemconfiguration::setNetworkBackend(nullptr); }

void FakeNetwork::setFlags(SCNetworkReachabilityFlags flags) {
  std::lock_guard lock(mutex_);
  flags_ = flags;
}

void FakeNetwork::changeNetwork() {
  // Strong copies keep each observer alive through its call, even if its owner lets go meanwhile.
  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& weak : observers_) {
      if (auto observer = weak.lock()) observers.push_back(observer);
    }
  }
  for (const auto& observer : observers) observer->changed();
}

void FakeNetwork::changeNetwork(SCNetworkReachabilityFlags flags) {
  // The flags go first, so a check that an observer starts in answer gets the new ones.
  setFlags(flags);
  changeNetwork();
}

void FakeNetwork::holdChecks(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

void FakeNetwork::finishChecks() {
  std::vector<std::function<void(SCNetworkReachabilityFlags)>> pending;
  SCNetworkReachabilityFlags flags;
  {
    std::lock_guard lock(mutex_);
    // Emptying the list by swap leaves checks started from these callbacks, if still held, for the
    // next call.
    pending.swap(pending_);
    flags = flags_;
  }
  for (auto& done : pending) done(flags);
}

std::size_t FakeNetwork::checksStarted() const {
  std::lock_guard lock(mutex_);
  return checksStarted_;
}

std::size_t FakeNetwork::pendingChecks() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::size_t FakeNetwork::observers() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(observers_.begin(), observers_.end(), [](const auto& weak) { return !weak.expired(); }));
}

void FakeNetwork::checkHost(const std::string&, std::function<void(SCNetworkReachabilityFlags)> done) {
  SCNetworkReachabilityFlags flags;
  {
    std::lock_guard lock(mutex_);
    ++checksStarted_;
    if (hold_) {
      pending_.push_back(std::move(done));
      return;
    }
    flags = flags_;
  }
  done(flags);
}

SCNetworkReachabilityFlags FakeNetwork::flagsBeforeCheck() {
  std::lock_guard lock(mutex_);
  return flags_;
}

std::shared_ptr<void> FakeNetwork::observeChanges(std::function<void()> changed) {
  auto observer = std::make_shared<Observer>(Observer{std::move(changed)});
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  // Only a weak link is kept: the caller holds the returned pointer, and dropping it ends the
  // observation.
  observers_.push_back(observer);
  return observer;
}

}  // namespace wendaro::testing
