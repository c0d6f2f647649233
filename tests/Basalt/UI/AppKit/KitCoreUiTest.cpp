// The kit's core on a display of the test's own, driven by real input
// (XTest): peers sit at their model frames through the model's and GTK's
// resizes; GTK's focus and the first responder follow each other; a key the
// responder chain takes never reaches GTK's shortcuts; toolbar widgets are
// updated in place; label edits build no throw-away layout engine; a
// button fits a scaled image into its frame; a tree
// hosted in a GTK container measures and lays out both ways. A screenshot
// is kept in build/tests/artifacts/kit-core.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;
using wendaro::testing::KitDemoBadge;
using wendaro::testing::KitDemoEntry;
using wendaro::testing::KitDemoPage;
using wendaro::testing::KitDemoVC;
using wendaro::testing::KitDemoWC;
using wendaro::testing::saveScreenshot;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::XTestInput;

namespace {

std::string misplacedCorePeers(NSView& content) { return wendaro::testing::misplacedPeers(content, 8); }

// Labels smaller than their text needs, or reaching outside the content.
std::string clippedLabels(NSView& content) {
  std::ostringstream out;
  NSSize bounds = content.bounds().size;
  for (NSView* view : wendaro::testing::viewsOfTree(content)) {
    auto* label = dynamic_cast<NSTextField*>(view);
    if (!label) continue;
    NSRect f = label->frameInRootTopLeft();
    NSSize needed = label->intrinsicHeightDependsOnWidth() ? label->intrinsicContentSizeForWidth(f.size.width)
                                                            : label->intrinsicContentSize();
    bool small = f.size.height < needed.height - 0.5 ||
                 (!label->intrinsicHeightDependsOnWidth() && f.size.width < needed.width - 0.5);
    bool outside = f.origin.x < 0 || f.origin.y < 0 || f.maxX() > bounds.width + 0.5 || f.maxY() > bounds.height + 0.5;
    if (small || outside) out << label->identifier().value_or("?") << " " << f.description() << " needs " << needed.width << "x" << needed.height << "\n";
  }
  return out.str();
}

// The view whose peer holds GTK's focus widget.
NSView* focusedView(GtkWidget* window) {
  for (GtkWidget* w = gtk_root_get_focus(GTK_ROOT(window)); w; w = gtk_widget_get_parent(w)) {
    if (NSView* view = ViewPeer::viewOfWidget(w)) return view;
  }
  return nullptr;
}

class KitCore : public wendaro::testing::ShownWindowTest<KitDemoWC> {
 protected:
  void SetUp() override {
    foundation::UserDefaults::standard()->removeObject("NSWindow Frame KitDemo");
    ShownWindowTest::SetUp();
  }

  GtkWidget* contentWidget() const { return content->peer()->widget(); }
  KitDemoPage& page() const { return static_cast<KitDemoPage&>(*content); }
  KitDemoVC& controller() const { return static_cast<KitDemoVC&>(*window->contentViewController()); }

  // A frame has been painted since now.
  bool framePainted() { return wendaro::testing::paintFrame(gtkWindow()); }

  // A frame has been painted, GTK shows the model's size and the peers are
  // where the model says.
  bool settled() override {
    if (!framePainted()) return false;
    return spinMainLoopUntil([&] {
      GtkWidget* w = contentWidget();
      return gtk_widget_get_mapped(w) && gtk_widget_get_width(w) == static_cast<int>(content->frame().size.width) &&
             gtk_widget_get_height(w) == static_cast<int>(content->frame().size.height) && misplacedCorePeers(*content).empty();
    });
  }

