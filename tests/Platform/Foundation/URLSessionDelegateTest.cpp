// URL sessions with a delegate, against the fixture server: task-level
// challenges for 401 replies and their dispositions, download tasks and
// their temporary files, and invalidation.

#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/Foundation/URLAuthenticationChallenge.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "Platform/Foundation/URLSessionDelegate.h"
#include "Platform/Foundation/URLSessionDownloadTask.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/URLLoading.h"

namespace {

using foundation::URL;
using foundation::URLAuthenticationChallenge;
using foundation::URLCredential;
using foundation::URLError;
using foundation::URLSession;
using foundation::URLSessionAuthChallengeDisposition;
using foundation::URLSessionConfiguration;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::RecordedRequest;
using wendaro::testing::TaskWaiter;
using namespace std::chrono_literals;

// Answers every challenge as told, on the delegate queue, and records what
// it was told.
class RecordingDelegate : public foundation::URLSessionDelegate {
 public:
  struct Challenge {
    bool sessionLevel;
    std::shared_ptr<URLAuthenticationChallenge> challenge;
    std::shared_ptr<foundation::OperationQueue> queue;
  };
  struct Download {
    std::string path;
    std::string contents;
    bool existed;
  };

  URLSessionAuthChallengeDisposition disposition = URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge;
  std::shared_ptr<URLCredential> credential;
  bool dropsCompletion = false;
  // After this many challenges the delegate cancels.
  std::size_t cancelsAfter = 100;

  void URLSession_didReceiveChallenge_completionHandler(const std::shared_ptr<URLSession>&,
                                                        const std::shared_ptr<URLAuthenticationChallenge>& challenge,
                                                        ChallengeCompletion completion) override {
    record({true, challenge, foundation::OperationQueue::current()});
    if (!dropsCompletion) completion(disposition, credential);
  }
  void URLSession_task_didReceiveChallenge_completionHandler(const std::shared_ptr<URLSession>&,
                                                             const std::shared_ptr<foundation::URLSessionTask>&,
                                                             const std::shared_ptr<URLAuthenticationChallenge>& challenge,
                                                             ChallengeCompletion completion) override {
    record({false, challenge, foundation::OperationQueue::current()});
    if (challenges().size() > cancelsAfter) {
      completion(URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge, nullptr);
    } else if (!dropsCompletion) {
      completion(disposition, credential);
    }
  }
  void URLSession_didBecomeInvalidWithError(const std::shared_ptr<URLSession>&,
                                            const std::optional<foundation::Error>&) override {
    std::lock_guard lock(mutex_);
    ++invalidations_;
    changed_.notify_all();
  }
  void URLSession_downloadTask_didFinishDownloadingToURL(const std::shared_ptr<URLSession>&,
                                                         const std::shared_ptr<foundation::URLSessionDownloadTask>&,
                                                         const URL& location) override {
    std::ifstream in(location.path(), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    std::lock_guard lock(mutex_);
    downloads_.push_back({location.path(), contents.str(), in.good() || in.eof()});
    changed_.notify_all();
  }

  std::vector<Challenge> challenges() {
    std::lock_guard lock(mutex_);
    return challenges_;
  }
  std::vector<Download> downloads() {
    std::lock_guard lock(mutex_);
    return downloads_;
  }
  int invalidations() {
    std::lock_guard lock(mutex_);
    return invalidations_;
  }
  bool waitForInvalidation() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return invalidations_ > 0; });
  }

 private:
  void record(Challenge challenge) {
    std::lock_guard lock(mutex_);
    challenges_.push_back(std::move(challenge));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Challenge> challenges_;
  std::vector<Download> downloads_;
  int invalidations_ = 0;
};

std::shared_ptr<URLSession> sessionFor(const std::shared_ptr<RecordingDelegate>& delegate) {
  auto configuration = URLSessionConfiguration::default_();
  configuration->urlCache = nullptr;
  return URLSession::withConfiguration(configuration, delegate, nullptr);
}

// 200 for the user "alice" with the password "open sesame", else 401 with a
// Basic challenge of the realm "vault".
FixtureReply guarded(const RecordedRequest& request) {
  gchar* expected = g_base64_encode(reinterpret_cast<const guchar*>("alice:open sesame"), 17);
  bool allowed = request.header("Authorization") == std::string("Basic ") + expected;
  g_free(expected);
  if (allowed) return FixtureReply::text("welcome");
  return FixtureReply::text("who are you?", 401).withHeader("WWW-Authenticate", "Basic realm=\"vault\"");
}

class URLSessionDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override { server.route("/vault", &guarded); }

  wendaro::testing::TaskOutcome fetch(const std::shared_ptr<URLSession>& session, const std::string& path) {
    TaskWaiter waiter;
    session->dataTask(*URL::withString(server.url(path)), waiter.completion())->resume();
    auto outcome = waiter.wait();
    if (!outcome) throw std::runtime_error("no completion for " + path);
    return *outcome;
  }

  HttpFixtureServer server;
};

TEST_F(URLSessionDelegateTest, A401IsATaskChallengeAnsweredByTheDisposition) {
  struct Case {
    const char* name;
    URLSessionAuthChallengeDisposition disposition;
    std::shared_ptr<URLCredential> credential;
    bool dropsCompletion;
    int errorCode;  // 0: a reply
    int status;
    std::string body;
    std::size_t challenges;
  };
  using D = URLSessionAuthChallengeDisposition;
  auto good = URLCredential::withUser("alice", "open sesame", URLCredential::Persistence::none);
  auto bad = URLCredential::withUser("alice", "guess", URLCredential::Persistence::none);
  const Case cases[] = {
      {"cancel", D::cancelAuthenticationChallenge, nullptr, false, URLError::cancelled, 0, "", 1},
      {"default handling", D::performDefaultHandling, nullptr, false, 0, 401, "who are you?", 1},
      {"reject protection space", D::rejectProtectionSpace, nullptr, false, 0, 401, "who are you?", 1},
      {"completion dropped", D::cancelAuthenticationChallenge, nullptr, true, 0, 401, "who are you?", 1},
      {"use credential without one", D::useCredential, nullptr, false, 0, 401, "who are you?", 1},
      {"use credential", D::useCredential, good, false, 0, 200, "welcome", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->disposition = c.disposition;
    delegate->credential = c.credential;
    delegate->dropsCompletion = c.dropsCompletion;
    auto session = sessionFor(delegate);
    auto outcome = fetch(session, "/vault");

    EXPECT_EQ(outcome.errorCode(), c.errorCode);
    if (c.status) {
      ASSERT_TRUE(outcome.httpResponse());
      EXPECT_EQ(outcome.httpResponse()->statusCode(), c.status);
      EXPECT_EQ(outcome.body(), c.body);
    }
    auto challenges = delegate->challenges();
    ASSERT_EQ(challenges.size(), c.challenges);
    const auto& first = challenges.front();
    EXPECT_FALSE(first.sessionLevel);
    EXPECT_EQ(first.queue, session->delegateQueue());
    const auto& space = first.challenge->protectionSpace();
    EXPECT_EQ(space.authenticationMethod(), "NSURLAuthenticationMethodHTTPBasic");
    EXPECT_EQ(space.host(), "127.0.0.1");
    EXPECT_EQ(space.port(), server.port());
    EXPECT_EQ(space.realm(), std::optional<std::string>("vault"));
    EXPECT_EQ(space.protocol(), std::optional<std::string>("http"));
    EXPECT_EQ(first.challenge->previousFailureCount(), 0);
    EXPECT_FALSE(first.challenge->proposedCredential());
    auto failure = std::dynamic_pointer_cast<foundation::HTTPURLResponse>(first.challenge->failureResponse());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
  }

  // Refused credentials ask again, counting the failures, until the
  // delegate stops answering with credentials.
  auto delegate = std::make_shared<RecordingDelegate>();
  delegate->disposition = D::useCredential;
  delegate->credential = bad;
  delegate->cancelsAfter = 3;
  auto session = sessionFor(delegate);
  auto outcome = fetch(session, "/vault");
  auto challenges = delegate->challenges();
  ASSERT_EQ(challenges.size(), 4u);
  for (std::size_t i = 0; i < challenges.size(); ++i) EXPECT_EQ(challenges[i].challenge->previousFailureCount(), int(i));
  EXPECT_EQ(outcome.errorCode(), URLError::cancelled) << (outcome.error ? outcome.error->description() : "");
}

TEST_F(URLSessionDelegateTest, WithoutADelegateA401IsDeliveredAsItIs) {
  auto configuration = URLSessionConfiguration::default_();
  configuration->urlCache = nullptr;
  auto outcome = wendaro::testing::load(URLSession::withConfiguration(configuration), server.url("/vault"));
  ASSERT_TRUE(outcome.httpResponse());
  EXPECT_EQ(outcome.httpResponse()->statusCode(), 401);
}

TEST_F(URLSessionDelegateTest, CancellingATaskWhileItsChallengeWaitsEndsItWithMinus999) {
  auto delegate = std::make_shared<RecordingDelegate>();
  delegate->dropsCompletion = true;
  // Keeps the completion: the challenge stays open.
  struct Holding : RecordingDelegate {
    void URLSession_task_didReceiveChallenge_completionHandler(const std::shared_ptr<URLSession>& s,
                                                               const std::shared_ptr<foundation::URLSessionTask>& t,
                                                               const std::shared_ptr<URLAuthenticationChallenge>& c,
                                                               ChallengeCompletion completion) override {
      held = completion;
      RecordingDelegate::URLSession_task_didReceiveChallenge_completionHandler(s, t, c, completion);
    }
    ChallengeCompletion held;
  };
  auto holding = std::make_shared<Holding>();
  holding->dropsCompletion = true;
  auto session = sessionFor(holding);
  TaskWaiter waiter;
  auto task = session->dataTask(*URL::withString(server.url("/vault")), waiter.completion());
  task->resume();
  for (int i = 0; i < 500 && holding->challenges().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(holding->challenges().size(), 1u);
  task->cancel();
  auto outcome = waiter.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->errorCode(), URLError::cancelled);
  // A late answer changes nothing.
  holding->held(URLSessionAuthChallengeDisposition::performDefaultHandling, nullptr);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(waiter.calls(), 1);
}

TEST_F(URLSessionDelegateTest, DownloadsReachTheDelegateInAFileThatIsRemovedAfterwards) {
  std::string body(300 * 1000, 'x');
  for (std::size_t i = 0; i < body.size(); i += 997) body[i] = char('a' + i % 26);
  server.route("/file", FixtureReply::text(body));
  server.route("/broken", FixtureReply::resetMidBody());
  auto delegate = std::make_shared<RecordingDelegate>();
  auto session = sessionFor(delegate);

  auto task = session->downloadTask(*URL::withString(server.url("/file")));
  task->resume();
  auto broken = session->downloadTask(*URL::withString(server.url("/broken")));
  broken->resume();
  for (int i = 0; i < 1000 && (task->state() != foundation::URLSessionTask::State::completed ||
                               broken->state() != foundation::URLSessionTask::State::completed);
       ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(task->state(), foundation::URLSessionTask::State::completed);
  ASSERT_EQ(broken->state(), foundation::URLSessionTask::State::completed);

  auto downloads = delegate->downloads();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_TRUE(downloads[0].existed);
  EXPECT_EQ(downloads[0].contents, body);
  EXPECT_FALSE(std::filesystem::exists(downloads[0].path));
  EXPECT_FALSE(task->error());
  EXPECT_TRUE(broken->error());
  // The failed download left nothing in the temporary folder.
  for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir())) {
    EXPECT_EQ(entry.path().filename().string().rfind("download-", 0), std::string::npos) << entry.path();
  }
}

