#pragma once
// What the two index queries (GitHub, package index) share: their error type
// and the one JSON request that ends them.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"

namespace wendaro {

// A query's failure. `Operation` only keeps each query's errors a type of
// their own.
template <class Operation>
class QueryAPIError : public foundation::ErrorType {
 public:
  enum class Case { transport, json };
  // The JSON fetch delivered no value (its error, when it gave one), or the
  // request could not be made.
  static QueryAPIError transport(std::optional<foundation::Error> error) {
    return QueryAPIError(Case::transport, std::move(error));
  }
  // The reply has not the form the query reads.
  static QueryAPIError json() { return QueryAPIError(Case::json, std::nullopt); }

  Case kind() const { return kind_; }
  const std::optional<foundation::Error>& error() const { return error_; }
  // "transport(…)", "json"
  std::string description() const override {
    if (kind_ == Case::json) return "json";
    return "transport(" + (error_ ? error_->description() : std::string("nil")) + ")";
  }

 private:
  QueryAPIError(Case kind, std::optional<foundation::Error> error) : kind_(kind), error_(std::move(error)) {}
  Case kind_;
  std::optional<foundation::Error> error_;
};

// One GET of `url` with a 60-second time-out: a fetch without a value fails
// the operation with `transport`, a reply that `Operation::outputOfReply`
// refuses with `json`, anything else finishes it with the output. The
// operation ends on the session's delegate queue.
template <class Operation>
void runJSONQuery(std::shared_ptr<Operation> self, foundation::URLSession& session, const foundation::URL& url) {
  using APIError = typename Operation::APIError;
  auto request = foundation::URLRequest::withURL(url, foundation::URLRequest::CachePolicy::useProtocolCachePolicy, 60);
  auto task = session.jsonDataTask(request, nullptr, [self](std::optional<foundation::Error> error, foundation::AnyValue value) {
    if (error || value.isNil()) {
      self->fail(APIError::transport(std::move(error)));
      return;
    }
    auto output = Operation::outputOfReply(value);
    if (!output) {
      self->fail(APIError::json());
      return;
    }
    self->finish(std::move(*output));
  });
  task->resume();
}

}  // namespace wendaro
