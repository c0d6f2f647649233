/*
 * Loads one task at a time per Exchange on the network thread, for http, https and file URLs.
 * resume and cancel change the public state under a mutex and post start or stop to that thread,
 * where phase_ tracks the real progress. start takes a connection slot for the host or queues the
 * task; startLoading merges the settings and hands over to an Exchange. The Exchange feeds
 * beginBody and appendBody, then finish deletes it and calls complete, which passes the slot on
 * and delivers the outcome.
 */
#include "Platform/Foundation/URLSessionTask.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NetworkThread.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/SoupSessionPool.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSessionCore.h"
#include "Platform/Foundation/URLSessionDelegate.h"

namespace foundation {
namespace detail {
namespace {

// As many redirects as the platform follows before it gives up.
constexpr int maximumRedirects = 16;
// Size of the buffer an exchange reuses for its HTTP body, and so the most that one appendBody
// call gets from the network. A file is passed on in one piece instead.
constexpr std::size_t readChunkSize = 64 * 1024;

// Changes ASCII letters only and ignores the locale, so schemes and host names compare the same
// everywhere.
std::string lowercased(std::string text) {
  for (auto& c : text) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return text;
}

// Hosts that tests send to a local fixture server; see the test-support
// header HostRedirect.h.
struct HostRedirects {
  // Guards ports, which the testing functions change while wireText reads it on the network
  // thread. Keys are lowercased on both sides, so the spelling of a host does not matter.
  std::mutex mutex;
  std::map<std::string, std::uint16_t> ports;
};

HostRedirects& hostRedirects() {
  // Created on first use and never destroyed, so a thread still running while the process exits
  // finds it intact.
  static auto* redirects = new HostRedirects();
  return *redirects;
}

std::optional<std::uint16_t> redirectedPort(const std::string& host) {
  auto& redirects = hostRedirects();
  std::lock_guard lock(redirects.mutex);
  auto it = redirects.ports.find(lowercased(host));
  if (it == redirects.ports.end()) return std::nullopt;
  return it->second;
}

bool isTokenCharacter(unsigned char c) {
  // Leaves out spaces, control characters, DEL and non-ASCII bytes as well as the listed
  // separators. In the user agent these are percent-encoded, so "My App" becomes "My%20App" and
  // stays one product token.
  return c > 0x20 && c < 0x7F && std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

// "<app name>/<build> libsoup/<version>", as the platform names the program
// and its HTTP library.
const std::string& defaultUserAgent() {
  // Built once, by the first request that needs it; later callers share the same string.
  static const std::string& agent = *new std::string([] {
    const auto& info = Bundle::main()->infoDictionary();
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = info.find(key);
      // A value that is absent, not a string or empty counts as missing: the name then falls back
      // to the process name, and the "/<build>" part is left out.
      if (it == info.end() || !it->second.asString() || it->second.asString()->empty()) return std::nullopt;
      return *it->second.asString();
    };
    std::string name = url::percentEncoded(text("CFBundleName").value_or(ProcessInfo::processInfo().processName()),
                                           &isTokenCharacter);
    std::string product = name;
    if (auto build = text("CFBundleVersion")) product += "/" + url::percentEncoded(*build, &isTokenCharacter);
    return product + " libsoup/" + std::to_string(soup_get_major_version()) + "." +
           std::to_string(soup_get_minor_version()) + "." + std::to_string(soup_get_micro_version());
  }());  // lives for the process
  return agent;
}

// Expects a lowercase scheme, so callers pass the text through lowercased first.
bool isHTTPScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Without a '#', find gives npos and substr returns the whole text. A fragment is never part of an
// HTTP request.
std::string withoutFragment(const std::string& text) { return text.substr(0, text.find('#')); }

// The text libsoup is given: the URL's, or for a redirected host the same
// path and query on the fixture server.
std::string wireText(const URL& url) {
  // The fixture is reached over plain http even for an https URL. With port 8080, an empty path
  // and the query a=1, the text ends in ":8080/?a=1". Only the wire text changes: the exchange
  // keeps the original URL for responses, errors and challenges.
  auto host = url.host();
  if (host) {
    if (auto port = redirectedPort(*host)) {
      std::string path(url.percentEncodedPath());
      if (path.empty()) path = "/";
      auto query = url.query();
      return "http://127.0.0.1:" + std::to_string(*port) + path + (query ? "?" + *query : "");
    }
  }
  return withoutFragment(url.absoluteString());
}

std::shared_ptr<HTTPURLResponse> makeResponse(SoupMessage* message, const URL& url) {
  HTTPHeaderFields fields;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    // Set-Cookie values are collected in an array because a cookie's Expires date contains a
    // comma, so a joined text could not be split again. Other repeated fields are joined:
    // "no-cache" and "no-store" become "no-cache, no-store" under the name that came first.
    bool isCookie = http::headerNamesEqual(name, "Set-Cookie");
    auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return http::headerNamesEqual(field.first, name); });
    if (it == fields.end()) {
      fields.emplace_back(name, isCookie ? AnyValue(AnyArray{AnyValue(value)}) : AnyValue(value));
    } else if (isCookie) {
      it->second.mutableArray().push_back(AnyValue(value));
    } else {
      it->second = AnyValue(*it->second.asString() + ", " + value);
    }
  }
  return std::make_shared<HTTPURLResponse>(url, static_cast<int>(soup_message_get_status(message)), std::move(fields));
}