TEST_F(URLSessionDelegateTest, InvalidationIsReportedOnceAfterTheLastTask) {
  server.route("/slow", FixtureReply::text("late").withDelay(300ms));
  for (bool cancels : {false, true}) {
    SCOPED_TRACE(cancels ? "invalidateAndCancel" : "finishTasksAndInvalidate");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = sessionFor(delegate);
    TaskWaiter running;
    const std::size_t asked = server.hitCount("/slow");
    session->dataTask(*URL::withString(server.url("/slow")), running.completion())->resume();
    // Under way: its request reached the server (the first request of the
    // process also waits for the network thread's start).
    const auto deadline = std::chrono::steady_clock::now() + wendaro::testing::scaledTimeout(5s);
    while (server.hitCount("/slow") == asked && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(server.hitCount("/slow"), asked);
    TaskWaiter unstarted;
    auto later = session->dataTask(*URL::withString(server.url("/slow")), unstarted.completion());

    if (cancels) {
      session->invalidateAndCancel();
    } else {
      session->finishTasksAndInvalidate();
    }
    session->finishTasksAndInvalidate();
    session->invalidateAndCancel();
    auto outcome = running.wait();
    ASSERT_TRUE(outcome);
    if (cancels) {
      EXPECT_EQ(outcome->errorCode(), URLError::cancelled);
    } else {
      EXPECT_EQ(outcome->body(), "late");
    }
    ASSERT_TRUE(delegate->waitForInvalidation());
    later->resume();
    auto refused = unstarted.wait();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCode(), URLError::cancelled);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(delegate->invalidations(), 1);
    EXPECT_FALSE(session->delegate());
  }
}

