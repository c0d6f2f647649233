#pragma once
// The platform's error object: a domain, a numeric code, a readable text and
// optionally the URL that failed and the error underneath. URL loading
// reports its failures as NSError values in "NSURLErrorDomain" (URLError.h).

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"

namespace foundation {

class NSError : public ErrorType {
 public:
  struct Init {
    std::string domain;
    int code = 0;
    std::string localizedDescription{};
    // The absolute text of the URL whose loading failed.
    std::optional<std::string> failingURLString{};
    // The error of the layer below that caused this one, kept for logs.
    std::shared_ptr<const NSError> underlyingError{};
  };
  explicit NSError(Init init) : init_(std::move(init)) {}

  const std::string& domain() const { return init_.domain; }
  int code() const { return init_.code; }
  const std::string& localizedDescription() const { return init_.localizedDescription; }
  const std::optional<std::string>& failingURLString() const { return init_.failingURLString; }
  const std::shared_ptr<const NSError>& underlyingError() const { return init_.underlyingError; }

  // Error Domain=NSURLErrorDomain Code=-1001 "The request timed out."
  // UserInfo={NSErrorFailingURLStringKey=…, NSUnderlyingError=…}
  std::string description() const override;

 private:
  Init init_;
};

}  // namespace foundation
