/*
 * Keeps a picture as a bitmap, a file path, a theme icon name or a drawing handler, and turns it
 * into a GDK texture when pixels are needed; a bitmap takes precedence over the other sources.
 * File pictures are read at the size they are drawn, by the drawing thread or ahead of time by a
 * worker pool, and the last few readings are shared between an image and its copies. Locking focus
 * draws into a surface that becomes the image's bitmap on unlocking. The bitmap representation
 * holds one or more frames, of which the current one is drawn and encoded.
 */
#include "Platform/AppKit/NSImage.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

#include "Platform/AppKit/Graphics/GIFCodec.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSImageRep, NSObject)
APPKIT_DEFINE_CLASS(NSImage, NSObject)
APPKIT_DEFINE_CLASS(NSBitmapImageRep, NSImageRep)

TextureRef adoptTexture(GdkTexture* texture) {
  // Takes over the caller's reference without adding one; the deleter gives it back when the last
  // TextureRef goes.
  if (!texture) return nullptr;
  return TextureRef(texture, [](GdkTexture* t) { g_object_unref(t); });
}

namespace {
// The registry holds strong references, so a named image stays alive until it is renamed or
// another image takes its name.
std::map<std::string, std::shared_ptr<NSImage>>& namedImages() {
  static std::map<std::string, std::shared_ptr<NSImage>> images;
  return images;
}
}  // namespace

std::shared_ptr<NSImage> NSImage::withIconName(const std::string& iconName, NSSize size) {
  auto image = make<NSImage>(size);
  image->iconName_ = iconName;
  return image;
}

std::shared_ptr<NSImage> NSImage::withContentsOfFile(const std::string& path) {
  // Only the file's presence is checked here. The picture is decoded when first needed, so a
  // damaged file still yields an image, which then draws nothing.
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return nullptr;
  auto image = make<NSImage>(NSSize{0, 0});
  image->filePath_ = path;
  image->filePixels_ = std::make_shared<FilePixels>();
  return image;
}

std::shared_ptr<NSImage> NSImage::withContentsOf(const foundation::URL& url) {
  if (!url.isFileURL()) return nullptr;
  using foundation::FileManager;
  foundation::Data data;
  try {
    data = FileManager::default_().contentsAtPath(url.path(), FileManager::documentReadLimit);
  } catch (const foundation::FileManagerError& error) {
    // A missing file is an ordinary answer and stays silent; other read errors are logged.
    if (error.code() != ENOENT) foundation::NSLog("NSImage: cannot read " + url.path() + ": " + error.message());
    return nullptr;
  }
  return withData(data);
}

std::shared_ptr<NSImage> NSImage::withTexture(TextureRef texture, NSSize size) {
  auto image = make<NSImage>(size);
  if (texture) image->bitmap_ = make<NSBitmapImageRep>(std::move(texture));
  return image;
}

std::shared_ptr<NSImage> NSImage::withData(const foundation::Data& data) {
  auto rep = NSBitmapImageRep::imageRepWithData(data);
  if (!rep) return nullptr;
  // One point per pixel: a picture of 64 by 32 pixels becomes an image of 64 by 32 points.
  auto image = make<NSImage>(NSSize{static_cast<CGFloat>(rep->pixelsWide()), static_cast<CGFloat>(rep->pixelsHigh())});
  image->bitmap_ = std::move(rep);
  return image;
}

std::shared_ptr<NSImage> NSImage::copy() const {
  auto image = make<NSImage>(size_);
  image->template_ = template_;
  image->iconName_ = iconName_;
  image->filePath_ = filePath_;
  // Sharing the readings lets a copy draw a size the original has already read, and a failure seen
  // by one holds for both. The name is left out, since the registry maps it to a single image.
  image->filePixels_ = filePixels_;
  image->bitmap_ = bitmap_;
  image->handler_ = handler_;
  image->flipped_ = flipped_;
  return image;
}

TextureRef NSImage::texture() const { return bitmap_ ? bitmap_->texture() : nullptr; }

