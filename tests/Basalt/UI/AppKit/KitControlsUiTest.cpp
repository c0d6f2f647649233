// The kit's controls on a display of the test's own, driven by real input
// (XTest): peers at their model frames, shown and after a resize; segment
// widths as the model sets them; the cancelable spinner's hover looks,
// including a Cancel click that stops it with the pointer inside; the
// toolbar's Back button following validation after a responder change; an
// image button's highlight following a drag; and the controls' roles and
// labels for assistive technologies. A screenshot is kept in
// build/tests/artifacts/kit-controls.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/Views/OvCancelableSpinner.h"
#include "Basalt/UI/AppKit/Views/OvImageButton.h"
#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoControls.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;
using wendaro::testing::KitControlsPart;
using wendaro::testing::KitControlsPane;
using wendaro::testing::KitControlsWC;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::XTestInput;

namespace {

// Runs each test on the shown window of KitControlsWC. Input reaches GTK through the main loop, so
// a test sends it and then spins the loop until the model or the widget has changed.
class KitControls : public wendaro::testing::ShownWindowTest<KitControlsWC> {
 protected:
  // The cast is unchecked: it relies on the window's content being a KitControlsPane, and a change
  // of content in KitControlsWC has to be followed here.
  KitControlsPane& pane() const { return static_cast<KitControlsPane&>(*content); }

  bool settled() override {
    // Layout is done when the widget is mapped, has the model's width and has no misplaced peers.
    // A resize changes the model first and GTK follows later, so the same wait serves after
    // setContentSize.
    return spinMainLoopUntil([&] {
      GtkWidget* w = content->peer()->widget();
      return gtk_widget_get_mapped(w) && gtk_widget_get_width(w) == static_cast<int>(content->frame().size.width) &&
             wendaro::testing::misplacedPeers(*content, 10).empty();
    });
  }

  // Moves the pointer in small steps, as a hand would, so motion is seen.
  void moveTo(GtkWidget* widget, double x, double y) {
    // A failed ASSERT in a helper leaves the helper alone; the calling test goes on to its next
    // line. The short run of the loop afterwards lets GTK handle the motion before the next step.
    ASSERT_TRUE(input.moveTo(widget, x, y));
    spinMainLoopFor(std::chrono::milliseconds(30));
  }

  // Reports the same conditions that settled() waits for, so a timeout shows which of them wasn't
  // met.
  std::string settleReport() override {
    GtkWidget* w = content->peer()->widget();
    return "content widget " + std::string(gtk_widget_get_mapped(w) ? "mapped" : "not mapped") + ", " +
           std::to_string(gtk_widget_get_width(w)) + " px wide\n" + wendaro::testing::frameTree(*content) +
           wendaro::testing::misplacedPeers(*content, 10);
  }
};

TEST_F(KitControls, PeersSitAtTheirFramesAndSegmentsKeepTheirWidths) {
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 10), "");
  auto segments = view<NSSegmentedControl>("segments");
  GtkWidget* box = widgetOf("segments");
  int index = 0;
  // The box holds one child for each segment in order, so the walk pairs child and index. The
  // count checked afterwards catches a missing widget, which the loop alone would pass over.
  for (GtkWidget* button = gtk_widget_get_first_child(box); button; button = gtk_widget_get_next_sibling(button), ++index) {
    graphene_rect_t bounds;
    // The bounds are taken relative to the box, in the same units as the model's widths.
    ASSERT_TRUE(gtk_widget_compute_bounds(button, box, &bounds));
    EXPECT_EQ(bounds.size.width, segments->widthForSegment(index)) << "segment " << index;
  }
  EXPECT_EQ(index, 3);
  // Two image segments of 24 and a filler of 100 make 148.
  EXPECT_EQ(segments->frame().size.width, 148);

  window->setContentSize({720, 480});
  // The settled state from the start no longer counts after the resize, so the wait is repeated
  // before frames are read and the screenshot is taken.
  ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*content, 10);
  EXPECT_EQ(content->frame().size.width, 720);
  wendaro::testing::saveScreenshot(gtkWindow(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-controls.png");
}

TEST_F(KitControls, AccountsBarSendsTheClickedSegmentAndClears) {
  GtkWidget* box = widgetOf("segments");
  // The second child of the box, thus segment 1, the number expected from the pane.
  GtkWidget* remove = gtk_widget_get_next_sibling(gtk_widget_get_first_child(box));
  ASSERT_TRUE(input.moveToCentre(remove));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !pane().accountSegments.empty(); }));
  EXPECT_EQ(pane().accountSegments, std::vector<long>{1});
  EXPECT_EQ(view<NSSegmentedControl>("segments")->selectedSegment(), -1);
  // The cleared selection has to reach GTK as well: the click turns its toggle button on, and the
  // button would stay pressed if only the model were cleared.
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(remove)));
}

