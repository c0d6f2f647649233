/*
 * Downloads a list of pictures side by side and collects the pixel size of those that can be read.
 * asyncMain makes one task per admitted address, completed sorts the reply, measure reads the size
 * on a global queue, and countDone finishes the operation when the count reaches the number of
 * addresses. infoLock_ guards the task list, the count and the growing output, which callbacks on
 * several threads may share. Failed downloads are logged and counted but left out, so the output
 * can be shorter than the input, and it follows the order in which sizes become known.
 */
#include "app/Data/Operations/FetchRemoteImageInfosOperation.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string>

#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLResponse.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

using basalt::globalLogger;
using foundation::Data;
using foundation::URL;

FetchRemoteImageInfosOperation::FetchRemoteImageInfosOperation(std::vector<URL> urls,
                                                               std::shared_ptr<foundation::URLSession> session)
    : urls(std::move(urls)), session(std::move(session)) {}

std::vector<std::shared_ptr<foundation::URLSessionDataTask>> FetchRemoteImageInfosOperation::tasks() const {
  std::lock_guard guard(infoLock_);
  return tasks_;
}

std::size_t FetchRemoteImageInfosOperation::processed() const {
  std::lock_guard guard(infoLock_);
  return processed_;
}

void FetchRemoteImageInfosOperation::asyncMain(std::function<void()>) {
  // With no address countDone would never be called, so the empty result is set here.
  if (urls.empty()) {
    finish(std::vector<RemoteImageInfo>{});
    return;
  }
  auto self = std::dynamic_pointer_cast<FetchRemoteImageInfosOperation>(shared_from_this());
  std::vector<std::shared_ptr<foundation::URLSessionDataTask>> made;
  std::size_t refused = 0;
  for (const URL& url : urls) {
    if (!admitFetch(url)) {
      ++refused;
      continue;
    }
    made.push_back(session->dataTask(url, [self, url](std::optional<Data> body,
                                                      std::shared_ptr<foundation::URLResponse> response,
                                                      std::optional<foundation::Error> error) {
      self->completed(url, std::move(body), response, error);
    }));
  }
  {
    std::lock_guard guard(infoLock_);
    // Stored before the first task starts, so that cancelHook can find them all and countDone
    // clears the list only afterwards.
    tasks_ = made;
  }
  // Counted before the downloads start: the last of them finishes.
  for (std::size_t i = 0; i < refused; ++i) countDone();
  // Runs over the local list because the last download may clear tasks_ before the loop has ended.
  for (const auto& task : made) task->resume();
}

void FetchRemoteImageInfosOperation::cancelHook() {
  // Cancelled outside the lock: a cancelled task may complete at once.
  for (const auto& task : tasks()) task->cancel();
}

void FetchRemoteImageInfosOperation::completed(const URL& url, std::optional<Data> body,
                                               const std::shared_ptr<foundation::URLResponse>& response,
                                               const std::optional<foundation::Error>& error) {
  if (body && !body->empty() && !error) {
    auto http = std::dynamic_pointer_cast<foundation::HTTPURLResponse>(response);
    // A response that is not HTTP has no status to check and goes on to be measured.
    if (http && !http->isSuccess()) {
      globalLogger()->error("URL fetch failed:", http->statusCode(), url.absoluteString());
      countDone();
      return;
    }
    measure(url, std::move(*body));
    return;
  }
  countDone();
  globalLogger()->error("URL fetch failed:", url.absoluteString(), error);
}

void FetchRemoteImageInfosOperation::measure(const URL& url, Data body) {
  if (this->error()) return;
  auto self = std::dynamic_pointer_cast<FetchRemoteImageInfosOperation>(shared_from_this());
  dispatch::DispatchQueue::global(dispatch::QoSClass::default_)->async([self, url, body = std::move(body)] {
    auto size = imageSize(body, url);
    if (size && (size->width != 0 || size->height != 0)) {
      {
        // Reading, appending and writing back must be one locked step: two measurements starting
        // from the same list would lose one of the entries.
        std::lock_guard guard(self->infoLock_);
        auto list = self->output().value_or(std::vector<RemoteImageInfo>{});
        list.emplace_back(url, *size);
        self->setOutput(std::move(list));
      }
      // Comes after the output is stored, so the last count finishes with this size included; the
      // lock is released first because countDone takes it itself.
      self->countDone();
    } else {
      globalLogger()->error("could not load image data #" + std::to_string(body.size()) + ":", url.absoluteString());
      self->countDone();
    }
  });
}

void FetchRemoteImageInfosOperation::countDone() {
  bool last = false;
  {
    std::lock_guard guard(infoLock_);
    // Counting and comparing under one lock lets a single caller see the end: for three addresses
    // with one refused, the counts 1, 2 and 3 arise and only 3 matches.
    last = ++processed_ == urls.size();
    if (last) tasks_.clear();
  }
  if (last) finishIfNeeded();
}

std::optional<appkit::NSSize> FetchRemoteImageInfosOperation::imageSize(const Data& body, const URL& url) {
  struct Header {
    int width = 0;
    int height = 0;
    bool known = false;
  } header;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // A lambda without captures converts to the C callback; it reaches the header through the data
  // pointer, so the header has to outlive the loader.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* loader, int width, int height, gpointer data) {
                     auto* header = static_cast<Header*>(data);
                     header->width = width;
                     header->height = height;
                     header->known = true;
                     // A size of zero makes the loader stop before it
                     // makes room for the pixels.
                     gdk_pixbuf_loader_set_size(loader, 0, 0);
                   }),
                   &header);
  // Handed over in pieces, so that a header at the front is read without
  // the rest.
  constexpr std::size_t piece = 4096;
  bool recognised = true;
  // A body of 10000 bytes goes in as 4096, 4096 and 1808, or less when the size becomes known
  // earlier.
  for (std::size_t at = 0; at < body.size() && !header.known; at += piece) {
    GError* error = nullptr;
    std::size_t count = std::min(piece, body.size() - at);
    if (!gdk_pixbuf_loader_write(loader, body.data() + at, count, &error)) {
      // Once the size is known, a failed write does not count against the format, since asking for
      // a zero size makes the loader stop.
      recognised = header.known || !g_error_matches(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE);
      g_clear_error(&error);
      // A failed write closes the loader, which then takes no more data.
      break;
    }
  }
  // A short body is only recognised (or not) when the loader closes.
  GError* closing = nullptr;
  if (!gdk_pixbuf_loader_close(loader, &closing) && !header.known &&
      g_error_matches(closing, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE)) {
    recognised = false;
  }
  g_clear_error(&closing);
  g_object_unref(loader);
  if (!header.known) {
    if (!recognised) {
      globalLogger()->error("could not load image:", url.absoluteString());
    } else {
      globalLogger()->error("could not extract properties of image:", url.absoluteString());
    }
    return std::nullopt;
  }
  globalLogger()->log("size " + std::to_string(header.width) + "x" + std::to_string(header.height) + ":",
                      url.absoluteString());
  return appkit::NSSize{static_cast<appkit::CGFloat>(header.width), static_cast<appkit::CGFloat>(header.height)};
}

}  // namespace wendaro
