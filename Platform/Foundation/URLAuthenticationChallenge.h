#pragma once
// An authentication challenge of URL loading: the protection space that asks,
// the credential a session would propose, how often credentials for it have
// failed in this exchange, and the reply or error that raised it.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URLCredential.h"
#include "Platform/Foundation/URLProtectionSpace.h"
#include "Platform/Foundation/URLResponse.h"

namespace foundation {

class URLAuthenticationChallenge {
 public:
  struct Init {
    URLProtectionSpace protectionSpace;
    std::shared_ptr<URLCredential> proposedCredential = nullptr;
    int previousFailureCount = 0;
    std::shared_ptr<URLResponse> failureResponse = nullptr;
    std::optional<Error> error = std::nullopt;
  };
  explicit URLAuthenticationChallenge(Init init) : init_(std::move(init)) {}

  const URLProtectionSpace& protectionSpace() const { return init_.protectionSpace; }
  const std::shared_ptr<URLCredential>& proposedCredential() const { return init_.proposedCredential; }
  int previousFailureCount() const { return init_.previousFailureCount; }
  // The 401 or 407 reply; none for a server-trust challenge.
  const std::shared_ptr<URLResponse>& failureResponse() const { return init_.failureResponse; }
  const std::optional<Error>& error() const { return init_.error; }

  // "<URLAuthenticationChallenge: NSURLAuthenticationMethodHTTPBasic
  // 127.0.0.1:8080 #0>"
  std::string description() const;

 private:
  Init init_;
};

}  // namespace foundation
