#pragma once
// An image: a size in points and where its pixels come from (a theme icon
// name, an image file, or a bitmap representation of one or more frames held
// as GdkTextures), so peers can show it. Images can be registered and found
// again by name; the system's template images are theme -symbolic icons.
// Bitmap images may be made, read and encoded on any thread; drawing into an
// image (lockFocus) happens on the main thread.

#include <gdk/gdk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"

namespace appkit {

inline const std::string NSImageNameApplicationIcon = "NSApplicationIcon";
// The system's template images; each is a theme -symbolic icon.
inline const std::string NSImageNameStopProgressFreestandingTemplate = "NSStopProgressFreestandingTemplate";
inline const std::string NSImageNameAddTemplate = "NSAddTemplate";
inline const std::string NSImageNameRemoveTemplate = "NSRemoveTemplate";
inline const std::string NSImageNameGoLeftTemplate = "NSGoLeftTemplate";
inline const std::string NSImageNameShareTemplate = "NSShareTemplate";
inline const std::string NSImageNameEnterFullScreenTemplate = "NSEnterFullScreenTemplate";

// Properties of a bitmap representation (valueForProperty:): the number of
// frames (int), the frame shown and encoded (int, settable) and its duration
// in seconds (double), the animation's loop count (int, 0 for ever).
inline const std::string NSImageFrameCount = "NSImageFrameCount";
inline const std::string NSImageCurrentFrame = "NSImageCurrentFrame";
inline const std::string NSImageCurrentFrameDuration = "NSImageCurrentFrameDuration";
inline const std::string NSImageLoopCount = "NSImageLoopCount";

// How an image view or a button fits its image into its frame.
enum class NSImageScaling : int { proportionallyDown = 0, axesIndependently = 1, none = 2, proportionallyUpOrDown = 3 };

// The file types a bitmap can be encoded in.
enum class NSBitmapImageFileType { tiff, bmp, gif, jpeg, png, jpeg2000 };

// A strong reference to a texture (GdkTexture is a GObject).
using TextureRef = std::shared_ptr<GdkTexture>;
// Takes over one reference of the texture; none for null.
TextureRef adoptTexture(GdkTexture* texture);

class NSBitmapImageRep;

// One form of an image's pixels.
class NSImageRep : public NSObject {
  APPKIT_CLASS(NSImageRep, NSObject)

  // The size in points.
  NSSize size() const { return size_; }
  void setSize(NSSize size) { size_ = size; }

 protected:
  NSSize size_;
};

class NSImage : public NSObject {
  APPKIT_CLASS(NSImage, NSObject)

  NSImage() = default;
  explicit NSImage(NSSize size) : size_(size) {}
  // An image of a theme icon (e.g. "go-previous-symbolic").
  static std::shared_ptr<NSImage> withIconName(const std::string& iconName, NSSize size = {16, 16});
  // An image of a file; none when the file is missing. Its pixels are read
  // when a peer shows it.
  static std::shared_ptr<NSImage> withContentsOfFile(const std::string& path);
  // NSImage(contentsOf:): the file's picture (PNG, JPEG, TIFF and what
  // gdk-pixbuf reads) decoded now, sized in pixels; none when the file is
  // missing or is no picture. May run on any thread.
  static std::shared_ptr<NSImage> withContentsOf(const foundation::URL& url);
  // A bitmap image of the texture, `size` points large.
  static std::shared_ptr<NSImage> withTexture(TextureRef texture, NSSize size);
  // NSImage(data:): a picture file's bytes (every frame of a GIF; PNG,
  // JPEG, TIFF and what gdk-pixbuf reads), sized in pixels; none when the
  // bytes are no picture.
  static std::shared_ptr<NSImage> withData(const foundation::Data& data);
  // A new image with the same size, template flag and representations
  // (the copy has no name).
  std::shared_ptr<NSImage> copy() const;

  // The image registered under the name; the application icon for
  // NSImageNameApplicationIcon; else the main bundle's picture of that name
  // (Bundle::imageForResource), registered under it. None when nothing has
  // the name.
  static std::shared_ptr<NSImage> imageNamed(const std::string& name);
  // Registers the image under its name (none removes the name).
  bool setName(const std::optional<std::string>& name);
  const std::optional<std::string>& name() const { return name_; }

