// The shipped catalog's content sections as pages in a window on the test's
// own display, every remote host on a local fixture server: each page's
// peers sit at their model frames, the text blocks reach GTK as Pango
// attributes, and a click on a link in a text block reaches the navigator.
// Screenshots: build/tests/artifacts/content-page-<section>.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/TextLayout.h"
#include "app/Data/CatalogService.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/MainScreenshotInfoVC.h"
#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/RepoInfoCollectionViewItem.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/SnapshotInfoContentVC.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Shell/TextContentVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/RecordingNavigator.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace {

using namespace appkit;
using namespace wendaro;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;

std::string pictureSVG(int hue, int width, int height, const std::string& text) {
  char svg[512];
  std::snprintf(svg, sizeof svg,
                "<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d'>"
                "<rect width='100%%' height='100%%' rx='%d' fill='hsl(%d,55%%,55%%)'/>"
                "<text x='50%%' y='58%%' font-size='%d' text-anchor='middle' fill='white' font-family='sans-serif'>%s</text>"
                "</svg>",
                width, height, height / 8, hue, height / 6, text.c_str());
  return svg;
}

// "Storage and Security" → "storage-and-security"
std::string slug(const std::string& title) {
  std::string out;
  for (unsigned char c : title) out += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
  return out;
}

class ContentPageUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { displayReady() = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }
  static bool& displayReady() {
    static bool ready = false;
    return ready;
  }

  void SetUp() override {
    ASSERT_TRUE(displayReady()) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    loadShippedCatalog();
    window = make<NSWindow>(NSRect{{0, 0}, {1240, 780}}, NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                            NSBackingStoreType::buffered, true);
    window->setTitle("Catalog");
    navigator = make<wendaro::testing::RecordingNavigator>();
    auto content = make<NSView>(NSRect{{0, 0}, {1240, 780}});
    navigator->setView(content);
    window->setContentViewController(navigator);
    page = make<ContentPageVC>();
    navigator->addChildViewController(page);
    auto view = page->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
    NSLayoutConstraint::Views views{{"page", view}};
    for (const char* format : {"H:|[page]|", "V:|[page]|"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
    }
    window->makeKeyAndOrderFront(nullptr);
  }
  void TearDown() override {
    if (window) window->close();
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
  }

  // The shipped document through the catalog service, with an icon for
  // every repository and a picture for every one of a snapshot strip (and
  // for the search's results, which a strip over a search shows) on the
  // fixture server.
  void loadShippedCatalog() {
    server.route("/api/search", FixtureReply::json(R"({"results": [
        {"packageId": "1", "packageName": "swift-log", "repositoryOwner": "apple", "summary": "A logging API"},
        {"packageId": "2", "packageName": "swift-nio", "repositoryOwner": "apple", "summary": "Event-driven network applications"},
        {"packageId": "3", "packageName": "Vapor", "repositoryOwner": "vapor", "summary": "A server-side web framework"}]})"));
    auto document = nlohmann::json::parse(wendaro::testing::readFile(std::string(WENDARO_APP_RESOURCES_DIR) + "/Sections.json"));
      nlohmann::json icons = nlohmann::json::object(), pictures = nlohmann::json::object();
    int index = 0;
    for (const auto& section : document["sidebar"]) {
      for (const auto& node : section.value("content", nlohmann::json::array())) {
        for (const auto& text : node.value("repositories", nlohmann::json::array())) {
          auto url = foundation::URL::withString(text.get<std::string>());
          if (!url) continue;
          auto key = url->repositoryKey();
          auto name = url->deletingPathExtension().lastPathComponent();
          bool snapshot = node["type"] == "snapshot-list";
          if (icons.contains(key) && (!snapshot || pictures.contains(key))) continue;
          int hue = (index++ * 47) % 360;
          auto path = "/" + std::to_string(index) + ".svg";
          server.route("/icons" + path, FixtureReply::text(pictureSVG(hue, 128, 128, name.substr(0, 1)), 200, "image/svg+xml"));
          icons[key] = server.url("/icons" + path);
          if (snapshot) {
            server.route("/pictures" + path, FixtureReply::text(pictureSVG(hue, 640, 400, name), 200, "image/svg+xml"));
            pictures[key] = server.url("/pictures" + path);
          }
        }
      }
    }
    // A snapshot strip over a search shows the search's results (Vapor has
    // its picture already).
    for (const char* result : {"https://github.com/apple/swift-log", "https://github.com/apple/swift-nio"}) {
      auto path = "/" + std::to_string(++index) + ".svg";
      server.route("/pictures" + path, FixtureReply::text(pictureSVG(index * 47 % 360, 640, 400, "result"), 200, "image/svg+xml"));
      pictures[foundation::URL::withString(result)->repositoryKey()] = server.url("/pictures" + path);
    }
    document["icons"] = icons;
    document["snapshot-images"] = pictures;
    auto parsed = CatalogService::parseCatalogData(foundation::Data::fromText(document.dump()));
    ASSERT_TRUE(parsed);
    CatalogService::shared()->processCatalogInfo(*parsed);
  }

  std::shared_ptr<NSView> content() const { return window->contentView(); }
  GtkWidget* gtkWindow() const { return window->peer()->widget(); }
  // build/tests/artifacts/content-page-<name>.png. A window with a resize
  // still queued draws nothing: taken once GTK has drawn a frame of the page.
  void saveScreenshot(const std::string& name) {
    const std::string file = std::string(WENDARO_ARTIFACTS_DIR) + "/content-page-" + name + ".png";
    std::filesystem::remove(file);
    EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
      wendaro::testing::saveScreenshot(gtkWindow(), file);
      return std::filesystem::exists(file);
    })) << file;
  }

  // A text block's label holds its laid-out text down to its last line's
  // descenders, and whatever stands below the block (a separator) starts
  // below them.
  void expectHoldsItsText(TextContentVC& block) {
    GtkWidget* label = block.label()->peer()->widget();
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    int x = 0, y = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    ASSERT_GT(ink.height, 0);
    // Layout offsets are in the label's coordinates, as are its bounds.
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(label, label, &bounds));
    const double inkBottom = y + ink.y + ink.height;
    EXPECT_LE(inkBottom, bounds.origin.y + bounds.size.height) << "label " << bounds.size.height << " high, its ink ends at " << inkBottom;
    graphene_rect_t inPage;
    auto documentView = block.view()->superview();
    ASSERT_TRUE(documentView);
    GtkWidget* document = documentView->peer()->widget();
    ASSERT_TRUE(gtk_widget_compute_bounds(label, document, &inPage));
    const double inkBottomInPage = inPage.origin.y - bounds.origin.y + inkBottom;
    for (const auto& sibling : documentView->subviews()) {
      if (sibling == block.view() || !sibling->peer() || sibling->isHidden()) continue;
      graphene_rect_t other;
      if (!gtk_widget_compute_bounds(sibling->peer()->widget(), document, &other)) continue;
      if (other.origin.y + other.size.height <= inPage.origin.y) continue;  // above the text
      if (other.origin.x >= inPage.origin.x + inPage.size.width || other.origin.x + other.size.width <= inPage.origin.x) continue;
      EXPECT_GE(other.origin.y, inkBottomInPage) << sibling->className() << " at " << other.origin.y << " over the text's ink down to "
                                                 << inkBottomInPage;
    }
  }

  // Shown as the model says: peers at their frames, every list with
  // records showing cells, every snapshot strip its pictures.
  bool settled() {
    if (!gtk_widget_get_mapped(content()->peer()->widget())) return false;
    for (const auto& child : page->childViewControllers()) {
      // A text shows once its conversion has ended.
      if (auto text = std::dynamic_pointer_cast<TextContentVC>(child); text && text->isConverting()) return false;
      if (auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(child)) {
        auto strip = list->collectionView()->collectionView();
        if (!list->collectionView()->arrangedObjects().empty() && strip->visibleItems().empty()) return false;
      }
      if (auto shots = std::dynamic_pointer_cast<SnapshotInfoContentVC>(child)) {
        for (const auto& item : shots->collectionView()->visibleItems()) {
          auto cell = std::dynamic_pointer_cast<MainScreenshotInfoVC>(std::dynamic_pointer_cast<RepoInfoCollectionViewItemBase>(item)->content());
          if (!cell || !cell->imageVC()->imageView()->image()) return false;
        }
      }
    }
    return wendaro::testing::misplacedPeers(*content(), 10).empty();
  }
  void show(const std::shared_ptr<const CatalogSection>& section) {
    page->setObject(section);
    // Blocks are made as the page comes near them: scrolled to its end and
    // back, the page has made them all.
    auto clip = std::static_pointer_cast<NSScrollView>(page->view())->contentView();
    for (int turn = 0; turn < 50 && page->madeBlockCount() < section->content().size(); ++turn) {
      const std::size_t made = page->madeBlockCount();
      page->view()->layoutSubtreeIfNeeded();
      clip->scrollToPoint(NSPoint{0, clip->documentView()->frame().size.height});
      wendaro::testing::spinMainLoopUntil([&] { return page->madeBlockCount() > made; });
    }
    clip->scrollToPoint(NSPoint{0, 0});
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return settled(); }))
        << section->title() << "\n"
        << wendaro::testing::misplacedPeers(*content(), 10) << wendaro::testing::frameTree(*content());
  }

  wendaro::testing::XTestInput input;
  HttpFixtureServer server;
  std::vector<std::unique_ptr<HttpFixtureServer::HostRedirection>> redirects = [this] {
    std::vector<std::unique_ptr<HttpFixtureServer::HostRedirection>> all;
    for (const char* host : {"api.github.com", "raw.githubusercontent.com", "github.com", "swiftpackageindex.com"}) {
      all.push_back(server.redirectHost(host));
    }
    return all;
  }();
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<wendaro::testing::RecordingNavigator> navigator;
  std::shared_ptr<ContentPageVC> page;
};

