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

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "Platform/AppKit/NSAppearance.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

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
  auto spinner = make<NSProgressIndicator>(NSRect{});
  spinner->setStyle(NSProgressIndicatorStyle::spinning);
  spinner->startAnimation(nullptr);
  cases.push_back({"a running spinner without a label, as busy", w.add(spinner), std::nullopt, "Busy"});
  auto bar = make<NSProgressIndicator>(NSRect{});
  bar->setStyle(NSProgressIndicatorStyle::bar);
  cases.push_back({"a bar without a label, as progress", w.add(bar), std::nullopt, "Progress"});
  auto namedSpinner = make<NSProgressIndicator>(NSRect{});
  namedSpinner->setStyle(NSProgressIndicatorStyle::spinning);
  namedSpinner->setAccessibilityLabel("Checking");
  cases.push_back({"a spinner, by its label", w.add(namedSpinner), std::nullopt, "Checking"});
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
  // A spinner that shows nothing while stopped.
  auto spinner = w.add(make<NSProgressIndicator>(NSRect{}), NSMakeRect(10, 200, 32, 32));
  spinner->setStyle(NSProgressIndicatorStyle::spinning);
  spinner->setDisplayedWhenStopped(false);
  // A count its container reads out (a row's badge): no element, no stop
  // of Tab.
  auto badge = w.add(button("3"), NSMakeRect(60, 200, 40, 20));
  badge->setAccessibilityElement(false);
  badge->setRefusesFirstResponder(true);
  ASSERT_NO_FATAL_FAILURE(w.show());
  EXPECT_TRUE(spinMainLoopUntil([&] { return !leftOut(*shown) && !leftOut(*inside) && !leftOut(*box); }));
  EXPECT_TRUE(leftOut(*empty)) << "a label without text";
  EXPECT_FALSE(leftOut(*shown));
  EXPECT_TRUE(leftOut(*hidden)) << "a hidden view";
  EXPECT_TRUE(leftOut(*strip)) << "a view without width";
  EXPECT_TRUE(leftOut(*outside)) << "a view outside its container";
  EXPECT_TRUE(leftOut(*spinner)) << "a stopped spinner that shows nothing";
  spinner->startAnimation(nullptr);
  EXPECT_FALSE(leftOut(*spinner)) << "the spinner running";
  spinner->stopAnimation(nullptr);
  EXPECT_TRUE(leftOut(*spinner)) << "the spinner stopped again";
  EXPECT_TRUE(leftOut(*badge)) << "a view that is no element";
  EXPECT_FALSE(badge->acceptsFirstResponder());
  EXPECT_FALSE(gtk_widget_get_focusable(badge->peer()->widget())) << "a button that refuses the keyboard";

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

namespace {

// A view whose widget outlives its peers, as a web view's engine widget
// does: each new peer wraps the same widget.
class KeptWidgetView : public NSView {
 public:
  KeptWidgetView() : NSView(NSRect{}) {
    kept = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_DOCUMENT, nullptr));
    g_object_ref_sink(kept);
  }
  ~KeptWidgetView() override { g_object_unref(kept); }
  std::unique_ptr<ViewPeer> makePeer() override { return std::make_unique<ViewPeer>(*this, kept); }
  GtkWidget* kept;
};

}  // namespace

// A peer that goes takes back what it told its widget: the next peer of a
// kept widget (a page popped while its README view was hidden, shown again
// later) finds it in the tree, named, with only its own description.
TEST(AccessibilityPeersUi, AWidgetThatOutlivesItsPeerKeepsNothingOfIt) {
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  auto holder = w.add(make<NSView>(NSRect{}), NSMakeRect(10, 10, 200, 100));
  auto view = make<KeptWidgetView>();
  view->setFrame(NSMakeRect(0, 0, 200, 100));
  view->setAccessibilityLabel("README");
  view->setAccessibilityHelp("The old text");
  holder->addSubview(view);
  ASSERT_NO_FATAL_FAILURE(w.show());
  ASSERT_EQ(view->peer()->widget(), view->kept);
  EXPECT_FALSE(leftOut(*view));
  view->setHidden(true);
  EXPECT_TRUE(leftOut(*view));

  // Its page goes with the view hidden, and comes back.
  holder->removeFromSuperview();
  ASSERT_EQ(view->peer(), nullptr);
  w.content->addSubview(holder);
  view->setAccessibilityHelp(std::nullopt);
  view->setHidden(false);
  ASSERT_NE(view->peer(), nullptr);
  EXPECT_EQ(view->peer()->widget(), view->kept);
  EXPECT_FALSE(leftOut(*view)) << "shown again, it is in the tree";
  EXPECT_EQ(mismatch(gtk_test_accessible_check_property(accessibleOf(*view), GTK_ACCESSIBLE_PROPERTY_LABEL, "README")),
            std::nullopt);
  EXPECT_FALSE(gtk_test_accessible_has_property(accessibleOf(*view), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION))
      << "the last peer's description stays with it";
}

