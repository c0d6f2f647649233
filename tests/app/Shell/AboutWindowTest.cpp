// The About window without a display: its window settings, the frames its
// constraints give in the 540 × 240 content (a set whose rows cannot all
// hold), its texts from the bundle's information, the links behind a
// mouse-down on each line and the keys that reach them, and the keys that
// close the About and licences windows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/Bundle.h"
#include "app/Shell/InfoPanelVC.h"
#include "app/Shell/InfoPanelWC.h"
#include "app/Shell/LicenseWC.h"
#include "app/Shell/WendaroCreditsView.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/TestSupport.h"

using namespace appkit;

namespace {

// The credits view's subviews in the order it builds them.
struct CreditsParts {
  std::shared_ptr<NSTextField> title, version;
  std::shared_ptr<NSImageView> icon;
  std::shared_ptr<NSTextField> copyright, credits, footer;

  explicit CreditsParts(const NSView& view) {
    const auto& s = view.subviews();
    EXPECT_EQ(s.size(), 6u);
    if (s.size() != 6) return;
    title = std::dynamic_pointer_cast<NSTextField>(s[0]);
    version = std::dynamic_pointer_cast<NSTextField>(s[1]);
    icon = std::dynamic_pointer_cast<NSImageView>(s[2]);
    copyright = std::dynamic_pointer_cast<NSTextField>(s[3]);
    credits = std::dynamic_pointer_cast<NSTextField>(s[4]);
    footer = std::dynamic_pointer_cast<NSTextField>(s[5]);
  }
  std::vector<std::shared_ptr<NSTextField>> labels() const { return {title, version, copyright, credits, footer}; }
};

// URLs the workspace was asked to open while it lives.
struct OpenedURLs {
  std::vector<std::string> urls;
  OpenedURLs() {
    NSWorkspace::shared()->setOpenURLHookForTesting(
        [this](const foundation::URL& url) { urls.push_back(url.absoluteString()); });
  }
  ~OpenedURLs() { NSWorkspace::shared()->setOpenURLHookForTesting({}); }
};

foundation::Bundle::ApplicationInfo infoWithEntries(const std::string& name, const std::string& entries) {
  auto folder = wendaro::testing::testHome() / name;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" << entries
                                       << "</dict></plist>";
  return foundation::Bundle::ApplicationInfo(*foundation::Bundle::withPath(folder.string()));
}

TEST(AboutWindow, AFixedTitlelessWindowMovedByItsBackground) {
  auto wc = make<wendaro::InfoPanelWC>();
  auto window = wc->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title(), "About Wendaro");
  EXPECT_EQ(window->styleMask(), NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskFullSizeContentView);
  EXPECT_EQ(window->titleVisibility(), NSWindowTitleVisibility::hidden);
  EXPECT_TRUE(window->titlebarAppearsTransparent());
  EXPECT_TRUE(window->isMovableByWindowBackground());
  EXPECT_EQ(window->minSize(), (NSSize{540, 240}));
  EXPECT_TRUE(std::dynamic_pointer_cast<wendaro::InfoPanelVC>(window->contentViewController()));
}

