#pragma once
// Downloads a list of images, all at once, and reports the pixel size of
// each one it could read, in the order the measurements finish. Sizes come
// from the image's header; no picture is decoded. A failed download or an
// unreadable image is logged and left out: the operation never fails.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"

namespace wendaro {

using RemoteImageInfo = std::pair<foundation::URL, appkit::NSSize>;

class FetchRemoteImageInfosOperation : public basalt::OvAsyncOutputOperation<std::vector<RemoteImageInfo>> {
 public:
  FetchRemoteImageInfosOperation(std::vector<foundation::URL> urls, std::shared_ptr<foundation::URLSession> session);

  const std::vector<foundation::URL> urls;
  const std::shared_ptr<foundation::URLSession> session;

  // The running downloads.
  std::vector<std::shared_ptr<foundation::URLSessionDataTask>> tasks() const;
  // How many URLs are done, measured or not.
  std::size_t processed() const;

  // No URLs: finishes with an empty list. Otherwise starts every download;
  // an address that is no web address is refused (admitFetch) and counts
  // as done.
  void asyncMain(std::function<void()> finished) override;
  // Cancels every download; each then counts as done.
  void cancelHook() override;

  // The pixel size the header of the image data tells, read through a
  // gdk-pixbuf loader that stops as soon as it knows the size; none after
  // an error line.
  static std::optional<appkit::NSSize> imageSize(const foundation::Data& body, const foundation::URL& url);

 private:
  void completed(const foundation::URL& url, std::optional<foundation::Data> body,
                 const std::shared_ptr<foundation::URLResponse>& response, const std::optional<foundation::Error>& error);
  void measure(const foundation::URL& url, foundation::Data body);
  void countDone();

  // The operation's `lock`: guards the growth of the output, the count and
  // the tasks, which the start, the finishing thread and the cancel hook
  // reach from different threads.
  mutable std::mutex infoLock_;
  std::vector<std::shared_ptr<foundation::URLSessionDataTask>> tasks_;
  std::size_t processed_ = 0;
};

}  // namespace wendaro
