// The shared style: its stored and computed values, the shared instance,
// the colours of light and dark views, the text fonts and their fallback.

#include <gtest/gtest.h>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSView.h"
#include "ToveCore/Style/ToveStyle.h"

namespace {

using appkit::NSAppearance;
using appkit::NSColor;
using appkit::NSFont;
using tove::ToveStyle;

// Packs a colour as 0xRRGGBB, so it can be compared with a hex literal. Alpha is left out, so two
// colours that differ only in opacity give the same number.
long long rgbOf(const std::shared_ptr<NSColor>& color) {
  auto c = color->components();
  // Rounds instead of cutting off, since a component stored as a fraction may come back slightly
  // low: 0xF6 is 246 / 255, and a product of 245.9999 must still give 246.
  auto byte = [](double v) { return static_cast<long long>(std::lround(v * 255)); };
  return (byte(c.red) << 16) | (byte(c.green) << 8) | byte(c.blue);
}

// A function, because a braced list with commas cannot be passed straight to the EXPECT_EQ macro;
// the preprocessor would split it into several arguments.
void expectInsets(appkit::NSEdgeInsets actual, appkit::NSEdgeInsets expected) { EXPECT_EQ(actual, expected); }

TEST(ToveStyleValues, EveryStoredAndComputedValue) {
  auto style = std::make_shared<ToveStyle>();
  // Several values are defined relative to the platform's sizes. With a system size of 13, for
  // example, pLarge is expected to be 15 and the sender title 14.
  const double sys = NSFont::systemFontSize(), label = NSFont::labelFontSize();
  auto sizes = style->fontSizes();
  auto system = style->system();
  auto chat = style->chatbox();
  auto conv = style->conversationHeader();
  auto timeline = style->timeline();
  auto blocks = style->blockStyles();
  // This copy is kept for the whole test and compared further down with a second read of the same
  // group.
  auto bars = style->iconBars();
  struct Case {
    const char* name;
    double actual, expected;
  } cases[] = {
      {"fontSizes.h1", sizes.h1, 48},
      {"fontSizes.h2", sizes.h2, sys},
      {"fontSizes.p", sizes.p, sys},
      {"fontSizes.pLarge", sizes.pLarge, sys + 2},
      {"system.titlebarHeight", system.titlebarHeight, 24},
      {"system.windowBarButtonsWidthPadded", system.windowBarButtonsWidthPadded, 68},
      {"blockStyles.headerBodySpacing", blocks.headerBodySpacing, label},
      {"blockStyles.buttonSpacing", blocks.buttonSpacing, appkit::NSView::standardSpacing()},
      {"blockStyles.textWindowInset", blocks.textWindowInset, 20},
      {"chatbox.radius", chat.radius, 10},
      {"chatbox.borderWidth", chat.borderWidth, 1},
      {"conversationHeader.topicMinWidth", conv.topicMinWidth, 120},
      {"conversationHeader.searchMinWidth", conv.searchMinWidth, 120},
      {"conversationHeader.itemBarIconSize", conv.itemBarIconSize, label + 8},
      {"conversationHeader.toolbarMultiplier", conv.toolbarMultiplier, 5},
      {"conversationHeader.searchAlignMagic", conv.searchAlignMagic, -3},
      {"conversationHeader.toolbarSpacing", conv.toolbarSpacing, 8},
      {"conversationHeader.itemBarSpacing", conv.itemBarSpacing, 4},
      {"timeline.rowSpacing", timeline.rowSpacing, 10},
      {"timeline.iconContentSpacing", timeline.iconContentSpacing, 8},
      {"timeline.iconSize", timeline.iconSize, 37},
      {"timeline.senderTimeSpacing", timeline.senderTimeSpacing, 4},
      {"timeline.contentItemsSpacing", timeline.contentItemsSpacing, 4},
      {"timeline.codeBorderRadius", timeline.codeBorderRadius, 4},
      {"timeline.senderTitleFont size", timeline.senderTitleFont->pointSize(), sys + 1},
      {"tableViews.accountListRowHeight", style->tableViews().accountListRowHeight, 38},
      {"iconBars.rowHeight", bars.rowHeight, 56},
      {"iconBars.vpad", bars.vpad, 5},
      {"iconBars.leftpad", bars.leftpad, 0},
      {"iconBars.lightpad", bars.lightpad, 4},
      {"iconBars.selectedItemBorderWidth", bars.selectedItemBorderWidth, 0.5},
      {"iconBars.itemHeight", bars.itemHeight(), 44},
      {"icons.cornerRadius", style->icons().cornerRadius, 8},
  };
  // Exact comparison works for these doubles: the fixed values are whole numbers or 0.5, which
  // binary stores exactly, and the others add small whole numbers to the platform's sizes.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  EXPECT_TRUE(timeline.senderTitleFont->isBold());

  // Colours get a table of their own because they are compared by their bytes, not by object or as
  // doubles.
  struct ColorCase {
    const char* name;
    std::shared_ptr<NSColor> color;
    long long rgb;
  } colours[] = {
      {"chatbox.backgroundLightColor", chat.backgroundLightColor, 0xF6F6F6},
      {"timeline.lightRowHoverColor", timeline.lightRowHoverColor, 0xF8F9F8},
      {"timeline.lightCodeBGColor", timeline.lightCodeBGColor, 0xF9F8F8},
      {"timeline.lightCodeBorderColor", timeline.lightCodeBorderColor, 0xD4D3D3},
      {"timeline.lightMentionBGColor", timeline.lightMentionBGColor, 0xFEF6D3},
      {"iconBars.selectionBarColor", bars.selectionBarColor, 0x909090},
      {"iconBars.selectedItemBorderColor", bars.selectedItemBorderColor, 0xDADADA},
      {"iconBars.itemHoverColor", bars.itemHoverColor, 0x909090},
  };
  for (const auto& c : colours) EXPECT_EQ(rgbOf(c.color), c.rgb) << c.name;
  // Named colours stay named, so they follow the appearance.
  EXPECT_TRUE(chat.borderColor->isEqualToColor(*NSColor::gridColor()));
  EXPECT_TRUE(chat.fillColor->isEqualToColor(*NSColor::textBackgroundColor()));
  EXPECT_TRUE(timeline.timeFieldColor->isEqualToColor(*NSColor::secondaryLabelColor()));

  // The four numbers are top, left, bottom and right, as in AppKit, so the chat box has 8 above
  // and below and 14 at the sides.
  expectInsets(chat.boxInset, {8, 14, 8, 14});
  expectInsets(style->topicHeader().inset, {8, 8, 8, 8});
  expectInsets(conv.inset, {1, 8, 4, 8});
  expectInsets(timeline.scrollInset, {2, 0, 0, 0});
  expectInsets(timeline.messageInset, {0, 22, 0, 16});

  // Computed groups are new on every read (their own colour objects) and
  // hold their style.
  EXPECT_NE(style->iconBars().itemHoverColor, bars.itemHoverColor);
  // Both are 0x909090, yet they must be separate objects; the check compares pointers, not colour
  // values.
  EXPECT_NE(bars.selectionBarColor, bars.itemHoverColor);
  // Pointer equality: the group refers to this very style and not to a copy or the shared
  // instance. That is also why the style is made with make_shared.
  EXPECT_EQ(style->fonts().style, style);
  EXPECT_EQ(blocks.style, style);
  EXPECT_EQ(style->fonts().textFontName, "Helvetica Neue");
}

TEST(ToveStyleValues, SharedIsOneInstanceNewOnesAreEqual) {
  const auto& shared = ToveStyle::shared();
  // Stops the test here when there is no instance, as the checks below dereference it.
  ASSERT_TRUE(shared);
  EXPECT_EQ(ToveStyle::shared().get(), shared.get());
  auto other = std::make_shared<ToveStyle>();
  EXPECT_NE(other.get(), shared.get());
  // Equal values from different objects: the groups depend on the class's constants and the
  // platform, not on which instance is asked.
  EXPECT_EQ(other->fontSizes().h1, shared->fontSizes().h1);
  EXPECT_EQ(other->system().windowBarButtonsWidthPadded, shared->system().windowBarButtonsWidthPadded);
  EXPECT_EQ(other->tableViews().accountListRowHeight, shared->tableViews().accountListRowHeight);
  // Each instance has its own colour and image objects.
  EXPECT_NE(other->chatbox().backgroundLightColor, shared->chatbox().backgroundLightColor);
  EXPECT_NE(other->icons().templates.gear, shared->icons().templates.gear);
}

// Gives the view an appearance of its own, so what a test reads from it does not depend on the
// application or the current appearance.
std::shared_ptr<appkit::NSView> viewWithAppearance(const std::string& name) {
  auto view = appkit::make<appkit::NSView>(appkit::NSMakeRect(0, 0, 10, 10));
  view->setAppearance(NSAppearance::named(name));
  return view;
}

TEST(ToveStyleColours, FollowTheViewsAppearance) {
  auto style = std::make_shared<ToveStyle>();
  auto light = viewWithAppearance(appkit::NSAppearanceNameAqua);
  auto dark = viewWithAppearance(appkit::NSAppearanceNameDarkAqua);
  auto chat = style->chatbox();
  auto timeline = style->timeline();
  // In light views the method hands back the stored colour object itself, so pointers are
  // compared. The dark results are separate objects and are compared by value, here and below.
  EXPECT_EQ(chat.backgroundColor(*light), chat.backgroundLightColor);
  EXPECT_TRUE(chat.backgroundColor(*dark)->isEqualToColor(*NSColor::windowBackgroundColor()));
  EXPECT_EQ(timeline.rowHoverColor(*light), timeline.lightRowHoverColor);
  EXPECT_TRUE(timeline.rowHoverColor(*dark)->isEqualToColor(*NSColor::unemphasizedSelectedTextBackgroundColor()));
  EXPECT_EQ(timeline.codeBGColor(*light), timeline.lightCodeBGColor);
  // The one dark colour among these groups' backgrounds and borders that is a fixed grey; the
  // others are named platform colours.
  EXPECT_EQ(rgbOf(timeline.codeBGColor(*dark)), 0x323232);
  EXPECT_EQ(timeline.codeBorderColor(*light), timeline.lightCodeBorderColor);
  EXPECT_TRUE(timeline.codeBorderColor(*dark)->isEqualToColor(*NSColor::highlightColor()));
  EXPECT_EQ(timeline.mentionBGColor(*light), timeline.lightMentionBGColor);
  EXPECT_TRUE(timeline.mentionBGColor(*dark)->isEqualToColor(*NSColor::unemphasizedSelectedTextBackgroundColor()));
  // Links have no stored light colour to compare with; both of their colours are named ones.
  EXPECT_TRUE(timeline.linkTextColor(*light)->isEqualToColor(*NSColor::linkColor()));
  EXPECT_TRUE(timeline.linkTextColor(*dark)->isEqualToColor(*NSColor::labelColor()));

  struct Case {
    const char* name;
    // A pointer to member function, so one loop can call the four tint methods. They take a view
    // pointer, which may be null, as the next test shows.
    std::shared_ptr<NSColor> (ToveStyle::Chatbox::*tint)(const appkit::NSView*) const;
    // Dark comes first here, although the loop checks light first. The three blues share one light
    // value, so only their dark values tell them apart.
    long long dark, light;
  } tints[] = {
      {"blue", &ToveStyle::Chatbox::blueTintColor, 0x273D63, 0xD4E6F9},
      {"mutedBlue", &ToveStyle::Chatbox::mutedBlueTintColor, 0x466086, 0xD4E6F9},
      {"brightBlue", &ToveStyle::Chatbox::brightBlueTintColor, 0x3B81F6, 0xD4E6F9},
      {"green", &ToveStyle::Chatbox::greenTintColor, 0x42746C, 0xBDF0AF},
  };
  for (const auto& c : tints) {
    // The parentheses around chat.*c.tint are required, as a call binds more tightly than the .*
    // operator.
    EXPECT_EQ(rgbOf((chat.*c.tint)(light.get())), c.light) << c.name;
    EXPECT_EQ(rgbOf((chat.*c.tint)(dark.get())), c.dark) << c.name;
  }
}

// With a null view the order is the application's own appearance, then the current one, then
// light. Each step sets the sources to different values, so the colour shows which one decided.
TEST(ToveStyleColours, WithoutAViewTheApplicationThenTheCurrentAppearanceDecides) {
  auto chat = std::make_shared<ToveStyle>()->chatbox();
  auto saved = NSAppearance::currentAppearance();
  // Puts the current appearance back from a destructor, so it happens however the test is left.
  struct Restore {
    std::shared_ptr<NSAppearance> saved;
    ~Restore() { NSAppearance::setCurrentAppearance(saved); }
  } restore{saved};

  // No application object: the current appearance, else light.
  if (!appkit::NSApplication::existing()) {
    // With neither an application nor a current appearance, the light value is the last resort.
    NSAppearance::setCurrentAppearance(nullptr);
    EXPECT_EQ(rgbOf(chat.greenTintColor(nullptr)), 0xBDF0AF);
    NSAppearance::setCurrentAppearance(NSAppearance::named(appkit::NSAppearanceNameDarkAqua));
    EXPECT_EQ(rgbOf(chat.greenTintColor(nullptr)), 0x42746C);
  }
  // The application's own appearance comes first.
  auto app = appkit::NSApplication::shared();
  // Light as current against dark on the application: the dark result can only come from the
  // application. The next pair swaps the two, to rule out a method that simply prefers dark.
  NSAppearance::setCurrentAppearance(NSAppearance::named(appkit::NSAppearanceNameAqua));
  app->setAppearance(NSAppearance::named(appkit::NSAppearanceNameDarkAqua));
  EXPECT_EQ(rgbOf(chat.mutedBlueTintColor(nullptr)), 0x466086);
  app->setAppearance(NSAppearance::named(appkit::NSAppearanceNameAqua));
  NSAppearance::setCurrentAppearance(NSAppearance::named(appkit::NSAppearanceNameDarkAqua));
  EXPECT_EQ(rgbOf(chat.mutedBlueTintColor(nullptr)), 0xD4E6F9);
  // Without its own, the current one.
  app->setAppearance(nullptr);
  EXPECT_EQ(rgbOf(chat.blueTintColor(nullptr)), 0x273D63);
}

// A style whose text family is another one.
class FamilyStyle : public ToveStyle {
 public:
  explicit FamilyStyle(std::string family) : family_(std::move(family)) {}
  Fonts fonts() const override {
    // The qualified call runs the base version; a virtual call on this object would come straight
    // back here without end. Starting from the base group leaves all but the family name
    // unchanged.
    Fonts fonts = ToveStyle::fonts();
    fonts.textFontName = family_;
    return fonts;
  }

