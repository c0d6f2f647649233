#pragma once
// What reachability targets and dynamic stores learn about the network: the
// GIO network monitor unless a test installs another backend. A backend
// checks hosts and tells about changes of the network configuration; the
// targets and stores keep their own state above it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace systemconfiguration {

using SCNetworkReachabilityFlags = std::uint32_t;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsTransientConnection = 1u << 0;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsDirect = 1u << 17;

// The keys of the global network state, both changed by every change of the
// network configuration.
inline const std::string kSCGlobalIPv4Key = "State:/Network/Global/IPv4";
inline const std::string kSCGlobalIPv6Key = "State:/Network/Global/IPv6";

class SCNetworkBackend {
 public:
  virtual ~SCNetworkBackend() = default;
  // Starts a check of the host. `done` runs at most once, on any thread
  // (also before `checkHost` returns), with the flags found.
  virtual void checkHost(const std::string& host, std::function<void(SCNetworkReachabilityFlags)> done) = 0;
  // The flags to answer for a host before its first check finished. Never
  // blocks.
  virtual SCNetworkReachabilityFlags flagsBeforeCheck() = 0;
  // `changed` runs, on any thread, after every change of the network
  // configuration until the returned token is released.
  virtual std::shared_ptr<void> observeChanges(std::function<void()> changed) = 0;
};

// The backend over a GIO network monitor (a reference is taken); none takes
// g_network_monitor_get_default(). Flags are reachable or nothing, from
// g_network_monitor_can_reach_async; before that, the monitor's
// network-available; every network-changed signal is a change.
std::shared_ptr<SCNetworkBackend> gioNetworkBackend(GNetworkMonitor* monitor = nullptr);

// Internal, for tests: the backend that targets and stores made from now on
// use; none puts the default GIO backend back.
std::shared_ptr<SCNetworkBackend> networkBackend();
void setNetworkBackend(std::shared_ptr<SCNetworkBackend> backend);

// Internal, for tests: targets made by name from now on watch this host in
// place of the name they were given; none ends the override. Tests use it so
// that the program's own host is never looked up.
void setReachabilityHostOverrideForTesting(std::optional<std::string> host);

}  // namespace systemconfiguration
