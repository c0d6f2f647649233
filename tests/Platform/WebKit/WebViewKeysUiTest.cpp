// A web view between two buttons of a window, driven by real keys on a
// display of the test's own: Tab and Shift+Tab go through its page's links
// and on past the last (first) one, a key the page leaves goes on along the
// responder chain and to the window once, and Ctrl+C copies the page's
// selection or passes Copy on to the view's superview.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/WebKit/WKWebView.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "tests/support/Clipboard.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace {

using namespace std::chrono_literals;
using appkit::make;
using appkit::NSMakeRect;
using wendaro::testing::clipboardText;
using wendaro::testing::scaledTimeout;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// The web view's superview: notes the keys and the Copy commands that the
// view passes on to it.
class KeysNotingView : public appkit::NSView {
  APPKIT_CLASS(KeysNotingView, appkit::NSView)
  using NSView::NSView;
  void keyDown(const appkit::NSEvent& event) override {
    if (event.characters != "\t" && event.characters != appkit::NSBackTabCharacter) keys.push_back(event.characters);
    NSView::keyDown(event);
  }
  void copy(const std::shared_ptr<appkit::NSObject>&) { ++copies; }
  std::vector<std::string> keys;
  int copies = 0;
};
APPKIT_DEFINE_CLASS(KeysNotingView, appkit::NSView, cls.addAction("copy:", &KeysNotingView::copy);)

class WebViewKeysUiTest : public ::testing::Test {
 protected:
  // A display of its own: the window must keep the keyboard. It is set up
  // before the fixture is made, since the fixture's members (the XTest
  // connection, the views) open the display they are made on.
  static void SetUpTestSuite() { displayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }
  void SetUp() override {
    ASSERT_TRUE(displayReady) << "no Xvfb display";
    window = make<appkit::NSWindow>(NSMakeRect(0, 0, 480, 400), appkit::NSWindowStyleMaskTitled,
                                    appkit::NSBackingStoreType::buffered, true);
    content = make<KeysNotingView>(NSMakeRect(0, 0, 480, 400));
    window->setContentView(content);
    before->setTitle("Before");
    after->setTitle("After");
    content->addSubview(before);
    content->addSubview(web);
    content->addSubview(after);
    web->loadHTMLString(
        "<html><body><p id='text'>Some text</p><a href='https://example.com/1'>One</a> "
        "<a href='https://example.com/2'>Two</a></body></html>",
        std::nullopt);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); })) << "the window has the keyboard";
    // The first page of a process starts its web process.
    ASSERT_TRUE(spinMainLoopUntil([&] { return linkCount() == 2; }, 60s)) << "the page loads";
  }
  void TearDown() override {
    if (window) window->close();
  }

  GtkWidget* gtkWindow() const { return window->peer()->widget(); }
  GtkWidget* focusWidget() const { return gtk_root_get_focus(GTK_ROOT(gtkWindow())); }
  // What has the keyboard inside the page: a link's text, nothing for the
  // page itself, "?" when the page does not answer.
  std::string focusedText() {
    std::string text = "?";
    bool answered = false;
    web->evaluateJavaScript("var e = document.activeElement; e && e !== document.body ? e.textContent : ''",
                            [&](foundation::AnyValue value, std::optional<foundation::Error> error) {
                              if (!error && value.asString()) text = *value.asString();
                              answered = true;
                            });
    spinMainLoopUntil([&] { return answered; });
    return text;
  }
  // The page's links, once it has loaded; -1 while it cannot answer.
  int linkCount() {
    int count = -1;
    bool answered = false;
    web->evaluateJavaScript("document.links.length", [&](foundation::AnyValue value, std::optional<foundation::Error> error) {
      if (!error && value.asDouble()) count = static_cast<int>(*value.asDouble());
      answered = true;
    });
    spinMainLoopUntil([&] { return answered; });
    return count;
  }
  // Where the keyboard is: a button's title, "page" for the web view
  // itself, or the text of the link of the page that has it.
  std::string stop() {
    GtkWidget* focus = focusWidget();
    if (focus == before->peer()->widget()) return "Before";
    if (focus == after->peer()->widget()) return "After";
    if (focus != GTK_WIDGET(web->webKitWebView())) return focus ? G_OBJECT_TYPE_NAME(focus) : "nothing";
    std::string text = focusedText();
    return text.empty() ? "page" : text;
  }

  static inline bool displayReady = false;
  wendaro::testing::XTestInput input;
  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<KeysNotingView> content;
  std::shared_ptr<appkit::NSButton> before = make<appkit::NSButton>(NSMakeRect(10, 360, 120, 30));
  std::shared_ptr<webkit::WKWebView> web =
      make<webkit::WKWebView>(NSMakeRect(10, 60, 400, 280), webkit::WKWebViewConfiguration{});
  std::shared_ptr<appkit::NSButton> after = make<appkit::NSButton>(NSMakeRect(10, 10, 120, 30));
};