TEST_F(KitControls, SpinnerShowsCancelOnHoverAndStopsCleanly) {
  auto spinner = view<basalt::OvCancelableSpinner>("spinner");
  // The slider serves just as a place away from the spinner. Starting there makes the move onto
  // the spinner a real entry.
  GtkWidget* outside = widgetOf("slider");
  moveTo(outside, 5, 5);
  moveTo(widgetOf("spinner"), 8, 8);
  ASSERT_TRUE(spinMainLoopUntil([&] { return spinner->mouseInside(); }));
  EXPECT_FALSE(spinner->cancelButton()->isHidden());
  EXPECT_TRUE(spinner->spinner()->isHidden());
  // The model's hidden flag isn't enough here: the button must be shown in GTK too, or the click
  // further down would find nothing to press.
  EXPECT_TRUE(gtk_widget_get_child_visible(spinner->cancelButton()->peer()->widget()));

  moveTo(outside, 5, 5);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !spinner->mouseInside(); }));
  EXPECT_TRUE(spinner->cancelButton()->isHidden());
  EXPECT_FALSE(spinner->spinner()->isHidden());

  // The Cancel click stops the spinner with the pointer inside.
  moveTo(widgetOf("spinner"), 8, 8);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !spinner->cancelButton()->isHidden(); }));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return pane().cancels == 1; }));
  EXPECT_TRUE(spinner->isHidden());
  moveTo(outside, 5, 5);
  // The spinner is hidden by now and must still learn that the pointer has left; otherwise the
  // next spin would start with the cancel button showing.
  ASSERT_TRUE(spinMainLoopUntil([&] { return !spinner->mouseInside(); }));
  spinner->setIsSpinning(true);
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_FALSE(spinner->spinner()->isHidden());
  EXPECT_TRUE(spinner->cancelButton()->isHidden());
  moveTo(widgetOf("spinner"), 8, 8);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !spinner->cancelButton()->isHidden(); }));
}

TEST_F(KitControls, BackButtonFollowsValidationAfterAResponderChange) {
  // The item's widget may be a container, so the loop below goes down through first children until
  // it meets the button. Running out of children gives null, which the ASSERT catches.
  GtkWidget* back = window->peer()->toolbarItemWidget(*window->toolbar()->itemWithIdentifier("back"));
  while (back && !GTK_IS_BUTTON(back)) back = gtk_widget_get_first_child(back);
  ASSERT_NE(back, nullptr);
  auto history = view<KitControlsPart>("history");
  auto other = view<KitControlsPart>("other");

  // A click on a part makes it first responder (a routed event).
  ASSERT_TRUE(input.moveToCentre(widgetOf("history")));
  input.click();
  // Both conditions are awaited together, because validation may come some turns of the loop after
  // the responder has changed.
  ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == history && gtk_widget_get_sensitive(back); }));
  ASSERT_TRUE(input.moveToCentre(widgetOf("other")));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == other && !gtk_widget_get_sensitive(back); }))
      << window->firstResponder()->description() << " sensitive " << gtk_widget_get_sensitive(back);

  // A responder change without input, and the handler's own verdict.
  history->canGoBack = false;
  window->makeFirstResponder(history);
  // The button was insensitive before, so there is no change to wait for. The loop runs for a
  // fixed time to give a wrong update the chance to appear.
  spinMainLoopFor(std::chrono::milliseconds(30));
  EXPECT_FALSE(gtk_widget_get_sensitive(back));
  history->canGoBack = true;
  // History is first responder already, so going through the other part makes a real change, which
  // brings validation round again with the new verdict.
  window->makeFirstResponder(other);
  window->makeFirstResponder(history);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_sensitive(back); }));
  ASSERT_TRUE(input.moveToCentre(back));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return history->backCount == 1; }));
}

