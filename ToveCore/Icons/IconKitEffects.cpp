// The kit's drawings that do more than fill one glyph: the number badge,
// the smiley with a plus, the chat bubbles with their inner shadow and
// their 24-point forms, and the emoji images.

#include <algorithm>

#include "Platform/AppKit/Graphics/NSShadow.h"
#include "ToveCore/Icons/IconKitDrawing.h"

namespace tove {

using appkit::NSMakeRect;
using namespace icons;

namespace {

// The bubble tables below and the divisor 256 in drawInnerShadow both depend on this size, so they
// must change together.
constexpr NSSize kCanvas256{256, 256};

// --- The smiley with a plus; eyes, mouth and outline in the group's units.
const PathOp kSmileyLeftEye[] = {{M, {8.5, 16}},
                                 {C, {7.67, 16, 7, 15.33, 7, 14.5}},
                                 {C, {7, 13.67, 7.67, 13, 8.5, 13}},
                                 {C, {9.33, 13, 10, 13.67, 10, 14.5}},
                                 {C, {10, 15.33, 9.33, 16, 8.5, 16}},
                                 {Z, {}}};
// The left eye moved 7 units to the right: a circle of radius 1.5 around (15.5, 14.5) instead of
// (8.5, 14.5).
const PathOp kSmileyRightEye[] = {{M, {15.5, 16}},
                                  {C, {14.67, 16, 14, 15.33, 14, 14.5}},
                                  {C, {14, 13.67, 14.67, 13, 15.5, 13}},
                                  {C, {16.33, 13, 17, 13.67, 17, 14.5}},
                                  {C, {17, 15.33, 16.33, 16, 15.5, 16}},
                                  {Z, {}}};
// Mirror-symmetric about x = 12: the corners at 6.49 and 17.51, and those at 6 and 18, each add up
// to 24.
const PathOp kSmileyMouth[] = {{M, {17.51, 10.06}},
                               {C, {15.99, 8.86, 14.33, 8.13, 12, 8.13}},
                               {C, {9.67, 8.13, 8, 8.86, 6.49, 10.06}},
                               {L, {6, 9.57}},
                               {C, {7.13, 7.85, 9.2, 6, 12, 6}},
                               {C, {14.8, 6, 16.87, 7.85, 18, 9.57}},
                               {L, {17.51, 10.06}},
                               {Z, {}}};
// An arc of the circle of radius 12 around (12, 12), running clockwise from the right side through
// the bottom and left to just past the top. It has no closing step, since closing would draw a
// line across the gap.
const PathOp kSmileyOutline[] = {{M, {23.32, 15.98}},
                                 {C, {23.76, 14.74, 24, 13.4, 24, 12}},
                                 {C, {24, 5.37, 18.63, 0, 12, 0}},
                                 {C, {5.37, 0, 0, 5.37, 0, 12}},
                                 {C, {0, 18.63, 5.37, 24, 12, 24}},
                                 {C, {12.82, 24, 13.62, 23.92, 14.4, 23.76}}};
// In canvas units, not in those of the scaled face. Its centre is near (18.9, 19.4), and the
// outline's ends land at about (21.4, 15.3) and (14.0, 21.7) once scaled, so the plus sits in the
// gap.
const PathOp kSmileyPlus[] = {{M, {14.12, 20.86}}, {L, {17.48, 20.86}}, {L, {17.48, 24.24}}, {L, {20.32, 24.24}},
                              {L, {20.32, 20.86}}, {L, {23.71, 20.86}}, {L, {23.71, 18.01}}, {L, {20.32, 18.01}},
                              {L, {20.32, 14.64}}, {L, {17.48, 14.64}}, {L, {17.48, 18.01}}, {L, {14.12, 18.01}},
                              {L, {14.12, 20.86}}, {Z, {}}};

// --- The bubbles, on the 256-unit canvas.
const PathOp kBubbleTail[] = {{M, {231, 32}},
                              {C, {231, 32, 161, 37, 146, 96}},
                              {C, {131, 155, 243, 179, 211, 149}},
                              {C, {179, 119, 231, 32, 231, 32}},
                              {Z, {}}};
// The four A arcs are quarters of one ellipse centred on (129, 138.5), 98 wide and 79.5 high from
// its centre. Each ends where the next begins, so they can be stroked in separate colours and
// still form a closed ring.
const PathOp kArcA1[] = {{M, {31, 138.5}}, {C, {31, 182.41, 74.88, 218, 129, 218}}};
const PathOp kArcA2[] = {{M, {129, 218}}, {C, {183.12, 218, 227, 182.41, 227, 138.5}}};
const PathOp kArcA3[] = {{M, {227, 138.5}}, {C, {227, 94.59, 183.12, 59, 129, 59}}};
const PathOp kArcA4[] = {{M, {129, 59}}, {C, {74.88, 59, 31, 94.59, 31, 138.5}}};
// The B arcs are the A quarters pushed outwards by 6 or 7 units on each axis, which opens four
// gaps of 13 units: on the left, for example, from y = 132.5 to 145.5.
const PathOp kArcB1[] = {{M, {25, 145.5}}, {C, {25, 189.41, 68.88, 225, 123, 225}}};
const PathOp kArcB2[] = {{M, {136, 225}}, {C, {190.12, 225, 234, 189.41, 234, 145.5}}};
const PathOp kArcB3[] = {{M, {234, 132.5}}, {C, {234, 88.59, 190.12, 53, 136, 53}}};
const PathOp kArcB4[] = {{M, {123, 53}}, {C, {68.88, 53, 25, 88.59, 25, 132.5}}};
// A tail without the long root of kBubbleTail, for the bubble that has no oval to hide it. Its
// upper points lie just inside the outer edge of an 18-unit ring on the A arcs, so tail and ring
// join without a gap.
const PathOp kBubbleTailU[] = {{M, {230.98, 32.04}},
                               {C, {231, 32, 195.25, 34.55, 169.37, 57.55}},
                               {C, {184.51, 62.62, 197.92, 70.42, 208.67, 80.2}},
                               {C, {217.67, 54.29, 231, 32, 231, 32}},
                               {L, {230.98, 32.04}},
                               {Z, {}}};
// Spans x 21 to 236 and y 51 to 226. An 18-unit stroke on the A arcs reaches x 22 to 236, so the
// ring covers the oval's rim almost exactly.
constexpr NSRect kBubbleOval{{21, 51}, {215, 175}};

// The colour stays set as the context's fill colour afterwards; callers that need another one must
// set it themselves.
void fillPath(PathOps ops, const NSColor& color) {
  auto path = pathOf(ops);
  color.setFill();
  path->fill();
}

void strokePath(PathOps ops, const NSColor& color, CGFloat width) {
  auto path = pathOf(ops);
  color.setStroke();
  // The width is in the current units and scales with them: 1.5 inside the smiley's 0.83 group
  // comes out as about 1.25 canvas units.
  path->setLineWidth(width);
  path->stroke();
}

// The bubbles' shadow: dark grey, no offset, blur 7.
std::shared_ptr<appkit::NSShadow> bubbleShadow() {
  auto shadow = appkit::make<appkit::NSShadow>();
  shadow->setShadowColor(darkGrayColor());
  shadow->setShadowOffset({0, 0});
  shadow->setShadowBlurRadius(7);
  return shadow;
}

// A dark rim along the inside of the path's outline, fading towards its
// middle: the path filled through a source-out layer under an opaque copy
// of the shadow. Offset and blur are scaled by k, as the shadow is kept in
// base space while the path is drawn in canvas units.
void drawInnerShadow(NSGraphicsContext& context, const NSBezierPath& path, const appkit::NSShadow& shadow, NSRect drawingRect) {
  const NSColor& colour = *shadow.shadowColor();
  NSGraphicsContext::saveGraphicsState();
  appkit::NSRectClip(path.bounds());
  // Clears any shadow already in force, so that the outer layer does not cast one of its own when
  // it is composited.
  appkit::CGContextSetShadowWithColor(context, {0, 0}, 0, nullptr);
  // The shadow colour's alpha is applied to the finished layer, not to the shadow. A shadow of
  // alpha 0.5 would leave half of the fill standing in the middle, where an opaque one removes it
  // completely.
  appkit::CGContextSetAlpha(context, colour.alphaComponent());
  appkit::CGContextBeginTransparencyLayer(context);
  // The smaller ratio wins when the rectangle is not square. A 28 by 28 rectangle gives 28 / 256,
  // about 0.109, so the blur of 7 becomes about 0.77.
  CGFloat k = std::min(drawingRect.width() / 256, drawingRect.height() / 256);
  auto opaque = appkit::make<appkit::NSShadow>();
  opaque->setShadowColor(withAlpha(colour, 1));
  opaque->setShadowOffset({shadow.shadowOffset().width * k, shadow.shadowOffset().height * k});
  opaque->setShadowBlurRadius(shadow.shadowBlurRadius() * k);
  opaque->set();
  // Source-out keeps the fill only as far as the shadow beneath it is missing: deep inside, the
  // shadow's coverage is 1 and nothing remains; at the outline it is about a half, so about half
  // of the colour stays. Outside the path there is no fill to keep.
  appkit::CGContextSetBlendMode(context, appkit::CGBlendMode::sourceOut);
  // The inner layer makes the fill and its shadow composite together as one object with the blend
  // mode set above; that mode and shadow must therefore be set before the layer begins.
  appkit::CGContextBeginTransparencyLayer(context);
  opaque->shadowColor()->setFill();
  path.fill();
  appkit::CGContextEndTransparencyLayer(context);
  appkit::CGContextEndTransparencyLayer(context);
  NSGraphicsContext::restoreGraphicsState();
}

// The tail, the white oval with its inner shadow: the bubbles' common start.
void drawShadowedOval(NSGraphicsContext& context, NSRect drawingRect, const NSColor& tailColor) {
  // The tail goes first because its root reaches far into the oval; the white fill then covers
  // that part and leaves the tip at the lower right.
  fillPath(kBubbleTail, tailColor);
  auto oval = NSBezierPath::bezierPathWithOvalInRect(kBubbleOval);
  whiteColor()->setFill();
  oval->fill();
  drawInnerShadow(context, *oval, *bubbleShadow(), drawingRect);
}

// A 24-point form: the large bubble stretched into (o, o, s, s).
template <class DrawBubble>
void drawBubble24(CGFloat o, CGFloat s, NSRect frame, ResizingBehavior resizing, DrawBubble drawBubble) {
  inFrame(kCanvas24, frame, resizing, [&](NSGraphicsContext& context, NSRect) {
    NSGraphicsContext::saveGraphicsState();
    // Clipped before the translation, so the rectangle is given in the 24-point canvas. With o =
    // -2 and s = 28 it runs from -2 to 26, wider than the canvas on every side.
    appkit::NSRectClip(NSMakeRect(o, o, s, s));
    appkit::CGContextTranslateCTM(context, o, o);
    drawBubble(NSMakeRect(0, 0, s, s));
    NSGraphicsContext::restoreGraphicsState();
  });
}


}  // namespace

void IconMonstrStyleKit::drawSMRectBadge(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor,
                                         const NSColor& insetTextColor, const std::string& numTextValue) {
  inFrame(kCanvas24, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    auto square = NSBezierPath::bezierPathWithRoundedRect(NSMakeRect(0, 0, 24, 24), 6, 6);
    fillColor.setFill();
    square->fill();
    // Drawn after the square so that it lies on top. The text rectangle is the whole badge, so
    // longer text wraps or is clipped instead of spilling over the edge.
    drawCentredText(numTextValue, KitFont::systemMedium22, insetTextColor, NSMakeRect(0, 0, 24, 24), 0.5);
  });
}