TEST_F(ContentPageUi, EveryShippedSectionShowsAsItsModelSays) {
  const auto& sections = CatalogService::shared()->sections();
  ASSERT_GE(sections.size(), 12u);
  ASSERT_EQ(sections.front()->title(), "Discover");
  for (const auto& section : sections) {
    if (section->type() != CatalogSection::SectionType::content) continue;
    SCOPED_TRACE(section->title());
    show(section);
    ASSERT_EQ(page->childViewControllers().size(), section->content().size());
    // The first block is the section's text, shown as Pango attributes;
    // only its links are markup (GTK's own links, which Tab reaches).
    auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().front());
    ASSERT_TRUE(text);
    GtkWidget* label = text->label()->peer()->widget();
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_EQ(gtk_label_get_use_markup(GTK_LABEL(label)), text->label()->firstLinkURL().has_value());
    // The model's text, with an empty line below every spaced paragraph.
    appkit::PangoText shown(*text->label()->attributedStringValue());
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(label)), shown.text());
    EXPECT_NE(gtk_label_get_attributes(GTK_LABEL(label)), nullptr);
    // It wraps inside the page's margins.
    EXPECT_LE(text->label()->frame().size.width, 1240 - 50 - 40);
    expectHoldsItsText(*text);
    saveScreenshot(slug(section->title()));
  }
}

TEST_F(ContentPageUi, ClickOnALinkOfTheTextOpensItsArticle) {
  ASSERT_TRUE(input.focus(gtkWindow()));
  show(CatalogService::shared()->sections().front());
  auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().front());
  ASSERT_TRUE(text);
  GtkWidget* widget = text->label()->peer()->widget();
  const std::string shown = text->label()->stringValue();
  auto at = shown.find("Swift Package Manager");
  ASSERT_NE(at, std::string::npos) << shown;
  graphene_rect_t glyph = wendaro::testing::characterInLabel(
      *text->label(), text->label()->attributedStringValue()->nsString().utf16Offset(at + 2));
  ASSERT_TRUE(input.moveTo(widget, glyph.origin.x + glyph.size.width / 2, glyph.origin.y + glyph.size.height / 2));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !navigator->calls.empty(); }));
  EXPECT_EQ(navigator->calls,
            (std::vector<std::string>{"showArticle https://www.swift.org/documentation/package-manager/"}));
}

