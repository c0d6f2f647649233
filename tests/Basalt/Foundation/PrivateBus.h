/*
 * Creating a counter brings up the private bus, opens a connection of its own, subscribes to the
 * notification signal and then makes one blocking call to the bus. The signal callback fills the
 * counts under a mutex that the readers take too. GLib runs that callback in the main context that
 * was the thread's default when the counter was made, so the counts grow only while that context
 * is iterated.
 */
#pragma once
// A private session bus for the tests of system-wide notifications, started
// on first use and kept for the test process; and a listener that counts
// every notification on it.

#include <gio/gio.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace basalt::testing {

inline void usePrivateBus() {
  // A function-local static is built once even when threads race for it. g_test_dbus_up also puts
  // the new bus's address into the environment, which is how the session lookup in
  // NotificationCounter finds it.
  static struct Bus {
    GTestDBus* bus;
    Bus() : bus(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus); }
    ~Bus() {
      g_test_dbus_down(bus);
      g_object_unref(bus);
    }
  } bus;
}

// Counts the system-wide notifications by name, from its own connection.
class NotificationCounter {
 public:
  NotificationCounter() {
    usePrivateBus();
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_, nullptr, "org.orvane.kit.DarwinNotifications", "Notification", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          const gchar* name = nullptr;
          // "&s" borrows the string from the variant, so it is not freed here; the map makes its
          // own copy for the key.
          g_variant_get(parameters, "(&s)", &name);
          auto* self = static_cast<NotificationCounter*>(data);
          std::lock_guard guard(self->mutex_);
          ++self->counts_[name];
          ++self->total_;
        },
        this, nullptr);
    // A round trip, so the bus knows the subscription before anyone posts.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  ~NotificationCounter() {
    // The subscription holds a bare this, so it goes before the object does.
    g_dbus_connection_signal_unsubscribe(connection_, subscription_);
    g_object_unref(connection_);
  }
  int count(const std::string& name) {
    std::lock_guard guard(mutex_);
    // A name not seen yet is inserted with 0, which is then returned.
    return counts_[name];
  }
  int total() {
    std::lock_guard guard(mutex_);
    return total_;
  }
  void post(const std::string& name) {
    // Without a destination the signal is a broadcast. Emitting only queues it; the flush blocks
    // until it is written out.
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/orvane/kit/DarwinNotifications",
                                  "org.orvane.kit.DarwinNotifications", "Notification", g_variant_new("(s)", name.c_str()),
                                  nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
  std::mutex mutex_;
  std::map<std::string, int> counts_;
  int total_ = 0;
};

}  // namespace basalt::testing
