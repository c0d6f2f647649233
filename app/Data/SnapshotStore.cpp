/*
 * Answers picture requests from a PNG on disk, or by rendering the repository's README page off
 * screen. A request registers its callback on the main thread, and a global queue then reads and
 * decodes the file. When a rendering is needed, control returns to the main thread for a host
 * look-up, the web operation, the callbacks and the file write. The waiting callbacks and the set
 * of running keys have no lock: they are touched on the main thread only, so work from other
 * threads hops back there before answering.
 */
#include "app/Data/SnapshotStore.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "Basalt/Foundation/Md5.h"
#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "app/Data/Defaults.h"
#include "app/Data/Operations/SnapWKOperation.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace wendaro {

using appkit::NSImage;
using basalt::globalLogger;
using foundation::URL;

// Each element is tested before its removal: index 0 of an empty collection is undefined, and
// calling remove on it would throw and skip the remaining removals.
const std::string SnapshotStore::cleanupScript =
    "var ove = document.getElementsByClassName('signup-prompt-bg')[0];\n"
    "if (!ove) { ove = document.getElementsByClassName('signup-prompt')[0]; }\n"
    "if (ove) { ove.remove(); }\n"
    "ove = document.getElementsByClassName('reponav-wrapper')[0];\n"
    "if (ove) { ove.remove(); }\n"
    "ove = document.getElementsByClassName('blob_contributors_box')[0];\n"
    "if (ove) { ove.remove(); }\n";

// Uses shared_from_this, so the service must already be held by a shared_ptr when this is first
// called.
SnapshotStore& RepositoryInfoService::snapshotStore() {
  if (!snapshotStore_) snapshotStore_ = std::make_shared<SnapshotStore>(shared_from_this());
  return *snapshotStore_;
}

SnapshotStore::SnapshotStore(const std::shared_ptr<RepositoryInfoService>& service) : service_(service) {}

// Hashing the key gives a file name of 32 hex digits whatever characters the key holds, and URLs
// with the same key share one file.
URL SnapshotStore::snapshotFileURL(const URL& url) {
  return foundation::FileManager::default_()
      .cachesFolderURL()
      .appendingPathComponent("snapshots")
      .appendingPathComponent(basalt::md5Hex(url.repositoryKey()) + ".png");
}

void SnapshotStore::addListener(const URL& url, Callback callback) {
  listeners_[url.repositoryKey()].push_back(std::move(callback));
}

void SnapshotStore::requestSnapshot(const URL& url, Callback callback) {
  // Registered before the check for running work, so that a request which starts nothing itself is
  // still answered by the run under way.
  addListener(url, std::move(callback));
  auto key = url.repositoryKey();
  if (runningFetches_.contains(key)) return;
  runningFetches_.insert(key);
  if (!isWebAddress(url)) {
    // The catalog names the repositories, and a catalog may come from
    // anywhere: a page of another scheme (a file on this computer) is
    // neither loaded nor kept, and a picture an older run kept of it is
    // not shown.
    globalLogger()->warn("snapshot refused, no web address:", url.absoluteString());
    // Deferred to the run loop so that the callback never runs inside requestSnapshot;
    // notifyListeners also takes out the key inserted above.
    foundation::RunLoop::main().perform([self = shared_from_this(), url] { self->notifyListeners(url, nullptr); });
    return;
  }
  dispatch::DispatchQueue::global(dispatch::QoSClass::default_)->async([self = shared_from_this(), url] {
    self->loadOrFetch(url);
  });
}

void SnapshotStore::loadOrFetch(const URL& url) {
  const URL file = snapshotFileURL(url);
  const std::string path = file.path();
  if (!foundation::FileManager::default_().fileExistsAtPath(path)) {
    fetchSnapshot(url);
    return;
  }
  // Decoded here, off the main thread, with the limits of remote pictures:
  // a huge picture is refused before its pixels are made, and a large one
  // is scaled to the pixels the snapshot views can show.
  images::DecodedPicture picture;
  try {
    // Twice the 640 by 400 fetch size gives a limit of 1280 by 800 pixels.
    picture = images::decodePicture(readFileContents(path), static_cast<int>(std::ceil(fetchSize.width * 2)),
                                    static_cast<int>(std::ceil(fetchSize.height * 2)));
  } catch (const FileError& error) {
    // A file that cannot be read leaves the image null and so takes the same path to a new
    // rendering as one that cannot be decoded.
    picture.failure = error.description();
  }
  std::shared_ptr<NSImage> image = picture.image;
  if (!image) {
    if (picture.refused) {
      globalLogger()->warn("snapshot refused:", path, picture.failure);
    } else {
      globalLogger()->error("could not load snapshot from:", path);
    }
    fetchSnapshot(url);
    return;
  }
  // The stored picture goes out before its age is checked, so callers don't wait for a rendering.
  // This also ends the running entry: a refresh started below reaches only callbacks registered
  // after this answer.
  foundation::RunLoop::main().perform([self = shared_from_this(), url, image] { self->notifyListeners(url, image); });

  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return;
  auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  double age = std::chrono::duration<double>(std::chrono::system_clock::now() - modified).count();
  // With a setting of 3600, a file written 4000 seconds ago is rendered again, while one of
  // exactly 3600 is kept.
  if (age > Defaults::snapshotRefreshAgeInSeconds()) {
    globalLogger()->log("snapshot is outdated:", static_cast<std::int64_t>(age), url.repositoryName());
    fetchSnapshot(url);
  }
}

