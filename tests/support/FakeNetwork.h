#pragma once
// A network backend for tests: installed in place of the GIO monitor, it
// answers host checks with flags the test sets and announces network changes
// when the test says so. Checks finish at once, on the calling thread, unless
// the test holds them. Only tests link it.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/SystemConfiguration/SCNetworkBackend.h"

namespace wendaro::testing {

class FakeNetwork : public systemconfiguration::SCNetworkBackend {
 public:
  // A fresh backend answering `flags`, installed until `uninstall` or the
  // next `install`; targets and stores made before keep theirs.
  static std::shared_ptr<FakeNetwork> install(
      systemconfiguration::SCNetworkReachabilityFlags flags = systemconfiguration::kSCNetworkReachabilityFlagsReachable);
  static void uninstall();

  // The flags of the checks that finish from now on (and the guess before a
  // target's first check).
  void setFlags(systemconfiguration::SCNetworkReachabilityFlags flags);
  // A change of the network configuration: every target checks again and
  // every store hears of both global keys.
  void changeNetwork();
  // Sets the flags, then announces a change.
  void changeNetwork(systemconfiguration::SCNetworkReachabilityFlags flags);

  // While held, checks wait; `finishChecks` ends them all with the flags of
  // that moment.
  void holdChecks(bool hold);
  void finishChecks();

  std::size_t checksStarted() const;
  std::size_t pendingChecks() const;
  // Targets and stores that follow the changes now.
  std::size_t observers() const;

  void checkHost(const std::string& host,
                 std::function<void(systemconfiguration::SCNetworkReachabilityFlags)> done) override;
  systemconfiguration::SCNetworkReachabilityFlags flagsBeforeCheck() override;
  std::shared_ptr<void> observeChanges(std::function<void()> changed) override;

 private:
  struct Observer {
    std::function<void()> changed;
  };

  mutable std::mutex mutex_;
  systemconfiguration::SCNetworkReachabilityFlags flags_ = systemconfiguration::kSCNetworkReachabilityFlagsReachable;
  bool hold_ = false;
  std::size_t checksStarted_ = 0;
  std::vector<std::function<void(systemconfiguration::SCNetworkReachabilityFlags)>> pending_;
  std::vector<std::weak_ptr<Observer>> observers_;
};

}  // namespace wendaro::testing