TEST_F(KitControls, ImageButtonHighlightFollowsADrag) {
  auto button = view<basalt::OvImageButton>("imageButton");
  GtkWidget* widget = widgetOf("imageButton");
  moveTo(widget, 30, 10);
  input.press(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return button->isHighlighted(); }));
  // At 200 the pointer is beyond the button while the mouse button is still down, so the motion
  // goes on belonging to the press.
  moveTo(widget, 200, 10);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !button->isHighlighted(); }));
  moveTo(widget, 40, 12);
  ASSERT_TRUE(spinMainLoopUntil([&] { return button->isHighlighted(); }));
  moveTo(widget, 200, 10);
  input.release(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !button->isHighlighted(); }));
  // Gives a wrongly sent action time to arrive before the count is checked for 0.
  spinMainLoopFor(std::chrono::milliseconds(30));
  EXPECT_EQ(pane().imageButtonPresses, 0);
  moveTo(widget, 30, 10);
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return pane().imageButtonPresses == 1; }));
  EXPECT_FALSE(button->isHighlighted());
}

// The rows of an open popover menu by their titles.
std::map<std::string, GtkWidget*> menuRows(GtkWidget* widget) {
  // Walks the whole tree with a stack of its own. Rows with equal titles share one entry, so the
  // size of the map is the number of different titles, not of rows.
  std::map<std::string, GtkWidget*> rows;
  std::vector<GtkWidget*> stack{widget};
  while (!stack.empty()) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    // GtkModelButton is private to GTK and has no public type macro, so the type is compared by
    // its name.
    if (std::string(G_OBJECT_TYPE_NAME(w)) == "GtkModelButton") {
      char* text = nullptr;
      g_object_get(w, "text", &text, nullptr);
      if (text) rows[text] = w;
      // g_object_get hands out a copy of the string, which the caller has to free; the map has
      // made its own by now.
      g_free(text);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(w); child; child = gtk_widget_get_next_sibling(child)) {
      stack.push_back(child);
    }
  }
  return rows;
}

TEST_F(KitControls, PopUpMenuChecksTheSelectedItem) {
  auto popUp = view<NSPopUpButton>("popup");
  popUp->selectItemWithTitle("Size");
  GtkWidget* button = widgetOf("popup");
  gtk_menu_button_popup(GTK_MENU_BUTTON(button));
  GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)));
  // The rows exist once the popover has been built and mapped, so both are awaited.
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(popover) && menuRows(popover).size() == 3; }));
  auto rows = menuRows(popover);
  // A check row (GtkButtonRole 1) that is on for the selected item; plain
  // rows for the others.
  for (const char* title : {"Name", "Date", "Size"}) {
    bool selected = std::string(title) == "Size";
    // For a title that isn't there, operator[] adds a null entry, and the ASSERT below turns that
    // into a readable failure.
    GtkWidget* row = rows[title];
    ASSERT_NE(row, nullptr) << title;
    // -1 is no valid role, so a property that wasn't written can't pass for a plain row's 0.
    int role = -1;
    gboolean active = FALSE;
    g_object_get(row, "role", &role, "active", &active, nullptr);
    EXPECT_EQ(role, selected ? 1 : 0) << title;
    EXPECT_EQ(active != FALSE, selected) << title;
  }
  spinMainLoopFor(std::chrono::milliseconds(100));
  // The open menu is a surface of its own.
  wendaro::testing::saveScreenshot(popover, std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-controls-popup.png");
  gtk_menu_button_popdown(GTK_MENU_BUTTON(button));
}

