#pragma once
// An asynchronous operation that runs HTTP requests on a URL session as
// transactions and hands every outcome to hooks a subclass overrides. The
// subclass creates its requests in `asyncMain` with `fetch` and resumes them,
// and removes a transaction from `runningTransactions` when it is done with
// it: the operation finishes after a response when none is left running.
// Hooks run on the session's delegate queue.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Basalt/Operations/OvAsyncOperation.h"
#include "Basalt/Operations/OvResumable.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLResponse.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"

namespace basalt {

class OvHTTPFetchOperation : public OvAsyncOperation {
 public:
  // One HTTP exchange. It holds its operation, and the operation's table
  // holds it, until the subclass removes it.
  class HTTPTransaction {
   public:
    HTTPTransaction(foundation::URLRequest request, std::shared_ptr<OvHTTPFetchOperation> operation)
        : request(std::move(request)), operation(std::move(operation)) {}

    const foundation::URLRequest request;
    const std::shared_ptr<OvHTTPFetchOperation> operation;
    std::shared_ptr<foundation::URLSessionDataTask> task;
    std::shared_ptr<foundation::HTTPURLResponse> response;

    // "<HTTPTransaction: GET https://… { … }>", with the response when there
    // is one; credential fields never show their values.
    std::string description() const;
  };

  struct HTTPTransactionError : foundation::ErrorType {
    HTTPTransactionError(std::shared_ptr<HTTPTransaction> transaction, foundation::Error error)
        : transaction(std::move(transaction)), error(std::move(error)) {}
    std::shared_ptr<HTTPTransaction> transaction;
    foundation::Error error;
    std::string description() const override;
  };

  class HTTPStatusError : public foundation::ErrorType {
   public:
    enum class Case { informational, redirect, client, server, other };
    // 100-199 informational, 300-399 redirect, 400-499 client, 500-599
    // server, any other code other.
    explicit HTTPStatusError(int statusCode);
    Case kind() const { return kind_; }
    int statusCode() const { return statusCode_; }
    // "client(404)"
    std::string description() const override;
    friend bool operator==(const HTTPStatusError& a, const HTTPStatusError& b) {
      return a.kind_ == b.kind_ && a.statusCode_ == b.statusCode_;
    }

   private:
    Case kind_;
    int statusCode_;
  };

  class HTTPOtherError : public foundation::ErrorType {
   public:
    enum class Case { unexpectedResponseObject };
    // A reply that is not an HTTP response.
    static HTTPOtherError unexpectedResponseObject(std::shared_ptr<foundation::URLResponse> response) {
      return HTTPOtherError(std::move(response));
    }
    Case kind() const { return Case::unexpectedResponseObject; }
    const std::shared_ptr<foundation::URLResponse>& response() const { return response_; }
    std::string description() const override;

   private:
    explicit HTTPOtherError(std::shared_ptr<foundation::URLResponse> response) : response_(std::move(response)) {}
    std::shared_ptr<foundation::URLResponse> response_;
  };

  using TransactionTable = std::map<const HTTPTransaction*, std::shared_ptr<HTTPTransaction>>;

  // Its logger is a module logger named "HTTP" under the global logger, not
  // entered in the table of named module loggers.
  OvHTTPFetchOperation(foundation::URL baseURL, std::shared_ptr<foundation::URLSession> session);

  const std::shared_ptr<ModuleLogger>& log() const { return log_; }
  void setLog(std::shared_ptr<ModuleLogger> log) { log_ = std::move(log); }
  std::optional<foundation::Date> startDate() const;
  void setStartDate(std::optional<foundation::Date> date);
  std::optional<foundation::Date> endDate() const;
  void setEndDate(std::optional<foundation::Date> date);
  // The class itself never changes it.
  int requestCount() const;
  void setRequestCount(int count);
  const std::shared_ptr<foundation::URLSession>& session() const { return session_; }
  const foundation::URL& baseURL() const { return baseURL_; }
  TransactionTable runningTransactions() const;
  void setRunningTransactions(TransactionTable transactions);
  int runningTransactionCount() const;

  // The request as a task to resume, entered in `runningTransactions`. On a
  // cancelled operation nothing is sent: an empty resumable, and when no
  // transaction is running the operation finishes, so that a cancel during
  // `asyncMain` does not leave it running forever.
  OvResumable fetch(const foundation::URLRequest& request);

  // A finished exchange: sorts it into the hooks below.
  virtual void handleResponse(std::optional<foundation::Data> data, std::shared_ptr<foundation::URLResponse> response,
                              std::optional<foundation::Error> error, std::shared_ptr<HTTPTransaction> transaction);
  // Status 200 to 299. The defaults of the three hooks only log an error.
  virtual void handleResult(std::optional<foundation::Data> data, std::shared_ptr<foundation::HTTPURLResponse> response);
  // A redirect status with a usable location, resolved against the request.
  virtual void handleRedirect(const foundation::URLRequest& request, const foundation::URL& location);
  // Transport errors as they came, HTTPOtherError, HTTPStatusError.
  virtual void handleError(const HTTPTransactionError& error);

  // Starts once; a second start only warns.
  void start() override;
  // Finishes once; a second finish only warns.
  void finish() override;

 private:
  std::shared_ptr<ModuleLogger> log_;
  std::optional<foundation::Date> startDate_;
  std::optional<foundation::Date> endDate_;
  int requestCount_ = 0;
  bool finishing_ = false;  // the first finish has begun
  const std::shared_ptr<foundation::URLSession> session_;
  const foundation::URL baseURL_;
  // Fetches, their completions and the subclass reach it from different
  // threads.
  mutable std::mutex fieldsMutex_;
  TransactionTable runningTransactions_;
};

}  // namespace basalt
