/*
 * Gathers two parallel families of static functions: one paints an icon at once, the other wraps
 * the same icon in an image that paints it later. A painting call passes the icon's native canvas
 * and the caller's frame through ResizingBehavior, which settles the rectangle the glyph is mapped
 * onto, and then fills it in the current context. An image call takes neither frame nor behaviour;
 * it keeps its colour or text, and its handler comes back to the painting side whenever the image
 * is drawn. The two families share no state declared here, so calls need no set order beyond
 * having a current graphics context when something is painted.
 */
#pragma once
// The icon kit: 116 drawings, most of them one vector glyph, drawn into the
// current graphics context fitted into any rectangle in any colour, and
// images of 112 of them that draw them anew at every size they are drawn
// at. Each drawing has a native canvas (origin lower left, y up; 24 × 24
// for most) that the frame maps onto the caller's rectangle by the resizing
// behaviour, inside a saved graphics state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSImage.h"

namespace tove {

// Every function is static and no data member is declared, so the class serves as a named scope
// and callers need no instance. The families are tied together by name alone: drawImHome7 goes
// with imageOfImHome7. Nothing in the declarations enforces that pairing, so a renamed or added
// icon has to be kept in step on both sides by hand.
class IconMonstrStyleKit {
 public:
  using NSRect = appkit::NSRect;
  using NSSize = appkit::NSSize;
  using NSColor = appkit::NSColor;
  using NSImage = appkit::NSImage;

  // How a canvas is fitted into a target rectangle.
  class ResizingBehavior {
   public:
    // The numbers are written out because they travel through rawValue and withRawValue;
    // renumbering would change the meaning of any number held outside this type. The choice
    // matters once canvas and target differ in shape: a 24 × 24 canvas in a 48 × 96 target offers
    // a ratio of 2 across and 4 up, and the value decides what is done with them. It plays no part
    // for a zero target, where apply gives back the canvas, so a zero target there stands for
    // native size and not for an empty result.
    enum Value : std::int64_t { fitProportionally = 0, fillProportionally = 1, stretchToTarget = 2, centerUnscaled = 3 };
    // Left non-explicit so that an enumerator can be passed straight to a draw method, as in
    // drawImHome7(frame, ResizingBehavior::stretchToTarget, colour), with the names qualified as
    // the scope requires. It stores its argument without a range check, because a Value is
    // expected to be one of the four enumerators already. A plain number should come in through
    // withRawValue instead: 2 gives stretchToTarget, while 4 or -1 gives an empty optional that
    // the caller must test.
    constexpr ResizingBehavior(Value value) : value_(value) {}
    // None outside 0...3.
    static std::optional<ResizingBehavior> withRawValue(std::int64_t rawValue);
    // The enum's underlying type is the same 64-bit integer, so the conversion loses nothing and
    // the number can be turned back into the behaviour: stretchToTarget gives 2, and
    // withRawValue(2) gives stretchToTarget again.
    constexpr std::int64_t rawValue() const { return value_; }
    // Gives the enumerator itself, which a switch needs, since the class declares no conversion
    // back to Value. Switching on it also lets a compiler warn when a newly added case is not
    // handled, which switching on rawValue would not.
    constexpr Value value() const { return value_; }
    // Both operands are taken by value and Value converts implicitly, so a behaviour can be
    // compared directly with an enumerator, as in behaviour == ResizingBehavior::centerUnscaled.
    // Two behaviours are equal exactly when their stored values are, as there is no other state to
    // compare.
    friend constexpr bool operator==(ResizingBehavior a, ResizingBehavior b) { return a.value_ == b.value_; }

    // The rectangle the canvas `rect` is mapped onto for the target: the
    // canvas when the target equals it or is the zero rectangle, else the
    // canvas scaled by the behaviour and centred on the target.
    NSRect apply(NSRect rect, NSRect target) const;

   private:
    // The sole state of a behaviour, set by the one declared constructor. There is no default
    // constructor, so a behaviour can't exist without a chosen value, and a caller has to pick one
    // explicitly. Being a single integer, it is cheap to pass by value, as the draw methods do.
    Value value_;
  };