// The keyboard reaches each link of a text block after the block itself,
// with a ring around it; a reader hears the focused link as the label's
// description; Return opens it as a click does; past the last link Tab
// leaves the block. A label given the keyboard back (a page over it
// closed) has it on the same link again.
TEST_F(ContentPageUi, TabReachesEachLinkOfATextAndReturnOpensIt) {
  ASSERT_TRUE(input.focus(gtkWindow()));
  show(CatalogService::shared()->sections().front());
  auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().front());
  ASSERT_TRUE(text);
  text->setObject(std::string("Read the [guide](https://example.com/guide) or the [*manual*](https://example.com/manual).\n\n"
                              "Plain text & <more> after them.\n"));
  auto label = text->label();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return settled(); }));
  GtkWidget* widget = label->peer()->widget();
  // What a reader hears after the label's name: "" for nothing.
  auto description = [&]() -> std::string {
    if (!gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION)) return "";
    for (const std::string candidate : {"Link: guide", "Link: manual"}) {
      char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, candidate.c_str());
      g_free(mismatch);
      if (!mismatch) return candidate;
    }
    return "another description";
  };
  auto focusIs = [&](GtkWidget* w) { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == w; };
  // GTK's ring round a link: a line of the ring's colour (the theme's blue
  // half mixed with the text's colour; the link's own blue is lighter, the
  // caret grey) down each side of the link's text, a few pixels out where
  // the text leans. The ring fades in. (The label's own ring can stand
  // beside one side of the last link, never both.)
  auto ringed = [&](const std::string& name) {
    const std::string shown = gtk_label_get_text(GTK_LABEL(widget));
    const auto at = shown.find(name);
    if (at == std::string::npos) return false;
    const graphene_rect_t first = wendaro::testing::characterInLabel(widget, static_cast<int>(at));
    const graphene_rect_t last = wendaro::testing::characterInLabel(widget, static_cast<int>(at + name.size() - 1));
    const wendaro::testing::TexturePixels pixels = wendaro::testing::renderedPixels(widget);
    auto ringColoured = [](wendaro::testing::Pixel p) { return p.alpha == 255 && p.blue > p.red + 60 && p.blue < 0xb0; };
    auto sideDrawn = [&](int fromX, int toX) {
      const int top = static_cast<int>(first.origin.y + first.size.height / 4);
      const int bottom = static_cast<int>(first.origin.y + first.size.height * 3 / 4);
      for (int y = top; y < bottom; ++y) {
        bool found = false;
        for (int x = fromX; x <= toX && !found; ++x) found = ringColoured(pixels.at(x, y));
        if (!found) return false;
      }
      return bottom > top;
    };
    const int left = static_cast<int>(first.origin.x), right = static_cast<int>(last.origin.x + last.size.width);
    return sideDrawn(left - 6, left + 2) && sideDrawn(right - 2, right + 6);
  };
  // The text shows as before: markup changed nothing of it.
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(widget)), appkit::PangoText(*label->attributedStringValue()).text());
  window->makeFirstResponder(nullptr);
  gtk_widget_grab_focus(gtk_widget_get_prev_sibling(widget) ? gtk_widget_get_prev_sibling(widget) : gtkWindow());
  window->makeFirstResponder(label);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return focusIs(widget); }));
  EXPECT_EQ(description(), "") << "on the text, no link";
  for (const std::string name : {"guide", "manual"}) {
    ASSERT_TRUE(input.key("Tab"));
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return description() == "Link: " + name; }))
        << "the keyboard is on " << name << ", the description reads " << description();
    EXPECT_TRUE(focusIs(widget));
    ASSERT_TRUE(label->keyboardLink().has_value());
    EXPECT_EQ(label->attributedStringValue()->nsString().substringWithRange(NSRange{*label->keyboardLink(), name.size()}), name);
    const std::string other = name == "guide" ? "manual" : "guide";
    EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return ringed(name) && !ringed(other); }))
        << "a ring round " << name << ": " << ringed(name) << ", round " << other << ": " << ringed(other);
  }
  saveScreenshot("link-focused");
  ASSERT_TRUE(input.key("Return"));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !navigator->calls.empty(); }));
  EXPECT_EQ(navigator->calls, (std::vector<std::string>{"showArticle https://example.com/manual"}));
  // Past the last link the keyboard leaves the block; what a reader hears
  // of it goes back to none.
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !focusIs(widget); }));
  EXPECT_EQ(description(), "");
  // Given back, the keyboard is on the manual again.
  window->makeFirstResponder(label);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return focusIs(widget) && description() == "Link: manual"; })) << description();
}