void IconMonstrStyleKit::drawSMSmiley2Add(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  inFrame(kCanvas24, frame, resizing, [&](NSGraphicsContext& context, NSRect) {
    // The extra saved state confines the shift and scale to the face: its 24-unit circle shrinks
    // to 19.92 and runs from 2 to 21.92.
    NSGraphicsContext::saveGraphicsState();
    appkit::CGContextTranslateCTM(context, 2, 2);
    appkit::CGContextScaleCTM(context, 0.83, 0.83);
    fillPath(kSmileyLeftEye, fillColor);
    fillPath(kSmileyRightEye, fillColor);
    fillPath(kSmileyMouth, fillColor);
    // Open: the gap at the upper right stays empty for the plus.
    strokePath(kSmileyOutline, fillColor, 1.5);
    NSGraphicsContext::restoreGraphicsState();
    // Back in canvas units, and black whatever fillColor is.
    fillPath(kSmileyPlus, *blackColor());
  });
}

void IconMonstrStyleKit::drawPavlinBubbleGray(NSRect frame, ResizingBehavior resizing, double bubbleStrokeWidth2) {
  inFrame(kCanvas256, frame, resizing, [&](NSGraphicsContext& context, NSRect r) {
    auto grey467 = NSColor::withRed(0.467, 0.467, 0.467, 1);
    auto grey733 = NSColor::withRed(0.733, 0.733, 0.733, 1);
    auto grey6 = NSColor::withRed(0.6, 0.6, 0.6, 1);
    auto grey4 = NSColor::withRed(0.4, 0.4, 0.4, 1);
    drawShadowedOval(context, r, *grey467);
    // The shades run from the lightest at the upper left, clockwise, to the darkest at the lower
    // left, which is why each quarter is a stroke of its own.
    strokePath(kArcA1, *grey733, bubbleStrokeWidth2);
    strokePath(kArcA2, *grey6, bubbleStrokeWidth2);
    strokePath(kArcA3, *grey467, bubbleStrokeWidth2);
    strokePath(kArcA4, *grey4, bubbleStrokeWidth2);
    drawCentredText("K", KitFont::futuraBold100, *blackColor(), NSMakeRect(0, 18, 256, 238), 0.5);
  });
}

