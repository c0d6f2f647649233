// The kit demo's switch pane driven with real input: each segment puts its
// child in the switch's place (the page for nil, the fallback page, a web
// page from the pane's local server), the old child leaves, and the peers
// follow the model. Screenshot: build/tests/artifacts/kit-switch.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>

#include "Basalt/UI/AppKit/ViewControllers/OvWebViewController.h"
#include "Platform/AppKit/NSTextField.h"
#include "tests/Basalt/UI/AppKit/KitDemoSwitch.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"

using namespace appkit;
using wendaro::testing::KitSwitchPane;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

class KitSwitchWC : public wendaro::testing::KitDemoWC {
  APPKIT_CLASS(KitSwitchWC, wendaro::testing::KitDemoWC)
  KitSwitchWC() : KitDemoWC("switch") {}
};
APPKIT_DEFINE_CLASS(KitSwitchWC, wendaro::testing::KitDemoWC)

class KitSwitchPaneUi : public wendaro::testing::ShownWindowTest<KitSwitchWC> {
 protected:
  bool settled() override {
    return spinMainLoopUntil([&] {
      GtkWidget* w = content->peer()->widget();
      return gtk_widget_get_mapped(w) && wendaro::testing::misplacedPeers(*content, 3).empty();
    });
  }
  std::string settleReport() override {
    return wendaro::testing::frameTree(*content) + wendaro::testing::misplacedPeers(*content, 3);
  }

  // The pane is the window's content view.
  KitSwitchPane& pane() const { return dynamic_cast<KitSwitchPane&>(*content); }
  std::shared_ptr<NSViewController> child() const { return pane().switchController()->visibleViewController; }

  // Clicks the segment as a hand would.
  void choose(long segment) {
    GtkWidget* button = gtk_widget_get_first_child(widgetOf("switch-choice"));
    for (long i = 0; i < segment; ++i) button = gtk_widget_get_next_sibling(button);
    ASSERT_TRUE(input.moveToCentre(button));
    input.click();
  }
};

TEST_F(KitSwitchPaneUi, EachSegmentShowsItsChildInTheSwitchsPlace) {
  auto switchView = pane().switchController()->view();
  // The page for nil came with the appearance.
  ASSERT_TRUE(std::dynamic_pointer_cast<wendaro::testing::KitSwitchNothingVC>(child()));
  auto nothing = child();

  choose(KitSwitchPane::object);
  ASSERT_TRUE(spinMainLoopUntil([&] { return std::dynamic_pointer_cast<wendaro::testing::KitSwitchObjectVC>(child()) != nullptr; }));
  auto label = std::dynamic_pointer_cast<NSTextField>(child()->view()->subviewWithIdentifier("switch-object"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->stringValue(), "Fallback page for account octocat");
  EXPECT_FALSE(nothing->parentViewController());
  EXPECT_EQ(switchView->subviews(), std::vector<std::shared_ptr<NSView>>{child()->view()});
  ASSERT_TRUE(settled()) << settleReport();

  choose(KitSwitchPane::webPage);
  ASSERT_TRUE(spinMainLoopUntil([&] { return std::dynamic_pointer_cast<basalt::OvWebViewController>(child()) != nullptr; }));
  auto web = std::dynamic_pointer_cast<basalt::OvWebViewController>(child());
  ASSERT_TRUE(web->webView());
  ASSERT_TRUE(spinMainLoopUntil([&] { return pane().server().hitCount("/account") == 1 && !web->webView()->isLoading(); },
                                std::chrono::seconds(60)));
  EXPECT_EQ(web->webView()->URL()->absoluteString(), pane().server().url("/account"));
  EXPECT_EQ(web->webView()->frame().size, switchView->frame().size) << "the web page fills the switch";
  ASSERT_TRUE(settled()) << settleReport();
  // The page's first frame comes from the web process a little after the load.
  spinMainLoopFor(std::chrono::milliseconds(1500));
  wendaro::testing::saveScreenshot(gtkWindow(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-switch.png");

  choose(KitSwitchPane::nothing);
  ASSERT_TRUE(spinMainLoopUntil([&] { return std::dynamic_pointer_cast<wendaro::testing::KitSwitchNothingVC>(child()) != nullptr; }));
  EXPECT_FALSE(web->parentViewController());
  EXPECT_FALSE(web->view()->superview());
}

}  // namespace
