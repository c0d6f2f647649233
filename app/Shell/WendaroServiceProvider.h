#pragma once
// The desktop services of the application. Other programs and scripts hand
// it a text over the session bus, as the methods of one D-Bus interface on
// the application's object path:
//
//   org.orvane.kit.tove1.apps.Wendaro.Services
//     GetPackageURL(s query) -> (s url)  the clone URL of the first package
//                                        that the package index finds
//     ShowPackage(s query)                a search for the text in the main
//                                        window, which is not brought forward
//
// The text is used as given (not trimmed), up to `maximumQueryLength`
// characters: a longer one is refused before anything is done with it
// (`tooLongMessage`). A failure is the D-Bus error
// "org.orvane.kit.tove1.apps.Wendaro.Error.Failed" with the message as its
// text; a client that registers the same mapping (`errorQuark`) reads it as
// a GError of the domain "org.orvane.kit.tove1.apps.Wendaro", code -32423.
//
// How the application wires it (all on the main thread):
//   - its GApplication's dbus_register calls `registerOn` with the
//     connection and the application's object path, before the name is
//     owned; its dbus_unregister calls `unregisterFrom`;
//   - it sets `setShowSearch` to the application object's search in the
//     main window, and `setLaunchFirst` to its launch as activate runs it;
//   - at the end of the launch it calls `register_`. A call that comes
//     before that (the bus started the application for it) runs the launch
//     first and is answered after it.

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSObject.h"

namespace wendaro {

class WendaroServiceProvider : public appkit::NSObject {
  APPKIT_CLASS(WendaroServiceProvider, appkit::NSObject)

  static constexpr const char* interfaceName = "org.orvane.kit.tove1.apps.Wendaro.Services";
  // The application's object path (that of its application id).
  static constexpr const char* applicationObjectPath = "/org/orvane/kit/tove1/apps/Wendaro";
  static constexpr const char* errorDomain = "org.orvane.kit.tove1.apps.Wendaro";
  static constexpr int errorCode = -32423;
  static constexpr const char* dbusErrorName = "org.orvane.kit.tove1.apps.Wendaro.Error.Failed";
  static constexpr const char* missingQueryMessage = "Missing query string?";
  // The most characters a query may have: a package's name, or a search,
  // is far shorter, and a longer text would only cost the search page, the
  // package index and the caches room and time.
  static constexpr std::size_t maximumQueryLength = 1000;
  static constexpr const char* tooLongMessage = "Query string too long (at most 1000 characters)";

  // The one provider of the application, made on first use.
  static const std::shared_ptr<WendaroServiceProvider>& shared();

  WendaroServiceProvider() = default;
  ~WendaroServiceProvider() override;

  // The error domain, mapped to `dbusErrorName` (for `errorCode`) with
  // g_dbus_error_register_error on first use; both sides of a call use it.
  static GQuark errorQuark();
  // A new error of the domain and code with the message.
  static GError* makeError(const std::string& message);
  // "Did not find package for query '" + query + "'".
  static std::string notFoundMessage(const std::string& query);

  // Exports the interface at the path of the connection (on the main
  // thread, whose loop then runs the calls). False with the error set when
  // the path already has it there.
  bool registerOn(GDBusConnection* connection, const char* objectPath, GError** error);
  // Ends that export; calls already under way are still answered.
  void unregisterFrom(GDBusConnection* connection, const char* objectPath);

  // The launch is done: calls are answered from now on without a launch.
  // Logs "Did register NSService:" with the provider.
  void register_();
  bool isRegistered() const { return registered_; }

  // The application's search in the main window (ShowPackage hands the
  // text over unchanged). It must not present the window.
  void setShowSearch(std::function<void(const std::string& query)> showSearch) { showSearch_ = std::move(showSearch); }
  // The application's launch, run once and synchronously by the first call
  // that comes before `register_`. Without it such calls are answered at once.
  void setLaunchFirst(std::function<void()> launch) { launchFirst_ = std::move(launch); }

 private:
  class PendingCall;
  struct Registration {
    GDBusConnection* connection;  // held
    std::string objectPath;
    guint id;
  };

  static void handleMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* objectPath,
                               const gchar* interfaceName, const gchar* methodName, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer userData);
  // Runs the answer now, or after the launch when the application is not
  // launched yet.
  void whenLaunched(std::function<void()> answer);
  void getPackageURL(const std::shared_ptr<PendingCall>& call, const std::string& query);
  void showPackage(PendingCall& call, const std::string& query);

  std::vector<Registration> registrations_;
  std::function<void(const std::string&)> showSearch_;
  std::function<void()> launchFirst_;
  bool registered_ = false;
  bool launching_ = false;
  bool launched_ = false;
  // Calls that came during the launch.
  std::vector<std::function<void()>> waiting_;
};

}  // namespace wendaro