  // The GTK button of a toolbar item.
  GtkWidget* itemButton(const std::string& identifier) const {
    GtkWidget* widget = window->peer()->toolbarItemWidget(*window->toolbar()->itemWithIdentifier(identifier));
    while (widget && !GTK_IS_BUTTON(widget)) widget = gtk_widget_get_first_child(widget);
    return widget;
  }
};

TEST_F(KitCore, PeersSitAtTheirModelFramesThroughResizes) {
  EXPECT_EQ(misplacedCorePeers(*content), "") << wendaro::testing::frameTree(*content);
  for (NSSize size : {NSSize{760, 480}, NSSize{420, 300}, NSSize{900, 620}}) {
    window->setContentSize(size);
    EXPECT_TRUE(settled()) << "at " << size.width << "x" << size.height << "\n"
                           << misplacedCorePeers(*content) << wendaro::testing::frameTree(*content);
    EXPECT_EQ(content->frame().size, size);
  }

  // A wide body text makes the constraints, not the window's minimum size
  // or its header bar, decide how narrow the window can get.
  NSLayoutConstraint::activate({view("body")->widthAnchor()->constraintGreaterThanOrEqualToConstant(420)});
  ASSERT_TRUE(settled());
  NSSize minimum = window->peer()->minimumContentSize();
  EXPECT_EQ(minimum.width, 20 + 420 + 8 + 48 + 20) << "the body, the badge and the spacing between";

  // GTK is asked for a width below the window's minimum: it gives the
  // minimum, the model takes it, and every label still shows all its text.
  int height = gtk_widget_get_height(gtkWindow());
  gtk_window_set_default_size(GTK_WINDOW(gtkWindow()), 150, height);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(contentWidget()) < 900; }));
  ASSERT_TRUE(settled()) << misplacedCorePeers(*content);
  int width = gtk_widget_get_width(contentWidget());
  int header = 0, ignored = 0;
  gtk_widget_measure(gtk_window_get_titlebar(GTK_WINDOW(gtkWindow())), GTK_ORIENTATION_HORIZONTAL, -1, &header, &ignored,
                     nullptr, nullptr);
  EXPECT_GE(width, minimum.width);
  EXPECT_GT(minimum.width, header);
  EXPECT_EQ(width, minimum.width) << "the window stays at its minimum";
  EXPECT_EQ(content->frame().size.width, width);
  EXPECT_EQ(misplacedCorePeers(*content), "") << wendaro::testing::frameTree(*content);
  EXPECT_EQ(clippedLabels(*content), "") << wendaro::testing::frameTree(*content);
}

TEST_F(KitCore, AHiddenViewMovedToTheFrontStaysHidden) {
  auto hidden = make<NSView>(NSMakeRect(10, 10, 40, 20));
  auto shown = make<NSView>(NSMakeRect(10, 40, 40, 20));
  content->addSubview(hidden);
  content->addSubview(shown);
  hidden->setHidden(true);
  for (auto& view : {hidden, shown}) content->addSubview(view);
  ASSERT_EQ(content->subviews().back(), shown);
  EXPECT_FALSE(gtk_widget_get_child_visible(hidden->peer()->widget()));
  EXPECT_TRUE(gtk_widget_get_child_visible(shown->peer()->widget()));
  hidden->removeFromSuperview();
  shown->removeFromSuperview();
}

TEST_F(KitCore, FocusAndTheFirstResponderFollowEachOther) {
  auto entry = view<KitDemoEntry>("name");
  auto ok = view("ok");
  auto other = view("other");

  // GTK to the model: a click puts the text cursor in the entry.
  ASSERT_TRUE(input.moveToCentre(entry->peer()->widget()));
  input.click();
  EXPECT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == entry; }));
  EXPECT_EQ(focusedView(gtkWindow()), entry.get());

  // The model to GTK.
  ASSERT_TRUE(window->makeFirstResponder(content));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow())), contentWidget());
  ASSERT_TRUE(window->makeFirstResponder(ok));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow())), ok->peer()->widget());

  // A click on the page's background makes the page first responder.
  ASSERT_TRUE(input.moveTo(contentWidget(), 300, gtk_widget_get_height(contentWidget()) - 120));
  input.click();
  EXPECT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == content; }));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow())), contentWidget());

  // Without a key-view loop, Tab moves GTK's focus in GTK's order and the
  // first responder follows.
  ASSERT_TRUE(window->makeFirstResponder(entry));
  ASSERT_TRUE(input.key("Tab"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() != entry; }));
  EXPECT_EQ(focusedView(gtkWindow()), std::dynamic_pointer_cast<NSView>(window->firstResponder()).get());

  // With one, Tab and Shift-Tab follow it.
  entry->setNextKeyView(other);
  other->setNextKeyView(entry);
  ASSERT_TRUE(window->makeFirstResponder(entry));
  ASSERT_TRUE(input.key("Tab"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == other; }));
  EXPECT_EQ(focusedView(gtkWindow()), other.get());
  ASSERT_TRUE(input.key("Tab", GDK_SHIFT_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == entry; }));
  EXPECT_EQ(focusedView(gtkWindow()), entry.get());
}