 private:
  std::string family_;
};

TEST(ToveStyleFonts, TextFamilyAtWeightTwoWithTheLabelFontAsFallback) {
  auto style = std::make_shared<ToveStyle>();
  auto text = style->fonts().textFont();
  // The platform's family maps to the installed sans, at weight 2.
  auto mapped = NSFont::fontWithFamily("Helvetica Neue", 2, 48);
  // The font is dereferenced next, and a lookup by family can come back empty.
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(text.h1()->isEqualToFont(*mapped));
  EXPECT_EQ(text.h1()->weight(), 2);
  EXPECT_EQ(text.h2()->pointSize(), NSFont::systemFontSize());
  // Body text uses the system font and not the text family, which is why p and pLarge stay the
  // same for another family below.
  EXPECT_TRUE(text.p()->isEqualToFont(*NSFont::systemFontOfSize(NSFont::systemFontSize())));
  EXPECT_TRUE(text.pLarge()->isEqualToFont(*NSFont::systemFontOfSize(NSFont::systemFontSize() + 2)));

  // A family neither installed nor mapped: the label font of the size.
  auto missing = std::make_shared<FamilyStyle>("No Such Family Anywhere");
  EXPECT_TRUE(missing->fonts().textFont().h1()->isEqualToFont(*NSFont::labelFontOfSize(48)));
  // The fallback keeps the size of the heading asked for: 48 for h1 above, the system size here.
  EXPECT_TRUE(missing->fonts().textFont().h2()->isEqualToFont(*NSFont::labelFontOfSize(NSFont::systemFontSize())));

  // Another family changes h1 and h2 only.
  auto serif = std::make_shared<FamilyStyle>("DejaVu Serif");
  auto serifText = serif->fonts().textFont();
  // Needs DejaVu Serif to be installed; with the fallback in its place the family name would
  // differ.
  EXPECT_EQ(serifText.h1()->familyName(), "DejaVu Serif");
  EXPECT_EQ(serifText.h1()->pointSize(), 48);
  EXPECT_EQ(serifText.h2()->familyName(), "DejaVu Serif");
  EXPECT_TRUE(serifText.p()->isEqualToFont(*text.p()));
  EXPECT_TRUE(serifText.pLarge()->isEqualToFont(*text.pLarge()));
  // Shows that the default family is a different one, so the serif headings above really come from
  // the override.
  EXPECT_NE(text.h1()->familyName(), "DejaVu Serif");
}

}  // namespace
