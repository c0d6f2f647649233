#pragma once
// logind for tests: a private bus that stands in for the system bus, and a
// mock org.freedesktop.login1 on it. The private bus's address becomes
// DBUS_SYSTEM_BUS_ADDRESS, so it must be up before the process first uses
// the system bus (GIO keeps that connection): a test child per case is the
// simple way. The mock's Inhibit hands out one end of a socket pair and
// keeps the other, so the test can tell when the caller let go. Everything
// runs on the main thread's context; tests spin it.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace wendaro::testing {

class PrivateSystemBus {
 public:
  PrivateSystemBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSystemBus() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  GTestDBus* bus_;
  std::string address_;
};

class MockLogind {
 public:
  struct Inhibit {
    std::string what, who, why, mode;
  };

  // Owns org.freedesktop.login1 on the bus at `address`; `error` tells when
  // that failed.
  explicit MockLogind(const std::string& address) {
    GError* failure = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    if (connection_) {
      node_ = g_dbus_node_info_new_for_xml(interfaceXml, nullptr);
      static const GDBusInterfaceVTable vtable{&MockLogind::call, nullptr, nullptr, {}};
      if (g_dbus_connection_register_object(connection_, "/org/freedesktop/login1", node_->interfaces[0], &vtable,
                                            this, nullptr, &failure)) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, &failure);
        if (reply) g_variant_unref(reply);
      }
    }
    if (failure) {
      error = failure->message;
      g_error_free(failure);
    }
  }
  ~MockLogind() {
    for (int descriptor : kept_) ::close(descriptor);
    if (node_) g_dbus_node_info_unref(node_);
    if (connection_) g_object_unref(connection_);
  }
  MockLogind(const MockLogind&) = delete;
  MockLogind& operator=(const MockLogind&) = delete;

  std::string error;
  // Runs on every Inhibit call, before the reply.
  std::function<void(const Inhibit&)> onInhibit;

  const std::vector<Inhibit>& inhibits() const { return inhibits_; }

  // Emits PrepareForSleep and flushes it to the bus.
  void prepareForSleep(bool start) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", g_variant_new("(b)", start), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // Whether the caller closed its end of the n-th inhibitor handed out.
  bool released(std::size_t n) const {
    if (n >= kept_.size()) return false;
    pollfd entry{kept_[n], POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0) return false;
    char byte;
    return (entry.revents & POLLHUP) || ::read(kept_[n], &byte, 1) == 0;
  }

 private:
  static constexpr const char* interfaceXml = R"(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" name="what" direction="in"/>
      <arg type="s" name="who" direction="in"/>
      <arg type="s" name="why" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="h" name="fd" direction="out"/>
    </method>
    <signal name="PrepareForSleep">
      <arg type="b" name="start"/>
    </signal>
  </interface>
</node>)";

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<MockLogind*>(data);
    const gchar *what, *who, *why, *mode;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    self->inhibits_.push_back({what, who, why, mode});
    if (self->onInhibit) self->onInhibit(self->inhibits_.back());
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "socketpair");
      return;
    }
    GUnixFDList* list = g_unix_fd_list_new_from_array(&pair[1], 1);  // takes the descriptor
    self->kept_.push_back(pair[0]);
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), list);
    g_object_unref(list);
  }

  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<Inhibit> inhibits_;
  std::vector<int> kept_;
};

}  // namespace wendaro::testing
