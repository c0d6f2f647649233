/*
 * Runs HTTP requests inside an asynchronous operation. fetch creates a data task for a request and
 * records a transaction for it; the task's completion passes the outcome to handleResponse, which
 * picks one of handleResult, handleRedirect and handleError. Those three only log here and are the
 * points for a subclass to override. fieldsMutex_ guards the dates, the request count, the
 * finishing flag and the transaction table, and it is released before handlers, logging or the
 * base class are called.
 */
#include "Basalt/Foundation/OvHTTPFetchOperation.h"

#include "Basalt/Foundation/HTTPUtilities.h"

namespace basalt {

using foundation::Data;
using foundation::Date;
using foundation::Error;
using foundation::HTTPURLResponse;
using foundation::URL;
using foundation::URLRequest;
using foundation::URLResponse;

std::string OvHTTPFetchOperation::HTTPTransaction::description() const {
  // Read once into a local, so that the null test and the call below use the same response.
  auto current = response;
  return "<HTTPTransaction: " + request.description() + (current ? ", response: " + current->description() : "") + ">";
}

std::string OvHTTPFetchOperation::HTTPTransactionError::description() const {
  return "HTTPTransactionError(transaction: " + (transaction ? transaction->description() : std::string("nil")) +
         ", error: " + error.description() + ")";
}

// Sorts by the hundreds and keeps the exact number: 404 becomes client and is described as
// "client(404)". Anything outside 1xx and 3xx to 5xx, such as 204 or 600, is other.
OvHTTPFetchOperation::HTTPStatusError::HTTPStatusError(int statusCode) : statusCode_(statusCode) {
  if (statusCode >= 100 && statusCode <= 199) {
    kind_ = Case::informational;
  } else if (statusCode >= 300 && statusCode <= 399) {
    kind_ = Case::redirect;
  } else if (statusCode >= 400 && statusCode <= 499) {
    kind_ = Case::client;
  } else if (statusCode >= 500 && statusCode <= 599) {
    kind_ = Case::server;
  } else {
    kind_ = Case::other;
  }
}

std::string OvHTTPFetchOperation::HTTPStatusError::description() const {
  const char* name = "other";
  switch (kind_) {
    case Case::informational: name = "informational"; break;
    case Case::redirect: name = "redirect"; break;
    case Case::client: name = "client"; break;
    case Case::server: name = "server"; break;
    case Case::other: break;
  }
  return std::string(name) + "(" + std::to_string(statusCode_) + ")";
}

std::string OvHTTPFetchOperation::HTTPOtherError::description() const {
  return "unexpectedResponseObject(" + (response_ ? response_->description() : std::string("nil")) + ")";
}

OvHTTPFetchOperation::OvHTTPFetchOperation(URL baseURL, std::shared_ptr<foundation::URLSession> session)
    : log_(ModuleLogger::make({.prefix = "HTTP"})), session_(std::move(session)), baseURL_(std::move(baseURL)) {}

// This and the accessors below copy the value under the lock, so no caller holds a reference into
// guarded state.
std::optional<Date> OvHTTPFetchOperation::startDate() const {
  std::lock_guard guard(fieldsMutex_);
  return startDate_;
}

void OvHTTPFetchOperation::setStartDate(std::optional<Date> date) {
  std::lock_guard guard(fieldsMutex_);
  startDate_ = date;
}

std::optional<Date> OvHTTPFetchOperation::endDate() const {
  std::lock_guard guard(fieldsMutex_);
  return endDate_;
}

void OvHTTPFetchOperation::setEndDate(std::optional<Date> date) {
  std::lock_guard guard(fieldsMutex_);
  endDate_ = date;
}

int OvHTTPFetchOperation::requestCount() const {
  std::lock_guard guard(fieldsMutex_);
  return requestCount_;
}

void OvHTTPFetchOperation::setRequestCount(int count) {
  std::lock_guard guard(fieldsMutex_);
  requestCount_ = count;
}

// Returns a copy, so changing it does not affect the operation. Reading, changing and passing it
// to setRunningTransactions takes the lock twice; an entry that fetch adds in between would be
// lost.
OvHTTPFetchOperation::TransactionTable OvHTTPFetchOperation::runningTransactions() const {
  std::lock_guard guard(fieldsMutex_);
  return runningTransactions_;
}

void OvHTTPFetchOperation::setRunningTransactions(TransactionTable transactions) {
  std::lock_guard guard(fieldsMutex_);
  runningTransactions_ = std::move(transactions);
}

int OvHTTPFetchOperation::runningTransactionCount() const {
  std::lock_guard guard(fieldsMutex_);
  return static_cast<int>(runningTransactions_.size());
}

OvResumable OvHTTPFetchOperation::fetch(const URLRequest& request) {
  // No request is made once the operation is cancelled. If it is executing with nothing in the
  // table, no completion will come to end it, so it is finished here.
  if (isCancelled()) {
    if (isExecuting() && runningTransactionCount() == 0) finish();
    return EmptyResumable{};
  }
  // shared_from_this requires the operation to be owned by a shared_ptr already; otherwise it
  // throws std::bad_weak_ptr.
  auto self = std::dynamic_pointer_cast<OvHTTPFetchOperation>(shared_from_this());
  auto transaction = std::make_shared<HTTPTransaction>(request, self);
  log_->trace("start tx:", transaction);
  // The completion holds the transaction until it has run; the task lets go
  // of the completion then.
  auto task = session_->dataTask(request, [transaction](std::optional<Data> data, std::shared_ptr<URLResponse> response,
                                                        std::optional<Error> error) {
    auto& operation = *transaction->operation;
    operation.handleResponse(std::move(data), std::move(response), std::move(error), transaction);
    if (operation.runningTransactionCount() == 0) operation.finish();
  });
  transaction->task = task;
  {
    // The entry is made before the task is returned, so a caller who resumes the task finds its
    // transaction already counted.
    std::lock_guard guard(fieldsMutex_);
    runningTransactions_[transaction.get()] = transaction;
  }
  return OvResumable(task);
}

// The order of the tests matters: a transport error wins even if a response arrived with it, then
// the response must be an HTTP one, and only then is its status read. Each path calls exactly one
// handler.
void OvHTTPFetchOperation::handleResponse(std::optional<Data> data, std::shared_ptr<URLResponse> response,
                                          std::optional<Error> error, std::shared_ptr<HTTPTransaction> transaction) {
  auto httpResponse = std::dynamic_pointer_cast<HTTPURLResponse>(response);
  // Stored before any handler runs, so that handlers and error descriptions can read it from the
  // transaction.
  transaction->response = httpResponse;
  if (error) {
    handleError(HTTPTransactionError(transaction, *error));
    return;
  }
  // The cast gives null both for a missing response and for one that is not HTTP, so both end
  // here.
  if (!httpResponse) {
    handleError(HTTPTransactionError(transaction, HTTPOtherError::unexpectedResponseObject(std::move(response))));
    return;
  }
  int status = httpResponse->statusCode();
  if (status >= 200 && status <= 299) {
    handleResult(std::move(data), httpResponse);
    return;
  }
  // Other 3xx numbers, such as 304, skip this block and are reported as a status error. So is a
  // redirect whose Location is missing or does not form a URL.
  if ((status >= 300 && status <= 303) || status == 307) {
    auto locations = httpResponse->headerValues("location");
    if (!locations.empty()) {
      const auto& requestURL = transaction->request.url();
      // The request's URL serves as the base, so a relative Location such as "/login" can be
      // resolved.
      auto location = requestURL ? URL::withString(locations.front(), *requestURL) : URL::withString(locations.front());
      if (location) {
        handleRedirect(transaction->request, *location);
        return;
      }
    }
  }
  handleError(HTTPTransactionError(transaction, HTTPStatusError(status)));
}

void OvHTTPFetchOperation::handleResult(std::optional<Data> data, std::shared_ptr<HTTPURLResponse>) {
  std::optional<std::string> body;
  // bodyLogText limits and escapes the body, which keeps a large or binary reply from flooding the
  // log.
  if (data) body = bodyLogText(*data);
  log_->error("subclass needs to override handleResult(_:response:)", body);
}

void OvHTTPFetchOperation::handleRedirect(const URLRequest& request, const URL& location) {
  std::optional<std::string> from;
  if (request.url()) from = request.url()->absoluteString();
  log_->error("supposed to handle redirect:", from, "to:", location);
}

void OvHTTPFetchOperation::handleError(const HTTPTransactionError& error) {
  log_->error("subclass needs to override handleError(_:)", error);
}

void OvHTTPFetchOperation::start() {
  std::optional<Date> earlierStart;
  Date now = Date::now();
  {
    // Test and set happen under one lock, so of two simultaneous calls only one goes on. A date
    // given through setStartDate counts as started too, and start then only warns.
    std::lock_guard guard(fieldsMutex_);
    if (startDate_) {
      earlierStart = startDate_;
    } else {
      startDate_ = now;
    }
  }
  if (earlierStart) {
    log_->warn("operation already started at:", *earlierStart, *this);
    return;
  }
  log_->trace("starting operation:", *this, "at:", now);
  OvAsyncOperation::start();
}

// Does its work once, however many completions or cancelled fetches call it. finishing_ is needed
// beside endDate_ because the end date is set only after the base class has finished; a second
// call in between is still turned away, and logs an end date of none.
void OvHTTPFetchOperation::finish() {
  bool finishedBefore = false;
  std::optional<Date> earlierEnd;
  {
    std::lock_guard guard(fieldsMutex_);
    finishedBefore = finishing_;
    finishing_ = true;
    earlierEnd = endDate_;
  }
  if (finishedBefore) {
    log_->warn("operation already finished:", *this, "at:", earlierEnd);
    return;
  }
  // Called without the lock, so code that the base class runs in response can use the accessors
  // above. Such code may still see no end date.
  OvAsyncOperation::finish();
  Date now = Date::now();
  std::optional<double> took;
  {
    std::lock_guard guard(fieldsMutex_);
    endDate_ = now;
    // Stays none when there is no start date, as for an operation finished before it was started.
    if (startDate_) took = now.timeIntervalSince(*startDate_);
  }
  log_->trace("finished operation:", *this, "at:", now, "took:", took);
}

}  // namespace basalt
