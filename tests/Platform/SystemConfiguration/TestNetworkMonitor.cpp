/*
 * Two GObject types take the place of GIO's network monitor and resolver. An asynchronous check
 * enumerates the connectable's addresses, which for a host name asks the default resolver, and the
 * first address or error settles the check's GTask. The resolver answers a lookup at once or
 * queues it in `held` until releaseTestLookups ends it. The queue, the hold switch and the
 * recorded names are globals under resolverMutex. installTestResolver has to come before a check
 * whose lookup should land here.
 */
#include "tests/Platform/SystemConfiguration/TestNetworkMonitor.h"

#include <algorithm>
#include <mutex>

namespace {

// ---- the monitor -----------------------------------------------------------

struct WtTestMonitor {
  // GObject needs the parent struct first: both pointers then hold the same address, which the
  // reinterpret_casts below rely on.
  GObject parent;
  gboolean available;
};
struct WtTestMonitorClass {
  GObjectClass parent_class;
};

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_NETWORK_AVAILABLE, PROP_NETWORK_METERED, PROP_CONNECTIVITY };

void wt_test_monitor_network_iface_init(GNetworkMonitorInterface* iface);
void wt_test_monitor_initable_iface_init(GInitableIface* iface);

// GNetworkMonitor has GInitable as a prerequisite, so GInitable is added first; in the other order
// GObject rejects the monitor interface.
G_DEFINE_TYPE_WITH_CODE(WtTestMonitor, wt_test_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, wt_test_monitor_initable_iface_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, wt_test_monitor_network_iface_init))

void wt_test_monitor_init(WtTestMonitor* self) { self->available = TRUE; }

void wt_test_monitor_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  auto* self = reinterpret_cast<WtTestMonitor*>(object);
  switch (id) {
    case PROP_NETWORK_AVAILABLE:
      g_value_set_boolean(value, self->available);
      break;
    case PROP_NETWORK_METERED:
      g_value_set_boolean(value, FALSE);
      break;
    // Derived from the same field as network-available, so the two cannot disagree: FULL when
    // available, LOCAL when not.
    case PROP_CONNECTIVITY:
      g_value_set_enum(value, self->available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

void wt_test_monitor_class_init(WtTestMonitorClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->get_property = wt_test_monitor_get_property;
  g_object_class_override_property(object, PROP_NETWORK_AVAILABLE, "network-available");
  g_object_class_override_property(object, PROP_NETWORK_METERED, "network-metered");
  g_object_class_override_property(object, PROP_CONNECTIVITY, "connectivity");
}

gboolean wt_test_monitor_initable_init(GInitable*, GCancellable*, GError**) { return TRUE; }

void wt_test_monitor_initable_iface_init(GInitableIface* iface) { iface->init = wt_test_monitor_initable_init; }

// The blocking check looks at the availability alone: any connectable counts as reachable while it
// is set, and no resolver is asked.
gboolean wt_test_monitor_can_reach(GNetworkMonitor* monitor, GSocketConnectable*, GCancellable*, GError** error) {
  if (reinterpret_cast<WtTestMonitor*>(monitor)->available) return TRUE;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "no network");
  return FALSE;
}

// Ends the check begun in can_reach_async. `data` is the task reference handed over there, dropped
// on the last line. One address is enough, so the enumerator is not asked again.
void wt_test_monitor_address_found(GObject* source, GAsyncResult* result, gpointer data) {
  GTask* task = G_TASK(data);
  GError* error = nullptr;
  GSocketAddress* address =
      g_socket_address_enumerator_next_finish(G_SOCKET_ADDRESS_ENUMERATOR(source), result, &error);
  if (address) {
    g_object_unref(address);
    g_task_return_boolean(task, TRUE);
  } else if (error) {
    // The task takes ownership of the error, so it is not freed here.
    g_task_return_error(task, error);
  } else {
    // A null address without an error is how an enumerator reports its end; the task still needs a
    // result, or the caller would wait forever.
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "no address");
  }
  g_object_unref(task);
}

void wt_test_monitor_can_reach_async(GNetworkMonitor* monitor, GSocketConnectable* connectable,
                                     GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(monitor, cancellable, callback, data);
  // Fails before enumerating, so a check made while offline leaves no name in the lookup list.
  if (!reinterpret_cast<WtTestMonitor*>(monitor)->available) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "no network");
    g_object_unref(task);
    return;
  }
  GSocketAddressEnumerator* enumerator = g_socket_connectable_enumerate(connectable);
  // The task owns the enumerator, which therefore lives as long as the pending check.
  g_task_set_task_data(task, enumerator, g_object_unref);
  g_socket_address_enumerator_next_async(enumerator, cancellable, wt_test_monitor_address_found, task);
}

