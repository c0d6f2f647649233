// The style's images: lazy pictures of the resources bundle, service icons
// and their log lines, drawn template images and the count badge.

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/AppKit/NSImage.h"
#include "ToveCore/Style/ToveStyle.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/ToveCore/Style/StyleTestSupport.h"
#include "tests/support/CairoCanvas.h"
#include "tests/support/TestSupport.h"

namespace {

using appkit::NSImage;
using appkit::NSMakeRect;
using appkit::NSRect;
using tove::ToveStyle;
using wendaro::testing::CairoCanvas;
using wendaro::testing::countingResources;
using wendaro::testing::RecordingLogger;

// The bundle counts lookups by name and takeLookups starts the count afresh, so each expectation
// covers only the calls since the previous take.
TEST(StylePictures, AnIMCopyLooksUpOnceAndOnlyForItself) {
  const auto& bundle = countingResources();
  auto style = std::make_shared<ToveStyle>();
  // Discards what earlier tests may have looked up, since the bundle is shared between them.
  bundle->takeLookups("IMCheckMark");

  // The found picture is remembered in this copy, so it has to be held in a variable; each new
  // call of icons() hands out a copy that has looked up nothing.
  auto im = style->icons().im;
  auto first = im.checkMark();
  ASSERT_TRUE(first);
  EXPECT_EQ(im.checkMark(), first);
  EXPECT_EQ(bundle->takeLookups("IMCheckMark"), 1);

  // The style's own slots stay not looked up: fresh copies look up again.
  auto a = style->icons().im;
  auto b = style->icons().im;
  // One lookup for each copy adds up to 2, which shows that neither copy passed its result to the
  // style or to the other.
  a.checkMark();
  b.checkMark();
  EXPECT_EQ(bundle->takeLookups("IMCheckMark"), 2);

  // A copy set to none answers none without a lookup.
  auto none = style->icons().im;
  // Setting null counts as an answer already found, which is different from a slot not yet looked
  // up.
  none.setCheckMark(nullptr);
  EXPECT_FALSE(none.checkMark());
  EXPECT_FALSE(none.checkMark());
  EXPECT_EQ(bundle->takeLookups("IMCheckMark"), 0);

  EXPECT_TRUE(im.checkFailed());
  EXPECT_TRUE(im.cloudDownload());
}

// The table covers three outcomes: a picture, no picture with an error line, and no picture in
// silence. A different case in the identifier is enough to miss, so "Slack" finds nothing and
// "HOMEKIT" logs nothing.
TEST(StylePictures, ServiceIconsMatchExactlyAndLogTheKindsWithoutIcons) {
  countingResources();
  RecordingLogger::Installed logs;
  auto style = ToveStyle::shared();
  struct Case {
    const char* identifier;
    const char* picture;  // nullptr: no image
    const char* logLine;  // nullptr: nothing logged
  } cases[] = {
      {"org.orvane.orv1.graphite", "GraphiteServiceIcon.svg", nullptr},
      {"org.orvane.orv1.homematic", "HomeMaticServiceIcon.svg", nullptr},
      {"org.orvane.orv1.slack", "SlackServiceIcon.svg", nullptr},
      {"org.orvane.orv1.docker", nullptr, "need icon for Docker account"},
      {"org.orvane.orv1.homekit", nullptr, "need icon for HomeKit account"},
      {"org.orvane.orv1.Slack", nullptr, nullptr},
      {"ORG.ORVANE.ORV1.HOMEKIT", nullptr, nullptr},
      {"org.orvane.orv1.github", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    // The second call shows that the error is logged on each request, not just the first.
    for (int call = 0; call < 2; ++call) {
      auto icon = style->serviceIcon(c.identifier);
      if (c.picture) {
        ASSERT_TRUE(icon);
        // The expected name only has to occur in the path, as the folder depends on where the
        // resources lie.
        EXPECT_NE(icon->filePath()->find(c.picture), std::string::npos);
        // A path and a lazy image: nothing decoded.
        EXPECT_FALSE(icon->texture());
      } else {
        EXPECT_FALSE(icon);
      }
      // take empties the recorder, so the counts below belong to this call alone.
      auto lines = logs.take();
      if (!c.logLine) {
        EXPECT_TRUE(lines.empty());
        // Goes on to the second call of the same case, not to the next case.
        continue;
      }
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
      EXPECT_EQ(lines[0].message, c.logLine);
      EXPECT_TRUE(lines[0].values.empty());
    }
  }
}

// Swaps the bundle under a living style. The style must go on finding pictures in the bundle it
// used first.
TEST(StylePictures, ImagesKeepTheFirstBundlePathsFollowTheSetting) {
  const auto& counting = countingResources();
  auto style = std::make_shared<ToveStyle>();
  // Has to run before the swap, as this first use ties the style to the counting bundle.
  ASSERT_TRUE(style->serviceIcon("org.orvane.orv1.slack"));
  // A bundle without pictures: a missing picture is no image and no log line.
  auto emptyFolder = wendaro::testing::testHome() / "empty-resources";
  std::filesystem::create_directories(emptyFolder);
  auto empty = foundation::Bundle::withPath(emptyFolder.string());
  // Proves that the new bundle has no such picture, so a hit below can only come from the old one.
  EXPECT_FALSE(empty->imageForResource("SlackServiceIcon"));

  foundation::Bundle::setToveCoreResources(empty);
  RecordingLogger::Installed logs;
  EXPECT_TRUE(style->serviceIcon("org.orvane.orv1.slack"));
  // This picture was not asked for before the swap, so finding it shows that the bundle itself was
  // kept and not just an image.
  auto im = style->icons().im;
  EXPECT_TRUE(im.cloudDownload());
  EXPECT_TRUE(logs.take().empty());
  // The setting is shared by the whole process, so it has to be put back for later tests. Only
  // EXPECT checks follow the swap, because a failing ASSERT would return before this line.
  foundation::Bundle::setToveCoreResources(counting);
}

// Segment images are 15 points a side, the others 24. The last entry draws nothing, yet still has
// to report a size, a template flag and a handler.
TEST(StyleDrawnImages, SizesAndTemplateFlags) {
  auto icons = std::make_shared<ToveStyle>()->icons();
  std::vector<std::pair<std::shared_ptr<NSImage>, double>> images = {
      {icons.segment.star, 15},         {icons.segment.pin, 15},       {icons.segment.startThread, 15},
      {icons.segment.forward, 15},      {icons.segment.addSmiley, 15}, {icons.templates.info, 24},
      {icons.templates.gear, 24},       {icons.templates.star, 24},    {icons.templates.starSet, 24},
      {icons.templates.user, 24},       {icons.templates.pin, 24},     {icons.conversationTypes.channel, 24},
      {icons.conversationTypes.group, 24}, {icons.conversationTypes.countBadge(3), 24},
      {tove::makeInsetTemplateImage(0, [](NSRect, auto, const auto&) {}), 24},
  };
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [image, side] = images[i];
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (appkit::NSSize{side, side}));
    EXPECT_TRUE(image->isTemplate());
    EXPECT_TRUE(image->hasDrawingHandler());
    EXPECT_FALSE(image->isFlipped());
  }
  // Every field its own image, even where the drawing is shared.
  EXPECT_NE(icons.segment.star, icons.templates.star);
  EXPECT_NE(icons.segment.pin, icons.templates.pin);
  // countBadge builds a new image on each call, even for the same count.
  EXPECT_NE(icons.conversationTypes.countBadge(3), icons.conversationTypes.countBadge(3));
}

