// Editable text, text views and menus on a display of the test's own,
// driven by real input (XTest): fields are GTK text controls of their kind
// at their model frames; typing tells the delegate of the edit's beginning,
// changes and end, and Enter sends the action once; a search field acts
// as typing settles or on Enter; a clickable label acts on mouse down; a
// growing field grows line by line; a context menu validates its items
// before it shows; the main menu's key equivalents leave a focused field
// its Ctrl+C and Delete.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "Basalt/UI/AppKit/Views/OvClickableLabel.h"
#include "Basalt/UI/AppKit/Views/OvGrowingTextField.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "Platform/AppKit/Text/NSSecureTextField.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::XTestInput;

namespace {

// Receives the actions of the fields, the label and the menu items, notes
// the edit notices, and validates menu items by a table.
class TextKitRecorder : public NSResponder, public NSTextFieldDelegate, public NSMenuItemValidation {
  APPKIT_CLASS(TextKitRecorder, NSResponder)

  void fieldAction(const std::shared_ptr<NSObject>& sender) { actions.push_back({"field", sender}); }
  // Each action is kept with its sender under a short name, in order of arrival, so a test can
  // count one kind and also check who sent the latest.
  void searchAction(const std::shared_ptr<NSObject>& sender) { actions.push_back({"search", sender}); }
  void linkAction(const std::shared_ptr<NSObject>& sender) { actions.push_back({"link", sender}); }
  void copyItem(const std::shared_ptr<NSObject>& sender) { actions.push_back({"copy", sender}); }
  void deleteItem(const std::shared_ptr<NSObject>& sender) { actions.push_back({"delete", sender}); }
  void refusedItem(const std::shared_ptr<NSObject>& sender) { actions.push_back({"refused", sender}); }

  // A notice is a word and the field's identifier, such as "begin text", which lets one recorder
  // serve several fields.
  void controlTextDidBeginEditing(const NSNotification& n) override { notices.push_back("begin " + nameOf(n)); }
  void controlTextDidChange(const NSNotification& n) override { notices.push_back("change " + nameOf(n)); }
  void controlTextDidEndEditing(const NSNotification& n) override { notices.push_back("end " + nameOf(n)); }
  bool validateMenuItem(const std::shared_ptr<NSMenuItem>& item) override {
    // The title is noted before the answer is given, so refused items are listed too. The answer
    // depends on the action alone, which lets a test disable an item by changing its action to
    // "refusedItem:".
    validated.push_back(item->title());
    return item->action() != "refusedItem:";
  }

  int count(const std::string& name) const {
    return static_cast<int>(std::count_if(actions.begin(), actions.end(), [&](const auto& a) { return a.first == name; }));
  }
  int noticeCount(const std::string& notice) const { return static_cast<int>(std::count(notices.begin(), notices.end(), notice)); }

  std::vector<std::pair<std::string, std::shared_ptr<NSObject>>> actions;
  std::vector<std::string> notices;
  std::vector<std::string> validated;

 private:
  static std::string nameOf(const NSNotification& n) {
    auto view = std::dynamic_pointer_cast<NSView>(n.object);
    // A notice from something other than a view, or from a view without an identifier, is noted
    // under "?".
    return view ? view->identifier().value_or("?") : "?";
  }
};

// These strings are what setAction and the menu items refer to. An action missing here finds no
// method on the recorder, just as "answeredByNobody:" does in the context menu test.
APPKIT_DEFINE_CLASS(TextKitRecorder, NSResponder, cls.addAction("fieldAction:", &TextKitRecorder::fieldAction);
                    cls.addAction("searchAction:", &TextKitRecorder::searchAction);
                    cls.addAction("linkAction:", &TextKitRecorder::linkAction);
                    cls.addAction("copyItem:", &TextKitRecorder::copyItem);
                    cls.addAction("deleteItem:", &TextKitRecorder::deleteItem);
                    cls.addAction("refusedItem:", &TextKitRecorder::refusedItem);)

// The GtkLabel below the widget that shows the text, or null.
GtkWidget* labelWithText(GtkWidget* widget, const std::string& text) {
  // The search goes depth first and returns the first exact match. Labels that exist but aren't
  // mapped are passed over, as the pointer couldn't reach them.
  if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget)) && gtk_widget_get_mapped(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = labelWithText(child, text)) return found;
  }
  return nullptr;
}

