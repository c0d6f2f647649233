#pragma once
// Pictures of repositories' README pages. One PNG file per repository in the
// caches folder's "snapshots" holds the last picture; a request gets the
// file's image, and a new picture is rendered (off screen, on the main
// operation queue) when there is no file, when it is no picture, or when it
// is older than the "SnapshotRefreshAgeInSeconds" setting, and only when
// the page's host (or the proxy that would carry it) resolves: offline the
// callers get no image and no web engine process starts. Files are decoded
// off the main thread with the limits of remote pictures: scaled down to
// twice `fetchSize`, and refused (a warn line, then rendered anew) over 8192
// pixels on a side or 20 MB. A request for a
// repository whose image is already being loaded or made waits for that
// work. Only repositories at http and https addresses are photographed:
// any other is answered with no image and one warn line, before any file
// is read or page loaded. Requests and callbacks are on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

class RepositoryInfoService;

class SnapshotStore : public std::enable_shared_from_this<SnapshotStore> {
 public:
  // Gets the repository URL and its image, or none when none could be had.
  using Callback = std::function<void(const foundation::URL& url, std::shared_ptr<appkit::NSImage> image)>;

  // Run in each README page at the end of loading: removes the sign-up
  // prompt (or its background), the repository navigation and the
  // contributors box.
  static const std::string cleanupScript;

  // Made with its service (kept weakly: the service owns the store).
  explicit SnapshotStore(const std::shared_ptr<RepositoryInfoService>& service);

  // The size pages are rendered at: 640 by 400 points.
  appkit::NSSize fetchSize{640, 400};

  // Calls the callback once, later, on the main run loop, with the image or
  // none; every caller that asks while the work is under way gets the same
  // answer, in the order they asked.
  void requestSnapshot(const foundation::URL& url, Callback callback);
  // The caches folder's "snapshots/<MD5 of the repository key>.png".
  static foundation::URL snapshotFileURL(const foundation::URL& url);

  // The repositories whose image is being loaded or made.
  const std::unordered_set<RepositoryURLKey>& runningFetches() const { return runningFetches_; }

 private:
  void addListener(const foundation::URL& url, Callback callback);
  // On a global queue: the file's image, then a rendering when needed.
  void loadOrFetch(const foundation::URL& url);
  void fetchSnapshot(const foundation::URL& url);
  // On the main run loop: renders the page off screen.
  void renderSnapshot(const foundation::URL& url, const foundation::URL& page);
  // On the main run loop.
  void storeSnapshot(const foundation::URL& url, std::shared_ptr<appkit::NSImage> image);
  void notifyListeners(const foundation::URL& url, const std::shared_ptr<appkit::NSImage>& image);

  std::weak_ptr<RepositoryInfoService> service_;
  std::unordered_set<RepositoryURLKey> runningFetches_;
  std::unordered_map<RepositoryURLKey, std::vector<Callback>> listeners_;
};

}  // namespace wendaro
