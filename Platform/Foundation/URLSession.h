#pragma once
// URL sessions: data and download tasks over HTTP(S) and file URLs, run by
// the network thread over libsoup. A task is made suspended; its completion
// runs exactly once, on the session's delegate queue (a serial operation
// queue of its own unless one is given), never on the main thread unless that
// queue is the main queue. A session with a delegate (URLSessionDelegate.h)
// asks it about authentication challenges and finished downloads there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLResponse.h"
#include "Platform/Foundation/URLSessionConfiguration.h"

namespace dispatch {
class DispatchQueue;
}

namespace foundation {

class URLSessionDataTask;
class URLSessionDelegate;
class URLSessionDownloadTask;
enum class URLSessionAuthChallengeDisposition;

namespace detail {
struct SessionCore;
}

class URLSession {
 public:
  // The body (absent on failure), the response (absent on failure) and the
  // error (absent on success; an NSError of "NSURLErrorDomain").
  using DataTaskCompletion =
      std::function<void(std::optional<Data> data, std::shared_ptr<URLResponse> response, std::optional<Error> error)>;

  // The default configuration, with the shared URL cache of the moment of
  // each request, so a cache installed at launch serves it.
  static const std::shared_ptr<URLSession>& shared();
  using AuthChallengeDisposition = URLSessionAuthChallengeDisposition;

  // The configuration is copied.
  static std::shared_ptr<URLSession> withConfiguration(const std::shared_ptr<URLSessionConfiguration>& configuration,
                                                       std::shared_ptr<OperationQueue> delegateQueue = nullptr);
  // The session keeps the delegate until it has reported its invalidation.
  static std::shared_ptr<URLSession> withConfiguration(const std::shared_ptr<URLSessionConfiguration>& configuration,
                                                       std::shared_ptr<URLSessionDelegate> delegate,
                                                       std::shared_ptr<OperationQueue> delegateQueue);

  // A copy of the session's configuration.
  std::shared_ptr<URLSessionConfiguration> configuration() const;
  const std::shared_ptr<OperationQueue>& delegateQueue() const;
  // None without one, and after the invalidation has been reported.
  std::shared_ptr<URLSessionDelegate> delegate() const;

  // A task made after the session was invalidated ends with -999 when it is
  // resumed.
  std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request, DataTaskCompletion completion);
  // A GET with the default cache policy and time-out.
  std::shared_ptr<URLSessionDataTask> dataTask(const URL& url, DataTaskCompletion completion);
  std::shared_ptr<URLSessionDownloadTask> downloadTask(URLRequest request);
  std::shared_ptr<URLSessionDownloadTask> downloadTask(const URL& url);

  // No new task starts; those that have started finish. Then the delegate
  // hears URLSession_didBecomeInvalidWithError once. Later calls, of either
  // kind, change nothing.
  void finishTasksAndInvalidate();
  // The same, with every task that has not ended cancelled.
  void invalidateAndCancel();

  // Defined in Basalt/Foundation/URLSessionJSON.cpp
  // Replies that give no JSON value.
  class OvJSONError : public ErrorType {
   public:
    enum class Case { noContent, parseError };
    // No response, no HTTP response, or no body.
    static OvJSONError noContent(std::shared_ptr<URLResponse> response) {
      return OvJSONError(Case::noContent, std::move(response), std::nullopt);
    }
    static OvJSONError parseError(Error error) { return OvJSONError(Case::parseError, nullptr, std::move(error)); }

    Case kind() const { return kind_; }
    // noContent: the response, when there was one.
    const std::shared_ptr<URLResponse>& response() const { return response_; }
    // parseError: the parser's error.
    const std::optional<Error>& parserError() const { return parserError_; }
    // "noContent(…)", "parseError(…)"
    std::string description() const override;

   private:
    OvJSONError(Case kind, std::shared_ptr<URLResponse> response, std::optional<Error> parserError)
        : kind_(kind), response_(std::move(response)), parserError_(std::move(parserError)) {}
    Case kind_;
    std::shared_ptr<URLResponse> response_;
    std::optional<Error> parserError_;
  };

  // URL-loading errors in a few kinds.
  class OvError : public ErrorType {
   public:
    enum class ConnectErrorReason {
      cannotFindHost,
      callIsActive,
      notConnectedToInternet,
      roamingOff,
      badServerResponse,
      cannotParseResponse,
      secureConnectionFailed,
      appTransportSecurity,
    };
    enum class Case { cannotConnect, serverError, other, timeout, cancelled };

    static OvError cannotConnect(ConnectErrorReason reason) { return OvError(Case::cannotConnect, reason, 0, std::nullopt); }
    static OvError serverError(int code) { return OvError(Case::serverError, {}, code, std::nullopt); }
    static OvError other(std::optional<Error> error) { return OvError(Case::other, {}, 0, std::move(error)); }
    static OvError timeout() { return OvError(Case::timeout, {}, 0, std::nullopt); }
    static OvError cancelled() { return OvError(Case::cancelled, {}, 0, std::nullopt); }
    // None for no error; an OvError as it is; any other error by its numeric
    // code alone, whatever its domain (errors that carry no code are `other`).
    static std::optional<OvError> fromError(const std::optional<Error>& error);

    Case kind() const { return kind_; }
    ConnectErrorReason reason() const { return reason_; }
    int code() const { return code_; }
    const std::optional<Error>& error() const { return error_; }
    // "cannotConnect(cannotFindHost)", "serverError(code: -1011)", "other(…)", "timeout", "cancelled"
    std::string description() const override;
    // Equal kinds and payloads; `other` errors by identity.
    friend bool operator==(const OvError& a, const OvError& b);

   private:
    OvError(Case kind, ConnectErrorReason reason, int code, std::optional<Error> error)
        : kind_(kind), reason_(reason), code_(code), error_(std::move(error)) {}
    Case kind_;
    ConnectErrorReason reason_;
    int code_;
    std::optional<Error> error_;
  };

  using JSONCompletion = std::function<void(std::optional<Error> error, AnyValue value)>;
  // A data task (not resumed) whose completion gives the reply's JSON object
  // or array, or an error: the task's error unchanged, OvJSONError for an
  // empty or unparsable reply. A reply outside 200 to 299 is logged and
  // still parsed. The completion runs on `queue` when given, else on the
  // delegate queue.
  std::shared_ptr<URLSessionDataTask> jsonDataTask(const URLRequest& request,
                                                   std::shared_ptr<dispatch::DispatchQueue> queue,
                                                   JSONCompletion completion);

  explicit URLSession(std::shared_ptr<detail::SessionCore> core) : core_(std::move(core)) {}

 private:
  std::shared_ptr<detail::SessionCore> core_;
};

}  // namespace foundation