// The popover has laid its rows out (a new one has all at its origin).
bool placedInPopover(GtkWidget* widget) {
  // The bounds are taken relative to the popover's own surface. Until both coordinates are above
  // zero, a click aimed at the row would land in the wrong place.
  graphene_rect_t b;
  return gtk_widget_compute_bounds(widget, GTK_WIDGET(gtk_widget_get_native(widget)), &b) && b.origin.x > 0 && b.origin.y > 0;
}

bool displayReady = false;

class KitFields : public ::testing::Test {
 protected:
  // The private display has to be chosen before GTK starts, since GTK opens its display on
  // initialization. If the first step fails, && leaves GTK untouched.
  static void SetUpTestSuite() { displayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, but TearDown still runs. That is
    // why TearDown checks the window before closing it.
    ASSERT_TRUE(displayReady) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    recorder = make<TextKitRecorder>();
    window = make<NSWindow>(NSMakeRect(0, 0, 520, 470), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                            NSBackingStoreType::buffered, true);
    window->setTitle("Text kit");
    content = make<NSView>(NSMakeRect(0, 0, 520, 470));
    window->setContentView(content);

    text = make<NSTextField>();
    text->setPlaceholderString("Name");
    secure = make<NSSecureTextField>();
    search = make<NSSearchField>();
    search->setPlaceholderString("Search packages");
    plain = make<NSTextField>();
    plain->setBezeled(false);
    plain->setStringValue("Plain");
    grow = make<basalt::OvGrowingTextField>();
    grow->setBezeled(false);
    selectable = NSTextField::labelWithString("Selectable label");
    selectable->setSelectable(true);
    link = basalt::OvClickableLabel::withString("Open the credits");
    link->setTargetAction(recorder, "linkAction:");
    notes = make<NSTextView>();
    notes->setEditable(false);
    notes->setTextContainerInset(NSSize{4, 4});
    // The text ends in a newline so that lines logged later start on a line of their own.
    notes->setString("Notes\n");
    menuHost = NSTextField::labelWithString("Right-click for a menu");

    // The four fields share one action and one delegate, so tests tell them apart by sender and by
    // identifier. The casts give the list a single element type.
    for (auto field : {text, std::shared_ptr<NSTextField>(secure), plain, std::shared_ptr<NSTextField>(grow)}) {
      field->setTarget(recorder);
      field->setAction("fieldAction:");
      field->setDelegate(recorder);
    }
    search->setTarget(recorder);
    search->setAction("searchAction:");
    search->setDelegate(recorder);

    // One name serves three purposes for each view: its name in the formats, its identifier, and
    // the word that appears in the recorder's notices.
    NSLayoutConstraint::Views views{{"text", text},   {"secure", secure},         {"search", search}, {"plain", plain},
                                    {"grow", grow},   {"selectable", selectable}, {"link", link},     {"notes", notes},
                                    {"menuHost", menuHost}};
    for (auto& [name, v] : views) {
      v->setIdentifier(name);
      v->setTranslatesAutoresizingMaskIntoConstraints(false);
      content->addSubview(v);
    }
    // The last format stacks all nine views in one chain, and its (>=8) end takes the spare
    // height. The 40 given to the plain field is deliberately narrow; the first test checks that
    // GTK keeps to it.
    for (const char* format :
         {"H:|-[text]-|", "H:|-[secure(180)]", "H:|-[search]-|", "H:|-[plain(40)]", "H:|-[grow(220)]", "H:|-[selectable]",
          "H:|-[link]", "H:|-[notes]-|", "H:|-[menuHost]",
          "V:|-[text]-[secure]-[search]-[plain]-[grow]-[selectable]-[link]-[notes(60)]-[menuHost]-(>=8)-|"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
    }
    // Showing the window gives the views their GTK widgets, so the peer is checked only after this
    // line.
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_NE(window->peer(), nullptr);
    ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*content, 9);
    // Keys sent through XTest go to the window that has the X input focus. GTK learns of the focus
    // through its main loop, so typing waits until the window counts as active.
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  }