// An HTTPS server on 127.0.0.1 with a self-signed certificate, on a thread
// of its own; it answers every request with 200.
class SelfSignedServer {
 public:
  SelfSignedServer() : context_(g_main_context_new()) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return started_; });
  }
  ~SelfSignedServer() {
    g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    g_main_context_unref(context_);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void run() {
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(WENDARO_TEST_FIXTURES "/self-signed.pem", nullptr);
    SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
          soup_server_message_set_status(message, 200, nullptr);
          soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "inside", 6);
        },
        nullptr, nullptr);
    if (certificate && soup_server_listen_local(server, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY), nullptr)) {
      GSList* uris = soup_server_get_uris(server);
      if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    soup_server_disconnect(server);
    g_object_unref(server);
    if (certificate) g_object_unref(certificate);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  int port_ = 0;
};

TEST(URLSessionServerTrust, ARefusedCertificateIsASessionChallengeThatCanOnlyEndTheTask) {
  SelfSignedServer server;
  ASSERT_NE(server.url(), "https://127.0.0.1:0/");
  using D = URLSessionAuthChallengeDisposition;
  const std::pair<D, int> cases[] = {
      {D::performDefaultHandling, URLError::serverCertificateUntrusted},
      {D::rejectProtectionSpace, URLError::serverCertificateUntrusted},
      {D::useCredential, URLError::serverCertificateUntrusted},
      {D::cancelAuthenticationChallenge, URLError::cancelled},
  };
  for (const auto& [disposition, code] : cases) {
    SCOPED_TRACE(static_cast<int>(disposition));
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->disposition = disposition;
    delegate->credential = URLCredential::withUser("u", "p", URLCredential::Persistence::none);
    auto session = sessionFor(delegate);
    TaskWaiter waiter;
    session->dataTask(*URL::withString(server.url()), waiter.completion())->resume();
    auto outcome = waiter.wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->errorCode(), code);
    auto challenges = delegate->challenges();
    ASSERT_EQ(challenges.size(), 1u);
    EXPECT_TRUE(challenges[0].sessionLevel);
    EXPECT_EQ(challenges[0].queue, session->delegateQueue());
    const auto& space = challenges[0].challenge->protectionSpace();
    EXPECT_EQ(space.authenticationMethod(), "NSURLAuthenticationMethodServerTrust");
    EXPECT_EQ(space.host(), "127.0.0.1");
    EXPECT_EQ(space.protocol(), std::optional<std::string>("https"));
    EXPECT_FALSE(challenges[0].challenge->failureResponse());
  }

  // Without a delegate the certificate is refused all the same.
  auto configuration = URLSessionConfiguration::default_();
  configuration->urlCache = nullptr;
  auto outcome = wendaro::testing::load(URLSession::withConfiguration(configuration), server.url());
  EXPECT_EQ(outcome.errorCode(), URLError::serverCertificateUntrusted);
}

TEST(URLCredentials, DescriptionsAndLoggedURLsNeverShowThePassword) {
  auto credential = URLCredential::withUser("alice", "open sesame", URLCredential::Persistence::forSession);
  EXPECT_EQ(credential->description(), "<URLCredential: user: alice, persistence: forSession>");
  const std::pair<const char*, const char*> urls[] = {
      {"https://alice:open%20sesame@example.org/x?y#z", "https://alice:<redacted>@example.org/x?y#z"},
      {"https://alice@example.org/x", "https://alice@example.org/x"},
      {"https://example.org/x", "https://example.org/x"},
      {"https://:pw@example.org/", "https://:<redacted>@example.org/"},
  };
  for (const auto& [text, expected] : urls) EXPECT_EQ(foundation::redactingPassword(*URL::withString(text)), expected);
}

}  // namespace
