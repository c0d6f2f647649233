#pragma once
// The base of services that talk to a server over HTTP: a URL session made
// on first use, whose delegate leaves server-trust challenges of the session
// to the platform and cancels every other authentication challenge, handing
// it to the service on the main queue.
//
// The delegate holds its service weakly and drops every callback (main-queue
// items included) once the service is gone; a service that goes invalidates
// and cancels its session, which lets go of the delegate.

#include <memory>
#include <optional>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLAuthenticationChallenge.h"
#include "Platform/Foundation/URLCredential.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionConfiguration.h"
#include "Platform/Foundation/URLSessionDelegate.h"
#include "Platform/Foundation/URLSessionDownloadTask.h"
#include "Platform/Foundation/URLSessionTask.h"
#include "ToveCore/Accounts/ToveServiceBase.h"

namespace tove {

template <class Account>
class ToveHTTPService : public ToveServiceBase<Account> {
 public:
  using Challenge = std::shared_ptr<foundation::URLAuthenticationChallenge>;

  class SessionDelegate : public foundation::URLSessionDelegate {
   public:
    explicit SessionDelegate(std::weak_ptr<ToveHTTPService> service) : service(std::move(service)) {}

    // "got challenge:" at level log, with the challenge's parts. Credentials
    // describe themselves by user and persistence, URLs without password.
    virtual void logChallenge(const Challenge& challenge, const std::shared_ptr<foundation::URLSessionTask>& task) {
      auto owner = service.lock();
      if (!owner) return;
      const auto& space = challenge->protectionSpace();
      std::string realm = space.realm().value_or("-");
      const auto& proposed = challenge->proposedCredential();
      std::string credential = proposed ? proposed->description() : "-";
      const auto& failure = challenge->failureResponse();
      std::string url = failure && failure->url() ? foundation::redactingPassword(*failure->url()) : "-";
      std::string error = "-";
      if (const auto& underlying = challenge->error()) {
        const auto* platform = underlying->as<foundation::NSError>();
        error = platform ? platform->localizedDescription() : underlying->description();
      }
      owner->log->log("got challenge:", *challenge, "\n", "  space:   ", space, "\n", "    realm: ", realm, "\n",
                      "    auth:  ", space.authenticationMethod(), "\n", "  creds:   ", credential, "\n", "  #attempt:",
                      challenge->previousFailureCount(), "\n", "  url:     ", url, "\n", "  error:   ", error,
                      "  task:    ", task);
      releaseOnMain(std::move(owner));
    }

    // Server trust goes to the platform, unlogged; anything else is
    // cancelled and handed to the service.
    virtual void handleSessionChallenge(const Challenge& challenge, const ChallengeCompletion& completion) {
      if (challenge->protectionSpace().authenticationMethod() == foundation::NSURLAuthenticationMethodServerTrust) {
        completion(foundation::URLSessionAuthChallengeDisposition::performDefaultHandling, nullptr);
        return;
      }
      logChallenge(challenge, nullptr);
      completion(foundation::URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge, nullptr);
      handOver(challenge);
    }
    // Whatever the method: cancelled and handed to the service.
    virtual void handleTaskChallenge(const std::shared_ptr<foundation::URLSessionTask>& task, const Challenge& challenge,
                                     const ChallengeCompletion& completion) {
      completion(foundation::URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge, nullptr);
      logChallenge(challenge, task);
      handOver(challenge);
    }
    virtual void sessionDidBecomeInvalid(const std::optional<foundation::Error>& error) {
      auto owner = service.lock();
      if (!owner) return;
      owner->log->warn("URL session became invalid?:\n", "  service:", *owner, "\n", "  error:  ", error);
      releaseOnMain(std::move(owner));
    }
    virtual void downloadDidFinish(const std::shared_ptr<foundation::URLSessionDownloadTask>& task,
                                   const foundation::URL& location) {
      auto owner = service.lock();
      if (!owner) return;
      owner->moveDownloadedFile(task, location);
      releaseOnMain(std::move(owner));
    }

    void URLSession_didReceiveChallenge_completionHandler(const std::shared_ptr<foundation::URLSession>&,
                                                          const Challenge& challenge,
                                                          ChallengeCompletion completion) override {
      handleSessionChallenge(challenge, completion);
    }
    void URLSession_task_didReceiveChallenge_completionHandler(const std::shared_ptr<foundation::URLSession>&,
                                                               const std::shared_ptr<foundation::URLSessionTask>& task,
                                                               const Challenge& challenge,
                                                               ChallengeCompletion completion) override {
      handleTaskChallenge(task, challenge, completion);
    }
    void URLSession_didBecomeInvalidWithError(const std::shared_ptr<foundation::URLSession>&,
                                              const std::optional<foundation::Error>& error) override {
      sessionDidBecomeInvalid(error);
    }
    void URLSession_downloadTask_didFinishDownloadingToURL(const std::shared_ptr<foundation::URLSession>&,
                                                           const std::shared_ptr<foundation::URLSessionDownloadTask>& task,
                                                           const foundation::URL& location) override {
      downloadDidFinish(task, location);
    }

    const std::weak_ptr<ToveHTTPService> service;

   private:
    // The service may have been let go meanwhile: the last reference goes
    // on the main thread, where services live and end.
    static void releaseOnMain(std::shared_ptr<ToveHTTPService> owner) {
      dispatch::DispatchQueue::main()->async([owner = std::move(owner)] {});
    }
    void handOver(const Challenge& challenge) {
      dispatch::DispatchQueue::main()->async([weak = service, challenge] {
        if (auto owner = weak.lock()) owner->receiveAuthRequest(challenge);
      });
    }
  };

  using ToveServiceBase<Account>::ToveServiceBase;
  // The session goes with the service: its tasks are cancelled.
  ~ToveHTTPService() override {
    if (httpSession_) httpSession_->invalidateAndCancel();
  }

  // The default configuration, a new object on every read.
  virtual std::shared_ptr<foundation::URLSessionConfiguration> sessionConfiguration() const {
    return foundation::URLSessionConfiguration::default_();
  }
  const std::shared_ptr<SessionDelegate>& httpDelegate() {
    if (!httpDelegate_) {
      std::shared_ptr<ToveHTTPService> self;
      if (auto shared = this->toveService()) self = std::shared_ptr<ToveHTTPService>(shared, this);
      httpDelegate_ = std::make_shared<SessionDelegate>(self);
    }
    return httpDelegate_;
  }
  // Made on first read with the configuration and the delegate; the
  // delegate runs on the session's own serial queue.
  const std::shared_ptr<foundation::URLSession>& httpSession() {
    if (!httpSession_) httpSession_ = foundation::URLSession::withConfiguration(sessionConfiguration(), httpDelegate(), nullptr);
    return httpSession_;
  }
  void setHttpSession(std::shared_ptr<foundation::URLSession> session) { httpSession_ = std::move(session); }

  // Main queue: a challenge that the delegate cancelled.
  virtual void receiveAuthRequest(const Challenge&) { this->log->warn("receive auth request:", *this); }
  // Delegate queue: a finished download, whose file goes when this returns.
  virtual void moveDownloadedFile(const std::shared_ptr<foundation::URLSessionDownloadTask>&, const foundation::URL& location) {
    this->log->error("subclass needs to move downloaded URL:", location);
  }

 private:
  std::shared_ptr<SessionDelegate> httpDelegate_;
  std::shared_ptr<foundation::URLSession> httpSession_;
};

}  // namespace tove