TEST_F(WebViewKeysUiTest, TabGoesThroughThePageAndOnPastItEitherWay) {
  struct Walk {
    const char* from;
    GdkModifierType modifiers;
    std::vector<std::string> stops;
  };
  for (const Walk& walk : {Walk{"Before", GdkModifierType(0), {"page", "One", "Two", "After", "Before"}},
                           Walk{"After", GDK_SHIFT_MASK, {"page", "Two", "One", "Before", "After"}}}) {
    SCOPED_TRACE(walk.from);
    ASSERT_TRUE(window->makeFirstResponder(walk.from == std::string("Before") ? before : after));
    std::vector<std::string> stops;
    for (const auto& expected : walk.stops) {
      ASSERT_TRUE(input.key("Tab", walk.modifiers));
      spinMainLoopUntil([&] { return stop() == expected; }, 5s);
      stops.push_back(stop());
    }
    EXPECT_EQ(stops, walk.stops);
    // The keyboard stays where the last key put it.
    spinMainLoopFor(scaledTimeout(300ms));
    EXPECT_EQ(stop(), walk.stops.back());
  }
}

TEST_F(WebViewKeysUiTest, TheViewIsFirstResponderAndPassesOnOnceWhatThePageLeaves) {
  int seenByWindow = 0;
  GtkEventController* bubble = gtk_event_controller_key_new();
  g_signal_connect(bubble, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer count) -> gboolean {
                     if (keyval == GDK_KEY_x) ++*static_cast<int*>(count);
                     return FALSE;
                   }),
                   &seenByWindow);
  gtk_widget_add_controller(gtkWindow(), bubble);
  ASSERT_TRUE(window->makeFirstResponder(before));
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == web; })) << "Tab makes the web view first responder";
  EXPECT_EQ(focusWidget(), GTK_WIDGET(web->webKitWebView()));
  ASSERT_TRUE(input.key("x"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !content->keys.empty(); }, 5s)) << "the key reaches the superview";
  // Handed back once, the key is not handed to the page again (which would
  // hand it back again, for ever).
  spinMainLoopFor(scaledTimeout(500ms));
  EXPECT_EQ(content->keys, std::vector<std::string>{"x"});
  EXPECT_EQ(seenByWindow, 1);
  EXPECT_EQ(stop(), "page");
}

TEST_F(WebViewKeysUiTest, CtrlCCopiesThePagesSelectionOrPassesCopyOn) {
  ASSERT_TRUE(window->makeFirstResponder(web));
  ASSERT_TRUE(spinMainLoopUntil([&] { return focusWidget() == GTK_WIDGET(web->webKitWebView()); }));
  gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "old");
  ASSERT_TRUE(spinMainLoopUntil([&] { return clipboardText() == "old"; }));

  // Nothing selected: the superview copies (WebKit would empty the clipboard).
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return content->copies == 1; }, 5s)) << "Copy goes on to the superview";
  spinMainLoopFor(scaledTimeout(300ms));
  EXPECT_EQ(clipboardText(), "old");

  // The paragraph selected: the page copies it, nothing goes on.
  bool selected = false;
  web->evaluateJavaScript("window.getSelection().selectAllChildren(document.getElementById('text')); true",
                          [&](foundation::AnyValue value, std::optional<foundation::Error>) {
                            selected = value.asBool().value_or(false);
                          });
  ASSERT_TRUE(spinMainLoopUntil([&] { return selected; }));
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return clipboardText() == "Some text"; }, 5s)) << clipboardText().value_or("(none)");
  EXPECT_EQ(content->copies, 1);
}

}  // namespace