// Rows 1, 8 and 15 of the landscape set cannot all hold in 240 points: the
// last gives way, the window keeps its size and the icon its 140 × 140.
TEST(AboutWindow, LandscapeLayoutInTheFixedContentSize) {
  testing::internal::CaptureStderr();
  auto wc = make<wendaro::InfoPanelWC>();
  auto content = wc->window()->contentView();
  content->layoutSubtreeIfNeeded();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("Unable to simultaneously satisfy constraints"), std::string::npos) << log;

  auto credits = content->requiredSubviewOfClass<wendaro::WendaroCreditsView>();
  CreditsParts parts(*credits);
  ASSERT_TRUE(parts.icon);
  const std::string tree = wendaro::testing::frameTree(*content);
  EXPECT_EQ(content->frame().size, (NSSize{540, 240})) << tree;
  EXPECT_EQ(credits->frame(), NSMakeRect(0, 0, 540, 240)) << tree;
  EXPECT_NEAR(parts.icon->frame().size.width, 140, 0.01) << tree;
  EXPECT_NEAR(parts.icon->frame().size.height, 140, 0.01) << tree;
  EXPECT_NEAR(parts.icon->frame().midX(), 540 * 0.175, 0.5) << tree;
  EXPECT_NEAR(parts.icon->frame().midY(), 120, 0.5) << tree;
  EXPECT_NEAR(parts.title->frame().origin.x, 540 * 0.35, 0.01) << tree;
  for (const auto& label : parts.labels()) {
    SCOPED_TRACE(label->stringValue());
    EXPECT_NEAR(label->frame().origin.x, 540 * 0.35, 0.01) << tree;
    EXPECT_EQ(label->alignment(), NSTextAlignment::left) << "left after setup, though title and version are made centred";
  }
  // Top down: the title 28 below the top, the version 2 under it.
  const CGFloat height = credits->bounds().size.height;
  auto top = [&](const std::shared_ptr<NSTextField>& v) { return height - v->frame().maxY(); };
  EXPECT_NEAR(top(parts.title), 28, 0.01) << tree;
  EXPECT_NEAR(top(parts.version), top(parts.title) + parts.title->frame().size.height + 2, 0.01) << tree;
  EXPECT_LE(parts.footer->frame().size.width, 540 * 0.65 + 0.01) << tree;
  // The portrait set is built but stays off.
  ASSERT_TRUE(credits->portraitConstraints() && credits->landscapeConstraints());
  EXPECT_EQ(credits->landscapeConstraints()->size(), 15u);
  EXPECT_EQ(credits->portraitConstraints()->size(), 14u);
  for (const auto& c : *credits->portraitConstraints()) EXPECT_FALSE(c->isActive());
  for (const auto& c : *credits->landscapeConstraints()) EXPECT_TRUE(c->isActive());
}

TEST(AboutWindow, TextsFromTheBundleAndTheTitleFont) {
  auto wc = make<wendaro::InfoPanelWC>();
  auto credits = wc->window()->contentView()->requiredSubviewOfClass<wendaro::WendaroCreditsView>();
  CreditsParts parts(*credits);
  ASSERT_TRUE(parts.title);
  // The test program's main bundle is the application's, as the build writes it.
  EXPECT_EQ(parts.title->stringValue(), "Wendaro");
  EXPECT_EQ(parts.version->stringValue(), "Version " WENDARO_EXPECTED_VERSION " (" WENDARO_EXPECTED_BUILD ")");
  EXPECT_NE(parts.copyright->stringValue().find("Orvane GmbH"), std::string::npos);
  EXPECT_EQ(parts.copyright->firstLinkURL(), WENDARO_HOMEPAGE_URL);
  EXPECT_EQ(credits->productLink, WENDARO_HOMEPAGE_URL);
  ASSERT_EQ(credits->creditLinks.size(), 1u);
  const auto& [linkText, linkURL] = *credits->creditLinks.begin();
  EXPECT_NE(parts.credits->stringValue().find(linkText), std::string::npos) << "the credit's name is in the credits line";
  EXPECT_EQ(parts.credits->firstLinkURL(), linkURL);
  EXPECT_EQ(parts.footer->stringValue(), "");
  // The title keeps its 48 points whichever family stands in.
  ASSERT_NE(parts.title->font(), nullptr);
  EXPECT_EQ(parts.title->font()->pointSize(), wendaro::WendaroCreditsView::FontSizes::title);
  EXPECT_EQ(parts.version->font()->pointSize(), NSFont::systemFontSize());
  EXPECT_TRUE(std::dynamic_pointer_cast<basalt::OvWinDragImageView>(parts.icon));
  EXPECT_TRUE(parts.icon->mouseDownCanMoveWindow());
  EXPECT_NE(parts.icon->image(), nullptr);
}