void IconMonstrStyleKit::drawPavlinBubbleBW2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor, double bubbleStrokeWidth2) {
  inFrame(kCanvas256, frame, resizing, [&](NSGraphicsContext& context, NSRect r) {
    // fillColor reaches the tail, the arcs and the letter; the oval stays white and its rim dark
    // grey. The oval shows through the gaps between the B arcs.
    drawShadowedOval(context, r, fillColor);
    for (PathOps arc : {PathOps(kArcB1), PathOps(kArcB2), PathOps(kArcB3), PathOps(kArcB4)})
      strokePath(arc, fillColor, bubbleStrokeWidth2);
    drawCentredText("K", KitFont::futuraBold100, fillColor, NSMakeRect(1, 32, 256, 225), 0.5);
  });
}

void IconMonstrStyleKit::drawPavlinBubbleBW(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor, double bubbleStrokeWidth2) {
  inFrame(kCanvas256, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    auto arcs = NSBezierPath::bezierPath();
    // The arcs share one colour here, so they are gathered into one path and stroked once. Each
    // table starts with its own move, so they remain four subpaths.
    for (PathOps arc : {PathOps(kArcA1), PathOps(kArcA2), PathOps(kArcA3), PathOps(kArcA4)}) appendOps(*arcs, arc);
    fillColor.setStroke();
    arcs->setLineWidth(bubbleStrokeWidth2);
    arcs->stroke();
    drawCentredText("K", KitFont::futuraBold100, fillColor, NSMakeRect(2, 29, 256, 224), 0.5);
    // No oval is painted in this form, so the inside stays transparent and the short tail is used
    // in place of kBubbleTail.
    fillPath(kBubbleTailU, fillColor);
  });
}

