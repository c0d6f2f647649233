#pragma once
// An image: a size in points and where its pixels come from (a theme icon
// name, an image file, or a bitmap held as a GdkTexture), so peers can show
// it. Images can be registered and found again by name. Bitmap images are
// immutable and may be made, read and encoded on any thread.

#include <gdk/gdk.h>

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"

namespace appkit {

inline const std::string NSImageNameApplicationIcon = "NSApplicationIcon";

// The file types a bitmap can be encoded in.
enum class NSBitmapImageFileType { tiff, bmp, gif, jpeg, png, jpeg2000 };

// A strong reference to a texture (GdkTexture is a GObject).
using TextureRef = std::shared_ptr<GdkTexture>;
// Takes over one reference of the texture; none for null.
TextureRef adoptTexture(GdkTexture* texture);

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

  // The image registered under the name; the application icon for
  // NSImageNameApplicationIcon. None when nothing has the name.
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

  // cgImageForProposedRect: the bitmap form of the image, or none (theme
  // icons and unread files have none).
  const TextureRef& texture() const { return texture_; }
  // A new image of the size with this image's bitmap drawn (scaled through
  // Cairo) into its whole rectangle, one pixel per point; transparent when
  // this image has no bitmap.
  std::shared_ptr<NSImage> imageByDrawing(NSSize size) const;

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
  TextureRef texture_;
};

// A bitmap that can be encoded as a file: its pixels, and its size in points
// (which the file records as its resolution, 72 pixels per inch at one pixel
// per point).
class NSBitmapImageRep {
 public:
  explicit NSBitmapImageRep(TextureRef texture);

  NSSize size() const { return size_; }
  void setSize(NSSize size) { size_ = size; }
  int pixelsWide() const;
  int pixelsHigh() const;

  // The bitmap encoded as a file of the type; PNG and TIFF can be made, the
  // other types give none.
  std::optional<foundation::Data> representationUsingType(NSBitmapImageFileType type) const;

 private:
  TextureRef texture_;
  NSSize size_;
};

}  // namespace appkit
