/*
 * Passes named notifications between processes as signals on the D-Bus session bus. The name is
 * the signal's single text argument, and each subscription matches on that argument, so an
 * observer is called for its own name. All users share the one connection made by center, and an
 * observer holds its own reference to it with its subscription. GDBus runs callbacks in the
 * thread-default main context of the thread that called addObserver, so that context must be
 * iterated.
 */
#include "Platform/Foundation/DarwinNotificationCenter.h"

#include <gio/gio.h>

#include "Platform/Foundation/NSLog.h"

namespace foundation {

namespace {
constexpr const char* objectPath = "/org/orvane/kit/DarwinNotifications";
constexpr const char* interfaceName = "org.orvane.kit.DarwinNotifications";
constexpr const char* signalName = "Notification";

// Heap-allocated for each subscription and owned by GDBus, which deletes it through the function
// given at subscribing.
struct Subscriber {
  std::function<void(const std::string&)> callback;
};

void deliver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             gpointer data) {
  // Any sender on the bus can emit this signal, and g_variant_get needs arguments that fit its
  // format, so other shapes are dropped first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
  const gchar* name = nullptr;
  // "&s" borrows the text from the parameters without a copy, so there is nothing to free; the
  // callback receives a std::string made from it.
  g_variant_get(parameters, "(&s)", &name);
  static_cast<Subscriber*>(data)->callback(name);
}
}  // namespace

std::shared_ptr<DarwinNotificationCenter> DarwinNotificationCenter::center() {
  static std::mutex mutex;
  static auto& shared = *new std::shared_ptr<DarwinNotificationCenter>();  // lives for the process
  // Held while connecting, so that two first callers do not open two connections.
  std::lock_guard lock(mutex);
  if (shared) return shared;
  // A connection of our own: the shared session connection ends the process
  // when the bus goes away.
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* connection = nullptr;
  if (address) {
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  g_clear_error(&error);
  // The failure is not remembered: shared stays null and the next call tries again.
  if (!connection) return nullptr;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  // The center takes over the connection's reference and drops it in its destructor.
  shared = std::make_shared<DarwinNotificationCenter>(connection);
  return shared;
}

DarwinNotificationCenter::~DarwinNotificationCenter() { g_object_unref(connection_); }

std::shared_ptr<DarwinNotificationObserver> DarwinNotificationCenter::addObserver(
    const std::string& name, std::function<void(const std::string& name)> callback) {
  auto observer = std::make_shared<DarwinNotificationObserver>();
  // D-Bus text must be UTF-8. Given a length, the check also refuses embedded NUL bytes, at which
  // c_str() would cut the name short. The caller still gets an observer, one that is never called.
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    NSLog("DarwinNotificationCenter: notification name is no UTF-8 text");
    return observer;
  }
  // The observer's own reference keeps the connection usable for unsubscribing even after the
  // center is gone.
  observer->connection_ = G_DBUS_CONNECTION(g_object_ref(connection_));
  observer->subscription_ = g_dbus_connection_signal_subscribe(
      connection_, nullptr, interfaceName, signalName, objectPath, name.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, deliver,
      new Subscriber{std::move(callback)}, [](gpointer data) { delete static_cast<Subscriber*>(data); });
  // The match rule travels to the bus without a reply; a round trip after it
  // makes sure the bus has it before a notification is posted elsewhere.
  GError* error = nullptr;
  // Waits at most 5000 milliseconds; a failure is only logged and the subscription stays in place.
  GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  if (error) {
    NSLog(std::string("DarwinNotificationCenter: bus round trip failed: ") + error->message);
    g_clear_error(&error);
  }
  return observer;
}

void DarwinNotificationCenter::removeObserver(const std::shared_ptr<DarwinNotificationObserver>& observer) {
  if (!observer || !observer->subscription_) return;
  g_dbus_connection_signal_unsubscribe(observer->connection_, observer->subscription_);
  // Zero marks it as ended, so a second removal or the destructor does not unsubscribe again.
  observer->subscription_ = 0;
}

DarwinNotificationObserver::~DarwinNotificationObserver() {
  // Unsubscribing needs the connection, so it comes before the reference is dropped.
  if (subscription_) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  if (connection_) g_object_unref(connection_);
}

void DarwinNotificationCenter::postNotification(const std::string& name) {
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    NSLog("DarwinNotificationCenter: notification name is no UTF-8 text");
    return;
  }
  GError* error = nullptr;
  // Emitting only queues the message; the flush waits until it is written out, so a process that
  // exits right after posting does not lose it. A failed emit skips the flush, so error is set at
  // most once.
  if (!g_dbus_connection_emit_signal(connection_, nullptr, objectPath, interfaceName, signalName,
                                     g_variant_new("(s)", name.c_str()), &error) ||
      !g_dbus_connection_flush_sync(connection_, nullptr, &error)) {
    NSLog("DarwinNotificationCenter: could not post " + name + ": " + (error ? error->message : "unknown error"));
    g_clear_error(&error);
  }
}

}  // namespace foundation