std::string buttonLabel(GtkWidget* menuButton) {
  // GTK returns NULL when no label is set, and a std::string can't be made from that.
  const char* label = gtk_menu_button_get_label(GTK_MENU_BUTTON(menuButton));
  return label ? label : "";
}

// The sections of an open popover menu that show items: GTK draws a
// separator between each two of them.
int menuSections(GtkWidget* widget) {
  int count = 0;
  if (std::string(G_OBJECT_TYPE_NAME(widget)) == "GtkMenuSectionBox") {
    // The rows are looked for among the children of the section's first child.
    GtkWidget* items = gtk_widget_get_first_child(widget);
    for (GtkWidget* item = items ? gtk_widget_get_first_child(items) : nullptr; item; item = gtk_widget_get_next_sibling(item)) {
      if (std::string(G_OBJECT_TYPE_NAME(item)) == "GtkModelButton" && gtk_widget_get_visible(item)) {
        ++count;
        // One visible row is enough: the section counts once however many it has, and an empty one
        // adds nothing.
        break;
      }
    }
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    count += menuSections(child);
  }
  return count;
}

TEST_F(KitControls, PopUpMenuReplacedWholeShowsItsSections) {
  auto popUp = view<NSPopUpButton>("versions");
  GtkWidget* button = widgetOf("versions");
  auto menu = make<NSMenu>("Branch");
  auto target = content->sharedAs<NSObject>();
  // The title also goes in as the represented object, which lets the test tell the chosen item by
  // its value as well as by its title.
  auto add = [&](const std::string& title) {
    auto item = menu->addItemWithTitle(title, std::string("versionChosen:"), "");
    item->setTarget(target);
    item->setRepresentedObject(foundation::AnyValue(title));
  };
  add("2.0.0");
  add("1.0.0");
  menu->addSeparator();
  add("master");
  menu->addSeparator();
  add("2.0.0");
  add("1.0.0");
  add("beta");
  // The trailing separator opens an empty section, which shows nothing.
  menu->addSeparator();
  popUp->removeAllItems();
  popUp->setMenu(menu);
  // Separators take indexes too: 2.0.0, 1.0.0, separator, then master at 3.
  popUp->selectItem(popUp->itemAtIndex(3));
  EXPECT_EQ(popUp->selectedItem()->representedObject(), foundation::AnyValue(std::string("master")));
  ASSERT_TRUE(spinMainLoopUntil(
      [&] { return buttonLabel(button) == "master"; }));

  gtk_menu_button_popup(GTK_MENU_BUTTON(button));
  GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)));
  // Six items with four different titles, as 2.0.0 and 1.0.0 appear twice and menuRows keeps one
  // entry for each title.
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(popover) && menuRows(popover).size() == 4; }));
  // Three separators divide the menu into four sections, and the last has no items: three are left
  // to count.
  EXPECT_EQ(menuSections(popover), 3);
  auto rows = menuRows(popover);
  ASSERT_NE(rows["beta"], nullptr);
  // Activates the row directly instead of moving the pointer, so the test doesn't depend on where
  // the popover opens.
  gtk_widget_activate(rows["beta"]);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !pane().chosenVersions.empty(); }));
  EXPECT_EQ(pane().chosenVersions, std::vector<std::string>{"beta"});
  EXPECT_EQ(popUp->titleOfSelectedItem(), "beta");
  ASSERT_TRUE(spinMainLoopUntil(
      [&] { return buttonLabel(button) == "beta"; }));
  gtk_menu_button_popdown(GTK_MENU_BUTTON(button));

  popUp->removeAllItems();
  EXPECT_TRUE(popUp->itemArray().empty());
  EXPECT_EQ(popUp->selectedItem(), nullptr);
}

