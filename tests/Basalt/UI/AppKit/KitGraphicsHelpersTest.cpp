// The kit's image helpers (tinting, resizing, GIF and pasteboard data), the
// text divider's frame and line, and its pasteboard item.

#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/Text/OvDividerLine.h"
#include "Basalt/UI/AppKit/Text/OvDividerTextAttachment.h"
#include "Basalt/UI/AppKit/Text/OvTextDividerPBItem.h"
#include "Platform/AppKit/Graphics/GIFCodec.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/Text/NSLayoutManager.h"
#include "Platform/Foundation/UserDefaults.h"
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

TEST(KitDivider, AttachmentInTextTakesTheContainerWidthAndDrawsItsLine) {
  auto storage = make<NSTextStorage>("\uFFFC");
  storage->addAttribute(NSAttachmentAttributeName, make<basalt::OvDividerTextAttachment>(), NSRange{0, 1});
  auto manager = make<NSLayoutManager>();
  auto container = make<NSTextContainer>(NSSize{300, 0});
  manager->addTextContainer(container);
  storage->addLayoutManager(manager);
  EXPECT_EQ(manager->usedRectForTextContainer(*container).size, (NSSize{300, 11}))
      << "the divider fills the 300-point line less twice the padding of 5, 11 high";

  // Drawn in a non-flipped image the text stands upright: the line lies at
  // 6 from the frame's top, across x 5 to 295 (the padding stays empty).
  auto image = paintedImage({300, 11}, [&] { manager->drawGlyphsForGlyphRange(NSRange{0, 1}, NSPoint{0, 0}); });
  TexturePixels pixels(image->texture().get());
  NSColorComponents grid = NSColor::gridColor()->components();
  for (int x : {5, 150, 294}) {
    for (int y = 0; y < 11; ++y) {
      auto p = pixels.at(x, y);
      if (y == 5 || y == 6) {
        EXPECT_NEAR(p.alpha, 128, 2) << x << "," << y;
        EXPECT_NEAR(p.red, grid.red * 128, 2) << x << "," << y;
      } else {
        EXPECT_EQ(p.alpha, 0) << x << "," << y;
      }
    }
  }
  for (int x : {0, 4, 295, 299}) EXPECT_EQ(pixels.at(x, 6).alpha, 0) << x;
}

TEST(KitDivider, AttachmentCellCodingAndPlainText) {
  using basalt::OvDividerTextAttachment;
  auto divider = make<OvDividerTextAttachment>();
  auto cell = divider->attachmentCell();
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->className(), "OvDividerTextAttachmentCell");
  EXPECT_EQ(divider->className(), "OvDividerTextAttachment");

  // Decoding reads nothing of the archive: a fresh divider with a fresh,
  // empty cell, whatever the archive holds.
  NSCoder archive(foundation::AnyDictionary{{"NSContents", foundation::AnyValue("archived")},
                                            {"NSFileWrapper", foundation::AnyValue("x")}});
  auto decoded = make<OvDividerTextAttachment>(archive);
  ASSERT_TRUE(decoded->attachmentCell());
  EXPECT_NE(decoded->attachmentCell(), cell);
  EXPECT_TRUE(decoded->attachmentCell()->isKindOfClass(classOf<OvDividerTextAttachment::Cell>()));
  EXPECT_FALSE(decoded->contents());
  EXPECT_EQ(make<OvDividerTextAttachment::Cell>(archive)->stringValue(), "");
  EXPECT_TRUE(OvDividerTextAttachment::isEqual(decoded.get()));
  EXPECT_FALSE(OvDividerTextAttachment::isEqual(make<NSTextAttachment>().get()));

  // Copying writes the fixed divider text under both types; without a cell
  // (initWithData:ofType:) or with a cell that is no NSCell, nothing.
  for (const auto& type : divider->writableTypesForPasteboard(*NSPasteboard::pasteboardWithName("test.kit.divider"))) {
    EXPECT_EQ(divider->pasteboardPropertyListForType(type), foundation::AnyValue("──────────")) << type;
  }
  auto withData = make<OvDividerTextAttachment>(std::nullopt, std::nullopt);
  EXPECT_FALSE(withData->attachmentCell());
  EXPECT_TRUE(withData->pasteboardPropertyListForType(NSPasteboardTypeString).isNil());
  withData->setAttachmentCell(make<NSColor>());
  EXPECT_TRUE(withData->pasteboardPropertyListForType(basalt::textDividerPasteboardType()).isNil());

  // The plain-text form is the default as read at the first request.
  foundation::UserDefaults::standard()->set(foundation::AnyValue("-- 8< --"), "OvDividerPlainStringRepresentation");
  EXPECT_EQ(OvDividerTextAttachment::plainStringRepresentation(), "-- 8< --");
  foundation::UserDefaults::standard()->set(foundation::AnyValue("later"), "OvDividerPlainStringRepresentation");
  EXPECT_EQ(OvDividerTextAttachment::plainStringRepresentation(), "-- 8< --");
  foundation::UserDefaults::standard()->removeObject("OvDividerPlainStringRepresentation");

  auto shared = OvDividerTextAttachment::shared();
  EXPECT_EQ(OvDividerTextAttachment::shared(), shared);
  OvDividerTextAttachment::setShared(decoded);
  EXPECT_EQ(OvDividerTextAttachment::shared(), decoded);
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