namespace {

// The parts of GTK's popover menu a reader would meet: the scrolled window
// its pages scroll in takes no keyboard of its own (the items do), and its
// scroll bars are named, their inner ranges out of the tree.
void expectQuietMenuParts(GtkWidget* popover) {
  int scrolled = 0;
  std::function<void(GtkWidget*)> visit = [&](GtkWidget* parent) {
    for (GtkWidget* child = gtk_widget_get_first_child(parent); child; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_SCROLLED_WINDOW(child)) {
        ++scrolled;
        EXPECT_FALSE(gtk_widget_get_focusable(child));
        for (GtkWidget* bar : {gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(child)),
                               gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(child))}) {
          EXPECT_TRUE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL));
          for (GtkWidget* part = gtk_widget_get_first_child(bar); part; part = gtk_widget_get_next_sibling(part)) {
            EXPECT_EQ(mismatch(gtk_test_accessible_check_state(GTK_ACCESSIBLE(part), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE)),
                      std::nullopt);
          }
        }
      }
      visit(child);
    }
  };
  visit(popover);
  EXPECT_GE(scrolled, 1) << "GTK's popover menu scrolls its pages";
}

// GTK's menu button holds a button: only the inner one, which takes the
// keyboard, is a button to a reader, named as the control; the menu button
// groups it with its popover and is no stop or button of its own.
void expectOneButton(GtkWidget* menuButton, const char* name) {
  ASSERT_TRUE(GTK_IS_MENU_BUTTON(menuButton));
  GtkWidget* inner = gtk_widget_get_first_child(menuButton);
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(inner));
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(menuButton), GTK_ACCESSIBLE_ROLE_GENERIC));
  EXPECT_FALSE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(menuButton), GTK_ACCESSIBLE_PROPERTY_LABEL));
  EXPECT_FALSE(gtk_widget_get_focusable(menuButton));
  EXPECT_EQ(mismatch(gtk_test_accessible_check_property(GTK_ACCESSIBLE(inner), GTK_ACCESSIBLE_PROPERTY_LABEL, name)),
            std::nullopt);
  // Labelled by nothing else, so the name is not read twice.
  EXPECT_FALSE(gtk_test_accessible_has_relation(GTK_ACCESSIBLE(inner), GTK_ACCESSIBLE_RELATION_LABELLED_BY));
}

}  // namespace