  // The icon of the running application.
  static std::shared_ptr<NSImage> applicationIcon();

  NSSize size() const { return size_; }
  void setSize(NSSize size) { size_ = size; }
  bool isTemplate() const { return template_; }
  void setTemplate(bool flag) { template_ = flag; }
  const std::optional<std::string>& iconName() const { return iconName_; }
  const std::optional<std::string>& filePath() const { return filePath_; }
  // A file image's picture read at `width` × `height` pixels (a scalable
  // picture is rendered at that size; 0 × 0 takes the file's own size).
  // None when it cannot be read: the first failure of an image logs one
  // line naming the file, later ones are silent. The pictures of the last
  // few sizes read are kept (with its copies'), so drawing it again at one
  // of them reads nothing.
  TextureRef fileTexture(int width, int height) const;
  // Starts reading a file image's picture at that size on a worker thread,
  // for a fileTexture of that size soon after (which waits for it, or reads
  // it itself when no worker has started yet); nothing once the image has
  // been read. Main thread.
  void readFileTextureAhead(int width, int height) const;

  // cgImageForProposedRect: the bitmap form of the image (its current
  // frame), or none (theme icons and unread files have none).
  TextureRef texture() const;
  // The image's representations: its bitmap, if it has one.
  std::vector<std::shared_ptr<NSImageRep>> representations() const;
  void addRepresentation(const std::shared_ptr<NSImageRep>& representation);
  // The image as a TIFF file; none without pixels.
  std::optional<foundation::Data> TIFFRepresentation() const;

  // Makes the image the current drawing context: a bitmap of its size (one
  // pixel a point), bottom-up like AppKit, with the image's own pixels
  // drawn first. unlockFocus makes that drawing the image's bitmap and
  // gives the previous context back.
  void lockFocus();
  void unlockFocus();
  // Draws the image (icons and files are loaded for it) scaled into the
  // rectangle of the current context, upright whether the context is
  // flipped or not; `from` zero means the whole image.
  void drawInRect(NSRect rect) const;
  void drawInRect(NSRect rect, NSRect from, NSCompositingOperation operation, CGFloat fraction) const;
  // A new image of the size with this image's bitmap drawn (scaled through
  // Cairo) into its whole rectangle, one pixel per point; transparent when
  // this image has no bitmap.
  std::shared_ptr<NSImage> imageByDrawing(NSSize size) const;

  // --- Defined in Graphics/NSImageDrawingHandler.cpp
  // imageWithSize:flipped:drawingHandler: — an image drawn by its handler
  // each time it is drawn, at the size and resolution it is drawn at. The
  // handler draws into the current context in the image's own coordinates
  // (0, 0, width, height; y up unless flipped) and answers whether it drew.
  using DrawingHandler = std::function<bool(NSRect)>;
  static std::shared_ptr<NSImage> withSize(NSSize size, bool flipped, DrawingHandler handler);
  bool hasDrawingHandler() const { return static_cast<bool>(handler_); }
  const DrawingHandler& drawingHandler() const { return handler_; }
  bool isFlipped() const { return flipped_; }
  // Runs the handler into `cr` with the image mapped onto `rect` of cr's
  // user space (whose y grows downwards when `yDown`), in a group of its
  // own, so its operators never reach what lies below; the group is then
  // painted by the operation and fraction, or with `maskColor` used as a
  // mask of that colour. Uses the current context when it draws into `cr`,
  // else one made for the call. Nothing for an image of size 0.
  void drawHandler(cairo_t* cr, NSRect rect, bool yDown, NSCompositingOperation operation, CGFloat fraction,
                   const std::optional<RGBAColor>& maskColor = std::nullopt) const;

  // Defined in Basalt/UI/AppKit/Extensions/NSImageExtensions.cpp
  // Not a template: the image itself. A template: a copy whose pixels are
  // painted with the drawing's fill colour (source-atop), not a template.
  std::shared_ptr<NSImage> tintedTemplateImage();
  // A new image of the size with this one drawn inside the insets.
  std::shared_ptr<NSImage> resized(NSSize size, NSEdgeInsets insets) const;
  // The first bitmap representation, or none.
  std::shared_ptr<NSBitmapImageRep> bitmapRepresentation() const;
  // The bitmap's frame count; 0 without a bitmap.
  int frameCount() const;
  // The image as a GIF file (every frame, looping for ever); none without a
  // bitmap or when a frame has no pixels.
  std::optional<foundation::Data> gifData() const;
  // The bytes to put on a pasteboard and their type identifier
  // ("com.compuserve.gif" for several frames, else "public.png").
  struct PasteboardData {
    foundation::Data data;
    std::string typeIdentifier;
  };
  std::optional<PasteboardData> pasteboardData() const;