// A text block of spaced paragraphs and a list: the label shows the gaps
// and the indent, is measured with them (nothing below overlaps it), and a
// link below them still takes its click.
TEST_F(ContentPageUi, ALinkBelowSpacedParagraphsAndAListTakesItsClick) {
  ASSERT_TRUE(input.focus(gtkWindow()));
  show(CatalogService::shared()->sections().front());
  auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().front());
  ASSERT_TRUE(text);
  text->setObject(std::string("First paragraph of the block.\n\nSecond paragraph, spaced as well.\n\n"
                              "- one item\n- another item\n\nRead the [guide](https://example.com/guide) now.\n"));
  auto label = text->label();
  // Laid out again for the new text.
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
    return settled() && label->frame().size.height == label->intrinsicContentSizeForWidth(label->frame().size.width).height;
  })) << label->frame().description();
  const std::string model = label->stringValue();
  const foundation::NSString& units = label->attributedStringValue()->nsString();
  auto at = [&](const std::string& piece) {
    auto found = model.find(piece);
    EXPECT_NE(found, std::string::npos) << piece;
    return wendaro::testing::characterInLabel(*label, units.utf16Offset(found));
  };
  graphene_rect_t first = at("First"), second = at("Second"), bullet = at("\xE2\x80\xA2 one"), after = at("Read");
  EXPECT_GE(second.origin.y - (first.origin.y + first.size.height), 8) << "a gap below the first paragraph";
  EXPECT_GE(bullet.origin.x - first.origin.x, 10) << "the list item is indented";
  EXPECT_NEAR(after.origin.x, first.origin.x, 1) << "the text after the list is not";
  // The label's frame holds all its lines.
  int width = 0, height = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label->peer()->widget())), &width, &height);
  EXPECT_GE(label->frame().size.height + 1, height);

  graphene_rect_t glyph = at("uide");
  GtkWidget* widget = label->peer()->widget();
  ASSERT_TRUE(input.moveTo(widget, glyph.origin.x + glyph.size.width / 2, glyph.origin.y + glyph.size.height / 2));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !navigator->calls.empty(); }));
  EXPECT_EQ(navigator->calls, (std::vector<std::string>{"showArticle https://example.com/guide"}));
  // A click in the gap below the first paragraph is no link's.
  ASSERT_TRUE(input.moveTo(widget, first.origin.x + 4, first.origin.y + first.size.height + 4));
  input.click();
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_EQ(navigator->calls.size(), 1u);
  // A copy of the selection is the model's text, without what the label
  // inserted for the gap and the indent.
  GtkLabel* gtkLabel = GTK_LABEL(widget);
  const std::string shownText = gtk_label_get_text(gtkLabel);
  const auto characters = [&](const std::string& piece, std::size_t extra) {
    return static_cast<int>(g_utf8_strlen(shownText.c_str(), static_cast<gssize>(shownText.find(piece) + extra)));
  };
  gtk_label_select_region(gtkLabel, characters("Second", 0), characters("one item", 3));
  g_signal_emit_by_name(gtkLabel, "copy-clipboard");
  std::optional<std::string> copied;
  gdk_clipboard_read_text_async(
      gtk_widget_get_clipboard(widget), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        char* read = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        *static_cast<std::optional<std::string>*>(data) = read ? read : "";
        g_free(read);
      },
      &copied);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return copied.has_value(); }));
  EXPECT_EQ(*copied, "Second paragraph, spaced as well.\n\xE2\x80\xA2 one");
  gtk_label_select_region(gtkLabel, 0, 0);

  saveScreenshot("paragraphs");
}