void IconMonstrStyleKit::drawPavlinBubbleGray24(NSRect frame, ResizingBehavior resizing) {
  // The 256-unit bubble leaves a margin around its ring, so it is drawn at 28 and shifted by -2 to
  // fill 24 points: the ring's edges at 22 and 236 land at about 0.4 and 23.8. Both canvas and
  // target are square, so stretching does not distort.
  drawBubble24(-2, 28, frame, resizing, [](NSRect r) { drawPavlinBubbleGray(r, stretchToTarget, 18); });
}

void IconMonstrStyleKit::drawPavlinBubbleBW224(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // The B arcs reach further out, 16 to 243 with their stroke, so 26 and -1 suffice: those edges
  // land at about 0.6 and 23.7.
  drawBubble24(-1, 26, frame, resizing, [&](NSRect r) { drawPavlinBubbleBW2(r, stretchToTarget, fillColor, 18); });
}

void IconMonstrStyleKit::drawPavlinBubbleBW24(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawBubble24(-2, 28, frame, resizing, [&](NSRect r) { drawPavlinBubbleBW(r, stretchToTarget, fillColor, 18); });
}

void IconMonstrStyleKit::drawEmojiImageLPad22(NSRect frame, ResizingBehavior resizing, const std::string& title) {
  inFrame({22, 22}, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    // The text box starts at x = 1 and is 21 wide, which leaves one unit free on the left;
    // otherwise the layout is that of drawEmojiImage21.
    drawCentredText(title, KitFont::emojiSystemSize, *blackColor(), NSMakeRect(1, 0, 21, 21), 2);
  });
}

