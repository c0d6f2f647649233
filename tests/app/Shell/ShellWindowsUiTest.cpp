// The About and licences windows shown under Xvfb: every peer at its model
// frame, real clicks on the About window's links, window moves from its
// background and its icon, and a look at both (build/tests/artifacts/
// about.png and licenses.png).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "app/Shell/InfoPanelWC.h"
#include "app/Shell/LicenseWC.h"
#include "app/Shell/WendaroCreditsView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"

using namespace appkit;
namespace fs = std::filesystem;

namespace {

class AboutWindowUi : public wendaro::testing::ShownWindowTest<wendaro::InfoPanelWC> {
 protected:
  void SetUp() override {
    NSWorkspace::shared()->setOpenURLHookForTesting(
        [this](const foundation::URL& url) { opened.push_back(url.absoluteString()); });
    ShownWindowTest::SetUp();
  }
  void TearDown() override {
    ShownWindowTest::TearDown();
    NSWorkspace::shared()->setOpenURLHookForTesting({});
  }
  bool settled() override {
    return wendaro::testing::spinMainLoopUntil([&] {
      auto view = credits();
      return view && view->peer() && gtk_widget_get_mapped(view->peer()->widget()) &&
             wendaro::testing::misplacedPeers(*content, 7).empty();
    });
  }
  std::string settleReport() override { return wendaro::testing::misplacedPeers(*content, 7); }
  std::shared_ptr<wendaro::WendaroCreditsView> credits() const {
    return content->subviewOfClass<wendaro::WendaroCreditsView>();
  }
  // A press on the view's centre, a drag of 30 points and a release.
  void dragFrom(const NSView& view) {
    GtkWidget* widget = view.peer()->widget();
    ASSERT_TRUE(input.moveToCentre(widget));
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
    input.press(1);
    for (int step = 1; step <= 3; ++step) {
      wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
      ASSERT_TRUE(input.moveTo(widget, gtk_widget_get_width(widget) / 2.0 + 10 * step, gtk_widget_get_height(widget) / 2.0));
    }
    input.release(1);
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(40));
  }

  std::vector<std::string> opened;
};

TEST_F(AboutWindowUi, PeersAtTheirFramesAndTheLinksOpenOnAClick) {
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 7), "");
  EXPECT_EQ(content->frame().size, (NSSize{540, 240}));
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(gtkWindow())));
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "about.png");

  const auto& lines = credits()->subviews();
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t line : {3, 4, 5}) {
    ASSERT_TRUE(input.moveToCentre(lines[line]->peer()->widget()));
    input.click();
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(40));
  }
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return opened.size() >= 2; }));
  EXPECT_EQ(opened, (std::vector<std::string>{credits()->productLink, credits()->creditLinks.begin()->second}))
      << "the copyright and the credits line open their links; the empty footer nothing";
}

TEST_F(AboutWindowUi, TheBackgroundAndTheIconMoveTheWindow) {
  const auto& requests = window->peer()->moveRequests();
  dragFrom(*credits());
  EXPECT_EQ(requests.size(), 1u) << "a drag on the white background";
  dragFrom(*credits()->subviews()[2]);
  EXPECT_EQ(requests.size(), 2u) << "a drag on the icon";
  EXPECT_TRUE(opened.empty());
}

class LicensesWindowUi : public wendaro::testing::ShownWindowTest<wendaro::LicenseWC> {
 protected:
  bool settled() override {
    return wendaro::testing::spinMainLoopUntil([&] {
      auto text = textView();
      return text && text->peer() && gtk_widget_get_mapped(text->peer()->widget()) &&
             wendaro::testing::misplacedPeers(*content, 2).empty();
    });
  }
  std::string settleReport() override { return wendaro::testing::misplacedPeers(*content, 2); }
  std::shared_ptr<NSTextView> textView() const { return content->subviewOfClass<NSTextView>(); }
};

TEST_F(LicensesWindowUi, TheTextsScrollInAReadOnlyView) {
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 2), "");
  EXPECT_EQ(content->frame().size, (NSSize{800, 768}));
  auto text = textView();
  GtkWidget* widget = text->peer()->widget();
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(widget)) << G_OBJECT_TYPE_NAME(widget);
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(widget)));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
  EXPECT_EQ(gtk_text_buffer_get_char_count(buffer), g_utf8_strlen(text->string().c_str(), -1));
  EXPECT_GT(text->frame().size.height, 768) << "the texts are longer than the window";
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "licenses.png");
}

}  // namespace
