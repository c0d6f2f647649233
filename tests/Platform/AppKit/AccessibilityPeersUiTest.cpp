// What the kit's views tell assistive technologies through their peers, as
// a platform view does without code of its own: a role for the kind of view
// and a name in the platform's order (accessibility label, title, tool tip,
// placeholder, text); hidden views, empty labels and views not on the
// screen out of the tree, unnamed containers and menus never called by
// their widget type; and the focus ring on the view that has the keyboard.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::spinMainLoopUntil;

namespace {

GtkAccessible* accessibleOf(const NSView& view) { return GTK_ACCESSIBLE(view.peer()->widget()); }

// None when the property has the value, else GTK's account of the mismatch.
std::optional<std::string> mismatch(char* message) {
  if (!message) return std::nullopt;
  std::string text = message;
  g_free(message);
  return text;
}

// A view hidden since its window showed has no widget, so no accessible.
bool leftOut(const NSView& view) {
  return !view.peer() || !mismatch(gtk_test_accessible_check_state(accessibleOf(view), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE));
}

struct ShownWindow {
  ShownWindow() {
    window = make<NSWindow>(NSMakeRect(0, 0, 480, 320), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
    content = make<NSView>(NSMakeRect(0, 0, 480, 320));
    window->setContentView(content);
  }
  ~ShownWindow() { window->close(); }
  // Adds the view at the frame.
  template <typename View>
  std::shared_ptr<View> add(std::shared_ptr<View> view, NSRect frame = NSMakeRect(10, 10, 120, 24)) {
    view->setFrame(frame);
    content->addSubview(view);
    return view;
  }
  // Shown and laid out: the content's views have their GTK allocations.
  void show() {
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return window->peer() && content->peer() && gtk_widget_get_mapped(content->peer()->widget()) &&
             gtk_widget_get_width(content->peer()->widget()) > 0;
    }));
  }
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSView> content;
};

std::shared_ptr<NSButton> button(const std::string& title) {
  auto b = make<NSButton>(NSRect{});
  b->setTitle(title);
  return b;
}

}  // namespace

TEST(AccessibilityPeersUi, EachKindIsNamedInThePlatformsOrder) {
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  struct Case {
    const char* what;
    std::shared_ptr<NSView> view;
    std::optional<GtkAccessibleRole> role;
    const char* name;
  };
  std::vector<Case> cases;
  cases.push_back({"a push button, by its title", w.add(button("OK")), GTK_ACCESSIBLE_ROLE_BUTTON, "OK"});
  auto imageOnly = button("Go Back");
  imageOnly->setImage(NSImage::withIconName("go-previous-symbolic"));
  imageOnly->setImagePosition(NSCellImagePosition::imageOnly);
  cases.push_back({"an image-only button, by the title it does not draw", w.add(imageOnly), GTK_ACCESSIBLE_ROLE_BUTTON,
                   "Go Back"});
  auto tipped = button("");
  tipped->setImage(NSImage::withIconName("emblem-shared-symbolic"));
  tipped->setToolTip("Share");
  cases.push_back({"a button without a title, by its tool tip", w.add(tipped), GTK_ACCESSIBLE_ROLE_BUTTON, "Share"});
  auto labelled = button("Y");
  labelled->setToolTip("Z");
  labelled->setAccessibilityLabel("X");
  cases.push_back({"the accessibility label before the title", w.add(labelled), GTK_ACCESSIBLE_ROLE_BUTTON, "X"});
  auto check = button("Remember");
  check->setButtonType(NSButtonType::switch_);
  cases.push_back({"a check box, by its title", w.add(check), GTK_ACCESSIBLE_ROLE_CHECKBOX, "Remember"});
  auto search = make<NSSearchField>(NSRect{});
  search->setPlaceholderString("Search");
  cases.push_back({"a search field, by its placeholder", w.add(search), GTK_ACCESSIBLE_ROLE_SEARCH_BOX, "Search"});
  cases.push_back({"a label, by its text", w.add(NSTextField::labelWithString("Hello")), GTK_ACCESSIBLE_ROLE_LABEL,
                   "Hello"});
  auto image = make<NSImageView>(NSRect{});
  image->setImage(NSImage::withIconName("image-x-generic-symbolic"));
  image->setToolTip("Logo");
  cases.push_back({"an image view, by its tool tip", w.add(image), std::nullopt, "Logo"});
  // A container that groups others has no name; GTK's fallback (its type's
  // name) would be read out instead.
  auto group = w.add(make<NSView>(NSRect{}), NSMakeRect(200, 10, 100, 100));
  group->addSubview(make<NSView>(NSMakeRect(0, 0, 10, 10)));
  cases.push_back({"an unnamed group, by no name at all", group, GTK_ACCESSIBLE_ROLE_GENERIC, ""});
  ASSERT_NO_FATAL_FAILURE(w.show());
  // Until GTK has placed them at their frames, the window's first size
  // leaves some outside it.
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return std::none_of(cases.begin(), cases.end(), [](const Case& c) { return leftOut(*c.view); });
  }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.view->peer(), nullptr);
    if (c.role) {
      EXPECT_EQ(gtk_accessible_get_accessible_role(accessibleOf(*c.view)), *c.role);
    }
    EXPECT_EQ(mismatch(gtk_test_accessible_check_property(accessibleOf(*c.view), GTK_ACCESSIBLE_PROPERTY_LABEL, c.name)),
              std::nullopt);
  }

  // Names follow the model: a new title, a label taken away.
  labelled->setAccessibilityLabel(std::nullopt);
  EXPECT_EQ(mismatch(gtk_test_accessible_check_property(accessibleOf(*labelled), GTK_ACCESSIBLE_PROPERTY_LABEL, "Y")),
            std::nullopt);
  labelled->setTitle("");
  EXPECT_EQ(mismatch(gtk_test_accessible_check_property(accessibleOf(*labelled), GTK_ACCESSIBLE_PROPERTY_LABEL, "Z")),
            std::nullopt);
  // A description is read after the name.
  tipped->setAccessibilityHelp("Wendaro's page");
  EXPECT_EQ(mismatch(gtk_test_accessible_check_property(accessibleOf(*tipped), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                        "Wendaro's page")),
            std::nullopt);
}