// Menus are read by their titles, not by GTK's type names: a context
// menu's popover, a pop-up's (by its menu's title, else its own name) and
// the window's main menu; the arrow a pop-up draws is part of it, and so is
// the picture beside an item's title.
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
    const char* buttonName;  // the item it shows
  } cases[] = {{"a pop-up of a titled menu", titled.get(), "Branch", "2.0.0"},
               {"a pop-up of an untitled menu", untitled.get(), "library", "library"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GtkWidget* widget = c.popUp->peer()->widget();
    ASSERT_TRUE(GTK_IS_MENU_BUTTON(widget));
    EXPECT_EQ(labelOf(GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(widget))), c.name), std::nullopt);
    expectOneButton(widget, c.buttonName);
    // A combo box to a reader: GTK's own drop-down's role, its value the
    // text it shows.
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(gtk_widget_get_first_child(widget)), GTK_ACCESSIBLE_ROLE_COMBO_BOX));
    expectQuietMenuParts(GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(widget))));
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
  sharing->addItemWithTitle("Open in Browser", "openInBrowser:", "")->setImage(NSImage::withIconName("web-browser-symbolic"));
  NSEvent click;
  click.type = NSEventType::rightMouseDown;
  NSMenu::popUpContextMenu(sharing, click, anchor);
  ASSERT_TRUE(sharing->openPopover());
  GtkWidget* sharingPopover = static_cast<GtkWidget*>(sharing->openPopover());
  EXPECT_EQ(labelOf(sharingPopover, "Sharing"), std::nullopt);
  expectQuietMenuParts(sharingPopover);
  int pictures = 0;
  std::function<void(GtkWidget*)> visitRows = [&](GtkWidget* parent) {
    for (GtkWidget* child = gtk_widget_get_first_child(parent); child; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_IMAGE(child)) {
        ++pictures;
        EXPECT_EQ(mismatch(gtk_test_accessible_check_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE)),
                  std::nullopt)
            << "the picture beside the item's title";
      }
      visitRows(child);
    }
  };
  visitRows(sharingPopover);
  EXPECT_EQ(pictures, 1);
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
  expectOneButton(menuButton, "Main Menu");
  EXPECT_FALSE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(gtk_widget_get_first_child(menuButton)), GTK_ACCESSIBLE_ROLE_COMBO_BOX))
      << "a menu, not a choice";
  gtk_menu_button_popup(GTK_MENU_BUTTON(menuButton));
  GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(menuButton));
  ASSERT_TRUE(popover);
  EXPECT_EQ(labelOf(GTK_WIDGET(popover), "Main Menu"), std::nullopt);
  expectQuietMenuParts(GTK_WIDGET(popover));
  gtk_menu_button_popdown(GTK_MENU_BUTTON(menuButton));
  NSApplication::shared()->setMainMenu(nullptr);
}

// GTK 4.8 reports a widget's content box to the accessibility bus: a
// button's content box is all it draws but its frame line, and the button
// keeps the size and place of GTK's own button of the same text or picture.
TEST(AccessibilityPeersUi, AButtonsReportedBoxIsWhatItDrawsButItsFrame) {
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  auto text = w.add(button("README"), NSMakeRect(10, 10, 90, 34));
  auto toggle = w.add(button("Package.swift"), NSMakeRect(110, 10, 120, 34));
  toggle->setButtonType(NSButtonType::pushOnPushOff);
  auto picture = w.add(button(""), NSMakeRect(240, 10, 36, 34));
  picture->setImage(NSImage::withIconName("go-previous-symbolic"));
  picture->setImagePosition(NSCellImagePosition::imageOnly);
  picture->setToolTip("Go Back");
  auto popUp = w.add(make<NSPopUpButton>(NSRect{}, false), NSMakeRect(290, 10, 100, 34));
  popUp->addItemsWithTitles({"library", "executable"});
  ASSERT_NO_FATAL_FAILURE(w.show());
  GtkWidget* plainText = gtk_button_new_with_label("README");
  GtkWidget* plainToggle = gtk_toggle_button_new_with_label("Package.swift");
  GtkWidget* plainPicture = gtk_button_new_from_icon_name("go-previous-symbolic");
  GtkWidget* plainPopUp = gtk_menu_button_new();
  gtk_menu_button_set_label(GTK_MENU_BUTTON(plainPopUp), "library");
  auto toggleOf = [](GtkWidget* menuButton) { return gtk_widget_get_first_child(menuButton); };
  struct Case {
    const char* what;
    GtkWidget* widget;  // the control a reader meets
    GtkWidget* plain;   // GTK's own, never shown
  } cases[] = {{"a text button", text->peer()->widget(), plainText},
               {"a toggle", toggle->peer()->widget(), plainToggle},
               {"a picture button", picture->peer()->widget(), plainPicture},
               {"a pop-up", toggleOf(popUp->peer()->widget()), toggleOf(plainPopUp)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto orientation : {GTK_ORIENTATION_HORIZONTAL, GTK_ORIENTATION_VERTICAL}) {
      int minimum = 0, natural = 0, plainMinimum = 0, plainNatural = 0;
      gtk_widget_measure(c.widget, orientation, -1, &minimum, &natural, nullptr, nullptr);
      gtk_widget_measure(c.plain, orientation, -1, &plainMinimum, &plainNatural, nullptr, nullptr);
      EXPECT_EQ(minimum, plainMinimum) << (orientation == GTK_ORIENTATION_HORIZONTAL ? "width" : "height");
      EXPECT_EQ(natural, plainNatural) << (orientation == GTK_ORIENTATION_HORIZONTAL ? "width" : "height");
    }
    // What GTK draws (the border box) against what it reports.
    graphene_rect_t drawn;
    ASSERT_TRUE(gtk_widget_compute_bounds(c.widget, c.widget, &drawn));
    EXPECT_EQ(drawn.origin.x, -1);
    EXPECT_EQ(drawn.origin.y, -1);
    EXPECT_EQ(gtk_widget_get_width(c.widget), static_cast<int>(drawn.size.width) - 2);
    EXPECT_EQ(gtk_widget_get_height(c.widget), static_cast<int>(drawn.size.height) - 2);
  }
  for (GtkWidget* plain : {plainText, plainToggle, plainPicture, plainPopUp}) g_object_ref_sink(plain), g_object_unref(plain);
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

namespace {

// Four rows of plain cells.
struct FourRows : NSTableViewDataSource, NSTableViewDelegate {
  NSInteger numberOfRowsInTableView(NSTableView&) override { return 4; }
  std::shared_ptr<NSView> tableView_viewForTableColumn_row(NSTableView& table, NSTableColumn*, NSInteger) override {
    auto view = table.makeViewWithIdentifier("cell", nullptr);
    if (!view) {
      view = make<NSTableCellView>();
      view->setIdentifier("cell");
    }
    return view;
  }
};

// What GTK's focus was on when a frame was painted, and whether that
// widget showed as focused.
struct FocusAtFrames {
  GtkWidget* window = nullptr;
  std::vector<std::pair<GtkWidget*, bool>> frames;
  static void afterPaint(GdkFrameClock*, FocusAtFrames* self) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(self->window));
    self->frames.emplace_back(focus, focus && (gtk_widget_get_state_flags(focus) & GTK_STATE_FLAG_FOCUSED));
  }
};

}  // namespace

