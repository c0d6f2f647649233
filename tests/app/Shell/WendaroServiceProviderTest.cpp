// The desktop services on the keyring fixture's private session bus (never
// the user's): a provider exported on one connection, called from another
// as other programs call it, with the package index at the fixture server.

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSObject.h"
#include "app/Data/Defaults.h"
#include "app/Shell/WendaroServiceProvider.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/PrivateKeyringGuard.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordedRequest;
using testing::RecordingLogger;
using Provider = WendaroServiceProvider;

// Registering the environment in a static initialiser puts it in place before the tests run, so
// its set-up precedes the first SetUp here. GoogleTest takes ownership of the object; the variable
// exists just so that the call is made.
const auto* privateBus = ::testing::AddGlobalTestEnvironment(new testing::PrivateKeyringGuard);

// One server for the process, at the registered endpoint's host: the URL
// session keeps its connections from one test to the next.
HttpFixtureServer& packageIndex() {
  // Allocated once and never deleted, so it is still alive when static objects such as the
  // redirect below are destroyed at exit.
  static auto* server = new HttpFixtureServer;
  // Kept in a static because the redirect has to last as long as the server does, not just for
  // this call.
  static auto redirect =
      server->redirectHost(*foundation::URL::withString(Defaults::defaultBrixAndMottEndpointURL)->host());
  return *server;
}

// The "query" items of a request, decoded as a form-reading server does.
std::vector<std::string> queryItems(const RecordedRequest& request) {
  // The split at "&" comes before any decoding, so an escaped ampersand stays inside its item:
  // "query=a%26b&x=1" gives the single item "a&b".
  std::vector<std::string> items;
  gchar** pairs = g_strsplit(request.query.c_str(), "&", -1);
  for (gchar** pair = pairs; *pair; ++pair) {
    std::string item(*pair);
    if (!item.starts_with("query=")) continue;
    // Plus signs become spaces before the percent-decoding. The other way round, an escaped plus
    // would be lost too: "a+b%2Bc" has to give "a b+c".
    std::replace(item.begin(), item.end(), '+', ' ');
    // The 6 skips "query=". GLib answers null for a broken escape and for "%00", and a std::string
    // must not be built from null, hence the placeholder text.
    gchar* decoded = g_uri_unescape_string(item.c_str() + 6, nullptr);
    items.emplace_back(decoded ? decoded : "<undecodable>");
    g_free(decoded);
  }
  g_strfreev(pairs);
  return items;
}

// A reply of the index with one package per "owner/name".
FixtureReply packagesReply(const std::vector<std::string>& packages) {
  std::string json = R"({"results": [)";
  for (const auto& package : packages) {
    auto slash = package.find('/');
    // The text ends in "[" only before the first package, as each entry ends in "}"; so a comma
    // goes between entries and none before the first.
    if (json.back() != '[') json += ",";
    // The names go into the JSON unescaped, so callers must pass none with quotes or backslashes.
    // The split is at the first slash: "apple/swift-log" gives the owner "apple" and the name
    // "swift-log".
    json += R"({"packageId": "id", "packageName": ")" + package.substr(slash + 1) + R"(", "repositoryOwner": ")" +
            package.substr(0, slash) + R"("})";
  }
  return FixtureReply::json(json + "]}");
}

// A connection of its own to the session bus, as another program has.
GDBusConnection* connectToSessionBus() {
  // Opens a new connection on each call instead of the one g_bus_get_sync shares within a process,
  // so that service and client have different unique names. The caller owns the reference
  // returned.
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_TRUE(address) << (error ? error->message : "");
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // An EXPECT, since ASSERT macros cannot be used in a function that returns a value; SetUp checks
  // the pointers for null and stops there.
  EXPECT_TRUE(connection) << (error ? error->message : "");
  g_free(address);
  g_clear_error(&error);
  return connection;
}

// What a caller got back.
struct CallOutcome {
  // Set last by the reply callback; until then the other fields hold their defaults, so a false
  // "failed" alone does not mean success.
  bool done = false;
  bool failed = false;
  // Stays empty for a reply without a string, such as the "()" of ShowPackage.
  std::optional<std::string> url;  // GetPackageURL's answer
  GQuark domain = 0;
  int code = 0;
  std::string errorName;  // the D-Bus error's name
  std::string message;    // its text
};