std::vector<std::shared_ptr<NSImageRep>> NSImage::representations() const {
  if (!bitmap_) return {};
  return {bitmap_};
}

void NSImage::addRepresentation(const std::shared_ptr<NSImageRep>& representation) {
  // The one bitmap we keep is the first one added.
  if (auto bitmap = std::dynamic_pointer_cast<NSBitmapImageRep>(representation); bitmap && !bitmap_) bitmap_ = bitmap;
}

std::optional<foundation::Data> NSImage::TIFFRepresentation() const {
  // Goes through drawableTexture, so an icon, a file or a handler is turned into pixels first.
  TextureRef pixels = drawableTexture();
  if (!pixels) return std::nullopt;
  NSBitmapImageRep rep(pixels);
  rep.setSize(size_);
  return rep.representationUsingType(NSBitmapImageFileType::tiff);
}

namespace {

// Cairo's image surfaces end at 32767 pixels a side.
constexpr double largestSurfaceSide = 32767;

// An ARGB32 surface holding the texture's pixels (GDK's default memory
// format is Cairo's ARGB32 layout).
cairo_surface_t* surfaceOfTexture(GdkTexture* texture) {
  int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
  cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  // Cairo requires a flush before its pixels are touched from outside and a mark_dirty afterwards;
  // without them it may use stale contents. The caller destroys the returned surface.
  cairo_surface_flush(source);
  gdk_texture_download(texture, cairo_image_surface_get_data(source),
                       static_cast<gsize>(cairo_image_surface_get_stride(source)));
  cairo_surface_mark_dirty(source);
  return source;
}

TextureRef textureOfSurface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // g_bytes_new copies the pixels, so the caller may destroy the surface as soon as the texture is
  // returned.
  GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * static_cast<gsize>(h));
  auto texture = adoptTexture(gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride)));
  g_bytes_unref(bytes);
  return texture;
}

// Paints the texture scaled into the rectangle from (0, 0) of w × h, top
// down; `from` (in pixels of the texture, top down) picks a part of it.
void paintTexture(cairo_t* cr, GdkTexture* texture, double w, double h, std::optional<NSRect> from = std::nullopt,
                  double alpha = 1) {
  int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
  NSRect part = from.value_or(NSMakeRect(0, 0, tw, th));
  // An empty part would make the scale below divide by zero.
  if (part.width() <= 0 || part.height() <= 0) return;
  cairo_surface_t* source = surfaceOfTexture(texture);
  cairo_save(cr);
  // The clip is needed because the padded edges set below would otherwise spread over the whole
  // target.
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  // Maps the part onto the rectangle: for a part at x 16 of width 32 drawn 16 wide, the scale is
  // 0.5 and the source is shifted by -16, so texture pixel 16 lands at 0 and pixel 48 at 16.
  cairo_scale(cr, w / part.width(), h / part.height());
  cairo_set_source_surface(cr, source, -part.minX(), -part.minY());
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // The edges take the picture's own edge pixels, not transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(source);
}

// A texture of a file at the given pixel size (scalable pictures such as
// SVG icons are rendered at that size); on a failure, none and why. Any
// thread.
TextureRef readTexture(const std::string& path, int width, int height, std::string& failure) {
  // With both sides positive the picture is fitted to exactly that size, without keeping its
  // proportions; otherwise it is read at its own size.
  GError* error = nullptr;
  GdkPixbuf* pixbuf = width > 0 && height > 0
                          ? gdk_pixbuf_new_from_file_at_scale(path.c_str(), width, height, FALSE, &error)
                          : gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    failure = error ? error->message : "unknown error";
    g_clear_error(&error);
    return nullptr;
  }
  auto texture = adoptTexture(gdk_texture_new_for_pixbuf(pixbuf));
  g_object_unref(pixbuf);
  return texture;
}

}  // namespace