// Lets go of a stream whose body is not wanted, without waiting: the close
// runs with a cancelled cancellable, so the rest of the body is not read and
// the connection is dropped.
void abandonStream(GInputStream* stream) {
  // Takes over the caller's reference to the stream. It is released in the close callback, so the
  // stream outlives the asynchronous close.
  GCancellable* cancelled = g_cancellable_new();
  g_cancellable_cancel(cancelled);
  g_input_stream_close_async(
      stream, G_PRIORITY_DEFAULT, cancelled,
      [](GObject* source, GAsyncResult* result, gpointer) {
        g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
        g_object_unref(source);
      },
      nullptr);
  // The pending close keeps its own reference to the cancellable, so this one can go now.
  g_object_unref(cancelled);
}

}  // namespace

// Without a port the mapping for the host is removed; with one it is added or replaced. Requests
// that have already built their wire text are not affected.
void redirectHostForTesting(const std::string& host, std::optional<std::uint16_t> port) {
  auto& redirects = hostRedirects();
  std::lock_guard lock(redirects.mutex);
  if (port) {
    redirects.ports[lowercased(host)] = *port;
  } else {
    redirects.ports.erase(lowercased(host));
  }
}

void removeHostRedirectsForTesting() {
  auto& redirects = hostRedirects();
  std::lock_guard lock(redirects.mutex);
  redirects.ports.clear();
}

// One task's loading on the network thread: an HTTP exchange with its
// redirects and authentication challenges, or the read of a file. It hands
// the body to its task as it arrives and ends by completing the task and
// deleting itself; it is the only owner of its libsoup objects.
class Exchange {
 public:
  // Fixed for the whole exchange and reused after redirects. The session is borrowed and never
  // released here. A file load leaves everything at zero, which also means that it has no
  // time-out.
  struct Settings {
    SoupSession* session;
    gint64 timeoutMicroseconds;
    bool sendsCookies;
    HTTPHeaderList headers;
  };

  static void startHTTP(const std::shared_ptr<URLSessionTask>& task, Settings settings) {
    auto* exchange = new Exchange(task);
    exchange->settings_ = std::move(settings);
    // Must be set before begin: a URL that cannot be parsed ends the exchange inside begin, and
    // complete then clears this pointer. Set afterwards, it would point to a deleted object.
    task->exchange_ = exchange;
    exchange->begin(*task->request_.url(), task->request_.httpMethod());
  }

  static void startFile(const std::shared_ptr<URLSessionTask>& task) {
    auto* exchange = new Exchange(task);
    task->exchange_ = exchange;
    exchange->url_ = *task->request_.url();
    // Read on a worker as every file the program did not write: a regular
    // file up to the document limit, never a FIFO or a device.
    GTask* read = g_task_new(nullptr, exchange->cancellable_, &Exchange::onFileLoaded, exchange);
    // The worker gets its own copy of the path, so it never has to touch the exchange, which
    // belongs to the network thread.
    g_task_set_task_data(read, g_strdup(exchange->url_->path().c_str()), g_free);
    g_task_run_in_thread(read, &Exchange::readFile);
    // The running task holds its own reference until onFileLoaded has been called.
    g_object_unref(read);
  }

  // Marks the exchange and cancels whatever operation is pending; that operation's callback then
  // ends the exchange through fail. While it waits for a trust answer no operation is pending, so
  // it has to finish here. The exchange may therefore be deleted when this returns.
  void cancel() {
    cancelledByUser_ = true;
    g_cancellable_cancel(cancellable_);
    dropPendingAuth();
    if (waitingForTrust_) finishAfterTrust(URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge);
  }

 private:
  struct TimerSource {
    // Has to stay the first member: GLib allocates the whole struct as a GSource, and the timer
    // code casts between the two.
    GSource base;
    Exchange* exchange;
  };

  // The answer to one challenge: taken once, from any thread, and carried
  // to the network thread while the exchange lives. A reply that is dropped
  // unanswered counts as default handling.
  class ChallengeReply {
   public:
    using Apply = std::function<void(URLSessionAuthChallengeDisposition, std::shared_ptr<URLCredential>)>;
    explicit ChallengeReply(Apply apply) : apply_(std::move(apply)) {}
    // Runs when the last copy of the delegate's completion goes away. After a real answer it does
    // nothing, because answered_ is already set.
    ~ChallengeReply() { answer(URLSessionAuthChallengeDisposition::performDefaultHandling, nullptr); }
    void answer(URLSessionAuthChallengeDisposition disposition, std::shared_ptr<URLCredential> credential) {
      // The atomic exchange lets one caller through even when several threads answer together, so
      // apply_ is moved out once and without a lock.
      if (answered_.exchange(true)) return;
      NetworkThread::shared().post([apply = std::move(apply_), disposition, credential] { apply(disposition, credential); });
    }

   private:
    std::atomic<bool> answered_{false};
    Apply apply_;
  };

  // Holds the task strongly until finish, so a caller may drop its own reference while the load
  // runs.
  explicit Exchange(std::shared_ptr<URLSessionTask> task)
      : task_(std::move(task)), cancellable_(g_cancellable_new()), alive_(std::make_shared<bool>(true)) {}

