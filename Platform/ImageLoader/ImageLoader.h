#pragma once
// Remote pictures for image views: a view is given a URL and a placeholder,
// shows the placeholder at once and the picture once it has arrived.
//
// Only http and https URLs are fetched; any other scheme keeps the
// placeholder (with a log line). Each URL is fetched once however many views
// wait for it, at most six at a time, over the shared URL session (and so
// its shared URL cache). Bodies are decoded off the main thread through
// gdk-pixbuf (SVG through librsvg), scaled down to at most twice the view's
// size, and kept as textures in a memory cache (least recently used out,
// about 64 MB), so a second load of the same URL makes no request.
//
// A picture is applied only while the view still asks for its URL: a view
// that was reused for another URL (or cancelled) never shows the late
// picture. A failed load (HTTP error, time-out, undecodable bytes, a body
// over 20 MB, a picture over 8192 × 8192 pixels) keeps the placeholder and
// logs one line. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

namespace appkit {
class NSImage;
class NSImageView;
}  // namespace appkit

namespace wendaro::images {

// Shows `placeholder` in the view (none clears it), then the picture of
// `url` once it is there (at once when it is in the memory cache). A view
// loads one URL at a time: a new call replaces the earlier one's request for
// the view. No URL just shows the placeholder.
void loadImage(const std::shared_ptr<appkit::NSImageView>& view, const std::optional<foundation::URL>& url,
               const std::shared_ptr<appkit::NSImage>& placeholder);

// Forgets what the view waits for, so a late picture never reaches it; the
// view keeps what it shows. A fetch that no other view waits for still ends
// in the memory cache.
void cancelImageLoad(const std::shared_ptr<appkit::NSImageView>& view);

// The fetches and decodes that have not ended yet (for tests that wait for
// a load to fail).
int pendingImageLoads();

// A picture's bytes (a file read by the caller) decoded as the loads decode
// bodies, on the calling thread (any thread; keep large files off the main
// one): bytes over 20 MB and pictures over 8192 pixels on a side are
// refused, the latter before their pixels are made; a picture larger than
// maxWidth × maxHeight pixels is scaled down to fit. The image's size is the
// picture's own size in pixels. On failure there is no image, and `failure`
// says why; `refused` tells a refusal by size from undecodable bytes.
struct DecodedPicture {
  std::shared_ptr<appkit::NSImage> image;
  std::string failure;
  bool refused = false;
};
DecodedPicture decodePicture(const foundation::Data& bytes, int maxWidth, int maxHeight);

// Every decode of the program (the loads' and decodePicture's, on any
// thread) takes the pixel bytes it will hold, the whole picture and its
// scaled copy, from one budget of 256 MiB (a picture of 8192 × 8192) before
// its pixels are made, and gives them back when it ends; a decode that finds
// too little left waits for others to end, and one that needs more than the
// whole budget runs alone. What the budget holds, for tests and benchmarks:
struct DecodeBudgetUse {
  std::size_t total = 0;
  std::size_t inUse = 0;
  std::size_t peak = 0;  // the most in use at once since the last reset
};
DecodeBudgetUse decodeBudgetUse();
void resetDecodeBudgetPeak();

}  // namespace wendaro::images
