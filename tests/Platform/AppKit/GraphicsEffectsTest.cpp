// The graphics state's effects on Cairo: shadows kept in base space, the
// global alpha, transparency layers and their reset state, blend modes, and
// values that must never reach Cairo.

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/AppKit/Graphics/CGContext.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/Graphics/NSShadow.h"
#include "tests/support/CairoCanvas.h"

using namespace appkit;
using wendaro::testing::CairoCanvas;

namespace {

TEST(GraphicsEffects, ShadowOffsetAndBlurStayInBaseSpace) {
  CairoCanvas canvas(40, 40);
  // A later scale changes where the shape lands, not the shadow's offset.
  CGContextScaleCTM(canvas.context(), 2, 2);
  CGContextSetShadowWithColor(canvas.context(), {6, -6}, 0, NSColor::withRed(1, 0, 0, 1).get());
  NSColor::withRed(0, 0, 1, 1)->setFill();
  NSRectFill(NSMakeRect(2, 10, 5, 5));  // device (4, 20) to (14, 30)
  auto shape = canvas.at(8, 25);
  EXPECT_EQ(shape.blue, 255);
  auto shadow = canvas.at(17, 16);  // 6 right, 6 down in device pixels
  EXPECT_EQ(shadow.red, 255);
  EXPECT_EQ(shadow.alpha, 255);
  EXPECT_EQ(canvas.alphaAt(17, 28), 0);

  CairoCanvas blurred(40, 40);
  CGContextSetShadowWithColor(blurred.context(), {0, 0}, 6, NSColor::withRed(0, 0, 0, 1).get());
  NSRectFill(NSMakeRect(15, 15, 10, 10));
  EXPECT_GT(blurred.alphaAt(12, 20), 20);   // the halo reaches past the edge
  EXPECT_LT(blurred.alphaAt(12, 20), 200);  // and fades
  EXPECT_EQ(blurred.alphaAt(2, 20), 0);
  EXPECT_EQ(cairo_status(blurred.cairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GraphicsEffects, GlobalAlphaAndLayersWithTheirOwnResetState) {
  CairoCanvas canvas(20, 20);
  auto& context = canvas.context();
  CGContextSetAlpha(context, 0.5);
  NSRectFill(NSMakeRect(0, 0, 10, 20));
  EXPECT_NEAR(canvas.alphaAt(5, 5), 128, 1);

  CGContextSetShadowWithColor(context, {0, 0}, 3, NSColor::withRed(0, 0, 0, 1).get());
  CGContextSetBlendMode(context, CGBlendMode::copy);
  CGContextBeginTransparencyLayer(context);
  EXPECT_EQ(context.alpha(), 1);
  EXPECT_FALSE(context.shadow());
  EXPECT_EQ(context.compositingOperation(), NSCompositingOperation::sourceOver);
  NSGraphicsContext::saveGraphicsState();  // left open: the end drops it
  CGContextSetAlpha(context, 0.1);
  CGContextEndTransparencyLayer(context);
  EXPECT_EQ(context.alpha(), 0.5);
  EXPECT_TRUE(context.shadow());
  EXPECT_EQ(context.compositingOperation(), NSCompositingOperation::copy);
  // An end without a begin and a restore past the bottom change nothing.
  CGContextEndTransparencyLayer(context);
  NSGraphicsContext::restoreGraphicsState();
  EXPECT_EQ(cairo_status(canvas.cairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GraphicsEffects, SourceOutLayerClearsWhatLiesOutsideTheShape) {
  CairoCanvas canvas(20, 20);
  auto& context = canvas.context();
  NSRectFill(NSMakeRect(0, 0, 20, 20));
  CGContextSetBlendMode(context, CGBlendMode::sourceOut);
  CGContextBeginTransparencyLayer(context);
  NSRectFill(NSMakeRect(5, 5, 10, 10));
  CGContextEndTransparencyLayer(context);
  // Inside: the layer OUT the black below is nothing; outside: cleared too.
  EXPECT_EQ(canvas.alphaAt(10, 10), 0);
  EXPECT_EQ(canvas.alphaAt(2, 2), 0);
}

TEST(GraphicsEffects, BadValuesNeverReachCairo) {
  CairoCanvas canvas(20, 20);
  auto& context = canvas.context();
  CGContextScaleCTM(context, 0, 1);
  CGContextScaleCTM(context, NAN, 1);
  CGContextSetAlpha(context, NAN);
  CGContextSetShadowWithColor(context, {NAN, 0}, 3, NSColor::withRed(0, 0, 0, 1).get());
  EXPECT_FALSE(context.shadow());
  auto path = NSBezierPath::bezierPathWithRect(NSMakeRect(2, 2, 10, 10));
  for (CGFloat width : {-3.0, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    path->setLineWidth(width);
    path->stroke();
  }
  EXPECT_EQ(canvas.paintedCount(), 0);
  NSColor(NAN, 2, -1, 7).setFill();
  path->fill();
  auto p = canvas.at(5, 5);
  EXPECT_EQ(p.red, 0);
  EXPECT_EQ(p.green, 255);
  EXPECT_EQ(p.blue, 0);
  EXPECT_EQ(p.alpha, 255);
  EXPECT_EQ(cairo_status(canvas.cairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GraphicsEffects, HandlerImagesDrawInTheirOwnGroupAndOrientation) {
  CairoCanvas canvas(20, 20);
  NSRectFill(NSMakeRect(0, 0, 20, 20));
  // A handler that clears with copy clears only inside its own group.
  auto image = NSImage::withSize({10, 10}, false, [](NSRect) {
    NSGraphicsContext::currentContext()->setCompositingOperation(NSCompositingOperation::copy);
    NSColor::withRed(1, 0, 0, 1)->setFill();
    NSRectFill(NSMakeRect(0, 0, 10, 5));  // the lower half, y up
    return true;
  });
  image->drawInRect(NSMakeRect(0, 0, 20, 20));
  EXPECT_EQ(canvas.at(10, 5).red, 255);
  auto upper = canvas.at(10, 15);
  EXPECT_EQ(upper.alpha, 255);  // the black below is still there
  EXPECT_EQ(upper.red, 0);
  EXPECT_EQ(cairo_status(canvas.cairo()), CAIRO_STATUS_SUCCESS);
}

}  // namespace
