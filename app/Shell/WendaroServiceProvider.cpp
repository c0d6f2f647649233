#include "app/Shell/WendaroServiceProvider.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/MainThread.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Shell/LookupPackageURL.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(WendaroServiceProvider, appkit::NSObject)

namespace {

// Whether the UTF-8 text has more than `limit` characters; reads no further
// than the character after the limit.
bool longerThan(const char* text, std::size_t limit) {
  std::size_t characters = 0;
  for (const char* at = text; *at; ++at) {
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(*at) & 0xC0) != 0x80 && ++characters > limit) return true;
  }
  return false;
}

constexpr const char* servicesIntrospection = R"(<node>
  <interface name="org.orvane.kit.tove1.apps.Wendaro.Services">
    <method name="GetPackageURL">
      <arg type="s" name="query" direction="in"/>
      <arg type="s" name="url" direction="out"/>
    </method>
    <method name="ShowPackage">
      <arg type="s" name="query" direction="in"/>
    </method>
  </interface>
</node>)";

GDBusInterfaceInfo* servicesInterfaceInfo() {
  // Kept for the process; the node that describes it is not.
  static GDBusInterfaceInfo* const info = [] {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(servicesIntrospection, nullptr);
    g_assert(node);
    GDBusInterfaceInfo* interface = g_dbus_interface_info_ref(node->interfaces[0]);
    g_dbus_node_info_unref(node);
    return interface;
  }();
  return info;
}

// The providers of the live exports. An export's user data is its key here,
// never used twice: ending an export forgets the key, and forgetting a key
// twice or one already gone changes nothing. So a failed registration ends
// the same way whether or not GLib called the free function for it: newer
// versions do, older ones (2.74 among them) do not.
class Exports {
 public:
  static gpointer add(std::weak_ptr<WendaroServiceProvider> provider) {
    std::lock_guard lock(mutex());
    gsize key = ++lastKey();
    table().emplace(key, std::move(provider));
    return GSIZE_TO_POINTER(key);
  }
  static std::shared_ptr<WendaroServiceProvider> provider(gpointer key) {
    std::lock_guard lock(mutex());
    auto found = table().find(GPOINTER_TO_SIZE(key));
    return found == table().end() ? nullptr : found->second.lock();
  }
  static void forget(gpointer key) {
    std::lock_guard lock(mutex());
    table().erase(GPOINTER_TO_SIZE(key));
  }

 private:
  // Never destroyed: GLib may end exports while the process exits.
  static std::mutex& mutex() {
    static auto& value = *new std::mutex;
    return value;
  }
  static std::unordered_map<gsize, std::weak_ptr<WendaroServiceProvider>>& table() {
    static auto& value = *new std::unordered_map<gsize, std::weak_ptr<WendaroServiceProvider>>;
    return value;
  }
  static gsize& lastKey() {
    static gsize value = 0;
    return value;
  }
};

}  // namespace