TEST(AboutWindow, FallbackTextsWithoutTheBundleEntries) {
  auto info = infoWithEntries("bare", "<key>CFBundleName</key><string>Bare</string>");
  auto view = make<wendaro::WendaroCreditsView>(NSMakeRect(0, 0, 540, 240), info);
  CreditsParts parts(*view);
  ASSERT_TRUE(parts.title);
  EXPECT_EQ(parts.title->stringValue(), "Bare") << "no InfoPanelName: the application's name";
  EXPECT_EQ(parts.version->stringValue(), "Version 0.42.0 (1337)");
  EXPECT_EQ(parts.copyright->stringValue(), "");
  EXPECT_EQ(parts.credits->stringValue(), "");

  auto named = make<wendaro::WendaroCreditsView>(
      NSMakeRect(0, 0, 540, 240), infoWithEntries("named", "<key>CFBundleName</key><string>Bare</string>"
                                                           "<key>InfoPanelName</key><string>Wendaro Catalog</string>"));
  EXPECT_EQ(CreditsParts(*named).title->stringValue(), "Wendaro Catalog");
}

// A mouse-down on a line opens its first link; a line without one (or with
// its link text missing from the line) opens nothing.
TEST(AboutWindow, AMouseDownOnALineOpensItsLink) {
  OpenedURLs opened;
  auto wc = make<wendaro::InfoPanelWC>();
  auto credits = wc->window()->contentView()->requiredSubviewOfClass<wendaro::WendaroCreditsView>();
  CreditsParts parts(*credits);
  ASSERT_TRUE(parts.copyright);
  parts.copyright->mouseDown(NSEvent{});
  parts.credits->mouseDown(NSEvent{});
  parts.footer->mouseDown(NSEvent{});
  parts.title->mouseDown(NSEvent{});
  EXPECT_EQ(opened.urls, (std::vector<std::string>{WENDARO_HOMEPAGE_URL, credits->creditLinks.begin()->second}));

  opened.urls.clear();
  credits->onClick(credits);  // not a text field
  EXPECT_TRUE(opened.urls.empty());

  auto info = infoWithEntries("unlinked", "<key>NSHumanReadableCopyright</key><string>© Someone Else</string>"
                                          "<key>InfoPanelCredits</key><string>Thanks to all</string>");
  for (const auto& entries : {infoWithEntries("empty", ""), info}) {
    auto view = make<wendaro::WendaroCreditsView>(NSMakeRect(0, 0, 540, 240), entries);
    CreditsParts other(*view);
    ASSERT_TRUE(other.copyright);
    EXPECT_EQ(other.copyright->firstLinkURL(), std::nullopt);
    other.copyright->mouseDown(NSEvent{});
    other.credits->mouseDown(NSEvent{});
  }
  EXPECT_TRUE(opened.urls.empty()) << opened.urls.front();
}

