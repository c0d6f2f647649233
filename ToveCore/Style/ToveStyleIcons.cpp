// The style's images: drawn template images, the count badge, the pictures
// of the resources bundle and the service icons.

#include <mutex>
#include <string>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "ToveCore/Icons/IconKitDrawing.h"
#include "ToveCore/Style/ToveStyle.h"

namespace tove {

using appkit::NSColor;
using appkit::NSImage;
using appkit::NSMakeRect;
using appkit::NSRect;
using Resizing = IconMonstrStyleKit::ResizingBehavior;
using K = IconMonstrStyleKit;

const std::shared_ptr<foundation::Bundle>& toveStyleImageBundle() {
  // Fixed by the first call. A later Bundle::setToveCoreResources no longer reaches the pictures
  // read here, though the localised texts, which ask for the bundle at each lookup, do follow it.
  static const std::shared_ptr<foundation::Bundle> bundle = foundation::Bundle::toveCoreResources();
  return bundle;
}

// --- Image makers

std::shared_ptr<NSImage> makeTemplateImage(appkit::CGFloat size, appkit::NSEdgeInsets insets, appkit::NSEdgeInsets margins,
                                           std::shared_ptr<NSColor> fillColor, IconDrawing drawing) {
  // Margins enlarge the image, insets shrink the drawing. With size 24, insets of 2 and margins of
  // 3 all round, the image is 30 × 30 and the frame is 20 × 20 at (5, 5).
  appkit::NSSize imageSize{size + margins.left + margins.right, size + margins.top + margins.bottom};
  // The image is made unflipped, so y counts from the bottom edge and the bottom inset and margin
  // set the origin.
  NSRect frame = NSMakeRect(insets.left + margins.left, insets.bottom + margins.bottom, size - insets.left - insets.right,
                            size - insets.top - insets.bottom);
  auto image = NSImage::withSize(imageSize, false,
                                 [frame, fillColor = std::move(fillColor), drawing = std::move(drawing)](NSRect) {
                                   // The handler runs whenever the image is drawn, long after this
                                   // function has returned, so it owns its captures. fillColor
                                   // must not be null, as it is dereferenced here.
                                   drawing(frame, Resizing::fitProportionally, *fillColor);
                                   return true;
                                 });
  // AppKit takes only the alpha of a template image and applies its own tint.
  image->setTemplate(true);
  return image;
}

std::shared_ptr<NSImage> makeInsetTemplateImage(appkit::CGFloat xOffset, IconDrawing drawing) {
  auto black = NSColor::blackColor();
  auto image = NSImage::withSize({24, 24}, false, [xOffset, black, drawing = std::move(drawing)](NSRect rect) {
    // Unlike makeTemplateImage, the frame follows the rectangle handed in. For 24 × 24 at the
    // origin and an xOffset of 2 it is 14 × 14 at (7, 5).
    NSRect frame = NSMakeRect(rect.minX() + 5 + xOffset, rect.minY() + 5, rect.width() - 10, rect.height() - 10);
    drawing(frame, Resizing::fitProportionally, *black);
    return true;
  });
  image->setTemplate(true);
  return image;
}

namespace {

std::shared_ptr<NSImage> blackTemplate(appkit::CGFloat size, const appkit::NSEdgeInsets& insets,
                                       const appkit::NSEdgeInsets& margins, IconDrawing drawing) {
  return makeTemplateImage(size, insets, margins, NSColor::blackColor(), std::move(drawing));
}

std::shared_ptr<NSImage> template24(IconDrawing drawing) { return blackTemplate(24, {}, {}, std::move(drawing)); }

std::shared_ptr<NSImage> segmentImage(IconDrawing drawing) {
  using S = ToveStyle::Icons::SegmentIcons;
  return blackTemplate(S::iconSize, S::iconInsets(), S::margins(), std::move(drawing));
}

}  // namespace

// --- Pictures of the resources bundle

ToveStyle::NSImageRef ToveStyle::Icons::IM::read(Slot& slot, const char* resourceName) {
  // An assigned null still fills the slot, so a missing picture is not looked up again. An image
  // given through a setter, even null, also keeps the bundle from being asked.
  if (!slot) slot = toveStyleImageBundle()->imageForResource(resourceName);
  return *slot;
}

// --- Drawn images

const appkit::NSEdgeInsets& ToveStyle::Icons::SegmentIcons::iconInsets() {
  // A local static keeps the returned reference valid and is ready even for a style built during
  // static initialisation.
  static const appkit::NSEdgeInsets insets{0, 0, 0, 0};
  return insets;
}

const appkit::NSEdgeInsets& ToveStyle::Icons::SegmentIcons::margins() {
  static const appkit::NSEdgeInsets insets{0, 0, 0, 0};
  return insets;
}

ToveStyle::Icons::SegmentIcons::SegmentIcons()
    : star(segmentImage(&K::drawImStar5)),
      pin(segmentImage(&K::drawImPin2)),
      startThread(segmentImage(&K::drawImSpeechBubble6Flipped)),
      forward(segmentImage(&K::drawImArrow2)),
      addSmiley(segmentImage(&K::drawSMSmiley2Add)) {}

// star and pin use the same kit drawings as the smaller SegmentIcons, so a change to one of those
// drawings shows at both sizes.
ToveStyle::Icons::TemplateIcons::TemplateIcons()
    : info(template24(&K::drawImInfo4)),
      gear(template24(&K::drawImGear2)),
      star(template24(&K::drawImStar5)),
      starSet(template24(&K::drawImStar3)),
      user(template24(&K::drawImUserMaleThin)),
      pin(template24(&K::drawImPin2)) {}

ToveStyle::Icons::ConversationTypes::ConversationTypes()
    : channel(template24(&K::drawImHashtag1)), group(template24(&K::drawImLock1)) {}

// The count is neither capped nor shortened: 1234 is drawn as four digits and -3 with its minus
// sign.
ToveStyle::NSImageRef ToveStyle::Icons::ConversationTypes::countBadge(long long count) const {
  auto black = NSColor::blackColor();
  auto clear = NSColor::clearColor();
  auto image = NSImage::withSize({24, 24}, false, [black, clear, text = std::to_string(count)](NSRect) {
    K::drawSMRectBadge(NSMakeRect(0, 0, 24, 24), Resizing::fitProportionally, *black, *clear, text);
    // Clear digits drawn over the square would leave it blank (and the text
    // layer cannot draw a fully clear colour): the digits are cut out of the
    // square where the kit places them, so the tint's background shows
    // through them.
    auto context = appkit::NSGraphicsContext::currentContext();
    // Without a context to cut in, the square stays as the kit drew it.
    if (!context || !context->cgContext()) return true;
    // Saved and restored so that the cutting mode does not carry over into later drawing.
    appkit::NSGraphicsContext::saveGraphicsState();
    // destinationOut erases what is already there in proportion to the alpha of what is drawn
    // next, so the square must come first and the text must be opaque.
    context->setCompositingOperation(appkit::NSCompositingOperation::destinationOut);
    icons::drawCentredText(text, icons::KitFont::systemMedium22, *black, NSMakeRect(0, 0, 24, 24), 0.5);
    appkit::NSGraphicsContext::restoreGraphicsState();
    return true;
  });
  image->setTemplate(true);
  return image;
}

// --- Service icons

ToveStyle::NSImageRef ToveStyle::serviceIcon(const std::string& identifier) const {
  // Nothing is remembered here: each call asks the bundle again.
  if (identifier == "org.orvane.orv1.graphite") return toveStyleImageBundle()->imageForResource("GraphiteServiceIcon");
  if (identifier == "org.orvane.orv1.homematic") return toveStyleImageBundle()->imageForResource("HomeMaticServiceIcon");
  if (identifier == "org.orvane.orv1.slack") return toveStyleImageBundle()->imageForResource("SlackServiceIcon");
  if (identifier == "org.orvane.orv1.docker") {
    // Logged at each request, after which the caller gets null as for an unknown kind.
    basalt::globalLogger()->error("need icon for Docker account");
  } else if (identifier == "org.orvane.orv1.homekit") {
    basalt::globalLogger()->error("need icon for HomeKit account");
  }
  return nullptr;
}

}  // namespace tove