  void TearDown() override {
    // The main menu belongs to the shared application and would outlive this test; left in place,
    // its key equivalents could take keys from the next one.
    NSApplication::shared()->setMainMenu(nullptr);
    if (window) window->close();
    // Gives GTK time to finish closing before another test opens its window.
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  GtkWidget* gtkWindow() const { return window->peer()->widget(); }
  static GtkWidget* widgetOf(const std::shared_ptr<NSView>& view) { return view->peer()->widget(); }

  bool settled() {
    // GTK places its widgets in a later frame, so the check is polled. On a timeout the result is
    // false, and callers print the misplaced peers as the reason.
    return spinMainLoopUntil([&] {
      GtkWidget* w = content->peer()->widget();
      return gtk_widget_get_mapped(w) && wendaro::testing::misplacedPeers(*content, 9).empty();
    });
  }

  // Clicks into a view and waits until it is first responder.
  bool clickInto(const std::shared_ptr<NSView>& view) {
    if (!input.moveToCentre(widgetOf(view))) return false;
    input.click();
    // The click reaches the view only when the main loop handles it, so a test that typed at once
    // could type into the previous view.
    return spinMainLoopUntil([&] { return window->firstResponder() == view; });
  }

  // Types letters, digits and spaces.
  bool typeWords(const std::string& words) {
    for (char c : words) {
      // A space is sent by its key name, the rest as single characters. The first key that can't
      // be sent ends the typing with false.
      if (!(c == ' ' ? input.key("space") : input.type(std::string(1, c)))) return false;
    }
    return true;
  }

  // gtest makes a new fixture for each test after SetUpTestSuite has run, so this opens on the
  // private display.
  XTestInput input;
  std::shared_ptr<TextKitRecorder> recorder;
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSView> content;
  std::shared_ptr<NSTextField> text, plain, selectable, menuHost;
  std::shared_ptr<NSSecureTextField> secure;
  std::shared_ptr<NSSearchField> search;
  std::shared_ptr<basalt::OvGrowingTextField> grow;
  std::shared_ptr<basalt::OvClickableLabel> link;
  std::shared_ptr<NSTextView> notes;
};

TEST_F(KitFields, FieldsAreGtkTextControlsOfTheirKindAtTheirModelFrames) {
  EXPECT_TRUE(GTK_IS_ENTRY(widgetOf(text))) << "a bezeled field has an entry's frame";
  EXPECT_TRUE(GTK_IS_PASSWORD_ENTRY(widgetOf(secure)));
  EXPECT_TRUE(GTK_IS_SEARCH_ENTRY(widgetOf(search)));
  EXPECT_TRUE(GTK_IS_TEXT(widgetOf(plain)));
  EXPECT_TRUE(GTK_IS_TEXT_VIEW(widgetOf(grow))) << "a wrapping field edits more than one line";
  EXPECT_TRUE(GTK_IS_TEXT_VIEW(widgetOf(notes)));
  // Fatal, unlike the checks around it, because the next line calls a function that is valid only
  // for a GtkLabel.
  ASSERT_TRUE(GTK_IS_LABEL(widgetOf(selectable)));
  EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(widgetOf(selectable))));
  EXPECT_FALSE(gtk_label_get_selectable(GTK_LABEL(widgetOf(link))));

  // No intrinsic width: the model's widths, even 40 px, are GTK's; the
  // height is the GTK control's own. A frameless field's text sits where
  // its cell draws it: GTK's text box is the cell's drawing rectangle.
  EXPECT_EQ(text->intrinsicContentSize().width, NSViewNoIntrinsicMetric);
  graphene_rect_t bounds;
  GtkWidget* plainText = widgetOf(plain);
  // Measured against itself, the widget reports its own box without the margins. The checks below
  // therefore add the margins back to reach the 40 that the layout gave the field.
  ASSERT_TRUE(gtk_widget_compute_bounds(plainText, plainText, &bounds));
  NSRect textRect = plain->cell()->drawingRectForBounds(plain->bounds());
  EXPECT_EQ(textRect.minX(), NSTextField::horizontalInset);
  EXPECT_EQ(gtk_widget_get_margin_start(plainText), textRect.minX());
  EXPECT_EQ(bounds.size.width, textRect.size.width);
  EXPECT_EQ(gtk_widget_get_margin_start(plainText) + bounds.size.width + gtk_widget_get_margin_end(plainText), 40);
  ASSERT_TRUE(gtk_widget_compute_bounds(widgetOf(secure), widgetOf(secure), &bounds));
  EXPECT_EQ(bounds.size.width, 180);
  int minimum = 0, natural = 0;
  // The -1 asks for the height with no particular width in mind. The natural value is the one the
  // model's frame must have.
  gtk_widget_measure(widgetOf(text), GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(text->frame().size.height, natural);
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 9), "");

  // A field that stops being editable becomes a label, and back.
  plain->setEditable(false);
  // The widget is fetched anew because the change replaces it; plainText still points to the
  // earlier one.
  EXPECT_TRUE(GTK_IS_LABEL(widgetOf(plain)));
  plain->setEditable(true);
  EXPECT_TRUE(GTK_IS_TEXT(widgetOf(plain)));
  EXPECT_TRUE(settled()) << wendaro::testing::misplacedPeers(*content, 9);

  // What assistive technologies are told.
  struct RoleCase {
    GtkWidget* widget;
    GtkAccessibleRole role;
  };
  // A GtkEntry keeps its editable GtkText among its children, so the search goes by type and not
  // by position.
  GtkWidget* entryText = gtk_widget_get_first_child(widgetOf(text));
  while (entryText && !GTK_IS_TEXT(entryText)) entryText = gtk_widget_get_next_sibling(entryText);
  ASSERT_NE(entryText, nullptr);
  for (const RoleCase& c : {RoleCase{widgetOf(text), GTK_ACCESSIBLE_ROLE_TEXT_BOX}, RoleCase{widgetOf(secure), GTK_ACCESSIBLE_ROLE_TEXT_BOX},
                            RoleCase{widgetOf(search), GTK_ACCESSIBLE_ROLE_SEARCH_BOX}, RoleCase{widgetOf(plain), GTK_ACCESSIBLE_ROLE_NONE},
                            RoleCase{widgetOf(grow), GTK_ACCESSIBLE_ROLE_TEXT_BOX}, RoleCase{widgetOf(selectable), GTK_ACCESSIBLE_ROLE_LABEL}}) {
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(c.widget), c.role)) << G_OBJECT_TYPE_NAME(c.widget);
  }
  // GTK returns null when the property matches and otherwise a new string that describes the
  // difference. The caller owns that string, and g_free accepts null, so both outcomes take the
  // same path.
  char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widgetOf(text)), GTK_ACCESSIBLE_PROPERTY_PLACEHOLDER, "Name");
  EXPECT_EQ(problem, nullptr) << problem;
  g_free(problem);
  problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widgetOf(grow)), GTK_ACCESSIBLE_PROPERTY_MULTI_LINE, TRUE);
  EXPECT_EQ(problem, nullptr) << problem;
  g_free(problem);
}