// A catalog whose first text block is 240 KB of links (a fetched
// document, parsed and taken as a fetch takes it): the block shows its 100
// lines formatted, the last one cut with "…", and its conversion reached no
// time limit (it converts no more than those lines hold, and the window is
// not held while it lays them out).
TEST_F(ContentPageUi, ATextOfManyLinksShowsItsHundredLinesFormatted) {
  auto document = nlohmann::json::parse(wendaro::testing::readFile(std::string(WENDARO_APP_RESOURCES_DIR) + "/Sections.json"));
  std::string links;
  while (links.size() < 240'000) links += "[a](http://e.example/a) ";
  auto& first = document["sidebar"][0]["content"][0];
  ASSERT_EQ(first["type"], "text");
  first["value"] = links;
  basalt::testing::LogCapture log;
  auto parsed = CatalogService::parseCatalogData(foundation::Data::fromText(document.dump()));
  ASSERT_TRUE(parsed);
  CatalogService::shared()->processCatalogInfo(*parsed);
  show(CatalogService::shared()->sections().front());
  auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().front());
  ASSERT_TRUE(text);
  auto label = text->label();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
    return settled() && label->frame().size.height == label->intrinsicContentSizeForWidth(label->frame().size.width).height;
  })) << label->frame().description();
  auto model = label->attributedStringValue();
  ASSERT_TRUE(model->attributeAtIndex(NSLinkAttributeName, 0).object<foundation::URL>()) << "the text is formatted";
  const auto bound = text->shownTextBound();
  EXPECT_LE(static_cast<std::size_t>(g_utf8_strlen(model->string().c_str(), -1)), bound.lines * bound.charactersPerLine + 1)
      << "no more of it is laid out than its lines hold";
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label->peer()->widget()));
  if (pango_layout_get_line_count(layout) > 100) {
    // The label shows 100 lines, the last one truncated.
    const appkit::TruncatedLine truncated(layout, 100);
    ASSERT_TRUE(truncated.layout());
    EXPECT_TRUE(pango_layout_is_ellipsized(truncated.layout()));
    EXPECT_NEAR(label->frame().size.height, appkit::pangoHeightOfFirstLines(layout, 100) / PANGO_SCALE, 2);
  } else {
    // Wide enough for all that was kept: it ends with "…".
    EXPECT_TRUE(model->string().ends_with("\u2026"));
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("time limit"), std::string::npos) << line;
  saveScreenshot("many-links");
}

// The start with a cached catalog whose first text block is 240 KB of
// links, the converter's answer in before the window's first frame (a
// window is slow to show on a busy machine): that frame is painted with the
// block's plain text holding its place, and the formatted text comes after.
TEST_F(ContentPageUi, AnAnswerInBeforeTheWindowsFirstFrameShowsAfterIt) {
  auto document = nlohmann::json::parse(wendaro::testing::readFile(std::string(WENDARO_APP_RESOURCES_DIR) + "/Sections.json"));
  std::string links;
  while (links.size() < 240'000) links += "[a](http://e.example/a) ";
  auto& first = document["sidebar"][0]["content"][0];
  ASSERT_EQ(first["type"], "text");
  first["value"] = links;
  auto parsed = CatalogService::parseCatalogData(foundation::Data::fromText(document.dump()));
  ASSERT_TRUE(parsed);
  CatalogService::shared()->processCatalogInfo(*parsed);
  // The converter reads the text from a file, so it answers and exits
  // while the main loop waits.
  const auto textFile = wendaro::testing::testHome() / "links.md";
  std::ofstream(textFile) << links;
  MarkdownConversion::setConverterCommandForTesting(
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" <'" + textFile.string() + "'", MarkdownConversion::converterPath().value()});
  // A window shown again paints a first frame again.
  window->close();
  page->setObject(CatalogService::shared()->sections().front());
  MarkdownConversion::setConverterCommandForTesting({});
  auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().front());
  ASSERT_TRUE(text);
  const int converter = text->converterProcessIdentifier();
  ASSERT_GT(converter, 0);
  siginfo_t exit{};
  ASSERT_TRUE(::waitid(P_PID, static_cast<id_t>(converter), &exit, WEXITED | WNOWAIT) == 0 || errno == ECHILD)
      << std::strerror(errno);

  window->makeKeyAndOrderFront(nullptr);
  struct FirstFrame {
    std::shared_ptr<TextContentVC> text;
    std::optional<bool> formatted;
  } firstFrame{text, std::nullopt};
  GdkFrameClock* clock = gtk_widget_get_frame_clock(gtkWindow());
  ASSERT_TRUE(clock);
  const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](FirstFrame* frame) {
                                                    if (!frame->formatted) frame->formatted = !frame->text->isConverting();
                                                  }),
                                                  &firstFrame);
  const bool shown = wendaro::testing::spinMainLoopUntil([&] { return firstFrame.formatted && !text->isConverting(); });
  g_signal_handler_disconnect(clock, handler);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(*firstFrame.formatted) << "the first frame waited for the formatted text";
  EXPECT_EQ(text->label()->alphaValue(), 1);
  EXPECT_TRUE(text->label()->attributedStringValue()->attributeAtIndex(NSLinkAttributeName, 0).object<foundation::URL>())
      << "the text is formatted";
}

