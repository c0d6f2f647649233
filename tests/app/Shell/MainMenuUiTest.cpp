// The main menu of the real application, reached as a user reaches it: the
// program's own entry builds the main window in a test child on a display
// of its own, and real input (XTest) clicks the menu button in the window's
// leading corner, presses F10 and Escape, chooses About by pointer and
// Licenses by keyboard, and quits with Ctrl+Q. The child prints what it
// saw; the test compares, and finds no GTK warning on its standard error.
// Screenshot of the open menu: build/tests/artifacts/main-menu-open.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/InfoPanelWC.h"
#include "app/Shell/LicenseWC.h"
#include "app/Shell/MainWC.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/app/Shell/AppLaunchFixture.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/XTestInput.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

void report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

GtkWidget* findWidget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& matches) {
  if (matches(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = findWidget(child, matches)) return found;
  }
  return nullptr;
}

// The shown label of the popover that reads the text: an item's title.
GtkWidget* shownItem(GtkWidget* popover, const char* title) {
  return findWidget(popover, [&](GtkWidget* w) {
    return GTK_IS_LABEL(w) && gtk_widget_is_drawable(w) && g_strcmp0(gtk_label_get_text(GTK_LABEL(w)), title) == 0;
  });
}

// The title of the menu item that has the keyboard focus, or "".
std::string focusedItem(GtkWidget* popover) {
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(popover));
  for (; focus && focus != popover; focus = gtk_widget_get_parent(focus)) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(focus), "text")) {
      gchar* text = nullptr;
      g_object_get(focus, "text", &text, nullptr);
      std::string title = text ? text : "";
      g_free(text);
      return title;
    }
  }
  return "";
}

class MenuDriver {
 public:
  MenuDriver() : window_(WendaroApp::shared().mainWC()->window()) {}

  void run() {
    GtkWidget* gtkWindow = window_->peer()->widget();
    if (!input_.isOpen() || !input_.focus(gtkWindow) ||
        !spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow)); })) {
      report("the main window never had the keyboard");
      return;
    }
    button_ = findWidget(gtkWindow, [](GtkWidget* w) { return GTK_IS_MENU_BUTTON(w); });
    if (!button_ || !spinMainLoopUntil([&] { return gtk_widget_get_width(button_) > 0; })) {
      report("no menu button on screen");
      return;
    }
    GtkWidget* content = window_->contentView()->peer()->widget();
    graphene_rect_t at;
    report(gtk_widget_compute_bounds(button_, gtkWindow, &at) && at.origin.x < 200 && at.origin.y < 20 &&
                   gtk_widget_is_ancestor(button_, gtkWindow) && !gtk_widget_is_ancestor(button_, content)
               ? "menu button in the leading corner, over the content"
               : "menu button elsewhere");

    // A click opens the menu, Escape closes it; so does F10.
    clickButton();
    report(std::string("click: ") + (opened() ? "open" : "closed"));
    if (popover()) saveScreenshot(popover(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "main-menu-open.png");
    input_.key("Escape");
    report(std::string("Escape: ") + (closed() ? "closed" : "open"));
    input_.key("F10");
    report(std::string("F10: ") + (opened() ? "open" : "closed"));
    input_.key("Escape");
    report(std::string("Escape: ") + (closed() ? "closed" : "open"));

    // About by pointer, through the application's submenu.
    clickButton();
    if (opened() && clickItem("Wendaro") && clickItem("About Wendaro")) {
      auto about = WendaroApp::shared().aboutWC();
      bool shown = spinMainLoopUntil([&] { return about->windowIfLoaded() && about->windowIfLoaded()->isVisible(); });
      report(std::string("About by pointer: ") + (shown ? "shown" : "not shown") + (closed() ? ", menu closed" : ""));
    } else {
      report("About by pointer: no item to click");
    }

    // Licenses by keyboard: F10, Return into the submenu, down to the item.
    // The pointer rests away from the menu, where hovering chooses no item.
    input_.moveTo(content, gtk_widget_get_width(content) - 20, gtk_widget_get_height(content) - 20);
    input_.focus(gtkWindow);
    spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow)); });
    input_.key("F10");
    if (opened() && input_.key("Return") && spinMainLoopUntil([&] { return shownItem(popover(), "Licenses"); })) {
      for (int presses = 0; presses < 6 && focusedItem(popover()) != "Licenses"; ++presses) {
        input_.key("Down");
        spinMainLoopUntil([&] { return focusedItem(popover()) == "Licenses"; }, 500ms);
      }
      input_.key("Return");
      auto licenses = WendaroApp::shared().licenseWC();
      bool shown = spinMainLoopUntil([&] { return licenses->windowIfLoaded() && licenses->windowIfLoaded()->isVisible(); });
      report(std::string("Licenses by keyboard: ") + (shown ? "shown" : "not shown") + (closed() ? ", menu closed" : ""));
    } else {
      report("Licenses by keyboard: no submenu");
    }
    // No click on the button or the menu reached the content under them
    // (the content's top strip moves the window).
    report("window moves: " + std::to_string(window_->peer()->moveRequests().size()));

    // The Quit item's key equivalent ends the application.
    input_.focus(gtkWindow);
    spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow)); });
    input_.key("q", GDK_CONTROL_MASK);
  }

 private:
  GtkWidget* popover() const { return GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button_))); }
  bool opened() const {
    return spinMainLoopUntil([&] { return popover() && gtk_widget_get_mapped(popover()); });
  }
  // Closed, and the keyboard back in the window (GTK moves the focus out of
  // a hidden popover after the window's next frame).
  bool closed() const {
    return spinMainLoopUntil([&] {
      GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(button_));
      return !gtk_widget_get_mapped(popover()) && !(focus && gtk_widget_is_ancestor(focus, popover()));
    });
  }
  void clickButton() {
    if (input_.moveToCentre(button_)) input_.click();
  }
  // Clicks the item once the menu has stopped sliding between its pages.
  bool clickItem(const char* title) {
    GtkWidget* item = nullptr;
    auto sliding = [&] {
      return findWidget(popover(), [](GtkWidget* w) { return GTK_IS_STACK(w) && gtk_stack_get_transition_running(GTK_STACK(w)); });
    };
    if (!spinMainLoopUntil([&] { return (item = shownItem(popover(), title)) != nullptr && !sliding(); })) return false;
    if (!input_.moveToCentre(item)) return false;
    input_.click();
    return true;
  }

  std::shared_ptr<appkit::NSWindow> window_;
  XTestInput input_;
  GtkWidget* button_ = nullptr;
};

