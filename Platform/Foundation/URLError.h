#pragma once
// The URL-loading errors: NSError values in "NSURLErrorDomain" with the
// platform's codes, so code that classifies them by number works unchanged.

#include <memory>
#include <optional>

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

typedef struct _GError GError;

namespace foundation {

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";

struct URLError {
  enum Code : int {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    httpTooManyRedirects = -1007,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    cannotParseResponse = -1017,
    fileDoesNotExist = -1100,
    fileIsDirectory = -1101,
    noPermissionsToReadFile = -1102,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
    cannotCreateFile = -3000,
    cannotWriteToFile = -3003,
  };

  // An error of the domain with the code's usual text.
  static NSError make(Code code, const std::optional<URL>& failingURL = std::nullopt,
                      std::shared_ptr<const NSError> underlyingError = nullptr);
  // The error of a failed exchange from the GLib or libsoup error that
  // ended it; the latter is kept as the underlying error.
  static NSError fromGError(const GError* error, const std::optional<URL>& failingURL);
  // The code `fromGError` gives.
  static Code codeForGError(const GError* error);
};

}  // namespace foundation
