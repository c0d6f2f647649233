/*
 * Turns the result of a data task into either an error or a parsed JSON value, and sorts platform
 * errors into a small set of kinds. A task's result passes through one delivery closure, which
 * hops to the caller's queue when there is one. The checks run in order: transport error, missing
 * or empty content, then parsing. Sorting is a separate step: the completion gets the transport
 * error as it came, and fromError can be applied to it afterwards.
 */
#include <string>

#include "Basalt/Foundation/HTTPUtilities.h"
#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"

namespace foundation {
namespace {

const char* reasonName(URLSession::OvError::ConnectErrorReason reason) {
  using Reason = URLSession::OvError::ConnectErrorReason;
  switch (reason) {
    case Reason::cannotFindHost: return "cannotFindHost";
    case Reason::callIsActive: return "callIsActive";
    case Reason::notConnectedToInternet: return "notConnectedToInternet";
    case Reason::roamingOff: return "roamingOff";
    case Reason::badServerResponse: return "badServerResponse";
    case Reason::cannotParseResponse: return "cannotParseResponse";
    case Reason::secureConnectionFailed: return "secureConnectionFailed";
    case Reason::appTransportSecurity: return "appTransportSecurity";
  }
  return "cannotFindHost";
}

}  // namespace

std::string URLSession::OvJSONError::description() const {
  if (kind_ == Case::noContent) return "noContent(" + (response_ ? response_->description() : std::string("nil")) + ")";
  return "parseError(" + (parserError_ ? parserError_->description() : std::string("nil")) + ")";
}

std::optional<URLSession::OvError> URLSession::OvError::fromError(const std::optional<Error>& error) {
  if (!error) return std::nullopt;
  // An error that is already classified comes back unchanged, so a second pass through this method
  // changes nothing.
  if (const auto* classified = error->as<OvError>()) return *classified;
  const auto* platformError = error->as<NSError>();
  if (!platformError) return other(error);
  // Only the code is consulted, not the error's domain, so the same number from another domain is
  // sorted the same way. Codes not listed keep the whole error in `other`.
  switch (platformError->code()) {
    case -999: return cancelled();
    case -1001: return timeout();
    case -1003: return cannotConnect(ConnectErrorReason::cannotFindHost);
    case -1009: return cannotConnect(ConnectErrorReason::notConnectedToInternet);
    case -1011: return serverError(-1011);
    case -1017: return serverError(-1017);
    case -1018: return cannotConnect(ConnectErrorReason::roamingOff);
    case -1019: return cannotConnect(ConnectErrorReason::callIsActive);
    case -1022: return cannotConnect(ConnectErrorReason::appTransportSecurity);
    case -1200: return cannotConnect(ConnectErrorReason::secureConnectionFailed);
    default: return other(error);
  }
}

std::string URLSession::OvError::description() const {
  switch (kind_) {
    case Case::cannotConnect: return std::string("cannotConnect(") + reasonName(reason_) + ")";
    case Case::serverError: return "serverError(code: " + std::to_string(code_) + ")";
    case Case::other: return "other(" + (error_ ? error_->description() : std::string("nil")) + ")";
    case Case::timeout: return "timeout";
    case Case::cancelled: return "cancelled";
  }
  return "other(nil)";
}

bool operator==(const URLSession::OvError& a, const URLSession::OvError& b) {
  // Once the kinds match, only the field that kind uses is compared: two serverError values can
  // differ by code, while two timeouts are equal.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case URLSession::OvError::Case::cannotConnect: return a.reason_ == b.reason_;
    case URLSession::OvError::Case::serverError: return a.code_ == b.code_;
    case URLSession::OvError::Case::other: return a.error_ == b.error_;
    case URLSession::OvError::Case::timeout:
    case URLSession::OvError::Case::cancelled: return true;
  }
  return false;
}

// On each path the completion gets either an error with a default AnyValue, or no error with the
// parsed value. Nothing here resumes the returned task.
std::shared_ptr<URLSessionDataTask> URLSession::jsonDataTask(const URLRequest& request,
                                                            std::shared_ptr<dispatch::DispatchQueue> queue,
                                                            JSONCompletion completion) {
  // Without a queue the completion runs directly on whichever thread the data task calls its
  // handler.
  auto deliver = [queue, completion = std::move(completion)](std::optional<Error> error, AnyValue value) {
    if (queue) {
      queue->async([completion, error = std::move(error), value = std::move(value)] { completion(error, value); });
    } else {
      completion(std::move(error), std::move(value));
    }
  };
  return dataTask(request, [deliver = std::move(deliver)](std::optional<Data> data, std::shared_ptr<URLResponse> response,
                                                          std::optional<Error> error) {
    if (error) {
      deliver(std::move(error), AnyValue());
      return;
    }
    auto httpResponse = std::dynamic_pointer_cast<HTTPURLResponse>(response);
    // A response that isn't HTTP counts as no content too, as does a successful reply with an
    // empty body.
    if (!httpResponse || !data || data->empty()) {
      deliver(OvJSONError::noContent(std::move(response)), AnyValue());
      return;
    }
    // A failing status is only logged: its JSON body is still parsed and reaches the completion as
    // a value with no error.
    if (!httpResponse->isSuccess()) basalt::console::error("response not OK:", httpResponse);
    AnyValue value;
    try {
      value = JSONSerialization::jsonObject(data->span());
    } catch (...) {
      auto parserError = Error::current();
      basalt::console::error("could not parse JSON data (#" + std::to_string(data->size()) + ":",
                             basalt::bodyLogText(*data));
      deliver(OvJSONError::parseError(std::move(parserError)), AnyValue());
      return;
    }
    deliver(std::nullopt, std::move(value));
  });
}

}  // namespace foundation