// A list whose selected row holds the keyboard for it (a reader hears the
// chosen row as the focused one): the row chosen, as a click or a key
// chooses it, has GTK's focus and shows as focused in the frame that first
// shows it chosen.
TEST(AccessibilityPeersUi, AChosenRowHoldsTheFocusInTheFrameThatShowsIt) {
  // A display of its own: the row takes the keyboard only while its window
  // is the key window, which another test's window on a shared display may
  // become.
  ASSERT_TRUE(wendaro::testing::usePrivateDisplay()) << "no Xvfb display";
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  auto source = std::make_shared<FourRows>();
  auto table = make<NSTableView>(NSMakeRect(0, 0, 300, 0));
  table->addTableColumn(make<NSTableColumn>("c"));
  table->setDataSource(source);
  table->setDelegate(source);
  table->setSelectedRowHoldsKeyFocus(true);
  auto scroll = w.add(make<NSScrollView>(NSRect{}), NSMakeRect(10, 10, 300, 200));
  scroll->setDocumentView(table);
  table->reloadData();
  ASSERT_NO_FATAL_FAILURE(w.show());
  GtkWidget* window = w.window->peer()->widget();
  auto rowWidget = [&](NSInteger row) -> GtkWidget* {
    auto view = table->rowViewAtRow(row, false);
    return view && view->peer() ? view->peer()->widget() : nullptr;
  };
  ASSERT_TRUE(w.window->makeFirstResponder(table));
  table->selectRowIndexes(NSIndexSet{0}, false);
  ASSERT_TRUE(spinMainLoopUntil([&] { return rowWidget(0) && gtk_root_get_focus(GTK_ROOT(window)) == rowWidget(0); }));
  FocusAtFrames seen{window, {}};
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(FocusAtFrames::afterPaint), &seen);
  for (NSInteger row : {2, 1, 3}) {
    seen.frames.clear();
    table->selectRowIndexes(NSIndexSet{static_cast<std::size_t>(row)}, false);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !seen.frames.empty(); })) << "row " << row;
    EXPECT_EQ(seen.frames.front().first, rowWidget(row)) << "row " << row;
    EXPECT_TRUE(seen.frames.front().second) << "row " << row;
  }
  g_signal_handler_disconnect(clock, handler);
}

