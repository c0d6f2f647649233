/*
 * Collects a reply's body in memory and hands the result to the completion on the session's
 * delegate queue. beginBody prepares the buffer, appendBody fills it chunk by chunk, and deliver
 * ends the task and moves the buffer out.
 */
#include "Platform/Foundation/URLSessionDataTask.h"

#include <algorithm>

#include "Platform/Foundation/URLSessionCore.h"

namespace foundation {

URLSessionDataTask::URLSessionDataTask(std::shared_ptr<detail::SessionCore> session, URLRequest request,
                                       URLSession::DataTaskCompletion completion, std::uint64_t identifier)
    : URLSessionTask(std::move(session), std::move(request), identifier), completion_(std::move(completion)) {}

std::string URLSessionDataTask::description() const { return describe("URLSessionDataTask"); }

// Caps the reservation at 16 MiB; a longer body still fits, as the buffer grows on insert. An
// unknown length of -1 reserves nothing.
std::optional<Error> URLSessionDataTask::beginBody(std::int64_t expectedLength) {
  // The announced length is the server's word: reserve no more than a
  // plausible reply.
  if (expectedLength > 0) body_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(expectedLength, 16 * 1024 * 1024)));
  return std::nullopt;
}

std::optional<Error> URLSessionDataTask::appendBody(const std::uint8_t* bytes, std::size_t count) {
  body_.insert(body_.end(), bytes, bytes + count);
  return std::nullopt;
}

void URLSessionDataTask::deliver(std::shared_ptr<URLResponse> response, std::optional<Error> error) {
  // Must come before the moves below, which empty response and error.
  markCompleted(response, error);
  auto completion = std::move(completion_);
  if (!completion) return;
  struct Outcome {
    URLSession::DataTaskCompletion completion;
    std::optional<Data> data;
    std::shared_ptr<URLResponse> response;
    std::optional<Error> error;
  };
  std::optional<Data> data;
  // An error drops any partial body, while a success without content gives empty data rather than
  // none.
  if (!error) data = Data(std::move(body_));
  // Held by shared pointer so that copying the operation does not copy the body.
  auto outcome = std::make_shared<Outcome>(Outcome{std::move(completion), std::move(data), std::move(response), std::move(error)});
  session()->delegateQueue->addOperation([outcome] {
    auto completion = std::move(outcome->completion);
    completion(std::move(outcome->data), std::move(outcome->response), std::move(outcome->error));
  });
}

}  // namespace foundation