TEST(AccessibilityPeersUi, HelpersHiddenViewsAndViewsOffTheScreenLeaveTheTree) {
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  auto empty = w.add(NSTextField::labelWithString(""));
  auto shown = w.add(NSTextField::labelWithString("Shown"), NSMakeRect(10, 40, 120, 24));
  auto hidden = w.add(button("Hidden"), NSMakeRect(10, 70, 120, 24));
  hidden->setHidden(true);
  // A strip squeezed to no width, and a view its container places outside
  // itself (which it clips).
  auto strip = w.add(make<NSView>(NSRect{}), NSMakeRect(10, 100, 0, 40));
  strip->addSubview(NSTextField::labelWithString("In the strip"));
  auto box = w.add(make<NSView>(NSRect{}), NSMakeRect(10, 150, 100, 40));
  auto outside = NSTextField::labelWithString("Beyond");
  outside->setFrame(NSMakeRect(140, 0, 60, 20));
  box->addSubview(outside);
  auto inside = NSTextField::labelWithString("Within");
  inside->setFrame(NSMakeRect(0, 0, 60, 20));
  box->addSubview(inside);
  ASSERT_NO_FATAL_FAILURE(w.show());
  EXPECT_TRUE(spinMainLoopUntil([&] { return !leftOut(*shown) && !leftOut(*inside) && !leftOut(*box); }));
  EXPECT_TRUE(leftOut(*empty)) << "a label without text";
  EXPECT_FALSE(leftOut(*shown));
  EXPECT_TRUE(leftOut(*hidden)) << "a hidden view";
  EXPECT_TRUE(leftOut(*strip)) << "a view without width";
  EXPECT_TRUE(leftOut(*outside)) << "a view outside its container";

  // Each follows the model back.
  empty->setStringValue("Now with text");
  hidden->setHidden(false);
  strip->setFrame(NSMakeRect(10, 100, 80, 40));
  shown->setStringValue("");
  EXPECT_TRUE(spinMainLoopUntil([&] { return !leftOut(*strip); })) << "a view given a width";
  EXPECT_FALSE(leftOut(*empty));
  EXPECT_FALSE(leftOut(*hidden));
  EXPECT_TRUE(leftOut(*shown));
  // Hidden again, its widget stays and says so.
  hidden->setHidden(true);
  ASSERT_NE(hidden->peer(), nullptr);
  EXPECT_TRUE(leftOut(*hidden)) << "a view hidden again";
}

