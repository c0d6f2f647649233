// The one line a page shows under a failure text, for the errors the
// fetches end with, and which of them mean the network could not reach the
// server.

#include <gtest/gtest.h>

#include <string>

#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Platform/Foundation/URLError.h"
#include "app/Data/Operations/FetchRawRepositoryFileOperation.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/Utilities/FailureReason.h"

namespace wendaro {
namespace {

using foundation::Error;
using foundation::URLError;
using FileError = FetchRawRepositoryFileOperation::APIError;
using IndexError = QueryBrixAndMottOperation::APIError;

// The offline flag goes by the code inside a transport error, not by the wrapper: no connection,
// unknown host and timeout count as offline, while an untrusted certificate, also wrapped as
// transport, does not, since a server was there to present it. A status error means that a server
// answered, so it is not offline either. A status with a known phrase carries it in brackets, as
// 404 does; 599 has none and shows the bare number.
TEST(FailureReason, OneLinePerKindOfFailureAndOfflineOnlyWhenNothingAnswered) {
  struct Case {
    Error error;
    std::string reason;
    bool offline;
  } cases[] = {
      {IndexError::transport(Error(URLError::make(URLError::notConnectedToInternet))),
       "There is no connection to the internet.", true},
      {IndexError::transport(Error(URLError::make(URLError::cannotFindHost))), "The server could not be found.", true},
      {FileError::transport(Error(URLError::make(URLError::timedOut))), "The server did not answer in time.", true},
      {FileError::transport(Error(URLError::make(URLError::serverCertificateUntrusted))),
       "No secure connection to the server could be made.", false},
      {basalt::OvHTTPFetchOperation::HTTPStatusError(404), "The server answered 404 (Not Found).", false},
      {basalt::OvHTTPFetchOperation::HTTPStatusError(599), "The server answered 599.", false},
      {FileError::refused(), "Only web addresses are fetched; this one is refused.", false},
      {IndexError::json(), "The server's answer could not be read.", false},
  };
  for (const auto& c : cases) {
    // All rows share this line, so the streamed description tells which error failed.
    EXPECT_EQ(failureReason(c.error), c.reason) << c.error.description();
    EXPECT_EQ(isOfflineFailure(c.error), c.offline) << c.error.description();
  }
}

}  // namespace
}  // namespace wendaro
