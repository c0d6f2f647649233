#pragma once
// A GIO network monitor and a resolver of our own for the reachability
// tests: the monitor's availability is set by the test, and it answers
// can_reach by enumerating the host's addresses, which asks the default
// resolver. The resolver knows one host, reachabilityTestHost, and can hold
// its lookups until the test releases them. Nothing reaches a real network.

#include <gio/gio.h>

#include <cstddef>
#include <string>
#include <vector>

namespace wendaro::testing {

inline const std::string reachabilityTestHost = "reach.test";

// A new monitor (a new reference), network available or not.
GNetworkMonitor* newTestNetworkMonitor(bool available);
// Changes the availability and emits network-changed.
void setTestNetworkAvailable(GNetworkMonitor* monitor, bool available);

// Installs the test resolver as the default resolver (once per process).
void installTestResolver();
// While held, lookups wait in the order they came.
void holdTestLookups(bool hold);
std::size_t heldTestLookups();
// Ends the first `count` held lookups: with addresses, or as not found.
void releaseTestLookups(std::size_t count, bool found);
// Every name looked up, in order.
std::vector<std::string> testLookupNames();

}  // namespace wendaro::testing
