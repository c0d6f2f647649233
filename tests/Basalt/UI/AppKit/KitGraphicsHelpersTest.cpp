// The kit's image helpers (tinting, resizing, GIF and pasteboard data), the
// text divider's frame and line, and its pasteboard item.

#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/Text/OvDividerLine.h"
#include "Basalt/UI/AppKit/Text/OvTextDividerPBItem.h"
#include "Platform/AppKit/Graphics/GIFCodec.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSImage.h"
#include "tests/support/PixelTestSupport.h"

using namespace appkit;
using wendaro::testing::TexturePixels;

namespace {

// An image of w × h pixels filled by `fill` (bottom-up drawing).
template <class Fill>
std::shared_ptr<NSImage> paintedImage(NSSize size, Fill fill) {
  auto image = make<NSImage>(size);
  image->lockFocus();
  fill();
  image->unlockFocus();
  return image;
}

TEST(KitDivider, TakesTheFragmentLessPaddingAndDrawsItsLineAtYPlusSix) {
  NSRect frame = basalt::OvDividerLine::cellFrame(NSMakeRect(12, 40, 300, 17), 5);
  EXPECT_EQ(frame, NSMakeRect(12, 0, 290, 11));

  auto image = paintedImage({290, 11}, [] { basalt::OvDividerLine::draw(NSMakeRect(0, 0, 290, 11), NSColor(0.2, 0.4, 0.6, 1)); });
  TexturePixels pixels(image->texture().get());
  ASSERT_EQ(pixels.width(), 290);
  // The line is centred on y = 6 (bottom-up) with width 1: it covers the
  // rows 5 and 6 by half each and nothing else, across the whole width.
  for (int x : {0, 145, 289}) {
    for (int y = 0; y < 11; ++y) {
      auto p = pixels.atFromBottom(x, y);
      if (y == 5 || y == 6) {
        EXPECT_NEAR(p.alpha, 128, 2) << x << "," << y;
        EXPECT_NEAR(p.blue, 0.6 * 128, 2) << x << "," << y;
      } else {
        EXPECT_EQ(p.alpha, 0) << x << "," << y;
      }
    }
  }
}

TEST(KitDivider, PasteboardItemCopiesAsItsTypeAndAsText) {
  auto pasteboard = NSPasteboard::pasteboardWithName("test.kit.divider");
  pasteboard->clearContents();
  ASSERT_TRUE(pasteboard->writeObjects({make<basalt::OvTextDividerPBItem>()}));
  EXPECT_EQ(pasteboard->types(), (std::vector<NSPasteboardType>{"org.orvane.text.divider", NSPasteboardTypeString}));
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), "──────────");
  EXPECT_EQ(pasteboard->stringForType(basalt::textDividerPasteboardType()), "──────────");
  EXPECT_TRUE(pasteboard->readFirstObjectOfClass<basalt::OvTextDividerPBItem>());

  // Built from a value of another type the item fails; from the divider
  // type it succeeds whatever the value.
  EXPECT_FALSE(basalt::OvTextDividerPBItem::initWithPasteboardPropertyList(foundation::AnyValue("──"), NSPasteboardTypeString));
  EXPECT_TRUE(basalt::OvTextDividerPBItem::initWithPasteboardPropertyList(foundation::AnyValue(), "org.orvane.text.divider"));
  auto item = make<basalt::OvTextDividerPBItem>();
  EXPECT_EQ(item->copy(), item);
  EXPECT_TRUE(item->pasteboardPropertyListForType(NSPasteboardTypePNG).isNil());

  // Plain text alone is no divider.
  pasteboard->clearContents();
  pasteboard->setString("──────────", NSPasteboardTypeString);
  EXPECT_FALSE(pasteboard->canReadObjectOfClass<basalt::OvTextDividerPBItem>());
  EXPECT_FALSE(pasteboard->readFirstObjectOfClass<basalt::OvTextDividerPBItem>());
}

TEST(KitImages, TintingPaintsATemplatesPixelsOnly) {
  auto shape = paintedImage({10, 10}, [] {
    NSColor(0, 0, 0, 1).setFill();
    NSBezierPath::fillRect(NSMakeRect(0, 0, 5, 10));
  });
  EXPECT_EQ(shape->tintedTemplateImage(), shape);

  shape->setTemplate(true);
  auto tinted = shape->tintedTemplateImage();
  ASSERT_NE(tinted, shape);
  EXPECT_FALSE(tinted->isTemplate());
  EXPECT_TRUE(shape->isTemplate());
  TexturePixels pixels(tinted->texture().get());
  // The fill colour of the image's own drawing: black, atop the shape.
  EXPECT_EQ(pixels.atFromBottom(2, 5).alpha, 255);
  EXPECT_EQ(pixels.atFromBottom(7, 5).alpha, 0);
}

TEST(KitImages, ResizingDrawsInsideTheInsets) {
  auto red = paintedImage({8, 8}, [] {
    NSColor(1, 0, 0, 1).setFill();
    NSBezierPath::fillRect(NSMakeRect(0, 0, 8, 8));
  });
  red->setTemplate(true);
  auto resized = red->resized({32, 32}, NSEdgeInsets{2, 2, 2, 2});
  EXPECT_EQ(resized->size(), (NSSize{32, 32}));
  EXPECT_TRUE(resized->isTemplate());
  TexturePixels pixels(resized->texture().get());
  for (auto [x, y, inside] : {std::tuple{2, 2, true}, std::tuple{29, 29, true}, std::tuple{1, 16, false},
                              std::tuple{16, 30, false}, std::tuple{30, 30, false}}) {
    EXPECT_EQ(pixels.atFromBottom(x, y).alpha == 255, inside) << x << "," << y;
  }
}

TEST(KitImages, GIFAndPasteboardDataFollowTheFrames) {
  gif::Frame frame{2, 2, 8, std::vector<std::uint8_t>(16, 255), 0.5};
  auto animated = NSImage::withData(*gif::encode({frame, frame}, 0));
  ASSERT_TRUE(animated);
  EXPECT_EQ(animated->frameCount(), 2);
  auto gif = animated->gifData();
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif::decode(gif->span())->frames.size(), 2u);
  auto forPasteboard = animated->pasteboardData();
  ASSERT_TRUE(forPasteboard);
  EXPECT_EQ(forPasteboard->typeIdentifier, "com.compuserve.gif");

  // One frame: PNG for the pasteboard, a one-frame GIF.
  auto still = NSImage::withData(*gif::encode({frame}, 0));
  EXPECT_EQ(still->frameCount(), 1);
  EXPECT_TRUE(still->gifData());
  EXPECT_EQ(still->pasteboardData()->typeIdentifier, "public.png");

  // A frame without pixels: no GIF at all.
  auto broken = make<NSImage>(NSSize{2, 2});
  broken->addRepresentation(make<NSBitmapImageRep>(
      std::vector<NSBitmapImageRep::Frame>{{still->texture(), 0.1}, {nullptr, 0.1}}, 0));
  EXPECT_EQ(broken->frameCount(), 2);
  EXPECT_FALSE(broken->gifData());

  // No representations: nothing.
  auto empty = make<NSImage>(NSSize{4, 4});
  EXPECT_FALSE(empty->bitmapRepresentation());
  EXPECT_EQ(empty->frameCount(), 0);
  EXPECT_FALSE(empty->gifData());
  EXPECT_FALSE(empty->pasteboardData());
}

}  // namespace