  // One request of the exchange: the first, or one after a redirect.
  void begin(const URL& url, const std::string& method) {
    // Stored before the wire text is made, so errors, responses and relative redirects refer to
    // the caller's URL and not to a fixture server.
    url_ = url;
    GUri* uri = g_uri_parse(wireText(url).c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
    if (uri) {
      message_ = soup_message_new_from_uri(method.c_str(), uri);
      g_uri_unref(uri);
    }
    if (!message_) {
      finish(nullptr, URLError::make(URLError::badURL, url_));
      return;
    }
    // Redirects are followed in received instead, which counts them, picks the method and updates
    // url_ for each hop.
    soup_message_add_flags(message_, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message_);
    for (const auto& [name, value] : settings_.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
    // Detaches the shared session's cookie jar from this message alone: it neither sends stored
    // cookies nor stores new ones, while other messages on the session are unaffected.
    if (!settings_.sendsCookies) soup_message_disable_feature(message_, SOUP_TYPE_COOKIE_JAR);
    // The swapped form passes the exchange as the first argument, which is what lets onProgress
    // ignore the signals' own parameters.
    g_signal_connect_swapped(message_, "network-event", G_CALLBACK(&Exchange::onProgress), this);
    g_signal_connect_swapped(message_, "wrote-body", G_CALLBACK(&Exchange::onProgress), this);
    g_signal_connect(message_, "authenticate", G_CALLBACK(&Exchange::onAuthenticate), this);
    g_signal_connect(message_, "accept-certificate", G_CALLBACK(&Exchange::onAcceptCertificate), this);
    restartTimer();
    // The cancellable is the same one for all requests of the exchange, so a cancel or a time-out
    // reaches whichever step is pending.
    soup_session_send_async(settings_.session, message_, G_PRIORITY_DEFAULT, cancellable_, &Exchange::onSent, this);
  }

  static void onProgress(Exchange* exchange) { exchange->restartTimer(); }

  URLProtectionSpace::Init protectionSpace() const {
    std::string scheme = lowercased(url_->scheme().value_or("http"));
    // The port falls back to the scheme's default, 443 for https and 80 otherwise, so the
    // protection space names a concrete port even when the URL does not.
    return {.host = url_->host().value_or(""),
            .port = url_->port().value_or(scheme == "https" ? 443 : 80),
            .protocol = scheme};
  }

  // Puts a question to the delegate queue and brings the answer back to the network thread. ask
  // runs on the delegate queue and makes the delegate call; apply runs on the network thread. The
  // raw exchange pointer inside apply is usable only because alive_ is tested first, and since
  // finish clears that flag on the same thread, it needs no lock.
  template <class Ask>
  void askDelegate(const std::shared_ptr<URLSessionDelegate>& delegate, ChallengeReply::Apply apply, Ask ask) {
    // Copies of the completion share this one reply. A delegate may therefore keep or copy it
    // freely, and default handling is not assumed until the last copy is gone.
    auto reply = std::make_shared<ChallengeReply>(
        [alive = alive_, apply = std::move(apply)](URLSessionAuthChallengeDisposition disposition,
                                                   std::shared_ptr<URLCredential> credential) {
          if (*alive) apply(disposition, std::move(credential));
        });
    URLSessionDelegate::ChallengeCompletion completion =
        [reply](URLSessionAuthChallengeDisposition disposition, std::shared_ptr<URLCredential> credential) {
          reply->answer(disposition, std::move(credential));
        };
    const auto& core = task_->session_;
    // The operation holds the delegate and the session object, so both exist when the question is
    // asked, even if the exchange has ended by then.
    core->delegateQueue->addOperation(
        [delegate, session = core->sessionObject(core), ask = std::move(ask), completion = std::move(completion)]() mutable {
          ask(*delegate, session, std::move(completion));
        });
  }

  // A 401 or 407: the message waits for the delegate's answer.
  static gboolean onAuthenticate(SoupMessage*, SoupAuth* auth, gboolean retrying, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    auto delegate = exchange->task_->session_->currentDelegate();
    // FALSE leaves the challenge unanswered, and libsoup then delivers the 401 or 407 as the
    // reply. One question at a time may be open, because pendingAuth_ has room for one.
    if (!delegate || exchange->pendingAuth_) return FALSE;
    // libsoup sets retrying when earlier credentials were turned down. The first challenge thus
    // reports 0 failures, and the one after a wrong password reports 1. The count carries on
    // across redirects.
    if (retrying) ++exchange->authFailures_;

    auto space = exchange->protectionSpace();
    if (const char* realm = soup_auth_get_realm(auth)) space.realm = realm;
    std::string scheme = lowercased(soup_auth_get_scheme_name(auth));
    space.authenticationMethod = scheme == "basic"       ? NSURLAuthenticationMethodHTTPBasic
                                 : scheme == "digest"    ? NSURLAuthenticationMethodHTTPDigest
                                 : scheme == "ntlm"      ? NSURLAuthenticationMethodNTLM
                                 : scheme == "negotiate" ? NSURLAuthenticationMethodNegotiate
                                                         : NSURLAuthenticationMethodDefault;
    space.isProxy = soup_auth_is_for_proxy(auth);
    // The credential of the URL's user information, as the caller wrote it.
    std::shared_ptr<URLCredential> proposed;
    if (auto user = exchange->url_->user()) {
      proposed = URLCredential::withUser(*user, exchange->url_->password().value_or(""),
                                         URLCredential::Persistence::forSession);
    }
    auto challenge = std::make_shared<URLAuthenticationChallenge>(URLAuthenticationChallenge::Init{
        .protectionSpace = URLProtectionSpace(std::move(space)),
        .proposedCredential = std::move(proposed),
        .previousFailureCount = exchange->authFailures_,
        .failureResponse = makeResponse(exchange->message_, *exchange->url_),
    });

    // The extra reference keeps the auth object valid after the signal returns. answerAuth or
    // dropPendingAuth takes it out of the field and releases it.
    exchange->pendingAuth_ = SOUP_AUTH(g_object_ref(auth));
    // The time-out does not run while the delegate decides.
    if (exchange->timer_) g_source_set_ready_time(exchange->timer_, -1);
    exchange->askDelegate(
        delegate,
        [exchange](URLSessionAuthChallengeDisposition disposition, std::shared_ptr<URLCredential> credential) {
          exchange->answerAuth(disposition, std::move(credential));
        },
        [task = exchange->task_, challenge](URLSessionDelegate& delegate, const std::shared_ptr<URLSession>& session,
                                            URLSessionDelegate::ChallengeCompletion completion) {
          delegate.URLSession_task_didReceiveChallenge_completionHandler(session, task, challenge, std::move(completion));
        });
    // TRUE tells libsoup that the answer comes later; the message stays paused until the auth
    // object is authenticated or cancelled.
    return TRUE;
  }

  void answerAuth(URLSessionAuthChallengeDisposition disposition, const std::shared_ptr<URLCredential>& credential) {
    // Emptying the field first makes the answer single-use. A null here means a time-out or a
    // cancel has already dropped the challenge, so a late answer changes nothing.
    SoupAuth* auth = std::exchange(pendingAuth_, nullptr);
    if (!auth) return;
    // The delegate's thinking time is not charged: the full interval starts again now.
    restartTimer();
    if (disposition == URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge) {
      // Put back so that cancel finds it and releases it through dropPendingAuth; otherwise the
      // reference would be lost and the message would stay paused.
      pendingAuth_ = auth;
      cancel();
      return;
    }
    // useCredential without a credential takes the other branch, which goes on without one.
    if (disposition == URLSessionAuthChallengeDisposition::useCredential && credential) {
      soup_auth_authenticate(auth, credential->user().c_str(), credential->password().c_str());
      // Remembered for finish, which then clears the credentials cached in the shared libsoup
      // session.
      usedCredential_ = true;
    } else {
      // The reply that asked goes to the caller as it is.
      soup_auth_cancel(auth);
    }
    g_object_unref(auth);
  }

  // Cancelling the auth lets the paused message continue to its end. Without that, a cancelled or
  // timed-out request could wait for an answer that no longer has anywhere to go.
  void dropPendingAuth() {
    if (SoupAuth* auth = std::exchange(pendingAuth_, nullptr)) {
      soup_auth_cancel(auth);
      g_object_unref(auth);
    }
  }

  // A server certificate that failed validation is refused here and now;
  // the delegate's answer only decides the error the task ends with.
  static gboolean onAcceptCertificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    auto delegate = exchange->task_->session_->currentDelegate();
    // One exchange asks about trust once. Without a delegate trustAsked_ stays false, and fail
    // reports libsoup's own error.
    if (!delegate || exchange->trustAsked_) return FALSE;
    exchange->trustAsked_ = true;
    auto space = exchange->protectionSpace();
    space.authenticationMethod = NSURLAuthenticationMethodServerTrust;
    auto challenge = std::make_shared<URLAuthenticationChallenge>(
        URLAuthenticationChallenge::Init{.protectionSpace = URLProtectionSpace(std::move(space))});
    exchange->askDelegate(
        delegate,
        [exchange](URLSessionAuthChallengeDisposition disposition, std::shared_ptr<URLCredential>) {
          // The answer may come before or after libsoup reports the failed connection. If it is
          // early, it is stored for fail to pick up; if it is late, fail has set waitingForTrust_
          // and the exchange ends here.
          exchange->trustAnswer_ = disposition;
          if (exchange->waitingForTrust_) exchange->finishAfterTrust(disposition);
        },
        [challenge](URLSessionDelegate& delegate, const std::shared_ptr<URLSession>& session,
                    URLSessionDelegate::ChallengeCompletion completion) {
          delegate.URLSession_didReceiveChallenge_completionHandler(session, challenge, std::move(completion));
        });
    return FALSE;
  }

  void finishAfterTrust(URLSessionAuthChallengeDisposition disposition) {
    waitingForTrust_ = false;
    // A cancel by the user wins over the delegate's answer. Apart from that, only the cancel
    // disposition gives the cancelled error; the others, useCredential among them, end as an
    // untrusted certificate.
    bool cancelled = cancelledByUser_ || disposition == URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge;
    finish(nullptr, URLError::make(cancelled ? URLError::cancelled : URLError::serverCertificateUntrusted, url_));
  }

  static void onSent(GObject*, GAsyncResult* result, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(exchange->settings_.session, result, &error);
    if (!stream) {
      // fail may delete the exchange, so nothing after it uses that pointer; the error is a local
      // and is still freed here.
      exchange->fail(error);
      g_error_free(error);
      return;
    }
    exchange->stream_ = stream;
    exchange->received();
  }

  void received() {
    guint status = soup_message_get_status(message_);
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message_), "Location");
      // A relative Location is resolved against the current URL. If it is missing, cannot be
      // parsed or leads to another scheme, the 3xx reply itself is delivered as an ordinary
      // response.
      auto next = location ? URL::withString(location, *url_) : std::nullopt;
      if (next && isHTTPScheme(lowercased(next->scheme().value_or("")))) {
        // The check comes before the increment, so 16 redirects are followed and the seventeenth
        // ends the task.
        if (redirects_ == maximumRedirects) {
          finish(nullptr, URLError::make(URLError::httpTooManyRedirects, url_));
          return;
        }
        ++redirects_;
        redirectURL_ = next->absoluteURL();
        std::string method = soup_message_get_method(message_);
        // A 303 always, and a 301 or 302 of a POST, go on as GET, as browsers do.
        if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) method = "GET";
        // Kept in members because the next request starts in onClosedForRedirect, after this call
        // has returned. A POST answered with 302 goes on as GET, one answered with 307 stays POST,
        // and HEAD stays HEAD even after a 303.
        redirectMethod_ = method;
        g_input_stream_close_async(stream_, G_PRIORITY_DEFAULT, cancellable_, &Exchange::onClosedForRedirect, this);
        return;
      }
    }
    response_ = makeResponse(message_, *url_);
    goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(message_));
    // A length of 0 is passed on as -1, the same as an unknown one, so the task must not take -1
    // to mean that bytes will follow. An error here, such as a temporary file that cannot be
    // created, ends the exchange before anything is read.
    if (auto error = task_->beginBody(length > 0 ? length : -1)) {
      finish(nullptr, std::move(error));
      return;
    }
    chunk_ = std::make_unique<std::uint8_t[]>(readChunkSize);
    restartTimer();
    readNext();
  }

  static void onClosedForRedirect(GObject*, GAsyncResult* result, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    GError* error = nullptr;
    g_input_stream_close_finish(exchange->stream_, result, &error);
    g_object_unref(exchange->stream_);
    exchange->stream_ = nullptr;
    // A failed close alone does not stop the redirect, since the old body is not wanted. It
    // matters only when the cause was a cancel or a time-out.
    if (error && g_cancellable_is_cancelled(exchange->cancellable_)) {
      exchange->fail(error);
      g_error_free(error);
      return;
    }
    g_clear_error(&error);
    // Disconnects the old message first; begin relies on message_ being null to notice that a new
    // one could not be made.
    exchange->releaseMessage();
    exchange->begin(*exchange->redirectURL_, exchange->redirectMethod_);
  }

  // Reads what has arrived without waiting where the stream allows it (a
  // plain network reply), so a small body costs no extra round through the
  // main context; else (a reply from the cache) one asynchronous read at a
  // time.
  void readNext() {
    if (G_IS_POLLABLE_INPUT_STREAM(stream_) && g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream_))) {
      readAvailable();
    } else {
      g_input_stream_read_async(stream_, chunk_.get(), readChunkSize, G_PRIORITY_DEFAULT, cancellable_, &Exchange::onRead,
                                this);
    }
  }

  // False when the task refused the bytes (the exchange has then ended).
  bool take(gssize count) {
    if (auto error = task_->appendBody(chunk_.get(), static_cast<std::size_t>(count))) {
      finish(nullptr, std::move(error));
      return false;
    }
    return true;
  }

  void readAvailable() {
    auto* pollable = G_POLLABLE_INPUT_STREAM(stream_);
    bool progressed = false;
    for (;;) {
      GError* error = nullptr;
      gssize count = g_pollable_input_stream_read_nonblocking(pollable, chunk_.get(), readChunkSize, cancellable_, &error);
      if (count > 0) {
        // After a refusal the exchange no longer exists, so the loop must return without touching
        // a member.
        if (!take(count)) return;
        progressed = true;
      } else if (count == 0) {
        // Zero bytes mean the end of the body, not a lack of data; the latter arrives as
        // WOULD_BLOCK.
        bodyComplete();
        return;
      } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        g_error_free(error);
        // Restarted once per burst rather than per chunk, and not at all for a wake-up that
        // brought no bytes, so empty wake-ups cannot keep a stalled transfer alive.
        if (progressed) restartTimer();
        // Becomes ready when data arrives or the cancellable fires. In the second case the next
        // read fails with the cancelled error, which is how cancel and timedOut end a waiting
        // body.
        readSource_ = g_pollable_input_stream_create_source(pollable, cancellable_);
        g_source_set_callback(readSource_, G_SOURCE_FUNC(+[](GObject*, gpointer data) -> gboolean {
                                auto* exchange = static_cast<Exchange*>(data);
                                // Cleared before reading on, because readAvailable may store a new
                                // source in the field or end the exchange. The main context keeps
                                // the running source valid until the callback returns.
                                g_clear_pointer(&exchange->readSource_, g_source_unref);
                                exchange->readAvailable();
                                return G_SOURCE_REMOVE;
                              }),
                              this, nullptr);
        g_source_attach(readSource_, NetworkThread::shared().context());
        return;
      } else {
        fail(error);
        g_error_free(error);
        return;
      }
    }
  }

  static void onRead(GObject*, GAsyncResult* result, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    GError* error = nullptr;
    gssize count = g_input_stream_read_finish(exchange->stream_, result, &error);
    if (count < 0) {
      exchange->fail(error);
      g_error_free(error);
    } else if (count == 0) {
      exchange->bodyComplete();
    } else if (exchange->take(count)) {
      exchange->restartTimer();
      exchange->readNext();
    }
  }

  // Closing at the end of the body does not wait for the network; it hands
  // the connection back to the pool before the caller sees the reply.
  void bodyComplete() {
    g_input_stream_close(stream_, nullptr, nullptr);
    // Clearing the field keeps finish from treating the stream as abandoned, which would drop the
    // connection instead of reusing it.
    g_clear_object(&stream_);
    finish(response_, std::nullopt);
  }

  // Runs on a worker thread and sees only the copied path. A FileManagerError is turned into a
  // GError here, because a C++ exception must not travel through GLib's C code.
  static void readFile(GTask* read, gpointer, gpointer path, GCancellable*) {
    try {
      auto* bytes =
          new Data(FileManager::default_().contentsAtPath(static_cast<const char*>(path), FileManager::documentReadLimit));
      // The deleter frees the bytes if nobody collects the result, as when the load was cancelled
      // while the file was being read.
      g_task_return_pointer(read, bytes, [](gpointer bytes) { delete static_cast<Data*>(bytes); });
    } catch (const FileManagerError& error) {
      GIOErrorEnum code = G_IO_ERROR_FAILED;
      switch (error.kind()) {
        case FileManagerError::Case::notARegularFile:
          // Tells a folder from other special files by the start of the message text, so this
          // depends on the wording FileManager uses.
          code = error.message().starts_with("a folder") ? G_IO_ERROR_IS_DIRECTORY : G_IO_ERROR_NOT_REGULAR_FILE;
          break;
        case FileManagerError::Case::tooLarge: code = G_IO_ERROR_MESSAGE_TOO_LARGE; break;
        default: code = g_io_error_from_errno(error.code()); break;
      }
      // The message goes in as an argument and not as the format, so a '%' in a file name is
      // printed as it is.
      g_task_return_new_error(read, G_IO_ERROR, code, "%s", error.message().c_str());
    }
  }

  static void onFileLoaded(GObject*, GAsyncResult* result, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    GError* error = nullptr;
    // GTask reports a cancelled cancellable as an error even if the read succeeded, so a cancelled
    // file load does not deliver its contents.
    std::unique_ptr<Data> bytes(static_cast<Data*>(g_task_propagate_pointer(G_TASK(result), &error)));
    // An empty file still yields a Data object; null therefore means failure.
    if (!bytes) {
      exchange->fail(error);
      g_clear_error(&error);
      return;
    }
    const char* contents = reinterpret_cast<const char*>(bytes->data());
    const gsize length = bytes->size();
    std::optional<std::string> mimeType;
    gchar* type = g_content_type_guess(exchange->url_->path().c_str(), reinterpret_cast<const guchar*>(contents), length, nullptr);
    if (gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr) {
      mimeType = mime;
      g_free(mime);
    }
    g_free(type);
    auto& task = *exchange->task_;
    auto failure = task.beginBody(static_cast<std::int64_t>(length));
    // An empty file skips appendBody, but beginBody has already run, so a download task still has
    // its empty temporary file to hand over.
    if (!failure && length > 0) failure = task.appendBody(bytes->data(), length);
    if (failure) {
      exchange->finish(nullptr, std::move(failure));
      return;
    }
    auto response = std::make_shared<URLResponse>(*exchange->url_, mimeType, static_cast<std::int64_t>(length), std::nullopt);
    exchange->finish(std::move(response), std::nullopt);
  }

  // The time-out counts from the last sign of progress: a connection step,
  // the request sent, the headers, a chunk of the body.
  void restartTimer() {
    // File loads, whose settings are all zero, leave here and never create a timer.
    if (settings_.timeoutMicroseconds <= 0) return;
    if (!timer_) {
      // The source has neither prepare nor check; its ready time alone triggers the dispatch. One
      // source serves the whole exchange and only its deadline moves.
      static GSourceFuncs funcs = {nullptr, nullptr,
                                   [](GSource* source, GSourceFunc, gpointer) -> gboolean {
                                     reinterpret_cast<TimerSource*>(source)->exchange->timedOut();
                                     return G_SOURCE_CONTINUE;
                                   },
                                   nullptr, nullptr, nullptr};
      timer_ = g_source_new(&funcs, sizeof(TimerSource));
      reinterpret_cast<TimerSource*>(timer_)->exchange = this;
      g_source_attach(timer_, NetworkThread::shared().context());
    }
    // Replaces the old deadline instead of adding to it. With 60 seconds, progress at second 50
    // moves the deadline to second 110, so a long transfer can go on as long as it keeps moving.
    g_source_set_ready_time(timer_, g_get_monotonic_time() + settings_.timeoutMicroseconds);
  }

  void timedOut() {
    // The source stays attached after firing, so its ready time is switched off to keep it from
    // firing again before finish destroys it.
    g_source_set_ready_time(timer_, -1);
    timedOut_ = true;
    // Ends nothing by itself: the cancelled operation reports back and fail does the rest. The
    // flag is set beforehand, since the error that arrives says only "cancelled".
    g_cancellable_cancel(cancellable_);
    dropPendingAuth();
  }

  void fail(const GError* error) {
    // The order decides which error is reported. A time-out also shows up as a cancelled
    // operation, so it is tested first; a refused certificate counts only if neither a time-out
    // nor a cancel came before it.
    if (timedOut_) {
      finish(nullptr, URLError::make(URLError::timedOut, url_));
    } else if (cancelledByUser_ || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      finish(nullptr, URLError::make(URLError::cancelled, url_));
    } else if (trustAsked_) {
      if (trustAnswer_) {
        finishAfterTrust(*trustAnswer_);
      } else {
        // The certificate was refused; the delegate's answer names the error.
        waitingForTrust_ = true;
        // As with a 401, the time-out rests while the delegate decides.
        if (timer_) g_source_set_ready_time(timer_, -1);
      }
    } else {
      finish(nullptr, URLError::fromGError(error, url_));
    }
  }

  void releaseMessage() {
    if (!message_) return;
    // libsoup may hold the message longer than the exchange does. Without disconnecting, a later
    // signal would call back into a deleted object.
    g_signal_handlers_disconnect_by_data(message_, this);
    g_clear_object(&message_);
  }

  // The single way out of an exchange. It closes the door to late delegate answers, takes down
  // sources, stream, message and timer, then deletes the exchange and completes the task. Callers
  // must return at once without touching a member.
  void finish(std::shared_ptr<URLResponse> response, std::optional<Error> error) {
    *alive_ = false;
    dropPendingAuth();
    // libsoup keeps credentials per libsoup session, which URL sessions
    // share: a credential given to one exchange must not go out with the
    // requests of another URL session.
    if (usedCredential_) {
      if (auto* manager = soup_session_get_feature(settings_.session, SOUP_TYPE_AUTH_MANAGER)) {
        soup_auth_manager_clear_cached_credentials(SOUP_AUTH_MANAGER(manager));
      }
    }
    if (readSource_) {
      // Destroying the source detaches it from the context; releasing the reference alone would
      // leave its callback pointing at this object.
      g_source_destroy(readSource_);
      g_clear_pointer(&readSource_, g_source_unref);
    }
    // A stream is still here only when the body was not read to its end, because bodyComplete and
    // the redirect path clear the field.
    if (stream_) abandonStream(std::exchange(stream_, nullptr));
    releaseMessage();
    if (timer_) {
      g_source_destroy(timer_);
      g_source_unref(timer_);
    }
    g_object_unref(cancellable_);
    // Moved to a local so that the task survives the delete. complete runs last, when the exchange
    // is gone, because it may let go of the last reference to the task.
    auto task = std::move(task_);
    delete this;
    task->complete(std::move(response), std::move(error));
  }

  std::shared_ptr<URLSessionTask> task_;
  Settings settings_{};
  GCancellable* cancellable_;
  // False once the exchange has ended: answers that come later are dropped.
  std::shared_ptr<bool> alive_;
  SoupMessage* message_ = nullptr;
  // An owned reference from onSent until the stream is closed or abandoned.
  GInputStream* stream_ = nullptr;
  GSource* timer_ = nullptr;
  GSource* readSource_ = nullptr;  // waits for more of the body
  std::optional<URL> url_;  // of the current request, as the caller knows it
  std::optional<URL> redirectURL_;
  std::string redirectMethod_;
  int redirects_ = 0;
  bool cancelledByUser_ = false;
  bool timedOut_ = false;
  SoupAuth* pendingAuth_ = nullptr;  // held while the delegate decides
  int authFailures_ = 0;
  bool usedCredential_ = false;
  bool trustAsked_ = false;
  bool waitingForTrust_ = false;
  // Empty until the delegate has answered, which is how fail tells an early answer from one still
  // to come.
  std::optional<URLSessionAuthChallengeDisposition> trustAnswer_;
  std::shared_ptr<HTTPURLResponse> response_;
  std::unique_ptr<std::uint8_t[]> chunk_;
};

}  // namespace detail