// Links after and between characters of several bytes: the keyboard
// reaches each one, and a reader hears the one it is on.
TEST_F(ContentPageUi, TabReachesLinksAmongCharactersOfSeveralBytes) {
  ASSERT_TRUE(input.focus(gtkWindow()));
  show(CatalogService::shared()->sections().front());
  auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().front());
  ASSERT_TRUE(text);
  text->setObject(std::string("Gr\u00f6\u00dfe \u2192 [\u00e4 link](https://example.com/a) \u2713 \u65e5\u672c\u8a9e "
                              "\U0001F642 [zweite \U0001F642](https://example.com/b) end.\n"));
  auto label = text->label();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return settled(); }));
  GtkWidget* widget = label->peer()->widget();
  const std::vector<std::string> names{"\u00e4 link", "zweite \U0001F642"};
  auto description = [&]() -> std::string {
    for (const auto& name : names) {
      char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                          ("Link: " + name).c_str());
      g_free(mismatch);
      if (!mismatch) return name;
    }
    return "";
  };
  window->makeFirstResponder(label);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == widget; }));
  for (const auto& name : names) {
    ASSERT_TRUE(input.key("Tab"));
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return description() == name; }))
        << "the keyboard is on " << name << ", a reader hears " << description();
    ASSERT_TRUE(label->keyboardLink().has_value());
    const auto& units = label->attributedStringValue()->nsString();
    EXPECT_EQ(units.substringWithRange(NSRange{*label->keyboardLink(), foundation::NSString(name).length()}), name);
  }
}

// The longest titles a catalog keeps (1,000 characters): the page's, a text
// block's and a list block's each end in an ellipsis on one line within
// their block, the list's beside its See-all button.
TEST_F(ContentPageUi, LongTitlesEndInAnEllipsisWithinTheirBlocks) {
  std::string title;
  while (title.size() < 1000) title += "Very long title ";
  title.resize(1000);
  std::vector<foundation::URL> urls;
  for (const char* name : {"swift-log", "swift-nio", "vapor", "swift-crypto", "swift-metrics", "swift-atomics"}) {
    urls.push_back(*foundation::URL::withString(std::string("https://github.com/apple/") + name + ".git"));
  }
  using Source = CatalogContent::DataSource;
  show(std::make_shared<const CatalogSection>(
      CatalogSection::SectionType::content, title, std::nullopt,
      std::vector<CatalogContent>{CatalogContent::text("Some *text*.", title),
                                  CatalogContent::smallList(Source::repositoryURLs(urls), 1, title)},
      CatalogSections{}));
  auto text = std::dynamic_pointer_cast<TextContentVC>(page->childViewControllers().at(0));
  auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(page->childViewControllers().at(1));
  ASSERT_TRUE(text && list);
  auto seeAll = list->seeAllVC()->view();
  ASSERT_FALSE(seeAll->isHiddenOrHasHiddenAncestor());
  // Where GTK placed each label, in its block's widget.
  auto placed = [](const std::shared_ptr<NSView>& label, const std::shared_ptr<NSView>& block) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(label->peer()->widget(), block->peer()->widget(), &bounds));
    return bounds;
  };
  // The window keeps its width.
  EXPECT_EQ(content()->frame().size.width, 1240);
  for (const auto& [label, block] : {std::pair{page->titleLabel()->titleLabel(), page->view()},
                                     std::pair{text->titleLabel(), text->view()}, std::pair{list->titleLabel(), list->view()}}) {
    GtkLabel* gtkLabel = GTK_LABEL(label->peer()->widget());
    EXPECT_EQ(gtk_label_get_ellipsize(gtkLabel), PANGO_ELLIPSIZE_END);
    EXPECT_EQ(pango_layout_get_line_count(gtk_label_get_layout(gtkLabel)), 1);
    auto bounds = placed(label, block);
    EXPECT_GE(bounds.origin.x, 0);
    EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(block->peer()->widget()));
  }
  auto button = placed(seeAll, list->view());
  auto listTitle = placed(list->titleLabel(), list->view());
  EXPECT_GT(button.size.width, 0);
  EXPECT_LE(listTitle.origin.x + listTitle.size.width, button.origin.x);

  saveScreenshot("long-titles");
}