// The recorder stands in for a drawing and keeps the frame it is given, so the arithmetic of the
// makers can be checked without pixels.
TEST(StyleDrawnImages, MakersPlaceTheDrawingWhateverRectangleTheyAreHanded) {
  std::vector<NSRect> frames;
  tove::IconDrawing record = [&frames](NSRect frame, auto resizing, const auto&) {
    EXPECT_EQ(resizing, tove::IconMonstrStyleKit::ResizingBehavior::fitProportionally);
    frames.push_back(frame);
  };
  CairoCanvas canvas(24, 24);
  auto plain = tove::makeTemplateImage(20, {1, 2, 3, 4}, {5, 6, 7, 8}, appkit::NSColor::blackColor(), record);
  // The second insets widen the square of 20: 20 + 6 + 8 = 34 across and 20 + 5 + 7 = 32 up.
  EXPECT_EQ(plain->size(), (appkit::NSSize{34, 32}));
  // A far-off, tiny rectangle; were it used, frames[0] would depend on it.
  plain->drawingHandler()(NSMakeRect(100, 100, 3, 3));
  auto inset = tove::makeInsetTemplateImage(0, record);
  inset->drawingHandler()(NSMakeRect(0, 0, 24, 24));
  auto shifted = tove::makeInsetTemplateImage(3, record);
  shifted->drawingHandler()(NSMakeRect(0, 0, 24, 24));
  // Has to be an ASSERT, as the lines below index the vector.
  ASSERT_EQ(frames.size(), 3u);
  // The origin adds the left and the bottom insets, 2 + 6 = 8 and 3 + 7 = 10. The first insets
  // shrink the square: 20 - 2 - 4 = 14 by 20 - 1 - 3 = 16.
  EXPECT_EQ(frames[0], NSMakeRect(8, 10, 14, 16));
  // A margin of 5 on each side of 24 leaves 14. The argument 3 in the next check moves x from 5 to
  // 8 and keeps the size.
  EXPECT_EQ(frames[1], NSMakeRect(5, 5, 14, 14));
  EXPECT_EQ(frames[2], NSMakeRect(8, 5, 14, 14));
}