void IconMonstrStyleKit::drawEmojiImage21(NSRect frame, ResizingBehavior resizing, const std::string& title) {
  inFrame({21, 21}, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    drawCentredText(title, KitFont::emojiSystemSize, *blackColor(), NSMakeRect(0, 0, 21, 21), 2);
  });
}

void IconMonstrStyleKit::drawEmojiImageFit16(NSRect frame, ResizingBehavior resizing, const std::string& title) {
  inFrame({16, 16}, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    // The font choice is the same as for the larger canvases and does not follow the box, so a
    // glyph fills more of these 16 units and is clipped where it exceeds them.
    drawCentredText(title, KitFont::emojiSystemSize, *blackColor(), NSMakeRect(0, 0, 16, 16), 2);
  });
}

// --- Their images

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfSMRectBadge(std::shared_ptr<NSColor> fillColor,
                                                                        std::shared_ptr<NSColor> insetTextColor,
                                                                        std::string numTextValue) {
  // The handler can run after this function has returned, so it captures the colour pointers and
  // the text by value. The colours are dereferenced on drawing and must not be null.
  return kitImage(kCanvas24, [fillColor, insetTextColor, numTextValue] {
    drawSMRectBadge(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor, *insetTextColor, numTextValue);
  });
}

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfSMSmiley2Add(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawSMSmiley2Add(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfPavlinBubbleGray24() {
  // Without arguments the picture never varies, so one image is made on the first call and shared;
  // a change made to it by one caller would show for the others.
  static const std::shared_ptr<NSImage> image =
      kitImage(kCanvas24, [] { drawPavlinBubbleGray24(NSMakeRect(0, 0, 24, 24), fitProportionally); });
  return image;
}

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfPavlinBubbleBW224(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawPavlinBubbleBW224(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfPavlinBubbleBW24(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawPavlinBubbleBW24(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfEmojiImageLPad22(std::string title) {
  // The rectangle equals the image size, so the canvas maps one to one and text sizes are not
  // scaled.
  return kitImage({22, 22}, [title] { drawEmojiImageLPad22(NSMakeRect(0, 0, 22, 22), fitProportionally, title); });
}

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfEmojiImage21(std::string title) {
  return kitImage({21, 21}, [title] { drawEmojiImage21(NSMakeRect(0, 0, 21, 21), fitProportionally, title); });
}

std::shared_ptr<appkit::NSImage> IconMonstrStyleKit::imageOfEmojiImageFit16(std::string title) {
  return kitImage({16, 16}, [title] { drawEmojiImageFit16(NSMakeRect(0, 0, 16, 16), fitProportionally, title); });
}

}  // namespace tove