// One reading of a file image at one size: queued for a worker, being read
// (by a worker or the main thread), or read.
struct NSImage::FileRead {
  // The path and size are const, so they can be read without the lock. The state goes from queued
  // to reading to read, and whoever moves it out of queued does the reading, so the file is read
  // once even when a worker and the drawing thread both want it. Once the state is read, the
  // texture and the failure no longer change.
  FileRead(std::string path, int width, int height) : path(std::move(path)), width(width), height(height) {}
  const std::string path;
  const int width;
  const int height;
  std::mutex mutex;
  std::condition_variable finished;
  enum class State { queued, reading, read } state = State::queued;
  TextureRef texture;
  std::string failure;

  // Reads the picture unless a reading has started; then waits for it.
  void take() {
    std::unique_lock lock(mutex);
    if (state == State::queued) {
      state = State::reading;
      // readNow locks the same mutex, which is not recursive, so it must be released first.
      lock.unlock();
      readNow();
      return;
    }
    // The predicate also covers a reading that finished before this call, whose notification has
    // already passed.
    finished.wait(lock, [&] { return state == State::read; });
  }
  // On a worker: reads the picture unless the main thread took it first.
  void run() {
    {
      std::lock_guard lock(mutex);
      if (state != State::queued) return;
      state = State::reading;
    }
    readNow();
  }

 private:
  void readNow() {
    std::string why;
    // Decoding runs without the lock, as it may take long. The result and the state are then
    // published together under it, so a waiter that sees read also sees the texture or the
    // failure.
    TextureRef read = readTexture(path, width, height, why);
    std::lock_guard lock(mutex);
    texture = std::move(read);
    failure = std::move(why);
    state = State::read;
    finished.notify_all();
  }
};

// The readings shared by an image and its copies. The mutex guards the list and the failure flag
// only; the decoding itself is coordinated by each FileRead's own lock.
struct NSImage::FilePixels {
  // A picture is often drawn at a few sizes at once (a cell's icon and a
  // card's larger placeholder share one image): the pictures of the last
  // few sizes stay, so no frame reads the file again while they show.
  static constexpr std::size_t keptSizes = 4;
  std::mutex mutex;
  // The readings kept, the one drawn last at the end.
  std::vector<std::shared_ptr<FileRead>> reads;
  // Once set it holds for every size: a file that could not be read at one size is not tried at
  // another.
  bool failed = false;
};

namespace {

// The workers that read file images ahead, each task a function. A process
// that exits first waits for the readings it asked for: a picture loader
// must not be loaded while the process goes.
// The pool's own workers all start with it, at the first reading. A worker
// started later, from the main thread, waits for the dynamic loader while
// another worker loads a picture loader (a library of many milliseconds),
// and a first frame that starts readings would wait with it.
GThreadPool* fileReaders() {
  static GThreadPool* pool = [] {
    GThreadPool* made = g_thread_pool_new(
        +[](gpointer data, gpointer) {
          // The task was allocated by the code that queued it and is owned by the worker that runs
          // it, which deletes it.
          auto* task = static_cast<std::function<void()>*>(data);
          (*task)();
          delete task;
        },
        nullptr, 4, TRUE, nullptr);
    std::atexit([] { g_thread_pool_free(fileReaders(), FALSE, TRUE); });
    return made;
  }();
  return pool;
}

}  // namespace