// Pixels of the badge's handler run into a canvas, handed `rect`.
int opaqueCount(const CairoCanvas& canvas) {
  // Counts full alpha only, so blended edge pixels are left out.
  int n = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) n += canvas.at(x, y).alpha == 255;
  return n;
}

TEST(StyleCountBadge, DrawnInItsOwnSquareWhateverRectangleItIsHanded) {
  auto badge = ToveStyle::shared()->icons().conversationTypes.countBadge(7);
  CairoCanvas handed(24, 24);
  // The handler takes no canvas and draws into the one made last, so each canvas has to be created
  // just before its own call.
  badge->drawingHandler()(NSMakeRect(3, 4, 10, 6));
  CairoCanvas square(24, 24);
  badge->drawingHandler()(NSMakeRect(0, 0, 24, 24));
  EXPECT_EQ(opaqueCount(handed), opaqueCount(square));
  EXPECT_EQ(handed.at(1, 12).alpha, 255);
  // x = 22 lies far right of the handed rectangle, which ends at 13, so an opaque pixel here means
  // that the full square was drawn.
  EXPECT_EQ(handed.at(22, 12).alpha, 255);
}

TEST(StyleCountBadge, DigitsAreHolesInAnOpaqueSquare) {
  auto conversationTypes = ToveStyle::shared()->icons().conversationTypes;
  // At 4×: transparent strokes inside the square, opaque around them.
  CairoCanvas big(96, 96, 4);
  conversationTypes.countBadge(7)->drawingHandler()(NSMakeRect(0, 0, 24, 24));
  int holes = 0;
  // Pixels 24 to 71 are points 6 to 17, the middle of the badge, where clear pixels can only come
  // from the digit and not from the rounded corners.
  for (int y = 24; y < 72; ++y)
    for (int x = 24; x < 72; ++x) holes += big.at(x, y).alpha == 0;
  EXPECT_GT(holes, 40);
  // At 4 pixels a point this is point (2, 12), inside the left edge; the next check does the same
  // for the top edge.
  EXPECT_EQ(big.at(8, 48).alpha, 255);
  EXPECT_EQ(big.at(48, 8).alpha, 255);

  // Drawn on red: red through the digit and around the square's corners,
  // black on the square.
  CairoCanvas red(24, 24, 1);
  cairo_set_source_rgb(red.cairo(), 1, 0, 0);
  cairo_paint(red.cairo());
  // Goes through drawInRect and not the bare handler, because the holes must let the red below
  // show and not erase it.
  conversationTypes.countBadge(7)->drawInRect(NSMakeRect(0, 0, 24, 24));
  int redInside = 0;
  // The thresholds accept nearly pure red, so pixels blended with the black square are not
  // counted.
  for (int y = 6; y < 18; ++y)
    for (int x = 6; x < 18; ++x) redInside += red.at(x, y).red > 200 && red.at(x, y).green < 50;
  EXPECT_GT(redInside, 5);
  EXPECT_EQ(red.at(0, 0).red, 255);
  EXPECT_EQ(red.at(2, 12).red, 0);
  EXPECT_EQ(red.at(2, 12).alpha, 255);
}

TEST(StyleCountBadge, CountsAreWrittenAsGivenAndWideOnesAreClippedNotShrunk) {
  auto conversationTypes = ToveStyle::shared()->icons().conversationTypes;
  auto holesOf = [&](long long count) {
    CairoCanvas canvas(24, 24);
    conversationTypes.countBadge(count)->drawingHandler()(NSMakeRect(0, 0, 24, 24));
    int holes = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 3; x < 21; ++x) holes += canvas.at(x, y).alpha < 128;
    return holes;
  };
  // "-3" cuts more than "3"; a very long count still draws inside the square.
  EXPECT_GT(holesOf(-3), holesOf(3));
  EXPECT_GT(holesOf(1234567890123LL), 0);
  EXPECT_GT(holesOf(100), holesOf(1));
}

}  // namespace
