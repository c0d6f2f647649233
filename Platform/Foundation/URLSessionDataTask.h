#pragma once
// A data task: the body in memory, handed with the response or the error to
// the completion, which runs exactly once on the session's delegate queue.

#include <vector>

#include "Platform/Foundation/URLSessionTask.h"

namespace foundation {

class URLSessionDataTask : public URLSessionTask {
 public:
  URLSessionDataTask(std::shared_ptr<detail::SessionCore> session, URLRequest request,
                     URLSession::DataTaskCompletion completion, std::uint64_t identifier);

  // "<URLSessionDataTask 3: https://host/path>"
  std::string description() const override;

 protected:
  std::optional<Error> beginBody(std::int64_t expectedLength) override;
  std::optional<Error> appendBody(const std::uint8_t* bytes, std::size_t count) override;
  void deliver(std::shared_ptr<URLResponse> response, std::optional<Error> error) override;

 private:
  URLSession::DataTaskCompletion completion_;
  std::vector<std::uint8_t> body_;  // network thread only
};

}  // namespace foundation