namespace {

// Two sections, the first with a subsection, each row a cell showing the
// item's text.
struct SectionTree : NSOutlineViewDataSource, NSOutlineViewDelegate {
  std::vector<std::string> childrenOf(const foundation::AnyValue& item) const {
    if (item.isNil()) return {"Discover", "Updates"};
    if (item.description() == "Discover") return {"Server"};
    return {};
  }
  NSInteger outlineView_numberOfChildrenOfItem(NSOutlineView&, const foundation::AnyValue& item) override {
    return static_cast<NSInteger>(childrenOf(item).size());
  }
  foundation::AnyValue outlineView_child_ofItem(NSOutlineView&, NSInteger index, const foundation::AnyValue& item) override {
    return foundation::AnyValue(childrenOf(item).at(static_cast<std::size_t>(index)));
  }
  bool outlineView_isItemExpandable(NSOutlineView&, const foundation::AnyValue& item) override { return !childrenOf(item).empty(); }
  std::shared_ptr<NSView> outlineView_viewForTableColumn_item(NSOutlineView&, const std::shared_ptr<NSTableColumn>&,
                                                              const foundation::AnyValue& item) override {
    auto cell = make<NSView>(NSRect{});
    auto label = NSTextField::labelWithString(item.description());
    label->setFrame(NSMakeRect(20, 2, 100, 20));
    cell->addSubview(label);
    return cell;
  }
};

}  // namespace

// A tree taken out of its window and put back (a page presented over the
// whole window does that to what it covers) gets new widgets: its rows tell
// their names, levels, expansion and selection as before.
TEST(AccessibilityPeersUi, RowsOfAListPutBackInItsWindowTellWhatTheyToldBefore) {
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  auto tree = std::make_shared<SectionTree>();
  auto outline = make<NSOutlineView>(NSMakeRect(0, 0, 300, 0));
  outline->addTableColumn(make<NSTableColumn>("c"));
  outline->setOutlineDataSource(tree);
  outline->setOutlineDelegate(tree);
  outline->reloadData();
  outline->expandItem(foundation::AnyValue("Discover"));
  auto scroll = w.add(make<NSScrollView>(NSRect{}), NSMakeRect(10, 10, 300, 200));
  scroll->setDocumentView(outline);
  ASSERT_NO_FATAL_FAILURE(w.show());
  outline->selectRowIndexes(NSIndexSet{1}, false);
  struct Told {
    std::string name;
    int level;
    std::optional<bool> expanded;
    bool selected;
  };
  const std::vector<Told> rows{{"Discover", 1, true, false}, {"Server", 2, std::nullopt, true}, {"Updates", 1, std::nullopt, false}};
  auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(outline->numberOfRows(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto rowView = outline->rowViewAtRow(static_cast<NSInteger>(i), false);
      ASSERT_TRUE(rowView && rowView->peer()) << "row " << i;
      GtkAccessible* accessible = accessibleOf(*rowView);
      EXPECT_EQ(gtk_accessible_get_accessible_role(accessible), GTK_ACCESSIBLE_ROLE_TREE_ITEM);
      EXPECT_EQ(mismatch(gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, rows[i].name.c_str())),
                std::nullopt);
      EXPECT_EQ(mismatch(gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LEVEL, rows[i].level)),
                std::nullopt);
      if (rows[i].expanded) {
        EXPECT_EQ(mismatch(gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_EXPANDED, *rows[i].expanded)),
                  std::nullopt);
      } else {
        EXPECT_FALSE(gtk_test_accessible_has_state(accessible, GTK_ACCESSIBLE_STATE_EXPANDED)) << rows[i].name;
      }
      EXPECT_EQ(mismatch(gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_SELECTED, rows[i].selected)),
                std::nullopt);
    }
  };
  check("shown");
  GtkWidget* before = outline->rowViewAtRow(0, false)->peer()->widget();
  g_object_ref(before);
  scroll->removeFromSuperview();
  w.content->addSubview(scroll);
  EXPECT_NE(outline->rowViewAtRow(0, false)->peer()->widget(), before) << "the rows have new widgets";
  g_object_unref(before);
  check("put back");
}

