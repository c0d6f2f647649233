// Model mutators called off the main thread stop the program and name
// themselves; on the main thread they just work.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"

using namespace appkit;

// Each mutator runs twice: first on a second thread inside a death test, then directly on the main
// thread.
TEST(MainThreadCheck, MutatorsOffTheMainThreadStopNamingThemselves) {
  // Without the check the calls below would simply return, and each death test would fail.
  if (!WENDARO_APPKIT_MAIN_THREAD_CHECKS) GTEST_SKIP() << "this build type compiles the main-thread check out";
  auto view = make<NSView>();
  auto child = make<NSView>();
  auto window = make<NSWindow>();
  auto constraint = view->widthAnchor()->constraintEqualToConstant(10);
  auto button = make<NSButton>();
  auto label = NSTextField::labelWithString("text");
  auto toolbar = make<NSToolbar>("bar");
  auto item = make<NSToolbarItem>("item");
  // The name must match the text the check prints, since it becomes part of the expected pattern.
  struct Case {
    const char* mutator;
    std::function<void()> call;
  };
  // The lambdas refer to the objects above, so one set serves both loops.
  const Case cases[] = {
      {"NSView::setFrame", [&] { view->setFrame(NSMakeRect(0, 0, 10, 10)); }},
      {"NSView::addSubview", [&] { view->addSubview(child); }},
      {"NSView::addConstraint", [&] { view->addConstraint(constraint); }},
      {"NSView::setHidden", [&] { view->setHidden(true); }},
      {"NSWindow::setTitle", [&] { window->setTitle("Title"); }},
      {"NSWindow::setContentView", [&] { window->setContentView(make<NSView>()); }},
      {"NSLayoutConstraint::setConstant", [&] { constraint->setConstant(20); }},
      {"NSLayoutConstraint::setActive", [&] { constraint->setActive(true); }},
      {"NSControl::setStringValue", [&] { label->setStringValue("other"); }},
      {"NSControl::setEnabled", [&] { button->setEnabled(false); }},
      {"NSButton::setBezelStyle", [&] { button->setBezelStyle(NSBezelStyle::circular); }},
      {"NSTextField::setTextColor", [&] { label->setTextColor(nullptr); }},
      {"NSToolbarItem::setLabel", [&] { item->setLabel("Label"); }},
      {"NSToolbarItem::setAction", [&] { item->setAction("act:"); }},
      {"NSToolbar::setVisible", [&] { toolbar->setVisible(false); }},
  };
  for (const Case& c : cases) {
    // The death test runs its statement in a child process, so the objects here stay unchanged.
    // Joining makes the child wait for the mutator. For the first case the error output must match
    // "NSView::setFrame.*called off the main thread".
    EXPECT_DEATH(std::thread(c.call).join(), std::string(c.mutator) + ".*called off the main thread") << c.mutator;
  }
  // These are the first calls to take effect in this process, so the view ends with exactly one
  // subview.
  for (const Case& c : cases) c.call();
  EXPECT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(item->label(), "Label");
}
