#pragma once
// The settings a URL session is made from. The session keeps a copy, so
// changes after its creation do not reach it.

#include <memory>
#include <optional>

#include "Platform/Foundation/HTTPCookieStorage.h"
#include "Platform/Foundation/HTTPHeaders.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLRequest.h"

namespace foundation {

class URLSessionConfiguration {
 public:
  // A new configuration at every call: cookies on with the shared store,
  // the shared URL cache of the moment, 60 s request time-out, 6 connections
  // per host.
  static std::shared_ptr<URLSessionConfiguration> default_();
  std::shared_ptr<URLSessionConfiguration> copy() const { return std::make_shared<URLSessionConfiguration>(*this); }

  URLRequest::CachePolicy requestCachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;
  // The longest wait for further data of a request (the request's own
  // time-out applies when smaller).
  double timeoutIntervalForRequest = 60;
  // Requests send the stored cookies and store the ones replies set.
  bool httpShouldSetCookies = true;
  // None: no cookies are sent or stored. Sessions keep their cookies in the
  // shared store; another store here counts as cookies on.
  std::shared_ptr<HTTPCookieStorage> httpCookieStorage = HTTPCookieStorage::shared();
  // Accepted and kept; requests are never pipelined.
  bool httpShouldUsePipelining = false;
  // Requests beyond it wait until one of the session's requests to the same
  // host (scheme, host and port) is done.
  int httpMaximumConnectionsPerHost = 6;
  // Sent with every request unless the request has a field of the same name.
  // A "User-Agent" here replaces the default one.
  std::optional<HTTPHeaderList> httpAdditionalHeaders;
  // None: responses are neither stored nor taken from a cache.
  std::shared_ptr<URLCache> urlCache = URLCache::shared();
};

}  // namespace foundation
