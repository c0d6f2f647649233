#pragma once
// For tests that run the whole application (in a test child, or installed
// and started by a session bus): a home whose settings send every request
// the launch makes to the fixture server, and a client that calls the
// application's desktop services as other programs do.

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/Defaults.h"
#include "app/Shell/ApplicationMain.h"
#include "app/Shell/WendaroServiceProvider.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {

// One section with one text block: a launch that shows it asks nothing of
// GitHub, README hosts or picture hosts.
inline constexpr const char* quietCatalog =
    R"({"sidebar": [{"title": "Quiet", "image": "ImDiscover", "content": [)"
    R"({"type": "text", "title": "Welcome", "value": "Nothing to fetch here."}]}]})";

// Prepares this process's home (HOME and XDG folders, which an application
// started from here or by a bus started from here shares) for a quiet
// launch: the catalog, the package index and GitHub are the server's, the
// cached catalog is `quietCatalog`, and the index finds "apple/swift-log"
// and then "someone/log-other" for the query "log", nothing for others.
inline void prepareQuietLaunch(HttpFixtureServer& server) {
  server.route("/Sections.json", FixtureReply::json(quietCatalog));
  server.route("/api/search", [](const RecordedRequest& request) {
    bool known = request.query.find("query=log") != std::string::npos;
    return FixtureReply::json(
        known ? R"({"results": [{"packageId": "1", "packageName": "swift-log", "repositoryOwner": "apple"},)"
                R"({"packageId": "2", "packageName": "log-other", "repositoryOwner": "someone"}]})"
              : R"({"results": []})");
  });
  auto defaults = foundation::UserDefaults::standard();
  defaults->set(foundation::AnyValue(server.url("/Sections.json")), Defaults::Key::catalogInfoURL);
  defaults->set(foundation::AnyValue(server.url("/api/search")), Defaults::Key::brixAndMottEndpointURL);
  defaults->set(foundation::AnyValue(server.url("/")), Defaults::Key::gitHubEndpointURL);
  auto cache = std::filesystem::path(
      foundation::FileManager::default_().cachesFolderURL().appendingPathComponent("Sections.json").path());
  std::filesystem::create_directories(cache.parent_path());
  std::ofstream(cache) << quietCatalog;
}

// A connection of its own to a bus, as another program has; calls wait for
// their answer while the main loop runs (the application may answer from
// this very process).
class ServiceBusClient {
 public:
  explicit ServiceBusClient(const std::string& address) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) connectError_ = error ? error->message : "no connection";
    g_clear_error(&error);
  }
  // The session bus of the environment.
  static std::string sessionAddress() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    std::string text = address ? address : "";
    g_free(address);
    return text;
  }
  ~ServiceBusClient() {
    if (connection_) g_object_unref(connection_);
  }
  ServiceBusClient(const ServiceBusClient&) = delete;
  ServiceBusClient& operator=(const ServiceBusClient&) = delete;

  bool connected() const { return connection_ != nullptr; }
  const std::string& connectError() const { return connectError_; }

  // A method of the application's services interface, sent to the
  // application's name (a bus may start the program for it): the reply as
  // GVariant text ("('url',)", "()"), or "error: " and the message.
  std::string callService(const char* method, const std::string& query,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return call(applicationIdentifier, WendaroServiceProvider::applicationObjectPath,
                WendaroServiceProvider::interfaceName, method, g_variant_new("(s)", query.c_str()), timeout);
  }
  // A method of the bus itself.
  std::string callBus(const char* method, GVariant* parameters) {
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters,
                std::chrono::seconds(10));
  }

 private:
  std::string call(const char* destination, const char* path, const char* interface, const char* method,
                   GVariant* parameters, std::chrono::milliseconds timeout) {
    if (!connection_) return "error: " + connectError_;
    struct Outcome {
      bool done = false;
      std::string text;
    };
    auto outcome = std::make_shared<Outcome>();
    g_dbus_connection_call(
        connection_, destination, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(timeout.count()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Outcome>> slot(static_cast<std::shared_ptr<Outcome>*>(data));
          Outcome& out = **slot;
          GError* error = nullptr;
          if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
            gchar* printed = g_variant_print(reply, FALSE);
            out.text = printed;
            g_free(printed);
            g_variant_unref(reply);
          } else {
            g_dbus_error_strip_remote_error(error);
            out.text = std::string("error: ") + error->message;
            g_error_free(error);
          }
          out.done = true;
        },
        new std::shared_ptr<Outcome>(outcome));
    // The call's own time-out ends it; the margin only guards the test.
    spinMainLoopUntil([&] { return outcome->done; }, timeout + std::chrono::seconds(5));
    return outcome->done ? outcome->text : "error: no answer";
  }

  GDBusConnection* connection_ = nullptr;
  std::string connectError_;
};

}  // namespace wendaro::testing