TEST_F(KitCore, GtkSeesOnlyTheKeysTheChainLeaves) {
  KitDemoPage& root = page();
  ASSERT_TRUE(window->makeFirstResponder(content));

  // Ctrl-[ is the Back button's key equivalent. The page takes it: the
  // shortcut does not fire.
  root.takesKey = [](const NSEvent& e) { return e.characters == "[" && (e.modifierFlags & NSEventModifierFlagCommand); };
  ASSERT_TRUE(input.key("bracketleft", GDK_CONTROL_MASK));
  ASSERT_TRUE(spinMainLoopUntil([&] { return !root.keysSeen.empty(); }));
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(controller().backCount, 0);

  // The page lets it go: the key runs off the chain and the shortcut fires.
  root.takesKey = nullptr;
  root.keysSeen.clear();
  ASSERT_TRUE(input.key("bracketleft", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return controller().backCount == 1; }));
  EXPECT_EQ(root.keysSeen.size(), 1u);

  // A focused entry takes its typing first; what it leaves goes up its own
  // view's chain.
  auto entry = view<KitDemoEntry>("name");
  ASSERT_TRUE(window->makeFirstResponder(entry));
  root.keysSeen.clear();
  root.takesKey = [](const NSEvent& e) { return e.characters == "[" && (e.modifierFlags & NSEventModifierFlagCommand); };
  ASSERT_TRUE(input.type("ab"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return entry->text() == "ab"; })) << entry->text();
  ASSERT_TRUE(input.key("bracketleft", GDK_CONTROL_MASK));
  ASSERT_TRUE(spinMainLoopUntil([&] { return !root.keysSeen.empty(); }));
  spinMainLoopFor(std::chrono::milliseconds(50));
  ASSERT_EQ(root.keysSeen.size(), 1u) << "the letters stayed in the entry";
  EXPECT_EQ(root.keysSeen[0].characters, "[");
  EXPECT_EQ(controller().backCount, 1);
  EXPECT_EQ(entry->text(), "ab");
}

// A selectable text entered by Tab selects nothing; without a selection
// it leaves Copy to the page around it, with one it copies that; a
// selection left behind goes when the keyboard leaves.
TEST_F(KitCore, ASelectableTextTakesCopyOnlyWithASelectionAndKeepsNoneBehind) {
  KitDemoPage& root = page();
  auto body = view<NSTextField>("body");
  body->setSelectable(true);
  GtkLabel* label = GTK_LABEL(body->peer()->widget());
  auto selected = [&] {
    int start = 0, end = 0;
    return gtk_label_get_selection_bounds(label, &start, &end) ? std::optional<std::pair<int, int>>({start, end}) : std::nullopt;
  };
  ASSERT_TRUE(window->makeFirstResponder(content));
  for (int tab = 0; tab < 8 && window->firstResponder() != body; ++tab) {
    GtkWidget* before = gtk_root_get_focus(GTK_ROOT(gtkWindow()));
    ASSERT_TRUE(input.key("Tab"));
    spinMainLoopUntil([&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) != before; });
  }
  ASSERT_EQ(window->firstResponder(), body) << "Tab reaches the text";
  EXPECT_FALSE(selected()) << "entered by Tab, the text selects nothing";

  // No selection: Ctrl+C goes on to the page.
  root.keysSeen.clear();
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  ASSERT_TRUE(spinMainLoopUntil([&] { return !root.keysSeen.empty(); })) << "the page hears Copy";
  EXPECT_EQ(root.keysSeen[0].characters, "c");

  // A selection: the text copies it, the page hears nothing.
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(label));
  gdk_clipboard_set_text(clipboard, "old");
  gtk_label_select_region(label, 0, 5);
  root.keysSeen.clear();
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  std::string copied;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    bool done = false;
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<std::pair<std::string*, bool*>*>(data);
          if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
            *out->first = text;
            g_free(text);
          }
          *out->second = true;
          delete out;
        },
        new std::pair<std::string*, bool*>(&copied, &done));
    spinMainLoopUntil([&] { return done; });
    return copied == "Views";
  })) << copied;
  EXPECT_TRUE(root.keysSeen.empty());

  // The keyboard leaves: the selection goes with it.
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() != body; }));
  EXPECT_FALSE(selected()) << "the selection stays behind";
}