namespace {

class TabStopItem : public NSCollectionViewItem {
  APPKIT_CLASS(TabStopItem, NSCollectionViewItem)
};
APPKIT_DEFINE_CLASS(TabStopItem, NSCollectionViewItem)

struct CountedItems : NSCollectionViewDataSource {
  NSInteger count = 0;
  NSInteger collectionView_numberOfItemsInSection(NSCollectionView&, NSInteger) override { return count; }
  std::shared_ptr<NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(NSCollectionView& view,
                                                                                         const NSIndexPath& path) override {
    auto item = view.makeItemWithIdentifier("item", path);
    item->setRepresentedObject(std::string("Item ") + std::to_string(path.item));
    return item;
  }
};

}  // namespace

// Tab stops at a list only when it has items to move between and a place
// where scrolling can show it; otherwise it goes from the button before the
// list to the one after it.
TEST(AccessibilityPeersUi, AListWithNothingToMoveBetweenOrNoPlaceIsNoTabStop) {
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  auto before = w.add(button("Before"), NSMakeRect(10, 270, 100, 30));
  auto after = w.add(button("After"), NSMakeRect(10, 10, 100, 30));
  auto source = std::make_shared<CountedItems>();
  auto layout = make<NSCollectionViewFlowLayout>();
  layout->setItemSize({80, 40});
  auto list = make<NSCollectionView>(NSMakeRect(0, 0, 300, 60));
  list->registerClassForItemWithIdentifier(&TabStopItem::staticClass(), "item");
  list->setCollectionViewLayout(layout);
  list->setDataSource(source);
  list->setSelectable(true);
  auto scroll = w.add(make<NSScrollView>(NSRect{}), NSMakeRect(10, 120, 300, 60));
  scroll->setDocumentView(list);
  ASSERT_NO_FATAL_FAILURE(w.show());
  GtkWidget* window = w.window->peer()->widget();
  // The view GTK's focus moves to with Tab from the first button.
  auto tabFromBefore = [&]() -> NSView* {
    EXPECT_TRUE(w.window->makeFirstResponder(before));
    if (!gtk_widget_child_focus(window, GTK_DIR_TAB_FORWARD)) return nullptr;
    for (GtkWidget* at = gtk_root_get_focus(GTK_ROOT(window)); at; at = gtk_widget_get_parent(at)) {
      if (NSView* view = ViewPeer::viewOfWidget(at)) return view->isKeyFocusElement() ? view->superview().get() : view;
    }
    return nullptr;
  };
  EXPECT_EQ(tabFromBefore(), after.get()) << "an empty list";
  source->count = 5;
  list->reloadData();
  EXPECT_EQ(tabFromBefore(), list.get()) << "a list with items";
  // Placed wholly outside the window's content.
  scroll->setFrameOrigin({500, 120});
  EXPECT_EQ(tabFromBefore(), after.get()) << "a list outside the content";
  // A table whose one row may not be selected (a header alone): nothing
  // to move between.
  scroll->removeFromSuperview();
  struct HeaderOnly : FourRows {
    bool selectable = false;
    NSInteger numberOfRowsInTableView(NSTableView&) override { return 1; }
    bool tableView_shouldSelectRow(NSTableView&, NSInteger) override { return selectable; }
  };
  auto header = std::make_shared<HeaderOnly>();
  auto table = make<NSTableView>(NSMakeRect(0, 0, 300, 0));
  table->addTableColumn(make<NSTableColumn>("c"));
  table->setDataSource(header);
  table->setDelegate(header);
  auto tableScroll = w.add(make<NSScrollView>(NSRect{}), NSMakeRect(10, 120, 300, 60));
  tableScroll->setDocumentView(table);
  table->reloadData();
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return table->peer() && gtk_widget_get_mapped(table->peer()->widget()) && gtk_widget_get_height(table->peer()->widget()) > 0;
  }));
  EXPECT_EQ(tabFromBefore(), after.get()) << "a table without a row to select";
  header->selectable = true;
  EXPECT_EQ(tabFromBefore(), table.get()) << "a table with one";
}