TEST_F(KitFields, TypingTellsTheEditAndEnterSendsTheActionOnce) {
  ASSERT_TRUE(clickInto(text));
  EXPECT_TRUE(text->isEditing());
  EXPECT_NE(text->currentEditor(), nullptr);
  // The field doesn't own its editor: the window supplies it. Passing false asks for the existing
  // editor without creating one.
  EXPECT_EQ(text->currentEditor(), window->fieldEditor(false, text));
  ASSERT_TRUE(input.type("abc"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return text->stringValue() == "abc"; })) << text->stringValue();
  EXPECT_EQ(recorder->noticeCount("begin text"), 1);
  // One change notice is expected for each of the three letters, but a single begin notice for the
  // whole edit.
  EXPECT_EQ(recorder->noticeCount("change text"), 3);
  EXPECT_EQ(text->currentEditor()->string(), "abc") << "the field editor holds the edit";
  EXPECT_EQ(recorder->count("field"), 0);

  ASSERT_TRUE(input.key("Return"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder->count("field") > 0; }));
  // The wait above ends at the first action. Running the loop a little longer gives a second,
  // unwanted one the chance to show up before the count is checked.
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder->count("field"), 1);
  EXPECT_EQ(recorder->actions[0].second, text) << "the field is the sender";
  EXPECT_EQ(recorder->noticeCount("end text"), 1);

  // Leaving without a change sends nothing more; after one, the action goes.
  ASSERT_TRUE(clickInto(secure));
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder->count("field"), 1);
  // The begin notice comes with the focus: nothing has been typed into the secure field yet.
  EXPECT_EQ(recorder->noticeCount("begin secure"), 1);
  ASSERT_TRUE(input.type("pw"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return secure->stringValue() == "pw"; }));
  ASSERT_TRUE(clickInto(text));
  // This time the text was changed to "pw" before the focus left, so leaving sends the action and
  // the total goes from 1 to 2.
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("field") == 2; }));
  EXPECT_EQ(recorder->noticeCount("end secure"), 1);
  EXPECT_EQ(recorder->actions.back().second, secure);

  // The model's text reaches GTK.
  text->setStringValue("set by the model");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widgetOf(text))), "set by the model");
  EXPECT_EQ(recorder->noticeCount("change text"), 3) << "the model's own change is no user edit";
}