TEST_F(KitControls, RecessedToggleFollowsClicksAndTheModel) {
  auto toggle = view<NSButton>("toggle");
  GtkWidget* widget = widgetOf("toggle");
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(widget));
  // Flat: the frame shows only under the pointer and while on.
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "flat"));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
  EXPECT_FALSE(toggle->isOn());

  ASSERT_TRUE(input.moveToCentre(widget));
  // Waits for GTK to register the pointer over the button before clicking.
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT; }));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return pane().toggleStates.size() == 1; }));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
  spinMainLoopFor(std::chrono::milliseconds(100));
  wendaro::testing::saveScreenshot(content->peer()->widget(),
                                   std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-controls-toggle-on.png");
  // The pointer hasn't moved, so this second click lands on the same button and turns it off
  // again.
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return pane().toggleStates.size() == 2; }));
  EXPECT_EQ(pane().toggleStates, (std::vector<bool>{true, false}));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));

  // The model leads without sending the action.
  toggle->setOn(true);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
  // Still the two entries from the clicks: a change coming from the model mustn't return through
  // GTK's toggled signal as an action.
  EXPECT_EQ(pane().toggleStates.size(), 2u);

  // Another type on a shown button gets another widget in the same place.
  toggle->setButtonType(NSButtonType::momentaryPushIn);
  // The widget is asked for again because the change of type replaces it; the pointer taken at the
  // start of the test mustn't be used from here on.
  GtkWidget* push = toggle->peer()->widget();
  EXPECT_FALSE(GTK_IS_TOGGLE_BUTTON(push));
  EXPECT_TRUE(gtk_widget_get_parent(push) != nullptr);
  toggle->setButtonType(NSButtonType::pushOnPushOff);
  EXPECT_TRUE(GTK_IS_TOGGLE_BUTTON(toggle->peer()->widget()));
  // The on state set before the changes of type lives in the model, so the second new widget has
  // to show it as well.
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle->peer()->widget())));
}

TEST_F(KitControls, ControlsHaveRolesAndLabels) {
  GtkWidget* box = widgetOf("segments");
  GtkWidget* add = gtk_widget_get_first_child(box);
  struct Case {
    const char* name;
    GtkWidget* widget;
    GtkAccessibleRole role;
    // A null label means that the widget must have no label property at all.
    const char* label;
  };
  auto spinner = view<basalt::OvCancelableSpinner>("spinner");
  // Shown under the pointer while it spins: its widget is made as it shows.
  spinner->cancelButton()->setHidden(false);
  const std::vector<Case> cases = {
      {"segment", add, GTK_ACCESSIBLE_ROLE_BUTTON, "Add an account"},
      // The button inside GTK's menu button, which takes the keyboard; the
      // menu button around it only groups it with its popover. It chooses
      // one of its items, so a reader meets a combo box.
      {"pop-up", gtk_widget_get_first_child(widgetOf("popup")), GTK_ACCESSIBLE_ROLE_COMBO_BOX, "Name"},
      {"pop-up's group", widgetOf("popup"), GTK_ACCESSIBLE_ROLE_GENERIC, nullptr},
      {"slider", widgetOf("slider"), GTK_ACCESSIBLE_ROLE_SLIDER, "Volume"},
      {"image button", widgetOf("imageButton"), GTK_ACCESSIBLE_ROLE_BUTTON, "Open"},
      {"cancel", spinner->cancelButton()->peer()->widget(), GTK_ACCESSIBLE_ROLE_BUTTON, "Cancel"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(c.widget), c.role))
        << c.name << " has role " << gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(c.widget));
    if (!c.label) {
      EXPECT_FALSE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(c.widget), GTK_ACCESSIBLE_PROPERTY_LABEL)) << c.name;
      continue;
    }
    // GTK returns NULL when the property matches and otherwise a newly allocated text describing
    // the difference. It goes into the failure message and is then freed; g_free accepts NULL.
    char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(c.widget), GTK_ACCESSIBLE_PROPERTY_LABEL, c.label);
    EXPECT_EQ(error, nullptr) << c.name << ": " << (error ? error : "");
    g_free(error);
  }
}

}  // namespace