// Provider and caller live in one process and share one main loop, so a call must be started
// asynchronously and the loop run until its outcome is done; a blocking call would keep the
// provider from answering. GoogleTest builds a new fixture for each test, but the index server is
// shared, which is why SetUp resets its route and records.
class ServiceBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two packages, so that a test can tell that the first one was chosen. The route is set again
    // each time because tests replace it.
    packageIndex().route("/api/search", packagesReply({"apple/swift-log", "someone/Other"}));
    packageIndex().clearRecords();
    service = connectToSessionBus();
    client = connectToSessionBus();
    ASSERT_TRUE(service && client);
    provider->setShowSearch([this](const std::string& query) { searches.push_back(query); });
    GError* error = nullptr;
    // The message is streamed only when the assertion fails, so the null error of a successful
    // export is not dereferenced.
    ASSERT_TRUE(provider->registerOn(service, Provider::applicationObjectPath, &error)) << error->message;
    // Makes the provider count as launched, so calls are handled at once.
    // CallBeforeTheLaunchRunsTheLaunchFirst uses a provider that has not had this call yet.
    provider->register_();
  }
  void TearDown() override {
    provider->unregisterFrom(service, Provider::applicationObjectPath);
    for (GDBusConnection* connection : {service, client}) {
      // TearDown also runs after a fatal failure in SetUp, when a connection may be null, and
      // g_object_unref does not accept null.
      if (connection) g_object_unref(connection);
    }
  }

  // Starts a call of the method with the text; the outcome fills in as the
  // main loop runs.
  std::shared_ptr<CallOutcome> start(const char* method, const std::string& query) {
    // Shared between the test and the callback, so a reply that arrives after the test has stopped
    // waiting still has a valid place to go. The call is addressed to the unique name of the
    // service connection, so no well-known name has to be owned.
    auto outcome = std::make_shared<CallOutcome>();
    g_dbus_connection_call(
        client, g_dbus_connection_get_unique_name(service), Provider::applicationObjectPath, Provider::interfaceName,
        method, g_variant_new("(s)", query.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back the heap copy of the shared pointer that was passed as user data, so that
          // it is freed on every path out of the callback.
          std::unique_ptr<std::shared_ptr<CallOutcome>> slot(static_cast<std::shared_ptr<CallOutcome>*>(data));
          CallOutcome& out = **slot;
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply) {
            if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
              const gchar* url = nullptr;
              // "&s" borrows the string from the reply, so it must be copied into the outcome
              // before the reply is released.
              g_variant_get(reply, "(&s)", &url);
              out.url = url;
            }
            g_variant_unref(reply);
          } else {
            out.failed = true;
            out.domain = error->domain;
            out.code = error->code;
            // Read before the prefix is stripped: for an error name that is not registered, GLib
            // finds the name in that prefix. It is null for an error that did not come from the
            // other side, such as a local time-out.
            gchar* name = g_dbus_error_get_remote_error(error);
            out.errorName = name ? name : "";
            g_free(name);
            // Turns "GDBus.Error:<name>: Missing query string?" into "Missing query string?", so
            // tests can compare the provider's own text.
            g_dbus_error_strip_remote_error(error);
            out.message = error->message;
            g_error_free(error);
          }
          // Last, because the waiting loops read the other fields as soon as this is true.
          out.done = true;
        },
        new std::shared_ptr<CallOutcome>(outcome));
    return outcome;
  }

  // Runs the main loop, which also serves the provider, until the reply is in. The result is a
  // copy, so a late reply does not change it; after a time-out it has both done and failed false,
  // and the EXPECT has already recorded the failure.
  CallOutcome call(const char* method, const std::string& query) {
    auto outcome = start(method, query);
    EXPECT_TRUE(testing::spinMainLoopUntil([&] { return outcome->done; }, std::chrono::seconds(60))) << method;
    return *outcome;
  }

  // Checks the error both as sent (its name) and as mapped back by GDBus (domain and code). That
  // mapping works only where the name is registered with the domain, which holds here because
  // caller and provider share the process.
  static void expectServiceError(const CallOutcome& outcome, const std::string& message) {
    EXPECT_TRUE(outcome.done && outcome.failed);
    EXPECT_EQ(outcome.errorName, Provider::dbusErrorName);
    EXPECT_EQ(outcome.domain, Provider::errorQuark());
    EXPECT_EQ(outcome.code, -32423);
    EXPECT_EQ(outcome.message, message);
  }

  // The lines with one of the provider's messages, as "message|value...".
  static std::vector<std::string> serviceLines(RecordingLogger::Installed& logger) {
    // Lines with other messages are dropped, so logging from elsewhere does not disturb the
    // comparison. The refusal of an overlong query is not in this list; its test reads the logger
    // directly.
    static const std::vector<std::string> messages{
        "Did register NSService:", "got no query to open from pasteboard!", "lookup service query:",
        "got no URL for query:",   "did write URL to service pasteboard:",  "open service query:"};
    std::vector<std::string> lines;
    for (const auto& line : logger.take()) {
      if (std::find(messages.begin(), messages.end(), line.message) == messages.end()) continue;
      EXPECT_EQ(line.level, basalt::LogLevel::log) << line.message;
      std::string text = line.message;
      // A message "lookup service query:" with the value "log" becomes "lookup service
      // query:|log".
      for (const auto& value : line.values) text += "|" + value;
      lines.push_back(text);
    }
    return lines;
  }

  GDBusConnection* service = nullptr;
  GDBusConnection* client = nullptr;
  std::shared_ptr<Provider> provider = appkit::make<Provider>();
  std::vector<std::string> searches;
};