TEST_F(KitFields, ASearchFieldActsAsTypingSettlesOrOnEnter) {
  ASSERT_TRUE(clickInto(search));
  ASSERT_TRUE(input.type("sw"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder->count("search") > 0; }));
  EXPECT_EQ(search->stringValue(), "sw");
  // The count is kept instead of assuming 1, because slow typing may settle after "s" and again
  // after "sw". Later checks compare with this number.
  int settledCount = recorder->count("search");
  ASSERT_TRUE(input.key("Return"));
  spinMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_EQ(recorder->count("search"), settledCount) << "Enter after the search settled sends nothing new";

  // From here on a pause in typing must send nothing. The new letters follow the "sw" still in the
  // field, which makes "swift".
  search->setSendsWholeSearchString(true);
  ASSERT_TRUE(input.type("ift"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return search->stringValue() == "swift"; }));
  // Nothing can signal that an action did not come, so the test waits a fixed time and then checks
  // that the count stands still.
  spinMainLoopFor(std::chrono::milliseconds(400));
  EXPECT_EQ(recorder->count("search"), settledCount);
  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("search") == settledCount + 1; }));
}

TEST_F(KitFields, AClickableLabelActsOnMouseDown) {
  ASSERT_TRUE(input.moveToCentre(widgetOf(link)));
  // Press and release are sent separately so that the action can be seen while the button is still
  // down.
  input.press(1);
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("link") == 1; })) << "before the button comes up";
  input.release(1);
  // An action sent again on release would arrive in this time and make the count 2.
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder->count("link"), 1);
  EXPECT_EQ(recorder->actions[0].second, link);
}

TEST_F(KitFields, AGrowingFieldGrowsToThreeLinesWhileEdited) {
  CGFloat oneLine = grow->frame().size.height;
  // A height of zero would make the limit of the loop below zero as well, and no word would ever
  // be typed.
  ASSERT_GT(oneLine, 0);
  ASSERT_TRUE(clickInto(grow));
  EXPECT_TRUE(grow->isEditing());
  ASSERT_NE(grow->fieldEditor(), nullptr);
  // Words until the text wraps to a third line.
  std::string typed;
  // The limit of 2.5 lines lies between two lines and three. With a line of 20, heights of 20 and
  // 40 go on and 60 stops the loop. The cap of 12 words ends the test even if the field never
  // grows.
  for (int i = 0; i < 12 && grow->frame().size.height < 2.5 * oneLine; ++i) {
    ASSERT_TRUE(typeWords(i == 0 ? "growing" : " growing"));
    typed += i == 0 ? "growing" : " growing";
    // Each word is awaited in the model before the next is typed, so the height read afterwards
    // belongs to the text typed so far.
    ASSERT_TRUE(spinMainLoopUntil([&] { return grow->stringValue() == typed; })) << grow->stringValue();
    // The layout pass of the next frame gives the field its new height.
    ASSERT_TRUE(spinMainLoopUntil([&] { return grow->frame().size.height == grow->intrinsicContentSize().height; }));
    ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*content, 9);
  }
  EXPECT_NEAR(grow->frame().size.height, 3 * oneLine, 2) << "three lines of " << oneLine;
  EXPECT_EQ(gtk_widget_get_height(widgetOf(grow)), static_cast<int>(grow->frame().size.height));
  // GTK's text view needs no more than the model gives it.
  int minimum = 0, natural = 0;
  // Asks GTK for the height it needs at the field's actual width, as wrapped text has no fixed
  // height without one.
  gtk_widget_measure(widgetOf(grow), GTK_ORIENTATION_VERTICAL, static_cast<int>(grow->frame().size.width), &minimum,
                     &natural, nullptr, nullptr);
  EXPECT_LE(natural, grow->frame().size.height + 1);

  // Editing ends: the platform's size at the next request.
  ASSERT_TRUE(clickInto(text));
  EXPECT_FALSE(grow->isEditing());
  // The qualified call goes past the growing field's override and gives the plain field's size to
  // compare with.
  EXPECT_EQ(grow->intrinsicContentSize(), grow->NSTextField::intrinsicContentSize());
}

