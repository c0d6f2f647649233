// Strings measured and drawn without a view: wrapping in the given width,
// paragraph alignment, unhinted metrics that scale with the font, and text
// kept upright in y-up and flipped contexts.

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSStringDrawing.h"
#include "tests/support/CairoCanvas.h"

using namespace appkit;
using wendaro::testing::CairoCanvas;

namespace {

NSAttributes stringAttributes(CGFloat size, NSTextAlignment alignment = NSTextAlignment::natural) {
  auto style = make<NSParagraphStyle>();
  style->alignment = alignment;
  return {{NSFontAttributeName, NSFont::systemFontOfSize(size)}, {NSParagraphStyleAttributeName, style}};
}

// The inked columns' middle and the inked rows' extent (rows counted from
// the bottom); -1 when nothing is inked.
struct Ink {
  double middleX = -1;
  int lowestY = -1, highestY = -1;
};
Ink inkOf(const CairoCanvas& canvas) {
  int minX = canvas.width(), maxX = -1;
  Ink ink;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (canvas.alphaAt(x, y) < 64) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      if (ink.lowestY < 0) ink.lowestY = y;
      ink.highestY = y;
    }
  }
  if (maxX >= 0) ink.middleX = (minX + maxX) / 2.0;
  return ink;
}

TEST(StringDrawing, BoundingRectWrapsInTheWidthAndScalesWithTheFont) {
  const std::string text = "Swift packages, curated and tracked";
  NSRect oneLine = boundingRectWithSize(text, {0, 0}, NSStringDrawingUsesLineFragmentOrigin, stringAttributes(13));
  NSRect wrapped = boundingRectWithSize(text, {100, 0}, NSStringDrawingUsesLineFragmentOrigin, stringAttributes(13));
  EXPECT_GT(oneLine.width(), 100);
  EXPECT_LE(wrapped.width(), 100);
  EXPECT_GE(wrapped.height(), 2.5 * oneLine.height());
  // A word longer than the width breaks between characters.
  NSRect longWord = boundingRectWithSize(std::string(40, 'W'), {50, 0}, 0, stringAttributes(13));
  EXPECT_LE(longWord.width(), 50);
  EXPECT_GT(longWord.height(), oneLine.height());
  // Unhinted: twice the font, twice the width (hinted widths snap to pixels).
  NSRect doubled = boundingRectWithSize(text, {0, 0}, 0, stringAttributes(26));
  EXPECT_NEAR(doubled.width(), 2 * oneLine.width(), 0.01 * oneLine.width());
}

TEST(StringDrawing, DrawInRectFollowsTheParagraphAlignment) {
  struct Case {
    NSTextAlignment alignment;
    double middle;  // of the inked columns, in a 120-wide rectangle from x 10
  };
  for (auto [alignment, middle] : {Case{NSTextAlignment::left, 10 + 10}, Case{NSTextAlignment::center, 70},
                                    Case{NSTextAlignment::right, 130 - 10}}) {
    CairoCanvas canvas(140, 40);
    drawInRect("II", NSMakeRect(10, 5, 120, 30), stringAttributes(20, alignment));
    EXPECT_NEAR(inkOf(canvas).middleX, middle, 8) << static_cast<int>(alignment);
    EXPECT_EQ(cairo_status(canvas.cairo()), CAIRO_STATUS_SUCCESS);
  }
}

TEST(StringDrawing, DrawInRectStartsAtTheTopUprightAndClips) {
  // y up: the rectangle's top is its maxY; the text's first line sits
  // there, and a "T" is widest at its top whichever way y runs.
  for (bool flipped : {false, true}) {
    CairoCanvas canvas(60, 100);
    auto context = make<NSGraphicsContext>(canvas.cairo(), flipped);
    if (flipped) {
      cairo_translate(canvas.cairo(), 0, 100);
      cairo_scale(canvas.cairo(), 1, -1);
    }
    NSGraphicsContext::setCurrentContext(context);
    NSRect rect = flipped ? NSMakeRect(0, 10, 60, 40) : NSMakeRect(0, 50, 60, 40);  // device rows 10–50 from the top
    drawInRect("T", rect, stringAttributes(24));
    Ink ink = inkOf(canvas);
    ASSERT_GE(ink.highestY, 0) << flipped;
    EXPECT_LE(ink.highestY, 89) << flipped;
    EXPECT_GE(ink.highestY, 70) << flipped;  // near the top, not at the bottom
    int topWidth = 0, lowWidth = 0;
    for (int x = 0; x < 60; ++x) {
      topWidth += canvas.alphaAt(x, ink.highestY - 1) >= 64;
      lowWidth += canvas.alphaAt(x, ink.lowestY + 1) >= 64;
    }
    EXPECT_GT(topWidth, 2 * lowWidth) << flipped;
    NSGraphicsContext::setCurrentContext(nullptr);
  }
  // Clipped to the rectangle: a long text in a short rectangle stays in it.
  CairoCanvas canvas(60, 100);
  drawInRect(std::string(80, 'W'), NSMakeRect(0, 50, 60, 20), stringAttributes(13));
  Ink ink = inkOf(canvas);
  EXPECT_GE(ink.lowestY, 50);
  EXPECT_LE(ink.highestY, 69);
  // Without a current context nothing is drawn (and nothing fails).
  NSGraphicsContext::setCurrentContext(nullptr);
  drawInRect("T", NSMakeRect(0, 0, 60, 20), stringAttributes(13));
}

}  // namespace