TEST_F(ServiceBusTest, GetPackageURLAnswersTheFirstPackagesCloneURL) {
  // Installed after SetUp has registered the provider, so the "Did register NSService:" line is
  // not among those expected below.
  RecordingLogger::Installed logger;
  auto outcome = call("GetPackageURL", "log");
  ASSERT_FALSE(outcome.failed) << outcome.message;
  EXPECT_EQ(outcome.url, "https://github.com/apple/swift-log.git");
  EXPECT_EQ(serviceLines(logger), (std::vector<std::string>{
                                      "lookup service query:|log",
                                      "did write URL to service pasteboard:|https://github.com/apple/swift-log.git",
                                  }));
  auto requests = packageIndex().requests();
  // Fatal, because the next lines index the first request and the vector could be empty.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/search");
  EXPECT_EQ(queryItems(requests[0]), std::vector<std::string>{"log"});
  EXPECT_TRUE(searches.empty());
}

// Every way a lookup can fail here gives the caller the same error and the same two log lines. In
// the second case the space in the owner spoils the first package's URL, and the usable second
// package is not tried instead.
TEST_F(ServiceBusTest, LookupFailuresAreTheNotFoundError) {
  struct Case {
    const char* name;
    FixtureReply reply;
  };
  const std::vector<Case> cases{
      {"no packages", packagesReply({})},
      {"first package makes no URL", packagesReply({"some one/pkg", "apple/swift-log"})},
      {"server error", FixtureReply::json(R"({"results": []})", 500)},
      {"not JSON", FixtureReply::malformedJSON()},
      {"no HTTP reply", FixtureReply::garbage()},
      {"connection reset", FixtureReply::reset()},
      // Ends with the request's own time-out.
      {"never answered", FixtureReply::noReply()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    packageIndex().route("/api/search", c.reply);
    RecordingLogger::Installed logger;
    // The call itself gives up after 60 seconds, so the unanswered request has to time out sooner;
    // otherwise the caller would see a local time-out and not the provider's error.
    auto outcome = call("GetPackageURL", "nope");
    expectServiceError(outcome, "Did not find package for query 'nope'");
    EXPECT_EQ(serviceLines(logger),
              (std::vector<std::string>{"lookup service query:|nope", "got no URL for query:|nope"}));
  }
}

TEST_F(ServiceBusTest, EmptyQueryIsMissingForBothMethods) {
  for (const char* method : {"GetPackageURL", "ShowPackage"}) {
    SCOPED_TRACE(method);
    RecordingLogger::Installed logger;
    expectServiceError(call(method, ""), "Missing query string?");
    EXPECT_EQ(serviceLines(logger), std::vector<std::string>{"got no query to open from pasteboard!"});
  }
  // Checked after both methods have run: an empty text reaches neither the index nor the search
  // page.
  EXPECT_TRUE(packageIndex().requests().empty());
  EXPECT_TRUE(searches.empty());
}

TEST_F(ServiceBusTest, ShowPackageHandsTheTextAsGivenToTheSearch) {
  std::string longest;
  // Each "é" is two bytes in UTF-8, so this is 1,000 characters in 2,000 bytes and passes only if
  // the limit counts characters. QueriesOverTheLimitAreRefusedFirst has the matching text with one
  // more.
  for (int i = 0; i < 1000; ++i) longest += "\u00e9";
  const std::vector<std::string> queries{"abc", "  abc \n", "ünï 🎉 \"quoted\" & <b>", longest};
  for (const auto& query : queries) {
    RecordingLogger::Installed logger;
    auto outcome = call("ShowPackage", query);
    EXPECT_TRUE(outcome.done && !outcome.failed) << outcome.message;
    EXPECT_EQ(serviceLines(logger), std::vector<std::string>{"open service query:|" + query});
  }
  // Compares content and order, so the blanks and the newline around "abc" must arrive untrimmed.
  EXPECT_EQ(searches, queries);
  EXPECT_TRUE(packageIndex().requests().empty());
}

// Odd texts go out unchanged as the one "query" item of the search, and
// nowhere else in the request.
TEST_F(ServiceBusTest, OddQueriesReachTheIndexOnlyAsTheQueryItem) {
  packageIndex().route("/api/search", packagesReply({}));
  // Texts that would change the request if they were put in unescaped: "a&query=b&x=1" would be
  // read back as the two items "a" and "b", and "%41%2F%00" would not decode. The last one is
  // exactly at the 1,000 character limit.
  const std::vector<std::string> queries{
      "a&query=b&x=1", "../../etc/passwd", "x#fragment?y=z", "%41%2F%00", "  spaced\tout\n",
      "ünïcødé 🎉",     "'; DROP TABLE x; --", "/api/other", std::string(1000, 'a'),
  };
  for (const auto& query : queries) {
    SCOPED_TRACE(query.substr(0, 40));
    packageIndex().clearRecords();
    // The index answers with no packages, so each lookup ends as not found and what remains to
    // examine is the request it sent.
    expectServiceError(call("GetPackageURL", query), Provider::notFoundMessage(query));
    auto requests = packageIndex().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/search");
    EXPECT_EQ(queryItems(requests[0]), std::vector<std::string>{query});
  }
}

// A text over 1,000 characters is refused before the application does
// anything with it: no search page, no package-index query, no launch.
TEST_F(ServiceBusTest, QueriesOverTheLimitAreRefusedFirst) {
  std::string accents;
  for (int i = 0; i < 1001; ++i) accents += "\u00e9";
  for (const char* method : {"GetPackageURL", "ShowPackage"}) {
    // One character over the limit as 1,001 bytes and as 2,002 bytes, then 10 << 20 = 10,485,760
    // bytes for a text far beyond it.
    for (const std::string& query : {std::string(1001, 'q'), accents, std::string(10 << 20, 'h')}) {
      SCOPED_TRACE(std::string(method) + " of " + std::to_string(query.size()) + " bytes");
      RecordingLogger::Installed logger;
      expectServiceError(call(method, query), "Query string too long (at most 1000 characters)");
      // Takes the whole log instead of the filtered lines, so that a single line proves that
      // nothing else was logged for the call.
      auto lines = logger.take();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, basalt::LogLevel::warn);
      EXPECT_EQ(lines[0].message, "service query refused, over 1000 characters:");
      // The log gets the method and the size but not the text: for the accents "(2002 bytes)".
      EXPECT_EQ(lines[0].values, (std::vector<std::string>{method, "(" + std::to_string(query.size()) + " bytes)"}));
    }
  }
  EXPECT_TRUE(packageIndex().requests().empty());
  EXPECT_TRUE(searches.empty());
}