TEST_F(KitCore, ToolbarItemsAreUpdatedInPlace) {
  auto toolbar = window->toolbar();
  auto share = toolbar->itemWithIdentifier("share");
  auto refresh = toolbar->itemWithIdentifier("refresh");
  GtkWidget* widget = window->peer()->toolbarItemWidget(*share);
  ASSERT_NE(widget, nullptr);

  share->setLabel("Send");
  share->setToolTip("Send the page");
  share->setEnabled(false);
  EXPECT_EQ(window->peer()->toolbarItemWidget(*share), widget);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(widget)), "Send");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(widget), "Send the page");
  EXPECT_FALSE(gtk_widget_get_sensitive(widget));
  share->setEnabled(true);
  EXPECT_TRUE(gtk_widget_get_sensitive(widget));

  // A click reaches the item's action through the widget.
  ASSERT_TRUE(input.moveToCentre(widget));
  input.click();
  EXPECT_TRUE(spinMainLoopUntil([&] { return controller().shareCount == 1; }));

  // The Back button keeps GTK's focus while another item flips.
  GtkWidget* back = itemButton("back");
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(back));
  for (int i = 0; i < 4; ++i) {
    refresh->setEnabled(i % 2 == 1);
    share->setLabel(i % 2 ? "Share" : "Send");
    spinMainLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow())), back) << "flip " << i;
  }
  EXPECT_EQ(itemButton("back"), back);
}

TEST_F(KitCore, LabelEditsBuildNoThrowAwayEngine) {
  wc->close();
  spinMainLoopFor(std::chrono::milliseconds(20));
  std::uint64_t before = LayoutEngine::throwAwayEnginesBuilt();
  wc = make<KitDemoWC>();
  wc->showWindow(nullptr);
  window = wc->window();
  content = window->contentView();
  ASSERT_TRUE(settled());
  auto title = view<NSTextField>("title");
  for (int i = 0; i < 10; ++i) {
    title->setStringValue("Wendaro kit, edit " + std::to_string(i + 1));
    ASSERT_TRUE(settled()) << "edit " << i << "\n" << misplacedCorePeers(*content);
    EXPECT_EQ(title->frame().size.width, title->intrinsicContentSize().width);
  }
  EXPECT_EQ(LayoutEngine::throwAwayEnginesBuilt(), before);
  saveScreenshot(gtkWindow(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-core.png");
}

TEST_F(KitCore, WheelTurnsReachTheViewUnderThePointer) {
  auto badge = view<KitDemoBadge>("badge");
  ASSERT_TRUE(input.moveToCentre(badge->peer()->widget()));
  for (unsigned button : {4u, 5u, 6u, 7u}) input.wheel(button);
  ASSERT_TRUE(spinMainLoopUntil([&] { return badge->wheelDeltas.size() >= 4; }));
  ASSERT_EQ(badge->wheelDeltas.size(), 4u);
  // Up and left scroll towards the content's start: positive deltas.
  EXPECT_GT(badge->wheelDeltas[0].y, 0);
  EXPECT_LT(badge->wheelDeltas[1].y, 0);
  EXPECT_GT(badge->wheelDeltas[2].x, 0);
  EXPECT_LT(badge->wheelDeltas[3].x, 0);
}

TEST_F(KitCore, ABezelStyleReplacesTheClassOfTheOneBefore) {
  auto other = view<NSButton>("other");
  GtkWidget* widget = other->peer()->widget();
  other->setBezelStyle(NSBezelStyle::inline_);
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "pill"));
  other->setBezelStyle(NSBezelStyle::circular);
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "circular"));
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "pill"));
  other->setBezelStyle(NSBezelStyle::rounded);
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "circular"));
}

TEST_F(KitCore, AButtonScalesItsImageDownToItsFrameOnlyWhenAsked) {
  // A 64-point drawn image in a 20-point unbordered button.
  auto image = NSImage::withSize(NSMakeSize(64, 64), false, [](NSRect) { return true; });
  auto button = make<NSButton>(NSMakeRect(10, 10, 20, 20));
  button->setBordered(false);
  button->setImage(image);
  button->setImagePosition(NSCellImagePosition::imageOnly);
  button->setImageScaling(NSImageScaling::proportionallyDown);
  content->addSubview(button);
  GtkWidget* widget = button->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; }));
  int minimum = 0, natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_LE(minimum, 20) << "a scaled image asks for no more room than the frame";
  GtkWidget* child = gtk_button_get_child(GTK_BUTTON(widget));
  ASSERT_TRUE(GTK_IS_PICTURE(child));
  EXPECT_EQ(gtk_picture_get_content_fit(GTK_PICTURE(child)), GTK_CONTENT_FIT_SCALE_DOWN);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(child) > 0; }));
  EXPECT_LE(gtk_widget_get_width(child), 20);
  EXPECT_LE(gtk_widget_get_height(child), 20);

  // At its own size the image is no picture fitted to the frame.
  button->setImageScaling(NSImageScaling::none);
  EXPECT_FALSE(GTK_IS_PICTURE(gtk_button_get_child(GTK_BUTTON(widget))));
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_GE(minimum, 64);
  button->setImageScaling(NSImageScaling::axesIndependently);
  ASSERT_TRUE(GTK_IS_PICTURE(gtk_button_get_child(GTK_BUTTON(widget))));
  EXPECT_EQ(gtk_picture_get_content_fit(GTK_PICTURE(gtk_button_get_child(GTK_BUTTON(widget)))), GTK_CONTENT_FIT_FILL);
  button->removeFromSuperview();
}