  // --- Draw methods. Each draws into the current graphics context (nothing
  // without one, nor when the drawing rectangle has no area or is not
  // finite) and leaves its state as it was; drawImEmail12 alone has no frame
  // and leaves its fill colour set.
  static void drawImConnection2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // The usual parameter list is frame, behaviour, colour, with no defaults, so each caller states
  // all three. The colour comes by reference because the painting is finished when the call
  // returns and nothing has to outlive it. The image methods take a shared pointer for the
  // opposite reason.
  static void drawImControlPanel15(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCPU4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImHome7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImInfo4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImLightBulb18(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImLock4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPolice2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPowerOnOff7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImRecycling12(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImRecycling13(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImRecycling14(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImRecycling15(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImWeather8(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImWeather48(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImXMark7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImFlashlight12(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPowerOnOff5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImHelp1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCrosshair3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImDisc4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImDisc2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCube6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImArrow63(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImArrow64(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImArrow65(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImArrow66(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBrick3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBrick9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCrosshair6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImGear5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImLink1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImLink7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImWireless1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImWireless2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImWireless3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // The number at the end of a name is part of the name and not an index. The battery icons run
  // 11, 14, 3, 5, 9, 4, 6, 7, with gaps and in no sorted order, so code that picks one by charge
  // level needs its own explicit table and must not derive the method from a number.
  static void drawImBattery11(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBattery14(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBattery3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBattery5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBattery9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBattery4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBattery6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBattery7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImTrashCan2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImTrashCan16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImArrow37(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSmiley11(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSmiley10(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSmiley16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSmiley19(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSmiley4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSmiley2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImHashtag1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImLock1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSpeechBubbleCommentsThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImFavorite5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImSpeechBubble6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // A drawing of its own with the same parameters as drawImSpeechBubble6, not a mode of it. Code
  // that switches between the two has to choose the method, as no argument selects the flipped
  // form.
  static void drawImSpeechBubble6Flipped(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCircle1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImStar3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImStar5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImGear2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImUserMaleThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPin2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImUser7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // Without a frame there is no rectangle to fit into, so placing or scaling this icon is up to
  // the transform the caller has set on the context. A caller that goes on drawing should save the
  // graphics state before the call and restore it afterwards, or later fills take on this colour.
  // The shorter signature also means it can't share a function pointer type or a table with the
  // three-argument methods.
  static void drawImEmail12(const NSColor& fillColor);
  static void drawImArrow2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPictureThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImError2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawSmPictureReallyThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImDownload16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // Separate from drawImDownload16, though only the prefix differs; the Eye4 pair further down is
  // arranged in the same way. Since the parameters are identical, calling one in place of the
  // other compiles without complaint, so check the prefix when changing a call.
  static void drawSmDownload16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCat6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImFastFood10(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBadminton2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImBicycle1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImLlightBulb5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCalculator2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImFlag4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCar6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImFlower4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImTime3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImWindow14(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImShare11(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPaperPlane2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPlus2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImEye4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawSmEye4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCheckMark1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCheckMark9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImCheckMark17(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImPaperclip2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImMinus2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImText7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImText6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImText5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImText4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImText20(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImText21(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawImEdit6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // One of the four drawings with no image method; the other three are the bubbles that take a
  // stroke width. Code that needs an image of one of these has to supply its own drawing handler
  // that calls the draw method and must keep the colour and any width alive for it.
  static void drawImEdit9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // The spelling here is Trashcan, while drawImTrashCan2 and drawPmImTrashCan have a capital C.
  // The image methods follow their draw methods in this, so a case-sensitive search for one
  // spelling misses the other.
  static void drawTbImTrashcan2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawPmImPlus(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawPmImTrashCan(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // Takes two colours side by side, the fill first and the text colour second; they have the same
  // type, so swapping them still compiles. The text arrives as a string even when it shows a
  // count, which leaves formatting to the caller: a count of 7 is passed as "7", and any
  // shortening of large counts has to happen before the call.
  static void drawSMRectBadge(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor,
                              const NSColor& insetTextColor, const std::string& numTextValue);
  static void drawSMSmiley2Add(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  // Has no colour parameter, so the caller can vary just the placement and the stroke width. The
  // width sits where the other methods take their colour, as a plain double.
  static void drawPavlinBubbleGray(NSRect frame, ResizingBehavior resizing, double bubbleStrokeWidth2);
  // Takes neither colour nor stroke width, so nothing about its look varies from caller to caller.
  // That is what allows its image to be made once and shared. Adding a parameter here would break
  // that sharing, because one cached image could not stand for different arguments.
  static void drawPavlinBubbleGray24(NSRect frame, ResizingBehavior resizing);
  static void drawPavlinBubbleBW2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor, double bubbleStrokeWidth2);
  // Differs from drawPavlinBubbleBW24 by a single digit in the name and not at all in its
  // parameters, so the compiler won't catch a mix-up. The neighbours drawPavlinBubbleBW2 and
  // drawPavlinBubbleBW are told apart from these two by their extra stroke width argument.
  static void drawPavlinBubbleBW224(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawPavlinBubbleBW24(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor);
  static void drawPavlinBubbleBW(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor, double bubbleStrokeWidth2);
  // This and the next two methods take a title in place of a colour, so a caller can't tint the
  // result through the arguments. The title is borrowed for the length of the call, which makes a
  // temporary string fine here.
  static void drawEmojiImageLPad22(NSRect frame, ResizingBehavior resizing, const std::string& title);
  static void drawEmojiImage21(NSRect frame, ResizingBehavior resizing, const std::string& title);
  static void drawEmojiImageFit16(NSRect frame, ResizingBehavior resizing, const std::string& title);

  // --- Image methods: a new image on every call (the grey bubble's aside),
  // not a template, holding its arguments; its handler draws the icon into
  // the image's own fixed frame with fitProportionally.
  static std::shared_ptr<NSImage> imageOfImConnection2(std::shared_ptr<NSColor> fillColor);
  // The colour is passed as a shared pointer because the handler runs after this call has
  // returned, possibly many times, and the image must keep the colour alive until then. As each
  // call builds another image, code that shows the same icon repeatedly does better to keep the
  // result. AppKit tints template images itself, but these are not templates, so a change of
  // colour means asking for a new image. Stretching or filling is not on offer here; use the draw
  // method for that.
  static std::shared_ptr<NSImage> imageOfImControlPanel15(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCPU4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImHome7(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImInfo4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImLightBulb18(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImLock4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPolice2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPowerOnOff7(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImRecycling12(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImRecycling13(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImRecycling14(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImRecycling15(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImWeather8(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImWeather48(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImXMark7(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImFlashlight12(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPowerOnOff5(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImHelp1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCrosshair3(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImDisc4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImDisc2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCube6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImArrow63(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImArrow64(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImArrow65(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImArrow66(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBrick3(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBrick9(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCrosshair6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImGear5(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImLink1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImLink7(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImWireless1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImWireless2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImWireless3(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery11(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery14(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery3(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery5(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery9(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBattery7(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImTrashCan2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImTrashCan16(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImArrow37(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSmiley11(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSmiley10(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSmiley16(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSmiley19(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSmiley4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSmiley2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImHashtag1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImLock1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSpeechBubbleCommentsThin(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImFavorite5(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSpeechBubble6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImSpeechBubble6Flipped(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCircle1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImStar3(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImStar5(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImGear2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImUserMaleThin(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPin2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImUser7(std::shared_ptr<NSColor> fillColor);
  // Has the same form as its neighbours even though drawImEmail12 takes no frame, so callers that
  // work with images need no special case for this icon.
  static std::shared_ptr<NSImage> imageOfImEmail12(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImArrow2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPictureThin(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImError2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfSmPictureReallyThin(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImDownload16(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfSmDownload16(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCat6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImFastFood10(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBadminton2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImBicycle1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImLlightBulb5(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCalculator2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImFlag4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCar6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImFlower4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImTime3(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImWindow14(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImShare11(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPaperPlane2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPlus2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImEye4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfSmEye4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCheckMark1(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCheckMark9(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImCheckMark17(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImPaperclip2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImMinus2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImText7(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImText6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImText5(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImText4(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImText20(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImText21(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfImEdit6(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfTbImTrashcan2(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfPmImPlus(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfPmImTrashCan(std::shared_ptr<NSColor> fillColor);
  // All three arguments are held by the image, the text as its own copy, so later changes to the
  // caller's string don't show. A badge that goes from "3" to "4" therefore needs a second call
  // and a new image.
  static std::shared_ptr<NSImage> imageOfSMRectBadge(std::shared_ptr<NSColor> fillColor, std::shared_ptr<NSColor> insetTextColor,
                                                     std::string numTextValue);
  static std::shared_ptr<NSImage> imageOfSMSmiley2Add(std::shared_ptr<NSColor> fillColor);
  // The one cached image: every call gives the same object.
  static std::shared_ptr<NSImage> imageOfPavlinBubbleGray24();
  // Built anew for each call, unlike the grey bubble above, because the result depends on the
  // colour. The grey image is one object behind a pointer to non-const, so altering it through one
  // holder would alter it for all of them; an image from this method is not shared in that way.
  static std::shared_ptr<NSImage> imageOfPavlinBubbleBW224(std::shared_ptr<NSColor> fillColor);
  static std::shared_ptr<NSImage> imageOfPavlinBubbleBW24(std::shared_ptr<NSColor> fillColor);
  // The title is taken by value so that the image can own it until its handler runs; a reference
  // could be dangling by then. A caller that has finished with its string can move it in. The same
  // holds for the two methods below, and for all three a different title means a new image.
  static std::shared_ptr<NSImage> imageOfEmojiImageLPad22(std::string title);
  static std::shared_ptr<NSImage> imageOfEmojiImage21(std::string title);
  static std::shared_ptr<NSImage> imageOfEmojiImageFit16(std::string title);
};

}  // namespace tove