TextureRef NSImage::renderHandler() const {
  double width = std::round(size_.width), height = std::round(size_.height);
  // Written as a negated range test so that NaN fails it too. A side of 0.4 rounds to 0 and gives
  // no texture.
  if (!(width >= 1 && height >= 1 && width <= largestSurfaceSide && height <= largestSurfaceSide)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  cairo_t* cr = cairo_create(surface);
  // The surface's y grows downwards, so the handler is told that it draws in a flipped space.
  drawHandler(cr, NSMakeRect(0, 0, width, height), true, NSCompositingOperation::sourceOver, 1);
  cairo_destroy(cr);
  TextureRef texture = textureOfSurface(surface);
  cairo_surface_destroy(surface);
  return texture;
}

// Finds or adds the reading for this size while holding the list's lock, then waits for the
// picture after releasing it, so a slow read does not block other users of the list.
TextureRef NSImage::fileTexture(int width, int height) const {
  if (!filePath_ || !filePixels_) return nullptr;
  std::shared_ptr<FileRead> read;
  {
    std::lock_guard lock(filePixels_->mutex);
    // A picture that failed is not read again.
    if (filePixels_->failed) return nullptr;
    auto& reads = filePixels_->reads;
    auto found = std::find_if(reads.begin(), reads.end(), [&](const auto& kept) {
      return kept->path == *filePath_ && kept->width == width && kept->height == height;
    });
    if (found != reads.end()) {
      read = *found;
      // A reading that is used again moves to the end, which leaves the longest unused at the
      // front: after sizes 16, 32, 48 and 64, drawing 16 again and then 128 drops 32.
      reads.erase(found);
    } else {
      read = std::make_shared<FileRead>(*filePath_, width, height);
      // A dropped reading that a worker still has in hand stays alive through the worker's own
      // reference.
      if (reads.size() >= FilePixels::keptSizes) reads.erase(reads.begin());
    }
    reads.push_back(read);
  }
  // If the reading is still queued behind others, this thread does it itself instead of waiting
  // for a free worker.
  read->take();
  // No lock is needed: take has returned, so the texture is final.
  if (read->texture) return read->texture;
  std::lock_guard lock(filePixels_->mutex);
  // Only the first failure is logged.
  if (!filePixels_->failed) foundation::NSLog("NSImage: cannot load " + read->path + ": " + read->failure);
  filePixels_->failed = true;
  std::erase(filePixels_->reads, read);
  return nullptr;
}

void NSImage::readFileTextureAhead(int width, int height) const {
  if (!filePath_ || !filePixels_ || width <= 0 || height <= 0) return;
  std::shared_ptr<FileRead> read;
  {
    std::lock_guard lock(filePixels_->mutex);
    // Only an image not read yet: what was read is drawn again, or read
    // anew at the size it is drawn at.
    if (filePixels_->failed || !filePixels_->reads.empty()) return;
    read = std::make_shared<FileRead>(*filePath_, width, height);
    // Listed before it is queued, so a draw at the same size finds this reading and takes it over
    // or waits for it, rather than starting a second one.
    filePixels_->reads.push_back(read);
  }
  g_thread_pool_push(fileReaders(), new std::function<void()>([read = std::move(read)] { read->run(); }), nullptr);
}

// Tries the bitmap first, then the handler, the file and the icon. Null means that there are no
// pixels to draw, and callers must expect it.
TextureRef NSImage::drawableTexture() const {
  if (auto pixels = texture()) return pixels;
  if (handler_) return renderHandler();
  int w = static_cast<int>(std::lround(size_.width)), h = static_cast<int>(std::lround(size_.height));
  // An image made from a file starts with size 0 by 0, which makes the read use the picture's own
  // size.
  if (filePath_) return fileTexture(w, h);
  if (iconName_) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    // The theme is asked for a square icon of the longer side, and the file found is then rendered
    // at the exact size: 16 by 24 looks up 24 and is read as 16 by 24.
    GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_for_display(display), iconName_->c_str(),
                                                        nullptr, std::max(w, h), 1, GTK_TEXT_DIR_NONE,
                                                        GtkIconLookupFlags(0));
    GFile* file = icon ? gtk_icon_paintable_get_file(icon) : nullptr;
    // An icon that is not backed by a local file has no path, and the result is null without a log
    // line.
    char* path = file ? g_file_get_path(file) : nullptr;
    std::string failure;
    TextureRef texture = path ? readTexture(path, w, h, failure) : nullptr;
    if (path && !texture) foundation::NSLog("NSImage: cannot load " + std::string(path) + ": " + failure);
    g_free(path);
    if (file) g_object_unref(file);
    if (icon) g_object_unref(icon);
    return texture;
  }
  return nullptr;
}

// What lives between lockFocus and unlockFocus. It has no destructor of its own; unlockFocus
// destroys the Cairo context and surface and puts the previous drawing context back.
struct NSImage::Focus {
  cairo_surface_t* surface = nullptr;
  cairo_t* cairo = nullptr;
  std::shared_ptr<NSGraphicsContext> previous;
};