// The lookup never waits on the main thread: while the index takes two
// seconds, a 16 ms timer keeps firing and other calls are answered.
TEST_F(ServiceBusTest, SlowIndexLeavesTheMainLoopRunning) {
  packageIndex().route("/api/search",
                       packagesReply({"apple/swift-log"}).withDelay(std::chrono::milliseconds(2000)));
  struct Ticks {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestGap{};
    int count = 0;
  } ticks;
  guint timer = g_timeout_add(
      16,
      [](gpointer data) -> gboolean {
        auto& t = *static_cast<Ticks*>(data);
        auto now = std::chrono::steady_clock::now();
        // The first tick is measured from the creation of the struct, so a block before the timer
        // first fires counts as well.
        t.longestGap = std::max(t.longestGap, now - t.last);
        t.last = now;
        ++t.count;
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  auto started = std::chrono::steady_clock::now();
  auto lookup = start("GetPackageURL", "log");
  // Started after the lookup but finished first: call() runs the main loop until this reply is in,
  // and the lookup must still be open then.
  auto show = call("ShowPackage", "meanwhile");
  EXPECT_TRUE(show.done && !show.failed);
  EXPECT_FALSE(lookup->done) << "the index's delay did not hold the lookup back";
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return lookup->done; }, std::chrono::seconds(30)));
  auto took = std::chrono::steady_clock::now() - started;
  // The timer's callback points at a local variable, so it must be removed before the function
  // returns. The checks above are all EXPECTs, which do not leave early and skip this.
  g_source_remove(timer);
  EXPECT_EQ(lookup->url, "https://github.com/apple/swift-log.git");
  // Shows that the delay really took place; without it the gap and tick checks would prove
  // nothing.
  EXPECT_GE(took, std::chrono::milliseconds(2000));
  // A blocked loop would show one gap of the whole delay; a busy machine
  // only delays single ticks.
  EXPECT_LT(ticks.longestGap, std::chrono::milliseconds(500));
  // Two seconds at 16 ms make about 125 ticks; 30 leaves room for a slow machine.
  EXPECT_GT(ticks.count, 30);
  EXPECT_EQ(searches, std::vector<std::string>{"meanwhile"});
}