URLSessionTask::URLSessionTask(std::shared_ptr<detail::SessionCore> session, URLRequest request, std::uint64_t identifier)
    : session_(std::move(session)), request_(std::move(request)), identifier_(identifier) {}

URLSessionTask::~URLSessionTask() = default;

URLSessionTask::State URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<URLResponse> URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::optional<Error> URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionTask::resume() {
  {
    std::lock_guard lock(mutex_);
    // Only the first resume has an effect. After a cancel the state is no longer suspended, so a
    // cancelled task cannot be started.
    if (state_ != State::suspended) return;
    state_ = State::running;
  }
  // The posted call holds the task, so it runs even if the caller drops its reference right away.
  detail::NetworkThread::shared().post([self = shared_from_this()] { self->start(); });
}

void URLSessionTask::cancel() {
  cancelCalled_ = true;
  {
    std::lock_guard lock(mutex_);
    // A repeated cancel, or one after completion, posts nothing. The state stays canceling until
    // the delivery calls markCompleted.
    if (state_ == State::canceling || state_ == State::completed) return;
    state_ = State::canceling;
  }
  detail::NetworkThread::shared().post([self = shared_from_this()] { self->stop(); });
}

std::string URLSessionTask::description() const { return describe("URLSessionTask"); }