void NSImage::lockFocus() {
  // Locks do not nest: a second one changes nothing, and the first unlock ends the drawing.
  if (focus_) return;
  double width = std::round(size_.width), height = std::round(size_.height);
  auto focus = std::make_shared<Focus>();
  // There must be a surface to draw on whatever the size, so a side that is zero or not finite
  // gets one pixel and a huge one stops at Cairo's limit.
  int w = std::isfinite(width) ? static_cast<int>(std::clamp(width, 1.0, largestSurfaceSide)) : 1;
  int h = std::isfinite(height) ? static_cast<int>(std::clamp(height, 1.0, largestSurfaceSide)) : 1;
  focus->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  focus->cairo = cairo_create(focus->surface);
  // The present picture goes in first, while the context is still top-down, so later drawing adds
  // to it.
  if (TextureRef pixels = drawableTexture()) paintTexture(focus->cairo, pixels.get(), w, h);
  // Bottom-up, one pixel a point.
  cairo_translate(focus->cairo, 0, h);
  // The scale makes up for rounding: a width of 10.4 points gets 10 pixels and a factor of 10 /
  // 10.4, so the full width still fits. The lower bound avoids a division by zero for an empty
  // image.
  cairo_scale(focus->cairo, w / std::max(size_.width, 1e-9), -h / std::max(size_.height, 1e-9));
  focus->previous = NSGraphicsContext::currentContext();
  NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(focus->cairo, false));
  focus_ = std::move(focus);
}

void NSImage::unlockFocus() {
  if (!focus_) return;
  // Taking the focus out of the member lets the image be locked again later.
  auto focus = std::move(focus_);
  NSGraphicsContext::setCurrentContext(focus->previous);
  cairo_destroy(focus->cairo);
  bitmap_ = make<NSBitmapImageRep>(textureOfSurface(focus->surface));
  // The representation starts with its size in pixels; this sets it back to the image's size in
  // points.
  bitmap_->setSize(size_);
  cairo_surface_destroy(focus->surface);
  // The new bitmap holds the old picture and what was drawn over it, so the sources it came from
  // are dropped.
  iconName_.reset();
  filePath_.reset();
}

void NSImage::drawInRect(NSRect rect) const { drawInRect(rect, NSRect{}, NSCompositingOperation::sourceOver, 1); }

void NSImage::drawInRect(NSRect rect, NSRect from, NSCompositingOperation operation, CGFloat fraction) const {
  auto context = NSGraphicsContext::currentContext();
  // Asking for cgContext also ends the keeping of solid fills, which drawUpright does not do by
  // itself, so fills made later are painted above this image.
  if (!context || !context->cgContext() || rect.width() <= 0 || rect.height() <= 0) return;
  // The handler draws straight into the target context, without a texture of fixed size in
  // between.
  if (handler_ && !bitmap_) {
    drawHandler(context->cgContext(), rect, context->isFlipped(), operation, fraction);
    return;
  }
  TextureRef pixels;
  if (filePath_ && !bitmap_) {
    // A file is read at the pixel size it covers, so a scalable picture
    // stays sharp at every size and scale.
    double dw = rect.width(), dh = rect.height();
    cairo_user_to_device_distance(context->cgContext(), &dw, &dh);
    // Distances come out negative where an axis is mirrored, hence the absolute value. Rounding up
    // avoids reading fewer pixels than are covered: 15 points at a scale of 1.5 are 22.5 pixels
    // and read as 23.
    pixels = fileTexture(static_cast<int>(std::ceil(std::abs(dw))), static_cast<int>(std::ceil(std::abs(dh))));
  } else {
    pixels = drawableTexture();
  }
  if (!pixels) return;
  std::optional<NSRect> part;
  // An empty source rectangle stands for the whole image.
  if (from.width() > 0 && from.height() > 0 && size_.width > 0 && size_.height > 0) {
    // From image points (bottom-up) to texture pixels (top-down).
    double sx = gdk_texture_get_width(pixels.get()) / size_.width;
    double sy = gdk_texture_get_height(pixels.get()) / size_.height;
    // For a 32 point image with a 64 pixel texture, the lower left 16 by 16 points become x 0, y
    // (32 - 16) * 2 = 32, and 32 by 32 pixels: the lower left quarter counted from the top.
    part = NSMakeRect(from.minX() * sx, (size_.height - from.maxY()) * sy, from.width() * sx, from.height() * sy);
  }
  context->drawUpright(rect, [&](cairo_t* cr) {
    // drawUpright saves and restores Cairo's state around this, so the operator does not leak into
    // later drawing.
    cairo_set_operator(cr, cairoOperator(operation));
    paintTexture(cr, pixels.get(), rect.width(), rect.height(), part, fraction);
  });
}