// Menus are read by their titles, not by GTK's type names: a context
// menu's popover, a pop-up's (by its menu's title, else its own name) and
// the window's main menu; the arrow a pop-up draws is part of it.
TEST(AccessibilityPeersUi, MenusAndPopUpsAreNamedNotByTheirTypes) {
  ASSERT_TRUE(gtk_init_check());
  auto mainMenu = make<NSMenu>("Main Menu");
  mainMenu->addItemWithTitle("Find", "performFindPanelAction:", "");
  NSApplication::shared()->setMainMenu(mainMenu);
  ShownWindow w;
  w.window->setShowsMainMenuButton(true);
  auto titled = w.add(make<NSPopUpButton>(NSRect{}, false), NSMakeRect(10, 10, 140, 30));
  titled->addItemsWithTitles({"2.0.0", "main"});
  titled->menu()->setTitle("Branch");
  auto untitled = w.add(make<NSPopUpButton>(NSRect{}, false), NSMakeRect(10, 50, 140, 30));
  untitled->addItemsWithTitles({"library", "tool"});
  auto anchor = w.add(make<NSView>(NSRect{}), NSMakeRect(200, 10, 100, 100));
  ASSERT_NO_FATAL_FAILURE(w.show());

  auto labelOf = [](GtkWidget* widget, const char* name) {
    return mismatch(gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name));
  };
  struct Case {
    const char* what;
    NSPopUpButton* popUp;
    const char* name;
  } cases[] = {{"a pop-up of a titled menu", titled.get(), "Branch"}, {"a pop-up of an untitled menu", untitled.get(), "library"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GtkWidget* widget = c.popUp->peer()->widget();
    ASSERT_TRUE(GTK_IS_MENU_BUTTON(widget));
    EXPECT_EQ(labelOf(GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(widget))), c.name), std::nullopt);
    int arrows = 0;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* parent) {
      for (GtkWidget* child = gtk_widget_get_first_child(parent); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child)) continue;
        if (g_strcmp0(gtk_widget_get_css_name(child), "arrow") == 0) {
          ++arrows;
          EXPECT_EQ(mismatch(gtk_test_accessible_check_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE)),
                    std::nullopt);
        }
        visit(child);
      }
    };
    visit(widget);
    EXPECT_EQ(arrows, 1);
  }

  auto sharing = make<NSMenu>("Sharing");
  sharing->addItemWithTitle("Copy URL", "copy:", "");
  NSEvent click;
  click.type = NSEventType::rightMouseDown;
  NSMenu::popUpContextMenu(sharing, click, anchor);
  ASSERT_TRUE(sharing->openPopover());
  EXPECT_EQ(labelOf(static_cast<GtkWidget*>(sharing->openPopover()), "Sharing"), std::nullopt);
  sharing->cancelTracking();

  GtkWidget* menuButton = nullptr;
  std::function<void(GtkWidget*)> find = [&](GtkWidget* parent) {
    for (GtkWidget* child = gtk_widget_get_first_child(parent); child && !menuButton; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_MENU_BUTTON(child) && gtk_menu_button_get_primary(GTK_MENU_BUTTON(child))) menuButton = child;
      find(child);
    }
  };
  find(w.window->peer()->widget());
  ASSERT_TRUE(menuButton);
  gtk_menu_button_popup(GTK_MENU_BUTTON(menuButton));
  GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(menuButton));
  ASSERT_TRUE(popover);
  EXPECT_EQ(labelOf(GTK_WIDGET(popover), "Main Menu"), std::nullopt);
  gtk_menu_button_popdown(GTK_MENU_BUTTON(menuButton));
  NSApplication::shared()->setMainMenu(nullptr);
}

// A view that takes the keyboard has GTK's focus ring drawn on it while the
// window shows focus; the ring leaves with the focus.
TEST(AccessibilityPeersUi, TheViewWithTheKeyboardDrawsTheFocusRing) {
  ASSERT_TRUE(gtk_init_check());
  class KeyView : public NSView {
   public:
    using NSView::NSView;
    bool acceptsFirstResponder() const override { return true; }
  };
  ShownWindow w;
  auto first = w.add(std::make_shared<KeyView>(NSRect{}), NSMakeRect(10, 10, 100, 40));
  auto second = w.add(std::make_shared<KeyView>(NSRect{}), NSMakeRect(10, 60, 100, 40));
  ASSERT_NO_FATAL_FAILURE(w.show());
  GtkWindow* gtkWindow = GTK_WINDOW(w.window->peer()->widget());
  gtk_window_set_focus_visible(gtkWindow, TRUE);
  auto ringed = [](const NSView& view) { return gtk_widget_has_css_class(view.peer()->widget(), "wendaro-key-focus") != 0; };
  ASSERT_TRUE(w.window->makeFirstResponder(first));
  EXPECT_TRUE(ringed(*first));
  EXPECT_FALSE(ringed(*second));
  ASSERT_TRUE(w.window->makeFirstResponder(second));
  EXPECT_FALSE(ringed(*first));
  EXPECT_TRUE(ringed(*second));
  // After a click GTK shows no focus: no ring.
  gtk_window_set_focus_visible(gtkWindow, FALSE);
  EXPECT_FALSE(ringed(*second));
}