TEST_F(KitFields, AContextMenuValidatesItsItemsBeforeItShows) {
  auto menu = make<NSMenu>("Context");
  auto copy = menu->addItemWithTitle("Copy", "copyItem:", "c");
  copy->setTarget(recorder);
  auto refused = menu->addItemWithTitle("Refused", "refusedItem:", "");
  refused->setTarget(recorder);
  auto nobody = menu->addItemWithTitle("Nobody answers", "answeredByNobody:", "");
  menu->addSeparator();
  // Share reuses the delete action, so choosing it is counted under "delete" further down.
  auto share = menu->addItemWithTitle("Share", "deleteItem:", "");
  share->setTarget(recorder);
  share->setImage(NSImage::withIconName("send-to-symbolic"));
  menuHost->setMenu(menu);

  ASSERT_TRUE(input.moveToCentre(widgetOf(menuHost)));
  input.click(3);
  // The popover exists before it is on screen, so both states are awaited.
  ASSERT_TRUE(spinMainLoopUntil([&] { return menu->openPopover() && gtk_widget_get_mapped(GTK_WIDGET(menu->openPopover())); }));
  // The recorder is asked only about the items it is the target of. "Nobody answers" has no target
  // and the separator no action, so neither is listed.
  EXPECT_EQ(recorder->validated, (std::vector<std::string>{"Copy", "Refused", "Share"}));
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(refused->isEnabled());
  EXPECT_FALSE(nobody->isEnabled()) << "no target answers its action";
  auto* popover = GTK_WIDGET(menu->openPopover());
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_ROLE_MENU));
  GtkWidget* shareRow = labelWithText(popover, "Share");
  ASSERT_NE(shareRow, nullptr) << "the image item is a row of its own";
  // The text is a label inside the row's button, and the menu item role is on the button, hence
  // the step up.
  GtkWidget* row = gtk_widget_get_ancestor(shareRow, GTK_TYPE_BUTTON);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_ROLE_MENU_ITEM));
  GtkWidget* refusedLabel = labelWithText(popover, "Refused");
  ASSERT_NE(refusedLabel, nullptr);
  // GTK counts a widget as insensitive when an ancestor is, so checking the label also covers a
  // row disabled as a whole.
  EXPECT_FALSE(gtk_widget_is_sensitive(refusedLabel));

  // Choosing an item sends its action once, the item as sender.
  GtkWidget* copyLabel = labelWithText(popover, "Copy");
  ASSERT_NE(copyLabel, nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return placedInPopover(copyLabel); }));
  ASSERT_TRUE(input.moveToCentre(copyLabel));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder->count("copy") == 1; }));
  EXPECT_EQ(recorder->actions.back().second, copy);
  EXPECT_TRUE(spinMainLoopUntil([&] { return menu->openPopover() == nullptr; })) << "the menu closed";

  // The image row acts too.
  recorder->validated.clear();
  ASSERT_TRUE(input.moveToCentre(widgetOf(menuHost)));
  input.click(3);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    // The popover is read again on every poll, as it is null until the menu opens and the one from
    // the first opening may be gone.
    GtkWidget* open = GTK_WIDGET(menu->openPopover());
    return open && labelWithText(open, "Share") && placedInPopover(labelWithText(open, "Share"));
  }));
  EXPECT_EQ(recorder->validated.size(), 3u) << "validated again before showing again";
  ASSERT_TRUE(input.moveToCentre(labelWithText(GTK_WIDGET(menu->openPopover()), "Share")));
  input.click();
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("delete") == 1; }));
}

