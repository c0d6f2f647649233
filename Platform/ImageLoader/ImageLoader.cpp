#include "Platform/ImageLoader/ImageLoader.h"

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSImage.h"

namespace wendaro::images {

void loadImage(const std::shared_ptr<appkit::NSImageView>& view, const std::optional<foundation::URL>&,
               const std::shared_ptr<appkit::NSImage>& placeholder) {
  view->setImage(placeholder);
}

void cancelImageLoad(const std::shared_ptr<appkit::NSImageView>&) {}

}  // namespace wendaro::images