gboolean driveWhenLaunched(gpointer) {
  auto app = appkit::NSApplication::shared();
  if (!app->isRunning()) return G_SOURCE_CONTINUE;
  if (!spinMainLoopUntil([] {
        auto window = WendaroApp::shared().mainWC()->windowIfLoaded();
        return window && window->isVisible() && window->peer() && gtk_widget_get_mapped(window->peer()->widget());
      })) {
    report("never launched");
    app->terminate(nullptr);
    return G_SOURCE_REMOVE;
  }
  MenuDriver().run();
  // Ctrl+Q ends the loop; when it does not, this does, and says so.
  g_timeout_add(static_cast<guint>(scaledTimeout(20s).count()), [](gpointer) -> gboolean {
    report("Ctrl+Q did not quit");
    appkit::NSApplication::shared()->terminate(nullptr);
    return G_SOURCE_REMOVE;
  }, nullptr);
  return G_SOURCE_REMOVE;
}

TEST_CHILD(mainMenuByPointerAndKeys) {
  if (!usePrivateDisplay()) {
    report("no display");
    return;
  }
  HttpFixtureServer server;
  prepareQuietLaunch(server);
  g_timeout_add(20, driveWhenLaunched, nullptr);
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  report("status " + std::to_string(applicationMain(1, argv)));
}

TEST(MainMenuUiTest, OpensByClickAndF10AndItsItemsWorkByPointerAndKeys) {
  auto result = runTestChild("mainMenuByPointerAndKeys", {}, 180s);
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.out,
            "menu button in the leading corner, over the content\n"
            "click: open\n"
            "Escape: closed\n"
            "F10: open\n"
            "Escape: closed\n"
            "About by pointer: shown, menu closed\n"
            "Licenses by keyboard: shown, menu closed\n"
            "window moves: 0\n"
            "status 0\n")
      << result.err;
  // GTK has nothing to complain about: no broken accounting of a pressed
  // button, no box measured below zero. Tests give the program no session
  // bus, which GTK's application notes.
  std::istringstream err(result.err);
  for (std::string line; std::getline(err, line);) {
    if (line.find("Unable to acquire session bus") != std::string::npos) continue;
    EXPECT_EQ(line.find("Gtk-WARNING"), std::string::npos) << line;
    EXPECT_EQ(line.find("Gtk-CRITICAL"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace wendaro::testing
