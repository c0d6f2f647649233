/*
 * Builds the address of one raw file, requests it and turns the reply into text with an entity tag
 * or into an error. Control runs one way, from asyncMain through startRequest to handleResponse.
 * An address that admitFetch turns down ends the operation before a request is made. The checks on
 * the reply depend on their order, as the earlier ones decide cases that the later ones would sort
 * differently.
 */
#include "app/Data/Operations/FetchRawRepositoryFileOperation.h"

#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

using foundation::Data;
using foundation::Error;
using foundation::URL;

std::string FetchRawRepositoryFileOperation::APIError::description() const {
  if (kind_ == Case::noContent) return "noContent";
  if (kind_ == Case::refused) return "refused";
  return "transport(" + (error_ ? error_->description() : std::string("nil")) + ")";
}

FetchRawRepositoryFileOperation::FetchRawRepositoryFileOperation(URL repositoryURL, std::string branch, std::string path,
                                                                 std::optional<std::string> ifNoneMatch,
                                                                 std::shared_ptr<foundation::URLSession> session)
    : repositoryURL(std::move(repositoryURL)),
      session(std::move(session)),
      branch(std::move(branch)),
      path(std::move(path)),
      ifNoneMatch(std::move(ifNoneMatch)) {}

URL FetchRawRepositoryFileOperation::fileURL() const {
  return repositoryURL.rawFileBaseURL(branch).appendingPathComponent(path);
}

void FetchRawRepositoryFileOperation::asyncMain(std::function<void()>) {
  // The raw-file base of an address on no web host is the address itself:
  // a file URL would be read from the disk.
  if (!admitFetch(repositoryURL)) {
    fail(APIError::refused());
    return;
  }
  URL url = fileURL();
  basalt::console::trace("Raw URL to fetch:", url);
  startRequest(url);
}

void FetchRawRepositoryFileOperation::startRequest(const URL& url) {
  auto request = foundation::URLRequest::withURL(url, foundation::URLRequest::CachePolicy::useProtocolCachePolicy, 60);
  if (ifNoneMatch) request.setValue(*ifNoneMatch, "If-None-Match");
  // The completion block holds a strong reference, so the operation lives until the reply arrives
  // even if its caller lets go of it.
  auto self = std::dynamic_pointer_cast<FetchRawRepositoryFileOperation>(shared_from_this());
  session->dataTask(request, [self](std::optional<Data> data, std::shared_ptr<foundation::URLResponse> response,
                                    std::optional<Error> error) {
           self->handleResponse(std::move(data), std::move(response), std::move(error));
         })
      ->resume();
}

void FetchRawRepositoryFileOperation::handleResponse(std::optional<Data> data,
                                                     std::shared_ptr<foundation::URLResponse> response,
                                                     std::optional<Error> error) {
  if (error) {
    fail(APIError::transport(std::move(error)));
    return;
  }
  auto reply = std::dynamic_pointer_cast<foundation::HTTPURLResponse>(response);
  if (!reply) {
    fail(APIError::noContent());
    return;
  }
  std::optional<std::string> etag = reply->valueForHTTPHeaderField("ETag");
  // Must come before the empty-body check: a 304 carries no body and would otherwise end as
  // noContent instead of an unchanged file.
  if (reply->statusCode() == 304) {
    finish(Output{std::nullopt, std::move(etag)});
    return;
  }
  // This also catches error statuses without a body: an empty 404 ends as noContent, not as an
  // HTTPStatusError.
  if (!data || data->empty()) {
    fail(APIError::noContent());
    return;
  }
  std::string_view body = data->textView();
  // Tested before the status, so a 500 whose page is not UTF-8 is reported as a transport error.
  if (!isUTF8(body)) {
    fail(APIError::transport(basalt::OvHTTPFetchOperation::HTTPOtherError::unexpectedResponseObject(reply)));
    return;
  }
  if (reply->isSuccess()) {
    // The view points into `data`, so the text is copied before that goes away.
    finish(Output{std::string(body), std::move(etag)});
    return;
  }
  fail(basalt::OvHTTPFetchOperation::HTTPStatusError(reply->statusCode()));
}

}  // namespace wendaro
