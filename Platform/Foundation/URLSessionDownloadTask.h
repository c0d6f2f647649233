#pragma once
// A download task: the body goes into a temporary file as it arrives. When it
// is complete the session's delegate gets the file on its queue
// (URLSession_downloadTask_didFinishDownloadingToURL) and the file is removed
// when that returns. A failed download leaves no file behind. The task's
// state becomes completed after that.

#include <string>

#include "Platform/Foundation/URLSessionTask.h"

namespace foundation {

class URLSessionDownloadTask : public URLSessionTask {
 public:
  URLSessionDownloadTask(std::shared_ptr<detail::SessionCore> session, URLRequest request, std::uint64_t identifier);
  ~URLSessionDownloadTask() override;

  std::string description() const override;

 protected:
  std::optional<Error> beginBody(std::int64_t expectedLength) override;
  std::optional<Error> appendBody(const std::uint8_t* bytes, std::size_t count) override;
  void deliver(std::shared_ptr<URLResponse> response, std::optional<Error> error) override;

 private:
  void discardFile();

  // Network thread only, until the delivery.
  int fd_ = -1;
  std::string path_;
};

}  // namespace foundation
