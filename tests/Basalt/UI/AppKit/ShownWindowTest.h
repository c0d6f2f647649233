#pragma once
// A fixture for ui tests driven by real input: shows a new window
// controller's window on the test's own Xvfb display, waits until the
// fixture's settled() holds, focuses the window, and closes it afterwards.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace wendaro::testing {

template <class WindowController>
class ShownWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { displayReady() = usePrivateDisplay() && gtk_init_check(); }

  void SetUp() override {
    ASSERT_TRUE(displayReady()) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    wc = appkit::make<WindowController>();
    wc->showWindow(nullptr);
    window = wc->window();
    ASSERT_NE(window->peer(), nullptr);
    content = window->contentView();
    ASSERT_TRUE(settled()) << settleReport();
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  }

  void TearDown() override {
    if (wc) wc->close();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  // The window shows the model: what the fixture waits for after showing.
  virtual bool settled() = 0;
  // What a failed wait prints.
  virtual std::string settleReport() { return frameTree(*content); }

  GtkWidget* gtkWindow() const { return window->peer()->widget(); }
  template <class T = appkit::NSView>
  std::shared_ptr<T> view(const std::string& identifier) const {
    return std::dynamic_pointer_cast<T>(content->subviewWithIdentifier(identifier));
  }
  GtkWidget* widgetOf(const std::string& identifier) const { return view(identifier)->peer()->widget(); }

  XTestInput input;
  std::shared_ptr<WindowController> wc;
  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<appkit::NSView> content;

 private:
  static bool& displayReady() {
    static bool ready = false;
    return ready;
  }
};

}  // namespace wendaro::testing