gboolean wt_test_monitor_can_reach_finish(GNetworkMonitor*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void wt_test_monitor_network_iface_init(GNetworkMonitorInterface* iface) {
  iface->can_reach = wt_test_monitor_can_reach;
  iface->can_reach_async = wt_test_monitor_can_reach_async;
  iface->can_reach_finish = wt_test_monitor_can_reach_finish;
}

// ---- the resolver ----------------------------------------------------------

struct WtTestResolver {
  GResolver parent;
};
struct WtTestResolverClass {
  GResolverClass parent_class;
};

G_DEFINE_TYPE(WtTestResolver, wt_test_resolver, G_TYPE_RESOLVER)

struct Lookup {
  // An owned reference that finishLookup drops. Copying a Lookup copies the bare pointer, so of
  // all the copies exactly one may be finished.
  GTask* task;
  std::string name;
  GResolverNameLookupFlags flags;
};

std::mutex resolverMutex;
bool holdLookups = false;
std::vector<Lookup> held;
std::vector<std::string> names;

// Settles one lookup and gives up its task. `found` helps reachabilityTestHost alone; any other
// name is not found even when released with true. Default flags give one IPv4 and one IPv6
// address, the IPV4_ONLY and IPV6_ONLY flags one of their family.
void finishLookup(const Lookup& lookup, bool found) {
  if (found && lookup.name == wendaro::testing::reachabilityTestHost) {
    GList* addresses = nullptr;
    if (lookup.flags != G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY) {
      addresses = g_list_append(addresses, g_inet_address_new_from_string("192.0.2.1"));
    }
    if (lookup.flags != G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY) {
      addresses = g_list_append(addresses, g_inet_address_new_from_string("2001:db8::1"));
    }
    g_task_return_pointer(lookup.task, addresses, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  } else {
    g_task_return_new_error(lookup.task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no such host: %s",
                            lookup.name.c_str());
  }
  g_object_unref(lookup.task);
}

void wt_test_resolver_lookup_async(GResolver* resolver, const gchar* hostname, GResolverNameLookupFlags flags,
                                   GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  Lookup lookup{g_task_new(resolver, cancellable, callback, data), hostname, flags};
  {
    std::lock_guard lock(resolverMutex);
    // Recorded before the hold is looked at, so names of held lookups are listed too.
    names.push_back(hostname);
    if (holdLookups) {
      held.push_back(lookup);
      return;
    }
  }
  finishLookup(lookup, true);
}

void wt_test_resolver_lookup_by_name_async(GResolver* resolver, const gchar* hostname, GCancellable* cancellable,
                                           GAsyncReadyCallback callback, gpointer data) {
  wt_test_resolver_lookup_async(resolver, hostname, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancellable, callback, data);
}

// Serves both asynchronous entry points, as both end in a task holding an address list. The list
// passes to the caller.
GList* wt_test_resolver_lookup_finish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

// Fails for every name, the test host included, and records nothing, so a blocking lookup shows up
// as an error.
GList* wt_test_resolver_lookup_by_name(GResolver*, const gchar* hostname, GCancellable*, GError** error) {
  g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no blocking lookups here: %s", hostname);
  return nullptr;
}

void wt_test_resolver_init(WtTestResolver*) {}

void wt_test_resolver_class_init(WtTestResolverClass* klass) {
  GResolverClass* resolver = G_RESOLVER_CLASS(klass);
  resolver->lookup_by_name = wt_test_resolver_lookup_by_name;
  resolver->lookup_by_name_async = wt_test_resolver_lookup_by_name_async;
  resolver->lookup_by_name_finish = wt_test_resolver_lookup_finish;
  resolver->lookup_by_name_with_flags_async = wt_test_resolver_lookup_async;
  resolver->lookup_by_name_with_flags_finish = wt_test_resolver_lookup_finish;
}

}  // namespace

namespace wendaro::testing {

GNetworkMonitor* newTestNetworkMonitor(bool available) {
  auto* monitor = static_cast<WtTestMonitor*>(g_object_new(wt_test_monitor_get_type(), nullptr));
  // The instance init has set TRUE; this replaces it without a signal, as nobody can be connected
  // yet.
  monitor->available = available;
  return G_NETWORK_MONITOR(monitor);
}

void setTestNetworkAvailable(GNetworkMonitor* monitor, bool available) {
  // Set before the notifications, so that a handler reading the property or starting a check sees
  // the new state. The signal goes out even when the value stays the same, which lets a test start
  // another check by setting true twice.
  reinterpret_cast<WtTestMonitor*>(monitor)->available = available;
  g_object_notify(G_OBJECT(monitor), "network-available");
  g_signal_emit_by_name(monitor, "network-changed", available);
}

void installTestResolver() {
  // The static's initializer runs once per process, so later calls change nothing. The reference
  // made here is kept until exit.
  static GResolver* resolver = [] {
    auto* made = G_RESOLVER(g_object_new(wt_test_resolver_get_type(), nullptr));
    g_resolver_set_default(made);
    return made;
  }();
  (void)resolver;
}

// Ending the hold affects new lookups; those already queued stay until releaseTestLookups ends
// them.
void holdTestLookups(bool hold) {
  std::lock_guard lock(resolverMutex);
  holdLookups = hold;
}

std::size_t heldTestLookups() {
  std::lock_guard lock(resolverMutex);
  return held.size();
}

void releaseTestLookups(std::size_t count, bool found) {
  std::vector<Lookup> released;
  {
    std::lock_guard lock(resolverMutex);
    // Asking for more than are held ends them all: 5 with 2 held ends 2.
    count = std::min(count, held.size());
    released.assign(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
  }
  // Done outside the lock, because returning a task can run its callback right away, and a
  // callback that starts another lookup would lock the same mutex again.
  for (const auto& lookup : released) finishLookup(lookup, found);
}

// A copy taken under the lock. The list is not cleared between tests, so it covers the whole
// process.
std::vector<std::string> testLookupNames() {
  std::lock_guard lock(resolverMutex);
  return names;
}

}  // namespace wendaro::testing