std::shared_ptr<NSImage> NSImage::imageByDrawing(NSSize size) const {
  double width = std::round(size.width), height = std::round(size.height);
  // A side that is NaN, rounds to less than 1 or exceeds the limit gives an image of that size
  // without pixels, so the caller still gets an object.
  if (!(width >= 1 && height >= 1 && width <= largestSurfaceSide && height <= largestSurfaceSide)) {
    return make<NSImage>(size);
  }
  int w = static_cast<int>(width), h = static_cast<int>(height);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (TextureRef pixels = texture()) {
    cairo_t* cr = cairo_create(target);
    paintTexture(cr, pixels.get(), width, height);
    cairo_destroy(cr);
  }
  auto texture = textureOfSurface(target);
  cairo_surface_destroy(target);
  return withTexture(std::move(texture), size);
}

namespace {
// The theme icons that stand for the system's template images.
const std::map<std::string, std::string, std::less<>>& systemIconNames() {
  static const std::map<std::string, std::string, std::less<>> names = {
      {NSImageNameStopProgressFreestandingTemplate, "process-stop-symbolic"},
      {NSImageNameAddTemplate, "list-add-symbolic"},
      {NSImageNameRemoveTemplate, "list-remove-symbolic"},
      {NSImageNameGoLeftTemplate, "go-previous-symbolic"},
      {NSImageNameShareTemplate, "send-to-symbolic"},
      {NSImageNameEnterFullScreenTemplate, "view-fullscreen-symbolic"},
  };
  return names;
}
}  // namespace

// Looks in the registry first, then tries the application icon, the system names and the main
// bundle. What is found is registered by setName, so later calls return the same object and a
// change to it shows wherever it is used; copy gives one to alter. An unknown name gives null and
// is not remembered.
std::shared_ptr<NSImage> NSImage::imageNamed(const std::string& name) {
  auto& images = namedImages();
  if (auto it = images.find(name); it != images.end()) return it->second;
  if (name == NSImageNameApplicationIcon) {
    // The desktop names an application's icon after its program; a program
    // the display's icon theme has no icon for (a demo, a program run from
    // its build folder) gets the generic one, not the theme's missing-image
    // picture.
    const char* program = g_get_prgname();
    std::string iconName = "application-x-executable";
    if (program && *program) {
      GdkDisplay* display = gdk_display_get_default();
      // Without a display there is no theme to ask, so the program's name is taken unchecked.
      if (!display || gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(display), program)) iconName = program;
    }
    auto icon = withIconName(iconName, {128, 128});
    icon->setName(name);
    return icon;
  }
  if (auto it = systemIconNames().find(name); it != systemIconNames().end()) {
    auto icon = withIconName(it->second, {16, 16});
    icon->setTemplate(true);
    icon->setName(name);
    return icon;
  }
  if (auto image = foundation::Bundle::main()->imageForResource(name)) {
    image->setName(name);
    return image;
  }
  return nullptr;
}

bool NSImage::setName(const std::optional<std::string>& name) {
  auto& images = namedImages();
  if (name_) images.erase(*name_);
  name_ = name;
  // shared_from_this needs the image to be owned by a shared_ptr already, so this cannot be called
  // from a constructor. An image that held the name before is replaced in the registry.
  if (name_) images[*name_] = std::static_pointer_cast<NSImage>(shared_from_this());
  return true;
}

std::shared_ptr<NSImage> NSImage::applicationIcon() { return imageNamed(NSImageNameApplicationIcon); }

