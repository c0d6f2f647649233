// The pages' shared views in a shown window (the views-demo window): the
// folder drop area driven by dragging infos over real folders and files,
// the section title's geometry, and every peer at its model frame.
// Screenshot: build/tests/artifacts/page-views.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSDragging.h"
#include "Platform/AppKit/Peers/DragPeer.h"
#include "app/Pages/FileFolderDropView.h"
#include "app/Pages/SectionTitleView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/app/Pages/PageViewsDemo.h"
#include "tests/support/PixelTestSupport.h"

using namespace appkit;
namespace fs = std::filesystem;

namespace {

class PageViewsTest : public wendaro::testing::ShownWindowTest<wendaro::testing::PageViewsDemoWC> {
 protected:
  void SetUp() override {
    ShownWindowTest::SetUp();
    wc->reportLine = [this](const std::string& line) { reports.push_back(line); };
  }
  bool settled() override {
    return wendaro::testing::spinMainLoopUntil([&] {
      auto drop = view("dropArea");
      return drop && drop->peer() && gtk_widget_get_mapped(drop->peer()->widget()) &&
             wendaro::testing::misplacedPeers(*content, 6).empty();
    });
  }
  std::shared_ptr<wendaro::FileFolderDropView> dropArea() const { return view<wendaro::FileFolderDropView>("dropArea"); }

  // The drop area as drawn now.
  wendaro::testing::TexturePixels dropAreaPixels() {
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(50));
    GdkTexture* texture = wendaro::testing::renderWidget(widgetOf("dropArea"));
    wendaro::testing::TexturePixels pixels(texture);
    g_object_unref(texture);
    return pixels;
  }

  std::vector<std::string> reports;
};

// Folders and a file under a fresh folder of the test's home.
struct DropFixture {
  fs::path root = wendaro::testing::testHome() / "drops";
  DropFixture() {
    fs::remove_all(root);
    fs::create_directories(root / "alpha");
    fs::create_directories(root / "beta folder");
    std::ofstream(root / "notes.txt") << "notes";
  }
  std::string url(const std::string& name) const { return foundation::URL::fileURLWithPath((root / name).string()).absoluteString(); }
  // A drag from another application (no source) carrying one item per entry.
  static NSDraggingInfo drag(const std::vector<std::pair<std::string, NSPasteboardType>>& entries,
                             const std::shared_ptr<NSObject>& source = nullptr,
                             NSDragOperation mask = NSDragOperationEvery) {
    auto pasteboard = std::make_shared<NSPasteboard>(NSPasteboardNameDrag);
    std::vector<std::shared_ptr<NSPasteboardWriting>> items;
    for (const auto& [text, type] : entries) {
      auto item = make<NSPasteboardItem>();
      item->setString(text, type);
      items.push_back(item);
    }
    pasteboard->writeObjects(items);
    return NSDraggingInfo(pasteboard, source, {}, mask);
  }
};

bool near(wendaro::testing::Pixel pixel, const NSColor& color) {
  auto close = [](std::uint8_t byte, CGFloat component) { return std::abs(byte - component * 255) <= 2; };
  return close(pixel.red, color.redComponent()) && close(pixel.green, color.greenComponent()) &&
         close(pixel.blue, color.blueComponent());
}

TEST_F(PageViewsTest, FoldersDraggedOverTheDropAreaHighlightItAndDropInOrder) {
  DropFixture files;
  auto drop = dropArea();
  const auto borderColor = NSColor::selectedControlColor(), backgroundColor = NSColor::textBackgroundColor();
  const NSColor &border = *borderColor, &background = *backgroundColor;
  ASSERT_TRUE(near(dropAreaPixels().at(1, 1), background));

  auto info = DropFixture::drag({{files.url("alpha"), NSPasteboardTypeFileURL},
                                 {files.url("notes.txt"), NSPasteboardTypeFileURL},
                                 {files.url("beta folder"), NSPasteboardTypeFileURL}});
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationCopy);
  ASSERT_EQ(drop->draggedURLs().size(), 2u);
  EXPECT_EQ(drop->draggedURLs()[0].absoluteString(), files.url("alpha"));
  EXPECT_EQ(drop->draggedURLs()[1].absoluteString(), files.url("beta folder"));
  {
    auto pixels = dropAreaPixels();
    // A 3-point border inside the edge, the background within it.
    EXPECT_TRUE(near(pixels.at(0, 0), border));
    EXPECT_TRUE(near(pixels.at(2, 50), border));
    EXPECT_TRUE(near(pixels.at(399, 99), border));
    EXPECT_TRUE(near(pixels.at(4, 50), background));
    EXPECT_TRUE(near(pixels.at(200, 4), background));
  }
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "page-views-drop.png");

  EXPECT_TRUE(dropOnView(*drop, info));
  EXPECT_EQ(reports, (std::vector<std::string>{"dropped " + files.url("alpha"), "dropped " + files.url("beta folder")}));
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_TRUE(near(dropAreaPixels().at(1, 1), background)) << "the border is gone after the drop";
}