std::string URLSessionTask::describe(const char* kind) const {
  // The password is redacted because descriptions tend to end up in logs.
  return std::string("<") + kind + " " + std::to_string(identifier_) + ": " +
         (request_.url() ? redactingPassword(*request_.url()) : std::string("<no URL>")) + ">";
}

void URLSessionTask::markCompleted(std::shared_ptr<URLResponse> response, std::optional<Error> error) {
  // State, response and error change under one lock, so whoever sees completed also finds the
  // matching outcome.
  std::lock_guard lock(mutex_);
  state_ = State::completed;
  response_ = std::move(response);
  error_ = std::move(error);
}

void URLSessionTask::start() {
  // resume releases its lock before it posts, so a cancel from another thread can get its stop in
  // first. The task is then already done, and this call must not start it again.
  if (phase_ != Phase::idle) return;
  if (session_->isInvalidated()) {
    complete(nullptr, URLError::make(URLError::cancelled, request_.url()));
    return;
  }
  // Counted from here on, so that complete balances taskStarted with taskEnded. Tasks that end
  // before this point, cancelled while idle or refused by an invalidated session, skip both calls.
  counted_ = true;
  session_->taskStarted();
  const auto& url = request_.url();
  if (!url) {
    complete(nullptr, URLError::make(URLError::badURL));
    return;
  }
  std::string scheme = detail::lowercased(url->scheme().value_or(""));
  // File loads take no connection slot: hostKey_ stays empty, which complete uses to tell them
  // from HTTP loads.
  if (scheme == "file") {
    phase_ = Phase::loading;
    detail::Exchange::startFile(shared_from_this());
    return;
  }
  if (!detail::isHTTPScheme(scheme)) {
    complete(nullptr, URLError::make(URLError::unsupportedURL, url));
    return;
  }
  auto host = url->host();
  if (!host || host->empty()) {
    complete(nullptr, URLError::make(URLError::badURL, url));
    return;
  }
  int port = url->port().value_or(scheme == "https" ? 443 : 80);
  // An https URL without a port and one that names 443 give the same key and share one limit,
  // while http to the same host is counted separately.
  hostKey_ = scheme + "://" + detail::lowercased(*host) + ":" + std::to_string(port);
  auto& slots = session_->hosts[hostKey_];
  // A configured maximum of 0 or less is treated as 1; otherwise tasks would queue with no running
  // task to wake them.
  if (slots.running >= std::max(1, session_->configuration->httpMaximumConnectionsPerHost)) {
    slots.waiting.push_back(shared_from_this());
    phase_ = Phase::waitingForConnection;
    return;
  }
  ++slots.running;
  phase_ = Phase::loading;
  startLoading();
}