// --- NSBitmapImageRep

namespace {

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    // Subtracting the low bit from zero gives all ones when it is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Puts a "pHYs" chunk (pixels per metre) right after the PNG's header chunk,
// unless the encoder wrote one.
void addResolution(std::vector<std::uint8_t>& png, double pixelsPerPointX, double pixelsPerPointY) {
  constexpr std::size_t headerEnd = 8 + 8 + 13 + 4;  // signature, IHDR chunk
  if (png.size() < headerEnd) return;
  // Walks the chunks: each has 4 bytes of length, 4 of type, the data and 4 of checksum, hence 12
  // plus the length. The header chunk at 8 with 13 data bytes leads to 33, which is headerEnd.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                           (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
    if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                   "pHYs"))
      return;
    at += 12 + std::size_t{length};
  }
  // An inch is 72 points and 0.0254 metres, so a metre is about 2834.65 points: one pixel per
  // point is written as 2835, two as 5669.
  constexpr double pointsPerMetre = 72 / 0.0254;
  std::array<std::uint8_t, 4 + 4 + 9 + 4> chunk{};
  putBigEndian(chunk.data(), 9);
  std::copy_n("pHYs", 4, chunk.begin() + 4);
  putBigEndian(chunk.data() + 8, static_cast<std::uint32_t>(std::lround(pointsPerMetre * pixelsPerPointX)));
  putBigEndian(chunk.data() + 12, static_cast<std::uint32_t>(std::lround(pointsPerMetre * pixelsPerPointY)));
  chunk[16] = 1;  // the unit is the metre
  // A PNG checksum covers the type and the data but not the length, so it starts at byte 4 and
  // runs over 13 bytes.
  putBigEndian(chunk.data() + 17, crc32(chunk.data() + 4, 4 + 9));
  // PNG requires this chunk before the image data; directly after the header meets that whatever
  // else the encoder wrote.
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(headerEnd), chunk.begin(), chunk.end());
}

// Copies the contents and releases the caller's reference, so the GBytes must not be used
// afterwards.
foundation::Data takeBytes(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  foundation::Data result(data, size);
  g_bytes_unref(bytes);
  return result;
}

}  // namespace

NSBitmapImageRep::NSBitmapImageRep(TextureRef texture) : NSBitmapImageRep(std::vector<Frame>{{std::move(texture), 0}}, 0) {}

NSBitmapImageRep::NSBitmapImageRep(std::vector<Frame> frames, int loopCount)
    : frames_(std::move(frames)), loopCount_(loopCount) {
  size_ = NSSize{static_cast<CGFloat>(pixelsWide()), static_cast<CGFloat>(pixelsHigh())};
}

namespace {
TextureRef textureOfFrame(const gif::Frame& frame) {
  // The bytes are copied, so the decoded frame may go away. The format has straight alpha, unlike
  // the premultiplied surfaces above.
  GBytes* bytes = g_bytes_new(frame.rgba.data(), frame.rgba.size());
  auto texture = adoptTexture(gdk_memory_texture_new(frame.width, frame.height, GDK_MEMORY_R8G8B8A8, bytes,
                                                     static_cast<gsize>(frame.bytesPerRow)));
  g_bytes_unref(bytes);
  return texture;
}
}  // namespace

std::shared_ptr<NSBitmapImageRep> NSBitmapImageRep::imageRepWithData(const foundation::Data& data) {
  // GIF goes through its own decoder to keep all frames, their durations and the loop count; other
  // formats give a single texture.
  if (gif::looksLikeGIF(data.span())) {
    std::string error;
    auto animation = gif::decode(data.span(), &error);
    if (!animation) {
      foundation::NSLog("NSBitmapImageRep: unreadable GIF: " + error);
      return nullptr;
    }
    std::vector<Frame> frames;
    for (const auto& frame : animation->frames) frames.push_back({textureOfFrame(frame), frame.duration});
    return make<NSBitmapImageRep>(std::move(frames), animation->loopCount);
  }
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  GError* error = nullptr;
  GdkTexture* texture = gdk_texture_new_from_bytes(bytes, &error);
  g_bytes_unref(bytes);
  if (!texture) {
    g_clear_error(&error);
    return nullptr;
  }
  return make<NSBitmapImageRep>(adoptTexture(texture));
}