TEST_F(KitFields, KeyEquivalentsLeaveAFocusedFieldItsCopyAndDelete) {
  auto main = make<NSMenu>("Main");
  auto edit = make<NSMenu>("Edit");
  // The item in the menu bar has no action of its own; it only carries the Edit submenu.
  auto editItem = main->addItemWithTitle("Edit", std::nullopt, "");
  main->setSubmenu(edit, editItem);
  auto copy = edit->addItemWithTitle("Copy", "copyItem:", "c");
  copy->setTarget(recorder);
  auto remove = edit->addItemWithTitle("Delete", "deleteItem:", "\x7f");
  // A new item normally expects a modifier with its key. A mask of zero lets the bare key match,
  // which the test sends as BackSpace.
  remove->setKeyEquivalentModifierMask(0);
  remove->setTarget(recorder);
  NSApplication::shared()->setMainMenu(main);

  text->setStringValue("hello");
  ASSERT_TRUE(clickInto(text));
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  // End drops any selection that the click left and puts the caret after the last letter, so
  // BackSpace takes just the "o" and "hello" becomes "hell".
  ASSERT_TRUE(input.key("End"));
  ASSERT_TRUE(input.key("BackSpace"));
  // Keys are handled in the order sent, so once the deletion shows, the earlier Ctrl+C has been
  // handled as well.
  ASSERT_TRUE(spinMainLoopUntil([&] { return text->stringValue() == "hell"; })) << text->stringValue();
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder->count("copy"), 0) << "Ctrl+C stayed in the field";
  EXPECT_EQ(recorder->count("delete"), 0) << "BackSpace stayed in the field";

  // Without a focused field the keys reach the menu; a disabled item lets
  // its key go.
  ASSERT_TRUE(window->makeFirstResponder(nullptr));
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("copy") == 1; }));
  ASSERT_TRUE(input.key("BackSpace"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("delete") == 1; }));
  // The recorder refuses this action when it validates, so the same shortcut now belongs to a
  // disabled item.
  copy->setAction("refusedItem:");
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  spinMainLoopFor(std::chrono::milliseconds(80));
  EXPECT_EQ(recorder->count("refused"), 0);

  // An open menu holds the keyboard: a key equivalent typed there closes
  // it and acts.
  copy->setAction("copyItem:");
  auto context = make<NSMenu>("Context");
  context->addItemWithTitle("Share", "deleteItem:", "")->setTarget(recorder);
  menuHost->setMenu(context);
  ASSERT_TRUE(input.moveToCentre(widgetOf(menuHost)));
  input.click(3);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return context->openPopover() && gtk_widget_get_mapped(GTK_WIDGET(context->openPopover()));
  }));
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("copy") == 2; })) << "Ctrl+C in the open menu";
  EXPECT_TRUE(spinMainLoopUntil([&] { return context->openPopover() == nullptr; })) << "the menu closed";

  // An item that keeps open menus acts and leaves the menu open (the menu
  // would have closed before the action ran).
  copy->setKeepsOpenMenus(true);
  // The pointer still rests on the label from the click before, so it needn't be moved again.
  input.click(3);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return context->openPopover() && gtk_widget_get_mapped(GTK_WIDGET(context->openPopover()));
  }));
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return recorder->count("copy") == 3; })) << "Ctrl+C in the open menu";
  EXPECT_TRUE(context->openPopover() && gtk_widget_get_mapped(GTK_WIDGET(context->openPopover())))
      << "the menu stays open";
  // Ctrl+C left the menu open this time, so the test closes it itself.
  context->cancelTracking();
  EXPECT_TRUE(spinMainLoopUntil([&] { return context->openPopover() == nullptr; }));
}

TEST_F(KitFields, ATextViewLogsLinesAtItsEnd) {
  auto logger = notes->logger();
  logger->log("fetched", 3);
  logger->info("not shown");
  logger->warn("slow reply");
  // log joins its arguments with a space and adds no prefix, warn adds one, and info leaves no
  // line. Each line ends in a newline, including the last.
  EXPECT_EQ(notes->string(), "Notes\nfetched 3\nWARN:  slow reply\n");
  EXPECT_FALSE(notes->isEditable()) << "editable only while appending";
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widgetOf(notes)));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // GTK returns a copy that must be freed. FALSE leaves hidden characters out, so the comparison
  // is with what can be seen.
  char* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  EXPECT_STREQ(shown, notes->string().c_str());
  g_free(shown);
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(widgetOf(notes))));
  // The selection is empty and sits at the very end: 6 units for "Notes", 10 for the fetched line
  // and 18 for the warning, newlines included, put it at 34.
  EXPECT_EQ(notes->selectedRange(), (NSRange{foundation::NSString(notes->string()).length(), 0}));
}

