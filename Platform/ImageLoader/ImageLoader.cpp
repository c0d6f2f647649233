#include "Platform/ImageLoader/ImageLoader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/URLResponse.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"

namespace wendaro::images {

namespace {

constexpr int maxConcurrentFetches = 6;
constexpr std::size_t maxBodyBytes = 20 * 1000 * 1000;
constexpr int maxPixelSide = 8192;
constexpr std::size_t memoryCacheBytes = 64 * 1024 * 1024;
// A view that has no size yet (an item before its first layout) gets its
// picture bounded as if it were this many points wide and high.
constexpr double unsizedViewBound = 256;
// Bytes handed to the decoder at a time, so a picture whose header already
// shows it too large is refused before the rest is read.
constexpr std::size_t decodeChunkBytes = 64 * 1024;
// The decode budget: what one picture of the largest size takes.
constexpr std::size_t decodeBudgetBytes = static_cast<std::size_t>(maxPixelSide) * maxPixelSide * 4;

struct Decoded {
  appkit::TextureRef texture;
  appkit::NSSize size;  // the picture's own size in pixels, the image's size in points
  std::size_t cost = 0;
  bool scaledDown = false;

  // Serves a view whose bounds are these pixels: a picture kept whole
  // serves every view, a scaled one those it has enough pixels for.
  bool serves(std::pair<int, int> bounds) const {
    if (!scaledDown) return true;
    double scale = std::min({1.0, bounds.first / size.width, bounds.second / size.height});
    return gdk_texture_get_width(texture.get()) + 1 >= size.width * scale;
  }
};

// What the decoder makes of a body: a picture, or why there is none.
struct DecodeResult {
  std::optional<Decoded> picture;
  std::string failure;
  bool tooLarge = false;
};

struct Fetch {
  std::vector<std::weak_ptr<appkit::NSImageView>> waiters;
};

// Pixel bounds for a picture shown in the view: twice its size.
std::pair<int, int> boundsFor(const appkit::NSImageView& view) {
  auto size = view.frame().size;
  double width = size.width > 0 ? size.width : unsizedViewBound;
  double height = size.height > 0 ? size.height : unsizedViewBound;
  return {static_cast<int>(std::ceil(width * 2)), static_cast<int>(std::ceil(height * 2))};
}

// The pixel bytes that decodes hold at one time, over the whole program.
// Each picture is bounded by its side limit, but every worker of the pool
// may decode one at once; a decode that would take the sum over the budget
// waits, before its pixels are made, until others have ended. One that
// needs more than the whole budget waits until it runs alone.
class DecodeBudget {
 public:
  static DecodeBudget& shared() {
    // Lives for the process: decodes may still run while it exits.
    static auto* budget = new DecodeBudget(decodeBudgetBytes);
    return *budget;
  }

  explicit DecodeBudget(std::size_t total) : total_(total) {}

  // Waits for room and takes it; what was taken goes back to `release`.
  std::size_t reserve(std::size_t bytes) {
    bytes = std::min(bytes, total_);
    std::unique_lock lock(mutex_);
    roomLeft_.wait(lock, [&] { return inUse_ + bytes <= total_; });
    inUse_ += bytes;
    peak_ = std::max(peak_, inUse_);
    return bytes;
  }
  void release(std::size_t bytes) {
    if (bytes == 0) return;
    {
      std::lock_guard lock(mutex_);
      inUse_ -= bytes;
    }
    roomLeft_.notify_all();
  }

  DecodeBudgetUse use() {
    std::lock_guard lock(mutex_);
    return {total_, inUse_, peak_};
  }
  void resetPeak() {
    std::lock_guard lock(mutex_);
    peak_ = inUse_;
  }