TEST_F(ServiceBusTest, ConcurrentCallsEachGetTheirOwnAnswer) {
  // Package "owner/<query>", the earlier queries answered later.
  packageIndex().route("/api/search", [](const RecordedRequest& request) {
    auto items = queryItems(request);
    std::string query = items.empty() ? "" : items[0];
    // The digit of the query sets the delay: "p0" waits (8 - 0) * 60 = 480 ms and "p7" 60 ms, so
    // replies tend to come back in another order than the calls and a mix-up would show.
    int index = query.size() > 1 ? query[1] - '0' : 0;
    return packagesReply({"owner/" + query}).withDelay(std::chrono::milliseconds((8 - index) * 60));
  });
  // Requests that an earlier test left unanswered still count as running.
  const int alreadyRunning = packageIndex().maxConcurrentRequests();
  std::vector<std::shared_ptr<CallOutcome>> outcomes;
  for (int i = 0; i < 8; ++i) outcomes.push_back(start("GetPackageURL", "p" + std::to_string(i)));
  EXPECT_TRUE(testing::spinMainLoopUntil(
      [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->done; }); },
      std::chrono::seconds(60)));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(outcomes[i]->url, "https://github.com/owner/p" + std::to_string(i) + ".git") << outcomes[i]->message;
  }
  // The package-index queue runs at most four queries at once.
  EXPECT_LE(packageIndex().maxConcurrentRequests() - alreadyRunning, 4);
}

// The bus started the application for a call: the launch runs first, once;
// calls that come while it runs the main loop wait for it, and all are
// answered after it.
TEST_F(ServiceBusTest, CallBeforeTheLaunchRunsTheLaunchFirst) {
  auto fresh = appkit::make<Provider>();
  // A connection of its own, because the fixture's provider already occupies the object path on
  // the service connection.
  GDBusConnection* other = connectToSessionBus();
  GError* error = nullptr;
  ASSERT_TRUE(fresh->registerOn(other, Provider::applicationObjectPath, &error)) << error->message;
  std::vector<std::string> events;
  fresh->setShowSearch([&](const std::string& query) { events.push_back("search " + query); });
  fresh->setLaunchFirst([&] {
    events.push_back("launch");
    // Running the loop inside the launch lets the second call arrive while the launch is under
    // way; it must neither start another launch nor be answered before "launched".
    testing::spinMainLoopFor(std::chrono::milliseconds(300));
    events.push_back("launched");
    fresh->register_();
  });
  RecordingLogger::Installed logger;
  // start() and call() address the fixture's service connection, so swapping points them at the
  // new provider. Only EXPECTs stand before the swap back, since leaving early would make TearDown
  // work on the wrong connection.
  std::swap(service, other);
  auto first = start("ShowPackage", "abc");
  auto second = start("ShowPackage", "def");
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return first->done && second->done; }, std::chrono::seconds(60)));
  auto later = call("ShowPackage", "ghi");
  std::swap(service, other);
  for (const auto& outcome : {*first, *second, later}) EXPECT_FALSE(outcome.failed) << outcome.message;
  EXPECT_EQ(events, (std::vector<std::string>{"launch", "launched", "search abc", "search def", "search ghi"}));
  EXPECT_TRUE(fresh->isRegistered());
  auto lines = serviceLines(logger);
  // One line for the registration and one for each of the three searches.
  ASSERT_EQ(lines.size(), 4u);
  // The logged description contains the object's address, so only its beginning can be compared.
  EXPECT_TRUE(lines[0].starts_with("Did register NSService:|<WendaroServiceProvider: 0x")) << lines[0];
  EXPECT_EQ(lines[1], "open service query:|abc");
  fresh->unregisterFrom(other, Provider::applicationObjectPath);
  g_object_unref(other);
}

