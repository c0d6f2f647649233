/*
 * Turns a failed fetch into one sentence for a person, and tells whether the failure came from
 * having no network. Both entry points first peel off the operations' wrappers until an error is
 * left that carries no further one. failureReason then tries its cases in order: HTTP status,
 * refused address, unreadable JSON, URL loading code, another layer's own text, and a general line
 * when nothing else fits. The outer error stays in use after the peeling, because a wrapper's kind
 * says things the inner error does not.
 */
#include "app/Data/Utilities/FailureReason.h"

#include <optional>

#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/CatalogService.h"
#include "app/Data/Operations/FetchRawRepositoryFileOperation.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/Operations/QueryGitHubOperation.h"

namespace wendaro {

using foundation::Error;
using foundation::NSError;
using foundation::URLError;
using HTTPStatusError = basalt::OvHTTPFetchOperation::HTTPStatusError;

namespace {

// The error a wrapper carries: the operations wrap what the session
// reported, so the reason lies underneath.
std::optional<Error> wrapped(const Error& error) {
  if (const auto* e = error.as<QueryBrixAndMottOperation::APIError>()) return e->error();
  if (const auto* e = error.as<QueryGitHubOperation::APIError>()) return e->error();
  if (const auto* e = error.as<FetchRawRepositoryFileOperation::APIError>()) return e->error();
  return std::nullopt;
}

// The innermost error that says more than its wrapper.
Error innermost(const Error& error) {
  Error current = error;
  // Wrappers nest a few levels at most; the bound guards against a cycle.
  for (int depth = 0; depth < 8; ++depth) {
    auto inner = wrapped(current);
    // A wrapper that carries no error ends the walk and is itself the result, so its own
    // description can still be told.
    if (!inner) break;
    current = *inner;
  }
  return current;
}

const char* statusPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return nullptr;
  }
}

// A status without a phrase leaves the brackets out: 404 gives "The server answered 404 (Not
// Found)." and 418 gives "The server answered 418."
std::string statusReason(int status) {
  const char* phrase = statusPhrase(status);
  return "The server answered " + std::to_string(status) + (phrase ? std::string(" (") + phrase + ")" : "") + ".";
}

bool isOfflineCode(int code) {
  switch (code) {
    case URLError::notConnectedToInternet:
    case URLError::cannotFindHost:
    case URLError::cannotConnectToHost:
    case URLError::networkConnectionLost:
    case URLError::timedOut:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isOfflineFailure(const Error& error) {
  Error inner = innermost(error);
  // Codes have a meaning only within their domain, so the domain is compared too; the same number
  // from another source must not count as being offline.
  if (const auto* ns = inner.as<NSError>()) return ns->domain() == foundation::NSURLErrorDomain && isOfflineCode(ns->code());
  return false;
}

std::string failureReason(const Error& error) {
  Error inner = innermost(error);
  if (const auto* status = inner.as<HTTPStatusError>()) return statusReason(status->statusCode());
  // Asked of the outer error, since the kind belongs to the wrapper and is lost from `inner` once
  // that wrapper carries an error.
  if (const auto* api = error.as<FetchRawRepositoryFileOperation::APIError>();
      api && api->kind() == FetchRawRepositoryFileOperation::APIError::Case::refused) {
    return "Only web addresses are fetched; this one is refused.";
  }
  if (const auto* json = inner.as<foundation::URLSession::OvJSONError>()) {
    // A failing server may send a page in place of JSON, and its status is then the better reason:
    // a 502 with an HTML body reads "The server answered 502 (Bad Gateway)." The parse failure is
    // told only for a successful answer or one that is not HTTP.
    if (auto http = std::dynamic_pointer_cast<foundation::HTTPURLResponse>(json->response());
        http && !http->isSuccess()) {
      return statusReason(http->statusCode());
    }
    return "The server's answer could not be read.";
  }
  if (const auto* ns = inner.as<NSError>(); ns && ns->domain() == foundation::NSURLErrorDomain) {
    switch (ns->code()) {
      case URLError::notConnectedToInternet: return "There is no connection to the internet.";
      case URLError::cannotFindHost: return "The server could not be found.";
      case URLError::cannotConnectToHost: return "The server could not be reached.";
      case URLError::networkConnectionLost: return "The connection to the server was lost.";
      case URLError::timedOut: return "The server did not answer in time.";
      case URLError::secureConnectionFailed:
      case URLError::serverCertificateUntrusted: return "No secure connection to the server could be made.";
      // Other URL codes go on to the error's own description below.
      default: break;
    }
  }
  // Another layer's own words (the web engine's, say), as one sentence.
  if (const auto* ns = inner.as<NSError>(); ns && !ns->localizedDescription().empty()) {
    std::string text = ns->localizedDescription();
    if (text.back() != '.') text += '.';
    return text;
  }
  if (inner.is<CatalogService::RepositoryInfoFormatError>()) return "The server's answer could not be read.";
  if (const auto* api = error.as<QueryBrixAndMottOperation::APIError>(); api && api->kind() == QueryBrixAndMottOperation::APIError::Case::json) {
    return "The server's answer could not be read.";
  }
  if (const auto* api = error.as<QueryGitHubOperation::APIError>(); api && api->kind() == QueryGitHubOperation::APIError::Case::json) {
    return "The server's answer could not be read.";
  }
  // The outer error is described here, so that what the wrapper knows is not lost.
  return "Something went wrong: " + error.description() + ".";
}

}  // namespace wendaro