// Tab goes along a row of controls from the leading side though their
// heights differ by a point or two (a toggle that is on is drawn taller than
// its neighbours), and Shift+Tab goes back the same way; a control clearly
// lower stands in the next row.
TEST(AccessibilityPeersUi, TabGoesAlongARowOfControlsOfUnevenHeights) {
  ASSERT_TRUE(gtk_init_check());
  ShownWindow w;
  // Middles 200, 201, 199 and 198.5 points up: GTK's order by exact middles
  // would be Second, First, Third, Fourth.
  auto first = w.add(button("First"), NSMakeRect(10, 188, 100, 24));
  w.add(button("Second"), NSMakeRect(120, 188, 100, 26));
  w.add(button("Third"), NSMakeRect(230, 188, 100, 22));
  w.add(button("Fourth"), NSMakeRect(340, 187, 100, 23));
  auto below = w.add(button("Below"), NSMakeRect(10, 100, 100, 24));
  ASSERT_NO_FATAL_FAILURE(w.show());
  GtkWidget* window = w.window->peer()->widget();
  auto titles = [&](const std::shared_ptr<NSButton>& from, GtkDirectionType direction) {
    std::vector<std::string> stops;
    EXPECT_TRUE(w.window->makeFirstResponder(from));
    for (int i = 0; i < 4 && gtk_widget_child_focus(window, direction); ++i) {
      NSView* view = nullptr;
      for (GtkWidget* at = gtk_root_get_focus(GTK_ROOT(window)); at && !view; at = gtk_widget_get_parent(at)) {
        view = ViewPeer::viewOfWidget(at);
      }
      auto* shown = dynamic_cast<NSButton*>(view);
      stops.push_back(shown ? shown->title() : "(not a button)");
    }
    return stops;
  };
  EXPECT_EQ(titles(first, GTK_DIR_TAB_FORWARD), (std::vector<std::string>{"Second", "Third", "Fourth", "Below"}));
  EXPECT_EQ(titles(below, GTK_DIR_TAB_BACKWARD), (std::vector<std::string>{"Fourth", "Third", "Second", "First"}));
}

namespace {

// WCAG 2's contrast ratio of two opaque pixels.
double contrastOf(wendaro::testing::Pixel a, wendaro::testing::Pixel b) {
  auto rgb = [](wendaro::testing::Pixel p) { return (std::uint32_t{p.red} << 16) | (std::uint32_t{p.green} << 8) | p.blue; };
  return wendaro::testing::contrastRatio(rgb(a), rgb(b));
}

}  // namespace

