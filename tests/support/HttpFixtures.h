#pragma once
// HTTP test fixtures: an in-process server on 127.0.0.1 (libsoup's server on
// a random port, with its own thread and main context) that answers routed
// paths with canned replies and records every request.
//
//   HttpFixtureServer server;
//   server.route("/repos/a/b", FixtureReply::json(R"({"id": 1})"));
//   server.route("/slow", FixtureReply::json("{}").withDelay(std::chrono::milliseconds(300)));
//   server.route("/late", FixtureReply::json("{}").held("late"));  … server.release("late");
//   auto url = server.url("/repos/a/b");          // "http://127.0.0.1:<port>/repos/a/b"
//   auto redirect = server.redirectHost("api.github.com");  // https://api.github.com/… comes here
//   … server.requests(), server.hitCount("/repos/a/b") …
//
// Unrouted paths get 404 with an empty body. Making a server also keeps the
// process off the network: "no_proxy" covers 127.0.0.1 and localhost, and
// host names other than "localhost" do not resolve (so an unknown host fails
// at once, without a DNS query).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendaro::testing {

using FixtureHeaders = std::vector<std::pair<std::string, std::string>>;

struct FixtureReply {
  enum class Kind {
    normal,        // status, headers, body (or chunks)
    noReply,       // the request is read and never answered
    reset,         // the connection is closed without a reply
    resetMidBody,  // headers promise more body than is sent, then the connection closes
    garbage,       // bytes that are no HTTP reply, then the connection closes
    streamed,      // `streamedSize` bytes of "x" in chunks, produced as they are sent
  };

  Kind kind = Kind::normal;
  int status = 200;
  FixtureHeaders headers;
  std::string body;
  // Sent with chunked encoding, one chunk after another, `chunkDelay` apart
  // (the body is then ignored).
  std::vector<std::string> chunks;
  std::chrono::milliseconds chunkDelay{0};
  // Waited before the status line goes out.
  std::chrono::milliseconds delay{0};
  // When not empty, the reply waits until the test calls
  // HttpFixtureServer::release with this name (a reply asked for after
  // that goes at once).
  std::string heldUntil;
  std::size_t streamedSize = 0;

  static FixtureReply json(std::string body, int status = 200);
  static FixtureReply text(std::string body, int status = 200, std::string contentType = "text/plain; charset=utf-8");
  // A file of the test data folder (tests/data), by relative path; throws
  // naming the path when it is missing.
  static FixtureReply testData(const std::string& relativePath, std::string contentType, int status = 200);
  // Status with no body (Content-Length 0).
  static FixtureReply empty(int status = 200);
  static FixtureReply noContent() { return empty(204); }
  static FixtureReply noReply();
  static FixtureReply reset();
  static FixtureReply resetMidBody();
  static FixtureReply garbage();
  static FixtureReply huge(std::size_t bytes = 50 * 1000 * 1000);
  static FixtureReply malformedJSON();
  // Arrays nested `depth` deep: "[[[…]]]".
  static FixtureReply deepJSON(int depth);
  // A JSON text whose string holds bytes that are no UTF-8.
  static FixtureReply invalidUTF8();
  // `location` as given (relative or absolute).
  static FixtureReply redirect(std::string location, int status = 302);
  static FixtureReply chunked(std::vector<std::string> chunks, std::chrono::milliseconds delayBetween,
                              std::string contentType = "application/json");

  FixtureReply& withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  FixtureReply& withDelay(std::chrono::milliseconds before) {
    delay = before;
    return *this;
  }
  FixtureReply& held(std::string gate) {
    heldUntil = std::move(gate);
    return *this;
  }
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // without "?"; empty when none
  FixtureHeaders headers;
  std::uint16_t clientPort = 0;  // tells the connections apart

  // The first field of that name, case ignored.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpFixtureServer {
 public:
  using Responder = std::function<FixtureReply(const RecordedRequest&)>;

  HttpFixtureServer();
  ~HttpFixtureServer();
  HttpFixtureServer(const HttpFixtureServer&) = delete;
  HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by the path (and query).
  std::string url(std::string_view pathAndQuery) const;

  // Answers requests for exactly this path (any query) with the reply, or
  // with what the responder makes of the request.
  void route(const std::string& path, FixtureReply reply);
  void route(const std::string& path, Responder responder);

  std::vector<RecordedRequest> requests() const;
  std::size_t hitCount(std::string_view path) const;
  // The most requests that were being answered at one time.
  int maxConcurrentRequests() const;
  void clearRecords();
  // Sends the replies held under the name, and every later one at once.
  void release(const std::string& gate);

  // Sends requests for the host (any scheme) to this server until the
  // returned guard goes.
  class HostRedirection {
   public:
    explicit HostRedirection(std::string host) : host_(std::move(host)) {}
    ~HostRedirection();
    HostRedirection(const HostRedirection&) = delete;
    HostRedirection& operator=(const HostRedirection&) = delete;

   private:
    std::string host_;
  };
  [[nodiscard]] std::unique_ptr<HostRedirection> redirectHost(const std::string& host) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Keeps the process off the network (see above); the server calls it.
void keepTestsOffTheNetwork();

// A port on 127.0.0.1 that nothing listens on, for "unreachable" cases.
std::uint16_t closedPort();

}  // namespace wendaro::testing