// The lines with a link are Tab stops read as links; Return, Enter and
// Space open the link as a click does, modified they go on. A line without
// a link takes no keyboard. The window opens with the keyboard at the first
// link, and both lines wrap before the right margin.
TEST(AboutWindow, TheLinkLinesTakeTheKeyboardAndKeepTheRightMargin) {
  OpenedURLs opened;
  auto wc = make<wendaro::InfoPanelWC>();
  wc->showWindow(nullptr);
  auto window = wc->window();
  auto content = window->contentView();
  content->layoutSubtreeIfNeeded();
  auto credits = content->requiredSubviewOfClass<wendaro::WendaroCreditsView>();
  CreditsParts parts(*credits);
  ASSERT_TRUE(parts.copyright);
  EXPECT_EQ(window->firstResponder(), parts.copyright) << "the keyboard starts at the first link";
  for (const auto& link : {parts.copyright, parts.credits}) {
    SCOPED_TRACE(link->stringValue());
    EXPECT_TRUE(link->acceptsFirstResponder());
    EXPECT_EQ(link->accessibilityRole(), NSAccessibilityLinkRole);
    EXPECT_LE(link->frame().maxX(), 540 - wendaro::WendaroCreditsView::trailingMargin + 0.01)
        << wendaro::testing::frameTree(*content);
  }
  for (const auto& plain : {parts.title, parts.version, parts.footer}) {
    EXPECT_FALSE(plain->acceptsFirstResponder()) << plain->stringValue();
    EXPECT_NE(plain->accessibilityRole(), NSAccessibilityLinkRole) << plain->stringValue();
  }
  // The copyright line is too long for its room: it wraps onto a second line.
  EXPECT_GT(parts.copyright->frame().size.height, 1.5 * parts.credits->frame().size.height)
      << wendaro::testing::frameTree(*content);

  auto press = [](NSView& view, const std::string& characters, NSEventModifierFlags flags = 0) {
    NSEvent event;
    event.type = NSEventType::keyDown;
    event.characters = event.charactersIgnoringModifiers = characters;
    event.modifierFlags = flags;
    view.keyDown(event);
  };
  const std::string product = WENDARO_HOMEPAGE_URL, credit = credits->creditLinks.begin()->second;
  press(*parts.copyright, "\r");
  press(*parts.credits, " ");
  press(*parts.copyright, "\x03");
  press(*parts.credits, "\r", NSEventModifierFlagCommand);
  press(*parts.copyright, " ", NSEventModifierFlagControl);
  press(*parts.credits, "a");
  EXPECT_EQ(opened.urls, (std::vector<std::string>{product, credit, product}));

  // Without the entries there is no link to reach.
  auto bare = make<wendaro::WendaroCreditsView>(NSMakeRect(0, 0, 540, 240), infoWithEntries("keyless", ""));
  CreditsParts none(*bare);
  ASSERT_TRUE(none.copyright);
  EXPECT_FALSE(none.copyright->acceptsFirstResponder());
  EXPECT_FALSE(none.credits->acceptsFirstResponder());
  opened.urls.clear();
  press(*none.copyright, "\r");
  EXPECT_TRUE(opened.urls.empty());
}

// Escape, the desktop's key for leaving a dialog, and Ctrl+W close About and
// Licenses; other keys, and Escape with a modifier, leave them open.
TEST(AboutWindow, EscapeAndCtrlWCloseAboutAndLicenses) {
  OpenedURLs opened;  // Return on About's first link opens it
  struct Key {
    std::string characters;
    NSEventModifierFlags flags;
    bool closes;
  } keys[] = {
      {"\x1b", 0, true},
      {"w", NSEventModifierFlagCommand, true},
      {"W", NSEventModifierFlagCommand, true},
      {"\x1b", NSEventModifierFlagShift, false},
      {"\x1b", NSEventModifierFlagControl, false},
      {"w", 0, false},
      {"w", NSEventModifierFlagCommand | NSEventModifierFlagShift, false},
      {"\r", 0, false},
  };
  std::vector<std::shared_ptr<basalt::OvWindowController>> controllers{make<wendaro::InfoPanelWC>(),
                                                                        make<wendaro::LicenseWC>()};
  for (const auto& wc : controllers) {
    for (const Key& key : keys) {
      SCOPED_TRACE(wc->window()->title() + ", key " + std::to_string(static_cast<int>(key.characters[0])) + " flags " +
                   std::to_string(key.flags));
      wc->showWindow(nullptr);
      ASSERT_TRUE(wc->window()->isVisible());
      NSEvent event;
      event.type = NSEventType::keyDown;
      event.characters = event.charactersIgnoringModifiers = key.characters;
      event.modifierFlags = key.flags;
      // As the keys arrive: at the first responder (else the window), along
      // the chain.
      std::shared_ptr<NSResponder> responder = wc->window()->firstResponder();
      if (!responder) responder = wc->window();
      responder->keyDown(event);
      EXPECT_EQ(wc->window()->isVisible(), !key.closes);
    }
  }
}

}  // namespace