TEST_F(KitFields, ATextViewShowsRunsAndReadsTheSelectionBack) {
  // "😀 bold plain": the emoji is two UTF-16 units and one GTK character.
  auto text = NSMutableAttributedString::withString("\xF0\x9F\x98\x80 bold plain");
  // In UTF-16 units the emoji takes 0 and 1 and the space 2, so "bold" is 3 to 6 and "plain" 8 to
  // 12. In GTK's characters each of these lies one lower: 2 to 5 and 7 to 11.
  text->addAttribute(NSFontAttributeName, NSFont::boldSystemFontOfSize(13), NSRange{3, 4});
  text->addAttribute(NSForegroundColorAttributeName, make<NSColor>(1, 0, 0, 1), NSRange{8, 5});
  notes->setAttributedString(*text);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widgetOf(notes)));
  // The weight and red of the text at a character, as the buffer's tags
  // (later ones win) make them.
  auto shownAt = [&](int offset) {
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_offset(buffer, &iter, offset);
    struct {
      int weight = PANGO_WEIGHT_NORMAL;
      double red = 0;
    } shown;
    GSList* tags = gtk_text_iter_get_tags(&iter);
    for (GSList* item = tags; item; item = item->next) {
      // A tag reports a weight and a colour even when it doesn't set them, so the "-set" flags
      // decide whether a value counts.
      gboolean weightSet = FALSE, foregroundSet = FALSE;
      int weight = 0;
      GdkRGBA* rgba = nullptr;
      g_object_get(item->data, "weight-set", &weightSet, "weight", &weight, "foreground-set", &foregroundSet,
                   "foreground-rgba", &rgba, nullptr);
      if (weightSet) shown.weight = weight;
      if (foregroundSet && rgba) shown.red = rgba->red;
      // g_object_get hands out a copy of the colour, which is freed here for each tag. The list
      // itself is freed after the loop; the tags in it belong to the buffer.
      if (rgba) gdk_rgba_free(rgba);
    }
    g_slist_free(tags);
    return shown;
  };
  // The checks sit on both sides of each edge: 1 and 6 are the spaces around the bold run, 2 and 5
  // its first and last letters.
  EXPECT_EQ(shownAt(1).weight, PANGO_WEIGHT_NORMAL);
  EXPECT_EQ(shownAt(2).weight, PANGO_WEIGHT_BOLD) << "the bold run starts at GTK's character 2";
  EXPECT_EQ(shownAt(5).weight, PANGO_WEIGHT_BOLD);
  EXPECT_EQ(shownAt(6).weight, PANGO_WEIGHT_NORMAL);
  EXPECT_NEAR(shownAt(7).red, 1, 0.01);
  EXPECT_LT(shownAt(1).red, 0.5);

  // What the user selects in GTK is the model's selection, in UTF-16 units.
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_offset(buffer, &from, 2);
  gtk_text_buffer_get_iter_at_offset(buffer, &to, 6);
  gtk_text_buffer_select_range(buffer, &from, &to);
  // GTK's characters 2 to 6 become location 3 and length 4, as only the emoji before the selection
  // counts double.
  EXPECT_EQ(notes->selectedRange(), (NSRange{3, 4}));

  // Text typed inside the bold run is bold in the model and in GTK.
  notes->setEditable(true);
  // Offset 4 lies between the "o" and the "l", inside the bold run.
  gtk_text_buffer_get_iter_at_offset(buffer, &from, 4);
  gtk_text_buffer_insert(buffer, &from, "XY", -1);
  EXPECT_EQ(notes->string(), "\xF0\x9F\x98\x80 boXYld plain");
  // The new "X" is GTK's character 4 but the model's unit 5, again because of the emoji.
  EXPECT_TRUE(notes->textStorage()->attributeAtIndex(NSFontAttributeName, 5).object<NSFont>()->isBold());
  EXPECT_EQ(shownAt(4).weight, PANGO_WEIGHT_BOLD);
  // With two letters more, the bold run covers characters 2 to 7 and "plain" starts at 9.
  EXPECT_EQ(shownAt(9).weight, PANGO_WEIGHT_NORMAL);
}

}  // namespace