  // Defined in app/Data/Utilities/NSImageWriting.cpp
  class WriteError : public foundation::ErrorType {
   public:
    enum class Case { saveError, couldNotDeriveCGImage, couldNotGetRepresentation };
    static WriteError saveError(foundation::Error error) { return WriteError(Case::saveError, std::move(error)); }
    static WriteError couldNotDeriveCGImage() { return WriteError(Case::couldNotDeriveCGImage, std::nullopt); }
    static WriteError couldNotGetRepresentation() { return WriteError(Case::couldNotGetRepresentation, std::nullopt); }
    Case kind() const { return kind_; }
    // The error of the failed write (saveError only).
    const std::optional<foundation::Error>& error() const { return error_; }
    // "couldNotDeriveCGImage", "saveError(<error>)"
    std::string description() const override;

   private:
    WriteError(Case kind, std::optional<foundation::Error> error) : kind_(kind), error_(std::move(error)) {}
    Case kind_;
    std::optional<foundation::Error> error_;
  };
  // Writes the image as a file of the type; throws WriteError.
  void writeImageFile(const foundation::URL& url, NSBitmapImageFileType type, foundation::Data::WritingOptions options) const;
  // The same for a file path.
  void writeImageFile(const std::string& path, NSBitmapImageFileType type, foundation::Data::WritingOptions options) const;

 private:
  NSSize size_;
  bool template_ = false;
  std::optional<std::string> name_;
  std::optional<std::string> iconName_;
  std::optional<std::string> filePath_;
  // A file image's picture last read and whether reading it failed
  // (shared by its copies).
  struct FileRead;
  struct FilePixels;
  std::shared_ptr<FilePixels> filePixels_;
  std::shared_ptr<NSBitmapImageRep> bitmap_;
  DrawingHandler handler_;
  bool flipped_ = false;
  // The handler's drawing at one pixel a point.
  TextureRef renderHandler() const;
  struct Focus;
  std::shared_ptr<Focus> focus_;
  // The pixels to draw: the bitmap, else the icon or file loaded at the
  // image's size.
  TextureRef drawableTexture() const;
};

// A bitmap that can be encoded as a file: the pixels of one or more frames,
// and its size in points (which the file records as its resolution, 72
// pixels per inch at one pixel per point). Frames share one pixel size.
class NSBitmapImageRep : public NSImageRep {
  APPKIT_CLASS(NSBitmapImageRep, NSImageRep)

  struct Frame {
    // None for a frame whose pixels are missing.
    TextureRef texture;
    double duration = 0;
  };

  explicit NSBitmapImageRep(TextureRef texture);
  NSBitmapImageRep(std::vector<Frame> frames, int loopCount);
  // imageRepWithData: the frames of a picture file; none when the bytes are
  // no picture.
  static std::shared_ptr<NSBitmapImageRep> imageRepWithData(const foundation::Data& data);

  int pixelsWide() const;
  int pixelsHigh() const;
  // Straight RGBA, 8 bits a component.
  int bitsPerPixel() const { return 32; }
  int bytesPerRow() const { return 4 * pixelsWide(); }
  // The current frame's pixels (bytesPerRow × pixelsHigh bytes); none when
  // the frame has no pixels.
  std::optional<std::vector<std::uint8_t>> bitmapData() const;
  // The current frame's texture.
  TextureRef texture() const;

  // The properties named above; nil for an unknown one.
  foundation::AnyValue valueForProperty(const std::string& property) const;
  // Only the current frame can be set (an integer within the frames).
  void setProperty(const std::string& property, const foundation::AnyValue& value);

  // The current frame encoded as a file of the type; PNG, TIFF and GIF can
  // be made, the other types give none.
  std::optional<foundation::Data> representationUsingType(NSBitmapImageFileType type) const;

 private:
  std::vector<Frame> frames_;
  std::size_t current_ = 0;
  int loopCount_ = 0;
};

}  // namespace appkit