void URLSessionTask::startLoading() {
  // A task woken from the queue may have been cancelled between the hand-over and this call; its
  // phase is then done and there is nothing to load.
  if (phase_ != Phase::loading || exchange_) return;
  const auto& configuration = *session_->configuration;

  std::shared_ptr<URLCache> cache = session_->usesCurrentSharedCache ? URLCache::shared() : configuration.urlCache;
  // useProtocolCachePolicy on the request means that it states no preference, so the
  // configuration's policy applies.
  auto policy = request_.cachePolicy() == URLRequest::CachePolicy::useProtocolCachePolicy ? configuration.requestCachePolicy
                                                                                            : request_.cachePolicy();
  // A request without its own interval gets the default, and a positive configuration value caps
  // the result: 90 seconds under a configured 60 gives 60, while 30 stays 30.
  double timeout = request_.timeoutInterval() > 0 ? request_.timeoutInterval() : URLRequest::defaultTimeoutInterval;
  if (configuration.timeoutIntervalForRequest > 0) timeout = std::min(timeout, configuration.timeoutIntervalForRequest);

  // The configuration's fields come first so that the request's own can replace them. The default
  // User-Agent is added only if neither has set one.
  HTTPHeaderList merged = configuration.httpAdditionalHeaders.value_or(HTTPHeaderList{});
  for (const auto& [name, value] : request_.allHTTPHeaderFields()) http::setHeaderValue(merged, name, value);
  if (!http::headerValue(merged, "User-Agent")) merged.emplace_back("User-Agent", detail::defaultUserAgent());
  HTTPHeaderList headers;
  for (auto& [name, value] : merged) {
    // A line break inside a name or value could add header lines of its own, so such a field is
    // dropped and the request goes on without it. The warnings leave out the value, which may be
    // confidential.
    if (!http::isValidHeaderName(name)) {
      NSLog("WARN: URLSession: dropped a request header field with the invalid name " + foundation::quoted(name));
    } else if (!http::isValidHeaderValue(value)) {
      NSLog("WARN: URLSession: dropped the request header field " + name + ": its value holds CR, LF or NUL");
    } else {
      headers.emplace_back(std::move(name), std::move(value));
    }
  }

  // A request that must not use the cache goes through the session without
  // one: libsoup answers from a session's cache even when the message asks
  // it not to.
  detail::CacheStore* store = cache ? cache->store().get() : nullptr;
  if (policy != URLRequest::CachePolicy::useProtocolCachePolicy) store = nullptr;
  detail::Exchange::startHTTP(shared_from_this(),
                              {
                                  .session = detail::soupSessionFor(store),
                                  .timeoutMicroseconds = static_cast<gint64>(timeout * G_USEC_PER_SEC),
                                  .sendsCookies = configuration.httpShouldSetCookies && configuration.httpCookieStorage,
                                  .headers = std::move(headers),
                              });
}