TEST_F(ServiceBusTest, ExportIsOnePerPathAndEndsWithUnregister) {
  GError* error = nullptr;
  EXPECT_FALSE(appkit::make<Provider>()->registerOn(service, Provider::applicationObjectPath, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) << error->message;
  // GLib requires the error pointer to be null before it is passed on again, as happens further
  // down.
  g_clear_error(&error);

  provider->unregisterFrom(service, Provider::applicationObjectPath);
  auto outcome = call("ShowPackage", "abc");
  EXPECT_TRUE(outcome.failed);
  // With nothing exported at the path, GDBus answers the call itself, so the error is not the
  // provider's own.
  EXPECT_NE(outcome.errorName, Provider::dbusErrorName);
  EXPECT_TRUE(searches.empty());
  // Exported again after it went.
  ASSERT_TRUE(provider->registerOn(service, Provider::applicationObjectPath, &error));
  EXPECT_FALSE(call("ShowPackage", "abc").failed);
}

// The command lines of docs/dbus.md, against the test's connection.
TEST_F(ServiceBusTest, GdbusCallLinesWork) {
  // Runs the real gdbus tool as a separate process. The provider answers it from this process's
  // main loop, so the output is collected asynchronously while the loop runs; a blocking wait
  // would leave both sides waiting for each other.
  auto gdbusCall = [&](const char* method, const char* query) {
    std::string member = std::string(Provider::interfaceName) + "." + method;
    const gchar* argv[] = {"gdbus",
                           "call",
                           "--session",
                           "--dest",
                           g_dbus_connection_get_unique_name(service),
                           "--object-path",
                           Provider::applicationObjectPath,
                           "--method",
                           member.c_str(),
                           query,
                           nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(
        argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE), &error);
    EXPECT_TRUE(process) << (error ? error->message : "");
    struct Result {
      bool done = false;
      std::string out;
    } result;
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto& r = *static_cast<Result*>(data);
          gchar* out = nullptr;
          g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, nullptr, nullptr);
          // On failure the finish call leaves the pointer null, which must not be assigned to a
          // std::string.
          r.out = out ? out : "";
          g_free(out);
          r.done = true;
        },
        &result);
    EXPECT_TRUE(testing::spinMainLoopUntil([&] { return result.done; }, std::chrono::seconds(60)));
    g_object_unref(process);
    return result.out;
  };
  // The tool prints the reply as GVariant text; a tuple of one has a trailing comma.
  EXPECT_EQ(gdbusCall("GetPackageURL", "log"), "('https://github.com/apple/swift-log.git',)\n");
  EXPECT_EQ(gdbusCall("ShowPackage", "abc"), "()\n");
  EXPECT_EQ(searches, std::vector<std::string>{"abc"});
  // The tool writes errors to standard error, which is merged into the output read here, and it
  // may add text around the message, hence a search instead of an exact comparison.
  EXPECT_NE(gdbusCall("GetPackageURL", "").find(
                "GDBus.Error:org.orvane.kit.tove1.apps.Wendaro.Error.Failed: Missing query string?"),
            std::string::npos);
}

}  // namespace
}  // namespace wendaro