namespace {

// Calls `done` on the main thread with whether the page's host, or the
// proxy that would carry the request, has an address. Offline no name
// resolves, and a web view started for a page that cannot load would only
// start the web engine's processes for nothing.
void whenPageResolves(const URL& page, std::function<void(bool resolves, std::string why)> done) {
  // 443 is the port used when the address names none.
  GError* error = nullptr;
  GSocketConnectable* address = g_network_address_parse_uri(page.absoluteString().c_str(), 443, &error);
  if (!address) {
    std::string why = error ? error->message : "no host";
    g_clear_error(&error);
    done(false, std::move(why));
    return;
  }
  GSocketAddressEnumerator* addresses = g_socket_connectable_proxy_enumerate(address);
  // The enumerator keeps its own reference to the address.
  g_object_unref(address);
  using Done = std::function<void(bool, std::string)>;
  // Only the first address is asked for, as one is enough to show that the name resolves. The
  // result arrives on the main context of the calling thread, which must therefore be running.
  g_socket_address_enumerator_next_async(
      addresses, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back ownership of the heap copy made for the C callback, so it is freed on every
        // path.
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        GSocketAddress* found = g_socket_address_enumerator_next_finish(G_SOCKET_ADDRESS_ENUMERATOR(source), result, &error);
        // A null result without an error means that the enumeration ended with no address.
        std::string why = found ? "" : error ? error->message : "no address";
        g_clear_error(&error);
        if (found) g_object_unref(found);
        g_object_unref(source);
        (*done)(found != nullptr, std::move(why));
      },
      new Done(std::move(done)));
}

}  // namespace

void SnapshotStore::fetchSnapshot(const URL& url) {
  URL page = url.repositoryBlobURL("master").appendingPathComponent("README.md");
  // Asked on the main thread, whose run loop answers the look-up.
  foundation::RunLoop::main().perform([self = shared_from_this(), url, page] {
    whenPageResolves(page, [self, url, page](bool resolves, const std::string& why) {
      if (resolves) {
        self->renderSnapshot(url, page);
        return;
      }
      globalLogger()->log("snapshot not rendered, its page cannot be reached:", page.absoluteString(), why);
      self->notifyListeners(url, nullptr);
    });
  });
}

void SnapshotStore::renderSnapshot(const URL& url, const URL& page) {
  auto operation = std::make_shared<SnapWKOperation>(page, std::nullopt, cleanupScript, fetchSize);
  operation->onComplete<SnapWKOperation>(
      [self = shared_from_this(), url](const std::shared_ptr<SnapWKOperation>&,
                                       const std::optional<foundation::Error>& error,
                                       const std::optional<std::shared_ptr<NSImage>>& image) {
        if (error) globalLogger()->error("snapshot error:", *error);
        std::shared_ptr<NSImage> picture = image ? *image : nullptr;
        // Runs for failures too, with a null picture, since storeSnapshot is what answers the
        // waiting callers and clears the running key.
        foundation::RunLoop::main().perform([self, url, picture] { self->storeSnapshot(url, picture); });
      });
  foundation::OperationQueue::main()->addOperation(operation);
}

void SnapshotStore::storeSnapshot(const URL& url, std::shared_ptr<NSImage> image) {
  // Callers are answered before the disk write; without an image, the file of an earlier run stays
  // as it is.
  notifyListeners(url, image);
  if (!image) return;
  const URL file = snapshotFileURL(url);
  try {
    foundation::FileManager::default_().createDirectoryAtPath(file.deletingLastPathComponent().path(), true);
  } catch (const std::exception&) {
    // Writing the file tells what went wrong.
  }
  try {
    // The atomic write matters because loadOrFetch may read this file on another thread: it finds
    // the old picture or the complete new one.
    image->writeImageFile(file, appkit::NSBitmapImageFileType::png, foundation::Data::WritingOptions{.atomic = true});
  } catch (const NSImage::WriteError& error) {
    globalLogger()->error("failed to write snapshot:", error, "\n", " to:", file.path());
  }
}

void SnapshotStore::notifyListeners(const URL& url, const std::shared_ptr<NSImage>& image) {
  auto key = url.repositoryKey();
  auto it = listeners_.find(key);
  if (it == listeners_.end()) return;
  // The list is moved out and both entries are erased before any callback runs, so a callback may
  // request the same repository again: it starts a new run instead of joining the finished one or
  // changing the list being walked.
  std::vector<Callback> callbacks = std::move(it->second);
  listeners_.erase(it);
  runningFetches_.erase(key);
  for (const auto& callback : callbacks) callback(url, image);
}

}  // namespace wendaro