 private:
  const std::size_t total_;
  std::mutex mutex_;
  std::condition_variable roomLeft_;
  std::size_t inUse_ = 0;
  std::size_t peak_ = 0;
};

struct DecodeState {
  int maxWidth;
  int maxHeight;
  int sourceWidth = 0;
  int sourceHeight = 0;
  bool tooLarge = false;
  // What this decode took of the budget.
  std::size_t reserved = 0;
};

// Four bytes a pixel: the most a decoded pixel takes.
std::size_t pixelBytes(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }

void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* state = static_cast<DecodeState*>(data);
  state->sourceWidth = width;
  state->sourceHeight = height;
  if (width > maxPixelSide || height > maxPixelSide || width <= 0 || height <= 0) {
    state->tooLarge = width > maxPixelSide || height > maxPixelSide;
    // A zero size tells the decoder to allocate nothing further.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  double scale = std::min({1.0, static_cast<double>(state->maxWidth) / width, static_cast<double>(state->maxHeight) / height});
  // The loader makes the whole picture, then the scaled one from it.
  std::size_t cost = pixelBytes(width, height);
  if (scale < 1.0) {
    int scaledWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    int scaledHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    gdk_pixbuf_loader_set_size(loader, scaledWidth, scaledHeight);
    cost += pixelBytes(scaledWidth, scaledHeight);
  }
  // Emitted once per picture; a second emission would find this taken.
  if (state->reserved == 0) state->reserved = DecodeBudget::shared().reserve(cost);
}

// Runs off the main thread.
DecodeResult decode(const foundation::Data& body, int maxWidth, int maxHeight) {
  DecodeState state{maxWidth, maxHeight};
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &state);
  GError* error = nullptr;
  bool ok = true;
  for (std::size_t offset = 0; offset < body.size() && ok && !state.tooLarge; offset += decodeChunkBytes) {
    std::size_t count = std::min(decodeChunkBytes, body.size() - offset);
    ok = gdk_pixbuf_loader_write(loader, body.data() + offset, count, &error);
  }
  // Closing reports a truncated or unknown body; after a refusal its error
  // says nothing new.
  GError* closeError = nullptr;
  bool closed = gdk_pixbuf_loader_close(loader, ok ? &closeError : nullptr);
  DecodeResult result;
  if (state.tooLarge) {
    result.tooLarge = true;
    result.failure = "picture of " + std::to_string(state.sourceWidth) + " × " + std::to_string(state.sourceHeight) +
                     " pixels refused (more than " + std::to_string(maxPixelSide) + " on a side)";
  } else if (!ok || !closed) {
    GError* reported = error ? error : closeError;
    result.failure = std::string("undecodable picture: ") + (reported ? reported->message : "unknown format");
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
    Decoded picture;
    picture.texture = appkit::adoptTexture(gdk_texture_new_for_pixbuf(pixbuf));
    picture.size = {static_cast<appkit::CGFloat>(state.sourceWidth), static_cast<appkit::CGFloat>(state.sourceHeight)};
    picture.cost = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf)) * gdk_pixbuf_get_height(pixbuf) * 4;
    picture.scaledDown = gdk_pixbuf_get_width(pixbuf) < state.sourceWidth || gdk_pixbuf_get_height(pixbuf) < state.sourceHeight;
    result.picture = std::move(picture);
  } else {
    result.failure = "undecodable picture: no pixels";
  }
  if (error) g_error_free(error);
  if (closeError) g_error_free(closeError);
  g_object_unref(loader);
  // The picture kept (a texture over the scaled pixels) is the caller's to
  // account for: the memory cache, or the views that show it.
  DecodeBudget::shared().release(state.reserved);
  return result;
}

// The loader's state; main thread only.
class Loader {
 public:
  static Loader& shared() {
    static Loader* loader = new Loader();
    return *loader;
  }