TEST_F(KitCore, AHostedTreeMeasuresAndTakesItsAllocation) {
  // A panel of two labels and a button, in a GTK box of a plain GTK window.
  auto panel = make<NSView>();
  auto heading = NSTextField::labelWithString("Hosted panel");
  auto note = NSTextField::wrappingLabelWithString("A tree of views inside a GTK container of its own.");
  auto button = make<NSButton>();
  button->setTitle("Press");
  NSLayoutConstraint::Views views{{"heading", heading}, {"note", note}, {"button", button}};
  for (auto& [name, v] : views) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    panel->addSubview(v);
  }
  for (const char* format : {"H:|-[heading]-(>=8)-|", "H:|-[note]-|", "H:[button]-|", "V:|-[heading]-[note]-[button]-|"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  GtkWidget* host = makeHostWidget(panel);
  int minimum = 0, natural = 0;
  gtk_widget_measure(host, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  // At 510 the wrapping note gives way; the heading and button do not.
  double least = std::max(heading->intrinsicContentSize().width + 28, button->intrinsicContentSize().width + 20);
  EXPECT_NEAR(minimum, least, 1);
  EXPECT_GE(natural, minimum);
  int narrow = 0, wide = 0, ignored = 0;
  gtk_widget_measure(host, GTK_ORIENTATION_VERTICAL, minimum, &narrow, &ignored, nullptr, nullptr);
  gtk_widget_measure(host, GTK_ORIENTATION_VERTICAL, 2000, &wide, &ignored, nullptr, nullptr);
  EXPECT_GT(narrow, wide) << "the note takes more lines when narrower";

  // A plain view that nothing sizes keeps its frame.
  auto plainView = make<NSView>(NSMakeRect(0, 0, 60, 20));
  GtkWidget* plain = GTK_WIDGET(g_object_ref_sink(makeHostWidget(plainView)));
  gtk_widget_measure(plain, GTK_ORIENTATION_HORIZONTAL, -1, &narrow, &ignored, nullptr, nullptr);
  EXPECT_EQ(narrow, 60);
  gtk_widget_measure(plain, GTK_ORIENTATION_VERTICAL, 60, &narrow, &ignored, nullptr, nullptr);
  EXPECT_EQ(narrow, 20);
  g_object_unref(plain);

  GtkWidget* gtkWindow = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), host);
  gtk_window_set_child(GTK_WINDOW(gtkWindow), box);
  gtk_window_set_default_size(GTK_WINDOW(gtkWindow), 480, 300);
  gtk_window_present(GTK_WINDOW(gtkWindow));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(host) > 0 && panel->frame().size.width == gtk_widget_get_width(host); }));
  EXPECT_EQ(panel->frame().size.height, gtk_widget_get_height(host));
  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(button->peer()->widget(), host, &b));
  NSRect expected = button->frameInRootTopLeft();
  EXPECT_NEAR(b.origin.x, expected.origin.x, 1);
  EXPECT_NEAR(b.origin.y, expected.origin.y, 1);
  EXPECT_NEAR(b.origin.x + b.size.width, gtk_widget_get_width(host) - 20, 1) << "the button keeps to the right edge";

  // A longer heading: GTK measures the tree again.
  heading->setStringValue("A hosted panel with a much longer heading than before");
  ASSERT_TRUE(spinMainLoopUntil([&] {
    int m = 0, n = 0;
    gtk_widget_measure(host, GTK_ORIENTATION_HORIZONTAL, -1, &m, &n, nullptr, nullptr);
    return m > minimum;
  }));
  gtk_window_destroy(GTK_WINDOW(gtkWindow));
  spinMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(heading->peer(), nullptr) << "the host released the tree's peers";
}

}  // namespace