// A method call waiting for its answer. It is answered exactly once: a call
// whose answer never comes (the lookup was dropped) gets the error instead
// of leaving the caller waiting for the bus's time-out.
class WendaroServiceProvider::PendingCall {
 public:
  PendingCall(GDBusMethodInvocation* invocation, std::string fallbackMessage)
      : invocation_(invocation), fallbackMessage_(std::move(fallbackMessage)) {}
  ~PendingCall() {
    if (invocation_) fail(fallbackMessage_);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  void reply(GVariant* parameters) {
    g_dbus_method_invocation_return_value(std::exchange(invocation_, nullptr), parameters);
  }
  void fail(const std::string& message) {
    GError* error = WendaroServiceProvider::makeError(message);
    g_dbus_method_invocation_take_error(std::exchange(invocation_, nullptr), error);
  }

 private:
  GDBusMethodInvocation* invocation_;
  std::string fallbackMessage_;
};

const std::shared_ptr<WendaroServiceProvider>& WendaroServiceProvider::shared() {
  static const auto& provider = *new std::shared_ptr<WendaroServiceProvider>(appkit::make<WendaroServiceProvider>());
  return provider;
}

WendaroServiceProvider::~WendaroServiceProvider() {
  for (auto& registration : registrations_) {
    g_dbus_connection_unregister_object(registration.connection, registration.id);
    g_object_unref(registration.connection);
  }
}

GQuark WendaroServiceProvider::errorQuark() {
  static const GQuark quark = [] {
    GQuark domain = g_quark_from_static_string(errorDomain);
    g_dbus_error_register_error(domain, errorCode, dbusErrorName);
    return domain;
  }();
  return quark;
}

GError* WendaroServiceProvider::makeError(const std::string& message) {
  return g_error_new_literal(errorQuark(), errorCode, message.c_str());
}

std::string WendaroServiceProvider::notFoundMessage(const std::string& query) {
  return "Did not find package for query '" + query + "'";
}

bool WendaroServiceProvider::registerOn(GDBusConnection* connection, const char* objectPath, GError** error) {
  errorQuark();  // the mapping must be in place before the first error goes out
  static const GDBusInterfaceVTable vtable{&WendaroServiceProvider::handleMethodCall, nullptr, nullptr, {}};
  // The export holds the provider weakly: calls that come after it went are refused.
  gpointer key = Exports::add(sharedAs<WendaroServiceProvider>());
  guint id = g_dbus_connection_register_object(connection, objectPath, servicesInterfaceInfo(), &vtable, key,
                                               &Exports::forget, error);
  if (id == 0) {
    Exports::forget(key);
    return false;
  }
  registrations_.push_back({static_cast<GDBusConnection*>(g_object_ref(connection)), objectPath, id});
  return true;
}

void WendaroServiceProvider::unregisterFrom(GDBusConnection* connection, const char* objectPath) {
  std::erase_if(registrations_, [&](const Registration& registration) {
    if (registration.connection != connection || registration.objectPath != objectPath) return false;
    g_dbus_connection_unregister_object(registration.connection, registration.id);
    g_object_unref(registration.connection);
    return true;
  });
}

void WendaroServiceProvider::register_() {
  registered_ = true;
  basalt::console::log("Did register NSService:", *this);
}

void WendaroServiceProvider::handleMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* methodName, GVariant* parameters,
                                              GDBusMethodInvocation* invocation, gpointer userData) {
  // The bus has checked the arguments against the interface: one text.
  const gchar* text = nullptr;
  g_variant_get(parameters, "(&s)", &text);
  if (longerThan(text, maximumQueryLength)) {
    basalt::console::warn("service query refused, over 1000 characters:", methodName,
                          "(" + std::to_string(std::strlen(text)) + " bytes)");
    g_dbus_method_invocation_take_error(invocation, makeError(tooLongMessage));
    return;
  }
  std::string query(text);
  auto call = std::make_shared<PendingCall>(invocation, notFoundMessage(query));
  auto provider = Exports::provider(userData);
  if (!provider) return;
  bool lookup = std::strcmp(methodName, "GetPackageURL") == 0;
  provider->whenLaunched([provider, call, lookup, query = std::move(query)] {
    if (lookup) {
      provider->getPackageURL(call, query);
    } else {
      provider->showPackage(*call, query);
    }
  });
}

void WendaroServiceProvider::whenLaunched(std::function<void()> answer) {
  if (registered_ || launched_ || !launchFirst_) {
    answer();
    return;
  }
  waiting_.push_back(std::move(answer));
  if (launching_) return;
  launching_ = true;
  auto launch = launchFirst_;
  launch();
  launching_ = false;
  launched_ = true;
  for (auto& waiting : std::exchange(waiting_, {})) waiting();
}

void WendaroServiceProvider::getPackageURL(const std::shared_ptr<PendingCall>& call, const std::string& query) {
  if (query.empty()) {
    basalt::console::log("got no query to open from pasteboard!");
    call->fail(missingQueryMessage);
    return;
  }
  basalt::console::log("lookup service query:", query);
  lookupPackageURL(*RepositoryInfoService::shared(), query, [call, query](std::optional<foundation::URL> url) {
    if (!url) {
      basalt::console::log("got no URL for query:", query);
      call->fail(notFoundMessage(query));
      return;
    }
    call->reply(g_variant_new("(s)", url->absoluteString().c_str()));
    basalt::console::log("did write URL to service pasteboard:", *url);
  });
}

void WendaroServiceProvider::showPackage(PendingCall& call, const std::string& query) {
  if (query.empty()) {
    basalt::console::log("got no query to open from pasteboard!");
    call.fail(missingQueryMessage);
    return;
  }
  basalt::console::log("open service query:", query);
  if (showSearch_) showSearch_(query);
  call.reply(nullptr);
}

}  // namespace wendaro
