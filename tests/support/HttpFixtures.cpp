/*
 * Runs a real HTTP server on the loopback interface, in a thread of its own, that gives scripted
 * replies and records what it was asked. A request goes from handle, which records it and picks
 * its responder, through answer, which breaks the connection or holds the reply at a gate, to
 * answerNow for the delay and send for the headers and body. Messages are touched on the server's
 * thread only; the test's thread shares the routes, records and gates with it under State's mutex,
 * and hands it work through after. A resolver limited to loopback names replaces GLib's default.
 */
#include "tests/support/HttpFixtures.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/HostRedirect.h"

namespace wendaro::testing {
namespace {

bool namesEqual(std::string_view a, std::string_view b) {
  // The sizes are compared first because the views need not end in a NUL and the comparison reads
  // up to a.size() bytes of both.
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A resolver that knows "localhost" only: host names never reach DNS.
struct LoopbackResolver {
  // GObject casts between a type and its parent by address, so the parent has to be the first
  // member, here and in the class struct.
  GResolver parent;
};
struct LoopbackResolverClass {
  GResolverClass parentClass;
};

// The macro defines loopback_resolver_get_type and expects the two init functions below under
// exactly these names.
G_DEFINE_TYPE(LoopbackResolver, loopback_resolver, G_TYPE_RESOLVER)

GList* lookupLoopback(const char* host, GError** error) {
  if (g_ascii_strcasecmp(host, "localhost") == 0 || std::string_view(host) == "127.0.0.1") {
    return g_list_append(nullptr, g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  }
  g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no such host %s (tests stay on 127.0.0.1)", host);
  return nullptr;
}

GList* lookupByName(GResolver*, const gchar* host, GCancellable*, GError** error) { return lookupLoopback(host, error); }

// The flags are ignored: a lookup that asks for IPv6 only still gets the IPv4 loopback address.
GList* lookupByNameWithFlags(GResolver*, const gchar* host, GResolverNameLookupFlags, GCancellable*, GError** error) {
  return lookupLoopback(host, error);
}

void lookupByNameAsync(GResolver* resolver, const gchar* host, GCancellable* cancellable, GAsyncReadyCallback callback,
                       gpointer data) {
  // The answer is known at once, but going through a GTask delivers it from the caller's main
  // context, not from inside this call, as callers of an asynchronous lookup expect.
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  GError* error = nullptr;
  if (GList* addresses = lookupLoopback(host, &error)) {
    // The task owns the list until the finish function takes it, and frees it this way if nobody
    // does.
    g_task_return_pointer(task, addresses, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  } else {
    g_task_return_error(task, error);
  }
  g_object_unref(task);
}

void lookupByNameWithFlagsAsync(GResolver* resolver, const gchar* host, GResolverNameLookupFlags, GCancellable* cancellable,
                                GAsyncReadyCallback callback, gpointer data) {
  lookupByNameAsync(resolver, host, cancellable, callback, data);
}

GList* lookupByNameFinish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

void loopback_resolver_init(LoopbackResolver*) {}

// Synchronous and asynchronous name lookups are replaced, with and without flags, so none of these
// reaches the system's resolver. One finish function serves both asynchronous forms, since both
// produce the same kind of task.
void loopback_resolver_class_init(LoopbackResolverClass* klass) {
  auto* resolver = G_RESOLVER_CLASS(klass);
  resolver->lookup_by_name = lookupByName;
  resolver->lookup_by_name_async = lookupByNameAsync;
  resolver->lookup_by_name_finish = lookupByNameFinish;
  resolver->lookup_by_name_with_flags = lookupByNameWithFlags;
  resolver->lookup_by_name_with_flags_async = lookupByNameWithFlagsAsync;
  resolver->lookup_by_name_with_flags_finish = lookupByNameFinish;
}

void writeRaw(GIOStream* connection, std::string_view bytes) {
  gsize written = 0;
  // Written past libsoup, so the bytes need not be valid HTTP. Errors are ignored: the client may
  // have gone already.
  g_output_stream_write_all(g_io_stream_get_output_stream(connection), bytes.data(), bytes.size(), &written, nullptr,
                            nullptr);
}

}  // namespace

void keepTestsOffTheNetwork() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Both spellings are set, over any inherited value, because programs differ in which one they
    // read.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    GResolver* resolver = G_RESOLVER(g_object_new(loopback_resolver_get_type(), nullptr));
    g_resolver_set_default(resolver);
    // GLib keeps its own reference to the default resolver, so ours is dropped.
    g_object_unref(resolver);
  });
}

// ---- replies

FixtureReply FixtureReply::json(std::string body, int status) {
  return text(std::move(body), status, "application/json");
}

FixtureReply FixtureReply::text(std::string body, int status, std::string contentType) {
  FixtureReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers.emplace_back("Content-Type", std::move(contentType));
  return reply;
}

FixtureReply FixtureReply::testData(const std::string& relativePath, std::string contentType, int status) {
  std::string path = std::string(WENDARO_TEST_DATA_DIR) + "/" + relativePath;
  std::ifstream file(path, std::ios::binary);
  // The file is read when the reply is built, so a wrong path throws in the caller instead of
  // turning into an odd reply.
  if (!file) throw std::runtime_error("missing test data file " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return text(bytes.str(), status, std::move(contentType));
}

FixtureReply FixtureReply::empty(int status) {
  FixtureReply reply;
  reply.status = status;
  return reply;
}

FixtureReply FixtureReply::noReply() {
  FixtureReply reply;
  reply.kind = Kind::noReply;
  return reply;
}

FixtureReply FixtureReply::reset() {
  FixtureReply reply;
  reply.kind = Kind::reset;
  return reply;
}

FixtureReply FixtureReply::resetMidBody() {
  FixtureReply reply;
  reply.kind = Kind::resetMidBody;
  reply.body = R"({"items": [1, 2, 3)";
  return reply;
}

FixtureReply FixtureReply::garbage() {
  FixtureReply reply;
  reply.kind = Kind::garbage;
  // The length of 29 covers the whole literal: 3 leading bytes, 22 characters of text and 4 of
  // line ends.
  reply.body = std::string("\x16\x03\x01 this is no HTTP reply\r\n\r\n", 29);
  return reply;
}

FixtureReply FixtureReply::huge(std::size_t bytes) {
  FixtureReply reply;
  reply.kind = Kind::streamed;
  reply.streamedSize = bytes;
  reply.headers.emplace_back("Content-Type", "application/octet-stream");
  return reply;
}

FixtureReply FixtureReply::malformedJSON() { return json(R"({"name": "wendaro", "stars": )"); }

FixtureReply FixtureReply::deepJSON(int depth) {
  // A depth of 3 gives [[[]]]: valid JSON whose only difficulty is its nesting.
  return json(std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'));
}

// In UTF-8, E9 has to be followed by continuation bytes, not a space, and FF and FE never occur,
// so the JSON is well formed except for its encoding.
FixtureReply FixtureReply::invalidUTF8() { return json(std::string("{\"name\": \"caf\xE9 \xFF\xFE\"}")); }

FixtureReply FixtureReply::redirect(std::string location, int status) {
  FixtureReply reply = empty(status);
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

FixtureReply FixtureReply::chunked(std::vector<std::string> chunks, std::chrono::milliseconds delayBetween,
                                   std::string contentType) {
  FixtureReply reply;
  // With an empty list, send falls through to the plain body and the reply is an ordinary empty
  // one, not a chunked one.
  reply.chunks = std::move(chunks);
  reply.chunkDelay = delayBetween;
  reply.headers.emplace_back("Content-Type", std::move(contentType));
  return reply;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // The first field of that name wins; later repeats can be seen only in the headers themselves.
  for (const auto& [fieldName, value] : headers) {
    if (namesEqual(fieldName, name)) return value;
  }
  return std::nullopt;
}

// ---- server

struct HttpFixtureServer::State {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  SoupServer* server = nullptr;
  std::thread thread;
  std::uint16_t port = 0;

  // Guards the members below it, which the test's thread and the server's thread both use.
  mutable std::mutex mutex;
  std::map<std::string, Responder> routes;
  std::vector<RecordedRequest> requests;
  int inFlight = 0;
  int maxInFlight = 0;
  std::set<std::string> released;
  // For each gate, the replies waiting for it, as blocks that must run on the server's thread.
  std::map<std::string, std::vector<std::function<void()>>> held;

  ~State() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Runs the block on the server's thread after the delay (from any thread:
  // attaching a source to the server's context is safe).
  void after(std::chrono::milliseconds delay, std::function<void()> block) {
    GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
    // The source owns this heap copy and deletes it through the destroy callback, whether or not
    // the block ever ran.
    auto* heap = new std::function<void()>(std::move(block));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  }

  // Server thread only from here on.

  void finished() {
    std::lock_guard lock(mutex);
    --inFlight;
  }

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* state = static_cast<State*>(data);
    RecordedRequest request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    GUri* uri = soup_server_message_get_uri(message);
    request.query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) request.headers.emplace_back(name, value);
    if (auto* address = G_INET_SOCKET_ADDRESS(soup_server_message_get_remote_address(message))) {
      request.clientPort = g_inet_socket_address_get_port(address);
    }

    Responder responder;
    {
      std::lock_guard lock(state->mutex);
      state->requests.push_back(request);
      // The count is raised before the comparison so that it includes this request: two that
      // overlap give 1, then 2, and a maximum of 2.
      state->maxInFlight = std::max(state->maxInFlight, ++state->inFlight);
      auto it = state->routes.find(request.path);
      if (it != state->routes.end()) responder = it->second;
    }
    // The responder is a copy and runs without the lock, so it may call the server's own methods,
    // requests() for one. It runs on the server's thread, so while it blocks no other request is
    // served.
    FixtureReply reply = responder ? responder(request) : FixtureReply::empty(404);
    state->answer(message, std::move(reply));
  }

  void answer(SoupServerMessage* message, FixtureReply reply) {
    switch (reply.kind) {
      case FixtureReply::Kind::noReply:
        // Nothing resumes this message, and the "finished" handler is not connected yet, so the
        // request stays counted as in flight.
        soup_server_message_pause(message);
        return;
      case FixtureReply::Kind::reset:
      case FixtureReply::Kind::resetMidBody:
      case FixtureReply::Kind::garbage: {
        GIOStream* connection = soup_server_message_steal_connection(message);
        if (reply.kind == FixtureReply::Kind::resetMidBody) {
          // The length promises 100000 bytes more than are sent: the 18 bytes of resetMidBody's
          // body go out under a Content-Length of 100018, and then the connection closes.
          writeRaw(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(reply.body.size() + 100000) + "\r\n\r\n" + reply.body);
        } else if (reply.kind == FixtureReply::Kind::garbage) {
          writeRaw(connection, reply.body);
        }
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
        // Counted off by hand, because these kinds return before the "finished" handler is
        // connected below.
        finished();
        return;
      }
      case FixtureReply::Kind::normal:
      case FixtureReply::Kind::streamed:
        break;
    }
    g_signal_connect_swapped(message, "finished", G_CALLBACK(+[](State* state) { state->finished(); }), this);
    if (!reply.heldUntil.empty()) {
      std::lock_guard lock(mutex);
      // Tested and queued under one lock, so a release from another thread comes either before the
      // test or after the reply is in the queue, and cannot miss it.
      if (!released.contains(reply.heldUntil)) {
        soup_server_message_pause(message);
        g_object_ref(message);
        const std::string gate = reply.heldUntil;
        reply.heldUntil.clear();
        held[gate].push_back([this, message, reply = std::move(reply)]() mutable {
          // Resumed before answering, since answerNow may pause the message again for the reply's
          // own delay; the other order would cancel that pause.
          soup_server_message_unpause(message);
          answerNow(message, std::move(reply));
          g_object_unref(message);
        });
        return;
      }
    }
    answerNow(message, std::move(reply));
  }

  void answerNow(SoupServerMessage* message, FixtureReply reply) {
    if (reply.delay.count() > 0) {
      soup_server_message_pause(message);
      g_object_ref(message);
      after(reply.delay, [this, message, reply = std::move(reply)]() mutable {
        // The response is filled in while the message is still paused, so libsoup does not go on
        // with an unfinished one.
        send(message, std::move(reply));
        soup_server_message_unpause(message);
        g_object_unref(message);
      });
    } else {
      send(message, std::move(reply));
    }
  }

  void send(SoupServerMessage* message, FixtureReply reply) {
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    if (reply.kind == FixtureReply::Kind::streamed) {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      // Without this libsoup would keep the pieces already written, and the whole body would pile
      // up after all.
      soup_message_body_set_accumulate(body, FALSE);
      // The body is made as it goes out: the next piece when the last one
      // has been written, so 50 MB never sit in memory.
      auto* left = new std::size_t(reply.streamedSize);
      // The counter belongs to the signal connection and is deleted with it, as it has to last
      // until the last piece is written.
      g_signal_connect_data(message, "wrote-chunk", G_CALLBACK(&State::appendStreamedPiece), left,
                            [](gpointer data, GClosure*) { delete static_cast<std::size_t*>(data); }, GConnectFlags(0));
      appendStreamedPiece(message, left);
    } else if (!reply.chunks.empty()) {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      sendChunks(message, std::move(reply.chunks), 0, reply.chunkDelay);
    } else {
      soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
      soup_message_body_complete(body);
    }
  }

  static void appendStreamedPiece(SoupServerMessage* message, std::size_t* left) {
    static const std::string piece(64 * 1024, 'x');
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    if (*left == 0) {
      soup_message_body_complete(body);
      return;
    }
    // For 100000 bytes the pieces are 65536 and 34464; the call after that finds nothing left and
    // completes the body. The piece is static, so libsoup can refer to it without a copy.
    std::size_t size = std::min(*left, piece.size());
    *left -= size;
    soup_message_body_append(body, SOUP_MEMORY_STATIC, piece.data(), size);
  }

  void sendChunks(SoupServerMessage* message, std::vector<std::string> chunks, std::size_t index,
                  std::chrono::milliseconds delay) {
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    if (index == chunks.size()) {
      soup_message_body_complete(body);
      return;
    }
    soup_message_body_append(body, SOUP_MEMORY_COPY, chunks[index].data(), chunks[index].size());
    g_object_ref(message);
    // The delay follows each chunk, the last one included: two chunks 50 ms apart go out at 0 and
    // 50 ms, and the body ends at 100 ms.
    after(delay, [this, message, chunks = std::move(chunks), index, delay]() mutable {
      sendChunks(message, std::move(chunks), index + 1, delay);
      // libsoup pauses a chunked response that has run out of chunks, so it must be resumed after
      // each addition and after the completion.
      soup_server_message_unpause(message);
      g_object_unref(message);
    });
  }
};

HttpFixtureServer::HttpFixtureServer() : state_(std::make_shared<State>()) {
  keepTestsOffTheNetwork();
  std::mutex mutex;
  std::condition_variable ready;
  std::string failure;
  bool started = false;
  State* state = state_.get();
  state->thread = std::thread([state, &mutex, &ready, &failure, &started] {
    // Made this thread's default before the server exists, so that the server's sockets are served
    // by this context and not the test's main loop.
    g_main_context_push_thread_default(state->context);
    state->server = soup_server_new("server-header", "WendaroFixture", nullptr);
    soup_server_add_handler(state->server, nullptr, &State::handle, state, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide; the
    // chosen one is read back from the server's address.
    if (soup_server_listen_local(state->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      GSList* uris = soup_server_get_uris(state->server);
      state->port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      std::lock_guard lock(mutex);
      failure = error->message;
      g_error_free(error);
    }
    {
      std::lock_guard lock(mutex);
      started = true;
    }
    ready.notify_one();
    // The port is still 0 when listening failed; the loop is then skipped and the thread goes
    // straight to its cleanup.
    if (state->port) g_main_loop_run(state->loop);
    soup_server_disconnect(state->server);
    g_object_unref(state->server);
    g_main_context_pop_thread_default(state->context);
  });
  std::unique_lock lock(mutex);
  ready.wait(lock, [&] { return started; });
  if (!failure.empty()) {
    lock.unlock();
    // The destructor does not run when the constructor throws, and destroying a thread that was
    // not joined would end the process.
    state->thread.join();
    throw std::runtime_error("fixture server could not listen: " + failure);
  }
}

HttpFixtureServer::~HttpFixtureServer() {
  g_main_context_invoke(
      state_->context,
      [](gpointer data) -> gboolean {
        // Quitting from inside the context also works when the loop has not started yet: the
        // request waits there, while a direct quit would be lost when g_main_loop_run begins.
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  state_->thread.join();
}

// Read without the lock: the port is set before the constructor returns and does not change
// afterwards.
std::uint16_t HttpFixtureServer::port() const { return state_->port; }

std::string HttpFixtureServer::url(std::string_view pathAndQuery) const {
  // The text is appended right after the port, so it has to begin with a slash.
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(pathAndQuery);
}

void HttpFixtureServer::route(const std::string& path, FixtureReply reply) {
  route(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void HttpFixtureServer::route(const std::string& path, Responder responder) {
  std::lock_guard lock(state_->mutex);
  // Replaces an earlier route for the same path; a request that has already picked its responder
  // keeps the old one.
  state_->routes[path] = std::move(responder);
}

std::vector<RecordedRequest> HttpFixtureServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t HttpFixtureServer::hitCount(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  // Paths are recorded without their query, so a request for /a?x=1 counts as a hit on /a.
  return static_cast<std::size_t>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                                [&](const RecordedRequest& request) { return request.path == path; }));
}

int HttpFixtureServer::maxConcurrentRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->maxInFlight;
}

void HttpFixtureServer::release(const std::string& gate) {
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard lock(state_->mutex);
    // The gate stays open from now on: later replies that name it are not held.
    state_->released.insert(gate);
    if (auto it = state_->held.find(gate); it != state_->held.end()) {
      waiting = std::move(it->second);
      state_->held.erase(it);
    }
  }
  // The replies go out on the server's thread.
  for (auto& reply : waiting) state_->after(std::chrono::milliseconds(0), std::move(reply));
}

void HttpFixtureServer::clearRecords() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
  // Requests still running overlap with whatever comes next, so the new maximum starts from them
  // and not from zero. Routes and opened gates are kept.
  state_->maxInFlight = state_->inFlight;
}

HttpFixtureServer::HostRedirection::~HostRedirection() { foundation::detail::redirectHostForTesting(host_, std::nullopt); }

std::unique_ptr<HttpFixtureServer::HostRedirection> HttpFixtureServer::redirectHost(const std::string& host) const {
  foundation::detail::redirectHostForTesting(host, state_->port);
  // The redirect lasts as long as the returned object, so a caller that drops the result ends it
  // at once.
  return std::make_unique<HostRedirection>(host);
}

std::uint16_t closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 makes the system pick a free port. The socket never listens and is closed
  // again, so connecting there is refused unless something else takes the port in the meantime.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace wendaro::testing
