// Image tinting, resizing and encoding of the kit.

#include <cmath>

#include "Platform/AppKit/Graphics/GIFCodec.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSImage.h"

namespace appkit {

namespace {
const std::string gifTypeIdentifier = "com.compuserve.gif";
const std::string pngTypeIdentifier = "public.png";
}  // namespace

// A non-template image comes back as the same object, not a copy, so changing the result may
// change the receiver.
std::shared_ptr<NSImage> NSImage::tintedTemplateImage() {
  if (!isTemplate()) return sharedAs<NSImage>();
  auto tinted = copy();
  tinted->lockFocus();
  // Source-atop paints only where the copy already has coverage, so the transparent parts stay
  // clear and the shape survives.
  NSRectFillUsingOperation(NSMakeRect(0, 0, size().width, size().height), NSCompositingOperation::sourceAtop);
  tinted->unlockFocus();
  // A template is drawn from its alpha alone, so leaving the flag set would lose the colour just
  // filled in.
  tinted->setTemplate(false);
  return tinted;
}

std::shared_ptr<NSImage> NSImage::resized(NSSize size, NSEdgeInsets insets) const {
  auto image = make<NSImage>(size);
  image->lockFocus();
  // The insets shrink the drawn area, not the canvas: size 32 × 32 with 4 on each side draws into
  // a 24 × 24 rectangle at (4, 4). The proportions aren't kept when the two differ.
  drawInRect(NSMakeRect(insets.left, insets.bottom, size.width - insets.left - insets.right,
                        size.height - insets.top - insets.bottom));
  image->unlockFocus();
  image->setSize(size);
  image->setTemplate(isTemplate());
  return image;
}

std::shared_ptr<NSBitmapImageRep> NSImage::bitmapRepresentation() const {
  for (const auto& rep : representations()) {
    if (auto bitmap = std::dynamic_pointer_cast<NSBitmapImageRep>(rep)) return bitmap;
  }
  return nullptr;
}

// Zero stands both for no bitmap and for a bitmap that reports no frame count, so callers test for
// more than 1 to detect an animation.
int NSImage::frameCount() const {
  auto bitmap = bitmapRepresentation();
  if (!bitmap) return 0;
  auto count = bitmap->valueForProperty(NSImageFrameCount).signedInteger();
  return count ? static_cast<int>(*count) : 0;
}

std::optional<foundation::Data> NSImage::gifData() const {
  auto bitmap = bitmapRepresentation();
  if (!bitmap) return std::nullopt;
  const int count = frameCount();
  // A count of 0 also lands here, and the bitmap is then encoded as a single still picture.
  if (count <= 1) return bitmap->representationUsingType(NSBitmapImageFileType::gif);
  std::vector<gif::Frame> frames;
  for (int i = 0; i < count; ++i) {
    // The frame must be selected before its pixels and duration are read, as both are taken from
    // the bitmap's current frame.
    bitmap->setProperty(NSImageCurrentFrame, i);
    auto pixels = bitmap->bitmapData();
    // Without a frame's pixels there is no whole animation to write.
    if (!pixels) return std::nullopt;
    double duration = bitmap->valueForProperty(NSImageCurrentFrameDuration).asDouble().value_or(0);
    frames.push_back(gif::Frame{bitmap->pixelsWide(), bitmap->pixelsHigh(), bitmap->bytesPerRow(), std::move(*pixels),
                                duration});
  }
  return gif::encode(frames, 0);
}

// Tries the forms in order: GIF for an animation, PNG from the bitmap, PNG by way of TIFF. A
// failed step falls through to the next, so an animation that can't be encoded still yields a PNG
// if one can be made.
std::optional<NSImage::PasteboardData> NSImage::pasteboardData() const {
  if (representations().empty()) return std::nullopt;
  if (frameCount() > 1) {
    if (auto gif = gifData()) return PasteboardData{std::move(*gif), gifTypeIdentifier};
  }
  if (auto bitmap = bitmapRepresentation()) {
    if (auto png = bitmap->representationUsingType(NSBitmapImageFileType::png)) {
      return PasteboardData{std::move(*png), pngTypeIdentifier};
    }
  }
  // Reached without a bitmap representation, or when its PNG encoding failed; the TIFF data
  // supplies a new bitmap to encode.
  if (auto tiff = TIFFRepresentation()) {
    if (auto rep = NSBitmapImageRep::imageRepWithData(*tiff)) {
      if (auto png = rep->representationUsingType(NSBitmapImageFileType::png)) {
        return PasteboardData{std::move(*png), pngTypeIdentifier};
      }
    }
  }
  return std::nullopt;
}

}  // namespace appkit
