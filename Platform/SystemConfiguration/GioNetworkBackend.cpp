// The network backend over a GIO network monitor. The monitor's calls are
// made on the main thread, so their results and its signals arrive in the
// main context; none of them waits there.

#include <gio/gio.h>

#include <mutex>

#include "Platform/Dispatch/MainThread.h"
#include "Platform/SystemConfiguration/SCNetworkBackend.h"

namespace systemconfiguration {

namespace {

// Any port will do: can_reach asks whether the host has a route, not whether
// a service answers there.
constexpr guint16 checkPort = 443;

class GioNetworkBackend : public SCNetworkBackend {
 public:
  explicit GioNetworkBackend(GNetworkMonitor* monitor)
      : monitor_(G_NETWORK_MONITOR(g_object_ref(monitor ? monitor : g_network_monitor_get_default()))) {}
  ~GioNetworkBackend() override { g_object_unref(monitor_); }

  void checkHost(const std::string& host, std::function<void(SCNetworkReachabilityFlags)> done) override {
    GNetworkMonitor* monitor = G_NETWORK_MONITOR(g_object_ref(monitor_));
    auto start = [monitor, host, done = std::move(done)]() mutable {
      GSocketConnectable* connectable = g_network_address_new(host.c_str(), checkPort);
      auto* box = new std::function<void(SCNetworkReachabilityFlags)>(std::move(done));
      g_network_monitor_can_reach_async(monitor, connectable, nullptr, &GioNetworkBackend::checked, box);
      g_object_unref(connectable);
      g_object_unref(monitor);
    };
    if (dispatch::isMainThread()) {
      start();
    } else {
      dispatch::postToMainThread(std::move(start));
    }
  }

  SCNetworkReachabilityFlags flagsBeforeCheck() override {
    return g_network_monitor_get_network_available(monitor_) ? kSCNetworkReachabilityFlagsReachable : 0;
  }

  std::shared_ptr<void> observeChanges(std::function<void()> changed) override {
    auto* box = new std::function<void()>(std::move(changed));
    // The signal's closure owns the box: an emission in progress keeps it.
    gulong handler = g_signal_connect_data(
        monitor_, "network-changed", G_CALLBACK(&GioNetworkBackend::networkChanged), box,
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
    GNetworkMonitor* monitor = G_NETWORK_MONITOR(g_object_ref(monitor_));
    return std::shared_ptr<void>(nullptr, [monitor, handler](void*) {
      g_signal_handler_disconnect(monitor, handler);
      g_object_unref(monitor);
    });
  }

 private:
  static void checked(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(SCNetworkReachabilityFlags)>> done(
        static_cast<std::function<void(SCNetworkReachabilityFlags)>*>(data));
    GError* error = nullptr;
    bool reachable = g_network_monitor_can_reach_finish(G_NETWORK_MONITOR(source), result, &error);
    if (error) g_error_free(error);
    (*done)(reachable ? kSCNetworkReachabilityFlagsReachable : 0);
  }

  static void networkChanged(GNetworkMonitor*, gboolean, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
  }

  GNetworkMonitor* monitor_;
};

std::mutex backendMutex;
std::shared_ptr<SCNetworkBackend> installedBackend;

}  // namespace

std::shared_ptr<SCNetworkBackend> gioNetworkBackend(GNetworkMonitor* monitor) {
  return std::make_shared<GioNetworkBackend>(monitor);
}

std::shared_ptr<SCNetworkBackend> networkBackend() {
  std::lock_guard lock(backendMutex);
  if (!installedBackend) installedBackend = gioNetworkBackend();
  return installedBackend;
}

void setNetworkBackend(std::shared_ptr<SCNetworkBackend> backend) {
  std::lock_guard lock(backendMutex);
  installedBackend = std::move(backend);
}

}  // namespace systemconfiguration