TextureRef NSBitmapImageRep::texture() const { return current_ < frames_.size() ? frames_[current_].texture : nullptr; }

int NSBitmapImageRep::pixelsWide() const {
  // The size comes from the first frame that has a texture, not from the current one; without such
  // a frame it is 0.
  for (const auto& frame : frames_) {
    if (frame.texture) return gdk_texture_get_width(frame.texture.get());
  }
  return 0;
}

int NSBitmapImageRep::pixelsHigh() const {
  for (const auto& frame : frames_) {
    if (frame.texture) return gdk_texture_get_height(frame.texture.get());
  }
  return 0;
}

std::optional<std::vector<std::uint8_t>> NSBitmapImageRep::bitmapData() const {
  TextureRef pixels = texture();
  if (!pixels) return std::nullopt;
  int w = gdk_texture_get_width(pixels.get()), h = gdk_texture_get_height(pixels.get());
  std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 4);
  // GDK 4.8 downloads premultiplied BGRA only; we hand out straight RGBA.
  gdk_texture_download(pixels.get(), bytes.data(), std::size_t(w) * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint8_t b = bytes[i], g = bytes[i + 1], r = bytes[i + 2], a = bytes[i + 3];
    // Undoes the premultiplication with rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128 =
    // 128. Alpha 0 gives 0 instead of dividing by zero, and the cap handles a component larger
    // than its alpha.
    auto straight = [a](std::uint8_t c) { return a ? static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a)) : std::uint8_t{0}; };
    bytes[i] = straight(r), bytes[i + 1] = straight(g), bytes[i + 2] = straight(b), bytes[i + 3] = a;
  }
  return bytes;
}

foundation::AnyValue NSBitmapImageRep::valueForProperty(const std::string& property) const {
  if (property == NSImageFrameCount) return static_cast<int>(frames_.size());
  if (property == NSImageCurrentFrame) return static_cast<int>(current_);
  if (property == NSImageCurrentFrameDuration) return current_ < frames_.size() ? frames_[current_].duration : 0.0;
  if (property == NSImageLoopCount) return loopCount_;
  return foundation::AnyValue();
}

void NSBitmapImageRep::setProperty(const std::string& property, const foundation::AnyValue& value) {
  if (property != NSImageCurrentFrame) return;
  // Only the current frame can be set. A value that is no integer, is negative or lies past the
  // end is ignored: with three frames, 2 is accepted and 3 changes nothing. What is drawn and
  // encoded follows this index.
  if (auto index = value.signedInteger(); index && *index >= 0 && std::size_t(*index) < frames_.size()) {
    current_ = std::size_t(*index);
  }
}

// Encodes the current frame alone, even when the representation holds an animation. Null means
// there is no texture or the type is not written here.
std::optional<foundation::Data> NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type) const {
  TextureRef pixels = texture();
  if (!pixels) return std::nullopt;
  switch (type) {
    case NSBitmapImageFileType::png: {
      foundation::Data png = takeBytes(gdk_texture_save_to_png_bytes(pixels.get()));
      // The resolution is pixels per point, so 64 pixels shown at 32 points are recorded as 2 per
      // point. An empty size would divide by zero, and the PNG then goes out as encoded.
      if (size_.width > 0 && size_.height > 0) {
        addResolution(png.mutableBytes(), pixelsWide() / size_.width, pixelsHigh() / size_.height);
      }
      return png;
    }
    case NSBitmapImageFileType::tiff:
      return takeBytes(gdk_texture_save_to_tiff_bytes(pixels.get()));
    case NSBitmapImageFileType::gif: {
      auto rgba = bitmapData();
      if (!rgba) return std::nullopt;
      return gif::encode({gif::Frame{pixelsWide(), pixelsHigh(), bytesPerRow(), std::move(*rgba), 0}}, 0);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace appkit
