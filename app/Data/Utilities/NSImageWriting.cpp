// Writing images as files: the PNG writer of the snapshot store.

#include <glib.h>

#include "Platform/AppKit/NSImage.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace appkit {

// A save error shows the underlying error inside its brackets, so the path and the system's reason
// stay visible in logs.
std::string NSImage::WriteError::description() const {
  switch (kind_) {
    case Case::saveError:
      return "saveError(" + error_->description() + ")";
    case Case::couldNotDeriveCGImage:
      return "couldNotDeriveCGImage";
    case Case::couldNotGetRepresentation:
      return "couldNotGetRepresentation";
  }
  return "?";
}

void NSImage::writeImageFile(const foundation::URL& url, NSBitmapImageFileType type,
                             foundation::Data::WritingOptions options) const {
  TextureRef pixels = texture();
  // This check and the encoding below come before the file is touched, so an image that cannot be
  // encoded leaves an existing file as it was. Both errors are thrown outside the try and reach
  // the caller unwrapped.
  if (!pixels) throw WriteError::couldNotDeriveCGImage();
  NSBitmapImageRep representation(pixels);
  // The file records how many pixels make a point.
  representation.setSize(size());
  std::optional<foundation::Data> data = representation.representationUsingType(type);
  if (!data) throw WriteError::couldNotGetRepresentation();
  const std::string path = url.path();
  try {
    // Thrown inside the try, so a wrong kind of URL arrives as a saveError like a failed write
    // does.
    if (!url.isFileURL()) {
      throw wendaro::FileError(wendaro::FileError::Case::couldNotWrite, url.absoluteString(), "not a file URL");
    }
    if (options.atomic) {
      wendaro::writeFileAtomically(path, data->span());
    } else {
      GError* error = nullptr;
      // With no flags GLib promises no consistency: a failure midway can leave a partly written
      // file.
      if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(data->data()),
                                    static_cast<gssize>(data->size()), G_FILE_SET_CONTENTS_NONE, 0666, &error)) {
        // Copied before the clear, which frees the message.
        std::string reason = error->message;
        g_clear_error(&error);
        throw wendaro::FileError(wendaro::FileError::Case::couldNotWrite, path, reason);
      }
    }
  } catch (const std::exception&) {
    // Captures the exception being handled, so it has to be called within the catch.
    throw WriteError::saveError(foundation::Error::current());
  }
}

void NSImage::writeImageFile(const std::string& path, NSBitmapImageFileType type,
                             foundation::Data::WritingOptions options) const {
  writeImageFile(foundation::URL::fileURLWithPath(path, false), type, options);
}

}  // namespace appkit