void URLSessionTask::stop() {
  switch (phase_) {
    case Phase::idle:
      complete(nullptr, URLError::make(URLError::cancelled, request_.url()));
      break;
    case Phase::waitingForConnection: {
      // A waiting task holds no slot, so it only has to leave the queue. If it stayed there, a
      // finished task would be handed the connection.
      auto& waiting = session_->hosts[hostKey_].waiting;
      waiting.erase(std::remove(waiting.begin(), waiting.end(), shared_from_this()), waiting.end());
      complete(nullptr, URLError::make(URLError::cancelled, request_.url()));
      break;
    }
    case Phase::loading:
      if (exchange_) {
        exchange_->cancel();
      } else {
        // The task was given a slot but its startLoading has not run yet. Completing it here
        // passes the slot to the next in line.
        complete(nullptr, URLError::make(URLError::cancelled, request_.url()));
      }
      break;
    case Phase::done:
      break;
  }
}

void URLSessionTask::complete(std::shared_ptr<URLResponse> response, std::optional<Error> error) {
  // Makes completion happen once, whichever of stop, start and the exchange gets here first.
  if (phase_ == Phase::done) return;
  // Read before phase_ changes. Only a loading HTTP task owns a slot; waiting tasks and file loads
  // must not lower the count.
  bool heldConnection = phase_ == Phase::loading && !hostKey_.empty();
  phase_ = Phase::done;
  exchange_ = nullptr;
  if (heldConnection) {
    auto it = session_->hosts.find(hostKey_);
    auto& slots = it->second;
    --slots.running;
    if (!slots.waiting.empty()) {
      // The next task takes the connection; it starts from the FIFO, after
      // this completion, and a cancel that comes first finds it loading.
      auto next = std::move(slots.waiting.front());
      slots.waiting.pop_front();
      // The decrement above and this increment cancel out: with a limit of 6, the count goes from
      // 6 to 5 and back to 6, so a task started meanwhile cannot take the place of the one that
      // waited.
      ++slots.running;
      next->phase_ = Phase::loading;
      detail::NetworkThread::shared().post([next] { next->startLoading(); });
    } else if (slots.running == 0) {
      // Removed once nothing runs or waits, so the map does not grow with the number of hosts
      // visited. The slots reference is invalid from here on.
      session_->hosts.erase(it);
    }
  }
  session_->unregisterTask(identifier_);
  // The outcome goes to the delegate queue before a report of the session's
  // invalidation can.
  deliver(std::move(response), std::move(error));
  if (counted_) session_->taskEnded(session_);
}

}  // namespace foundation