// A long section: the page makes the blocks near what it shows, and Tab
// goes from strip to strip down to blocks that were not made when it
// started, each coming into sight as the keyboard reaches it.
TEST_F(ContentPageUi, TabReachesTheBlocksNotMadeYet) {
  ASSERT_TRUE(input.focus(gtkWindow()));
  std::vector<CatalogContent> nodes;
  for (int block = 0; block < 40; ++block) {
    std::vector<foundation::URL> urls;
    for (int i = 0; i < 4; ++i) {
      urls.push_back(*foundation::URL::withString("https://github.com/tab-o/b" + std::to_string(block) + "-" + std::to_string(i)));
    }
    nodes.push_back(CatalogContent::smallList(CatalogContent::DataSource::repositoryURLs(urls), 1, "List " + std::to_string(block)));
  }
  page->setObject(std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, "Long", std::nullopt, nodes,
                                                         CatalogSections{}));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return settled(); })) << wendaro::testing::frameTree(*content());
  const std::size_t madeFirst = page->madeBlockCount();
  ASSERT_LT(madeFirst + 10, nodes.size()) << "a window shows a few of 40 blocks";
  auto strip = [&](std::size_t index) -> std::shared_ptr<NSView> {
    if (index >= page->madeBlockCount()) return nullptr;
    auto list = std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(page->childViewControllers()[index]);
    return list ? list->collectionView()->collectionView() : nullptr;
  };
  window->makeFirstResponder(strip(0));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return window->firstResponder() == strip(0); }));
  const std::size_t target = madeFirst + 8;
  for (std::size_t index = 1; index <= target; ++index) {
    // A block's header may hold a stop (See All) before its strip.
    bool reached = false;
    for (int press = 0; press < 3 && !reached; ++press) {
      const auto before = window->firstResponder();
      ASSERT_TRUE(input.key("Tab"));
      // As a person presses keys: the page has caught up with the last.
      ASSERT_TRUE(wendaro::testing::spinMainLoopUntil(
          [&] {
            return window->firstResponder() != before && !page->makingBlocks() &&
                   wendaro::testing::misplacedPeers(*content(), 10).empty();
          }))
          << "Tab moves on from block " << index - 1 << (page->makingBlocks() ? ", blocks still being made" : "") << "\n"
          << wendaro::testing::misplacedPeers(*content(), 10);
      reached = window->firstResponder() == strip(index);
    }
    ASSERT_TRUE(reached) << "Tab reaches the strip of block " << index << " of the " << page->madeBlockCount() << " made";
  }
  // The strip with the keyboard is in sight.
  auto clip = std::static_pointer_cast<NSScrollView>(page->view())->contentView();
  const NSRect shown = clip->documentVisibleRect();
  const NSRect at = page->childViewControllers()[target]->view()->frame();
  EXPECT_LT(at.minY(), shown.maxY());
  EXPECT_GT(at.maxY(), shown.minY());
}

}  // namespace