TEST_F(PageViewsTest, DragsWithoutFoldersAreRefusedWithoutHighlight) {
  DropFixture files;
  auto drop = dropArea();
  struct Case {
    const char* what;
    NSDraggingInfo info;
  };
  auto source = make<NSObject>();
  std::vector<Case> cases{
      {"files only", DropFixture::drag({{files.url("notes.txt"), NSPasteboardTypeFileURL}})},
      {"text", DropFixture::drag({{files.url("alpha"), NSPasteboardTypeString}})},
      {"an empty list", DropFixture::drag({})},
      {"a folder gone before the drag", DropFixture::drag({{files.url("gone"), NSPasteboardTypeFileURL}})},
      {"a folder on another host", DropFixture::drag({{"file://elsewhere" + (files.root / "alpha").string(), NSPasteboardTypeFileURL}})},
      {"this application's drag", DropFixture::drag({{files.url("alpha"), NSPasteboardTypeFileURL}}, source, NSDragOperationNone)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dragEnterView(*drop, c.info), NSDragOperationNone);
    EXPECT_TRUE(drop->draggedURLs().empty());
    EXPECT_EQ(drop->layer()->borderWidth, 0);
    EXPECT_FALSE(dropOnView(*drop, c.info));
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(PageViewsTest, TheDropAreaFollowsItsCallbackAndLeaving) {
  DropFixture files;
  auto drop = dropArea();
  auto folders = [&] { return DropFixture::drag({{files.url("alpha"), NSPasteboardTypeFileURL}}); };

  // Leaving clears the border; entering again reads the pasteboard again.
  auto info = folders();
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationCopy);
  EXPECT_EQ(drop->layer()->borderWidth, 3);
  drop->draggingExited(&info);
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_EQ(drop->layer()->borderWidth, 0);
  auto filesOnly = DropFixture::drag({{files.url("notes.txt"), NSPasteboardTypeFileURL}});
  EXPECT_EQ(dragEnterView(*drop, filesOnly), NSDragOperationNone);

  // A callback that answers false: not performed, the border cleared.
  std::vector<std::size_t> calls;
  drop->setCb([&](const std::vector<foundation::URL>& urls) {
    calls.push_back(urls.size());
    return false;
  });
  info = folders();
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationCopy);
  EXPECT_FALSE(dropOnView(*drop, info));
  EXPECT_EQ(calls, std::vector<std::size_t>{1});
  EXPECT_EQ(drop->layer()->borderWidth, 0);

  // Without a callback folders show nothing and drop nothing.
  drop->setCb(nullptr);
  info = folders();
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationNone);
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_EQ(drop->layer()->borderWidth, 0);
  EXPECT_FALSE(dropOnView(*drop, info));
  EXPECT_EQ(calls, std::vector<std::size_t>{1});
}

TEST_F(PageViewsTest, ViewsSitAtTheirModelFrames) {
  auto title = view<wendaro::SectionTitleView>("sectionTitle");
  // The separator 10 below the label and 20 above the view's bottom.
  std::shared_ptr<NSView> label = title->titleLabel(), separator;
  for (const auto& subview : title->subviews()) {
    if (subview != label) separator = subview;
  }
  ASSERT_TRUE(separator);
  EXPECT_EQ(title->frame().size.width, 400);
  EXPECT_EQ(label->frame().size.width, 400);
  EXPECT_EQ(separator->frame().size.width, 400);
  EXPECT_DOUBLE_EQ(label->frame().origin.y - separator->frame().maxY(), 10);
  EXPECT_DOUBLE_EQ(separator->frame().origin.y, 20);
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 6), "");
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "page-views.png");
}

}  // namespace
