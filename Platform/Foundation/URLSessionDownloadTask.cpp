/*
 * Streams a body into a temporary file and lends that file to the session's delegate. beginBody
 * opens the file, appendBody writes to the descriptor, and deliver closes it before the delegate
 * call is queued. The descriptor and the path are the shared state: fd_ is -1 when nothing is
 * open, and path_ is empty when there is no file to remove.
 */
#include "Platform/Foundation/URLSessionDownloadTask.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSessionCore.h"
#include "Platform/Foundation/URLSessionDelegate.h"

namespace foundation {

URLSessionDownloadTask::URLSessionDownloadTask(std::shared_ptr<detail::SessionCore> session, URLRequest request,
                                               std::uint64_t identifier)
    : URLSessionTask(std::move(session), std::move(request), identifier) {}

URLSessionDownloadTask::~URLSessionDownloadTask() { discardFile(); }

std::string URLSessionDownloadTask::description() const { return describe("URLSessionDownloadTask"); }

std::optional<Error> URLSessionDownloadTask::beginBody(std::int64_t) {
  discardFile();
  GError* error = nullptr;
  gchar* path = nullptr;
  fd_ = g_file_open_tmp("download-XXXXXX.tmp", &path, &error);
  if (fd_ < 0) {
    auto failure = URLError::make(URLError::cannotCreateFile, originalRequest().url());
    g_clear_error(&error);
    return failure;
  }
  path_ = path;
  g_free(path);
  return std::nullopt;
}

std::optional<Error> URLSessionDownloadTask::appendBody(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    // write may take fewer bytes than asked, so the loop advances by what was taken: if 40000 of
    // 65536 bytes go out, the next pass writes the remaining 25536.
    ssize_t written = ::write(fd_, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return URLError::make(URLError::cannotWriteToFile, originalRequest().url());
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

void URLSessionDownloadTask::deliver(std::shared_ptr<URLResponse> response, std::optional<Error> error) {
  // Closing can still report a failed write, so it comes before the success check; an earlier
  // error is kept.
  if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && !error) {
    error = URLError::make(URLError::cannotWriteToFile, originalRequest().url());
  }
  auto delegate = session()->currentDelegate();
  if (error || path_.empty() || !delegate) {
    discardFile();
    markCompleted(std::move(response), std::move(error));
    return;
  }
  const auto& core = session();
  // The operation holds the task, so the destructor cannot remove the file before the delegate has
  // seen it.
  core->delegateQueue->addOperation([self = std::static_pointer_cast<URLSessionDownloadTask>(shared_from_this()),
                                     session = core->sessionObject(core), delegate, response = std::move(response)] {
    delegate->URLSession_downloadTask_didFinishDownloadingToURL(session, self, URL::fileURLWithPath(self->path_));
    self->discardFile();
    self->markCompleted(response, std::nullopt);
  });
}

void URLSessionDownloadTask::discardFile() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!path_.empty()) g_unlink(std::exchange(path_, std::string()).c_str());
}

}  // namespace foundation