  void load(const std::shared_ptr<appkit::NSImageView>& view, const std::optional<foundation::URL>& url,
            const std::shared_ptr<appkit::NSImage>& placeholder) {
    forget(view.get());
    view->setImage(placeholder);
    if (!url) return;
    auto scheme = url->scheme();
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
      foundation::NSLog("Image loader: not fetched (only http and https are): " + url->absoluteString());
      return;
    }
    const std::string& key = url->absoluteString();
    // A picture scaled down for smaller views is fetched again (the URL
    // cache usually has it) for a view that needs more pixels.
    if (auto picture = cached(key); picture && picture->serves(boundsFor(*view))) {
      show(*view, *picture);
      return;
    }
    asked_[view.get()] = key;
    auto [it, isNew] = fetches_.try_emplace(key);
    it->second.waiters.push_back(view);
    if (isNew) {
      queued_.push_back(*url);
      startQueued();
    }
  }

  void forget(appkit::NSImageView* view) { asked_.erase(view); }

  int pending() const { return static_cast<int>(fetches_.size()) + decoding_; }

 private:
  std::optional<Decoded> cached(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    lru_.splice(lru_.begin(), lru_, found->second);
    return found->second->second;
  }

  void remember(const std::string& key, Decoded picture) {
    if (picture.cost > memoryCacheBytes) return;
    if (auto found = index_.find(key); found != index_.end()) {
      cachedBytes_ -= found->second->second.cost;
      lru_.erase(found->second);
      index_.erase(found);
    }
    cachedBytes_ += picture.cost;
    lru_.emplace_front(key, std::move(picture));
    index_[key] = lru_.begin();
    while (cachedBytes_ > memoryCacheBytes) {
      auto& [oldKey, oldPicture] = lru_.back();
      cachedBytes_ -= oldPicture.cost;
      index_.erase(oldKey);
      lru_.pop_back();
    }
  }

  static void show(appkit::NSImageView& view, const Decoded& picture) {
    view.setImage(appkit::NSImage::withTexture(picture.texture, picture.size));
  }

  void startQueued() {
    while (running_ < maxConcurrentFetches && !queued_.empty()) {
      foundation::URL url = std::move(queued_.front());
      queued_.pop_front();
      ++running_;
      auto task = foundation::URLSession::shared()->dataTask(
          url, [url](std::optional<foundation::Data> data, std::shared_ptr<foundation::URLResponse> response,
                     std::optional<foundation::Error> error) {
            std::string failure;
            if (error) {
              failure = error->description();
            } else if (auto http = std::dynamic_pointer_cast<foundation::HTTPURLResponse>(response);
                       http && (http->statusCode() < 200 || http->statusCode() > 299)) {
              failure = "HTTP status " + std::to_string(http->statusCode());
            } else if (!data || data->empty()) {
              failure = "empty body";
            } else if (data->size() > maxBodyBytes) {
              failure = "body of " + std::to_string(data->size()) + " bytes refused (more than " +
                        std::to_string(maxBodyBytes) + ")";
              data.reset();
            }
            dispatch::DispatchQueue::main()->async([url, data = std::move(data), failure]() mutable {
              shared().fetched(url, std::move(data), failure);
            });
          });
      task->resume();
    }
  }

  void fetched(const foundation::URL& url, std::optional<foundation::Data> data, const std::string& failure) {
    --running_;
    startQueued();
    const std::string& key = url.absoluteString();
    if (!failure.empty()) {
      fail(key, failure);
      return;
    }
    int maxWidth = 0;
    int maxHeight = 0;
    for (auto& weak : fetches_[key].waiters) {
      if (auto view = weak.lock()) {
        auto [width, height] = boundsFor(*view);
        maxWidth = std::max(maxWidth, width);
        maxHeight = std::max(maxHeight, height);
      }
    }
    if (maxWidth == 0) maxWidth = maxHeight = static_cast<int>(unsizedViewBound * 2);
    ++decoding_;
    dispatch::DispatchQueue::global()->async([key, body = std::move(*data), maxWidth, maxHeight]() {
      auto result = decode(body, maxWidth, maxHeight);
      dispatch::DispatchQueue::main()->async([key, result = std::move(result)]() mutable {
        shared().decoded(key, std::move(result));
      });
    });
  }

  void decoded(const std::string& key, DecodeResult result) {
    --decoding_;
    if (!result.picture) {
      fail(key, result.failure);
      return;
    }
    remember(key, *result.picture);
    for (auto& weak : takeWaiters(key)) {
      auto view = weak.lock();
      if (!view) continue;
      auto asked = asked_.find(view.get());
      // A view reused for another URL, or cancelled, keeps what it shows.
      if (asked == asked_.end() || asked->second != key) continue;
      asked_.erase(asked);
      show(*view, *result.picture);
    }
  }

  void fail(const std::string& key, const std::string& failure) {
    foundation::NSLog("Image loader: " + failure + ": " + key);
    for (auto& weak : takeWaiters(key)) {
      auto view = weak.lock();
      if (!view) continue;
      if (auto asked = asked_.find(view.get()); asked != asked_.end() && asked->second == key) asked_.erase(asked);
    }
  }

  std::vector<std::weak_ptr<appkit::NSImageView>> takeWaiters(const std::string& key) {
    auto found = fetches_.find(key);
    if (found == fetches_.end()) return {};
    auto waiters = std::move(found->second.waiters);
    fetches_.erase(found);
    return waiters;
  }

  // The URL each waiting view asks for. Keys are only compared, never
  // followed: a view that went away is found through the waiters' weak
  // references, which fail to lock.
  std::unordered_map<const appkit::NSImageView*, std::string> asked_;
  std::unordered_map<std::string, Fetch> fetches_;
  std::deque<foundation::URL> queued_;
  int running_ = 0;
  int decoding_ = 0;

  using Entry = std::pair<std::string, Decoded>;
  std::list<Entry> lru_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t cachedBytes_ = 0;
};

}  // namespace

void loadImage(const std::shared_ptr<appkit::NSImageView>& view, const std::optional<foundation::URL>& url,
               const std::shared_ptr<appkit::NSImage>& placeholder) {
  APPKIT_MAIN_THREAD_ONLY();
  Loader::shared().load(view, url, placeholder);
}

void cancelImageLoad(const std::shared_ptr<appkit::NSImageView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  Loader::shared().forget(view.get());
}

int pendingImageLoads() {
  APPKIT_MAIN_THREAD_ONLY();
  return Loader::shared().pending();
}

DecodeBudgetUse decodeBudgetUse() { return DecodeBudget::shared().use(); }

void resetDecodeBudgetPeak() { DecodeBudget::shared().resetPeak(); }

DecodedPicture decodePicture(const foundation::Data& bytes, int maxWidth, int maxHeight) {
  if (bytes.size() > maxBodyBytes) {
    return {nullptr,
            std::to_string(bytes.size()) + " bytes refused (more than " + std::to_string(maxBodyBytes) + ")", true};
  }
  if (bytes.empty()) return {nullptr, "undecodable picture: no bytes", false};
  DecodeResult result = decode(bytes, std::max(1, maxWidth), std::max(1, maxHeight));
  if (!result.picture) return {nullptr, result.failure, result.tooLarge};
  return {appkit::NSImage::withTexture(result.picture->texture, result.picture->size), {}, false};
}

}  // namespace wendaro::images