// In the light and the dark appearance the focus ring GTK draws on a button
// stands out at least 3:1 from the button, and a toggle that is on from one
// that is off and from the window around them; the ring of a toggle that is
// on stands out from the window, and from the toggle's fill.
TEST(AccessibilityPeersUi, TheFocusRingAndAToggleThatIsOnStandOutInBothAppearances) {
  // A display of its own: GTK draws the ring only while the window has the
  // keyboard, which another test's window on a shared display may take.
  ASSERT_TRUE(wendaro::testing::usePrivateDisplay()) << "no Xvfb display";
  ASSERT_TRUE(gtk_init_check());
  for (const auto& name : {NSAppearanceNameAqua, NSAppearanceNameDarkAqua}) {
    SCOPED_TRACE(name);
    NSApplication::shared()->setAppearance(NSAppearance::named(name));
    ShownWindow w;
    auto plain = w.add(button("Plain"), NSMakeRect(10, 10, 120, 34));
    auto toggle = [&](NSControlStateValue state, CGFloat x) {
      auto b = button(state == NSControlStateValueOn ? "On" : "Off");
      b->setButtonType(NSButtonType::pushOnPushOff);
      b->setShowsBorderOnlyWhileMouseInside(true);
      b->setBezelStyle(NSBezelStyle::recessed);
      b->setState(state);
      return w.add(b, NSMakeRect(x, 10, 120, 34));
    };
    auto on = toggle(NSControlStateValueOn, 150);
    auto off = toggle(NSControlStateValueOff, 290);
    ASSERT_NO_FATAL_FAILURE(w.show());
    GtkWidget* window = w.window->peer()->widget();
    // GTK draws the ring in the window that has the keyboard.
    wendaro::testing::XTestInput input;
    ASSERT_TRUE(input.focus(window));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
    // Shift+Tab from the toggle that is on: the keyboard, at the button.
    ASSERT_TRUE(w.window->makeFirstResponder(on));
    ASSERT_TRUE(input.key("Tab", GDK_SHIFT_MASK));
    ASSERT_TRUE(spinMainLoopUntil([&] { return w.window->firstResponder() == plain; }));
    // A point of a button in the window's pixels, from its top left corner.
    auto at = [&](const std::shared_ptr<NSButton>& b, int dx, int dy) {
      graphene_rect_t r;
      if (!gtk_widget_compute_bounds(b->peer()->widget(), window, &r)) return std::pair<int, int>{-1, -1};
      return std::pair<int, int>{static_cast<int>(r.origin.x) + dx, static_cast<int>(r.origin.y) + dy};
    };
    double ring = 0, onOff = 0, onWindow = 0;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      auto pixels = wendaro::testing::renderedPixels(window);
      auto pixel = [&](std::pair<int, int> p) { return pixels.at(p.first, p.second); };
      // The ring runs along the top of the button's frame, a few pixels
      // from where GTK says the button's box is.
      ring = 0;
      for (int row = -8; row < 8; ++row) ring = std::max(ring, contrastOf(pixel(at(plain, 30, row)), pixel(at(plain, 10, 17))));
      onOff = contrastOf(pixel(at(on, 20, 17)), pixel(at(off, 20, 17)));
      onWindow = contrastOf(pixel(at(on, 20, 17)), pixel(at(on, 20, -10)));
      return ring >= 3 && onOff >= 3 && onWindow >= 3;
    })) << "ring " << ring << ":1, on/off " << onOff << ":1, on/window " << onWindow << ":1 at " << at(plain, 0, 0).first << "," << at(plain, 0, 0).second << " size " << wendaro::testing::renderedPixels(window).width() << "x" << wendaro::testing::renderedPixels(window).height();
    wendaro::testing::saveScreenshot(window, std::filesystem::path(WENDARO_ARTIFACTS_DIR) /
                                                 (std::string("focus-ring-toggles-") + name + ".png"));
    // Tab on to the toggle that is on: along its top edge its ring stands
    // out from the window, and a band inside the ring from its fill.
    ASSERT_TRUE(input.key("Tab"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return w.window->firstResponder() == on; }));
    double onRing = 0, band = 0;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      auto pixels = wendaro::testing::renderedPixels(window);
      auto pixel = [&](std::pair<int, int> p) { return pixels.at(p.first, p.second); };
      // Down from above the button: the first row unlike the window is the
      // ring's; the band follows within a few rows.
      const auto outside = pixel(at(on, 30, -10)), fill = pixel(at(on, 20, 17));
      int top = -8;
      while (top < 17 && contrastOf(pixel(at(on, 30, top)), outside) < 3) ++top;
      onRing = contrastOf(pixel(at(on, 30, top)), outside);
      band = 0;
      for (int row = top + 1; row < top + 7; ++row) band = std::max(band, contrastOf(pixel(at(on, 30, row)), fill));
      return onRing >= 3 && band >= 3;
    })) << "the ring of the toggle that is on " << onRing << ":1 against the window, its band " << band << ":1 against the fill";
    wendaro::testing::saveScreenshot(window, std::filesystem::path(WENDARO_ARTIFACTS_DIR) /
                                                 (std::string("focus-ring-toggle-on-") + name + ".png"));
    // The keyboard in use, the focus stays shown when GTK hides it a few
    // seconds after the last key (it is told twice: hidden, shown again);
    // a click ends that.
    int notices = 0;
    gulong handler = g_signal_connect(window, "notify::focus-visible",
                                      G_CALLBACK(+[](GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); }),
                                      &notices);
    EXPECT_TRUE(spinMainLoopUntil([&] { return notices >= 2; })) << "GTK's hiding of the focus came";
    g_signal_handler_disconnect(window, handler);
    EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(window)));
    ASSERT_TRUE(input.moveToCentre(off->peer()->widget()));
    input.click();
    EXPECT_TRUE(spinMainLoopUntil([&] { return !gtk_window_get_focus_visible(GTK_WINDOW(window)); }));
  }
  NSApplication::shared()->setAppearance(nullptr);
}
