// The window controller: defaults, the order of building its window, the
// toolbar, the main component and the saved frame.

#include <glib.h>
#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/Foundation/UserDefaults.h"

using namespace appkit;
using basalt::OvWindowController;

namespace {

// Overrides nothing, so its window shows the defaults of the base.
class PlainWC : public OvWindowController {
  APPKIT_CLASS(PlainWC, OvWindowController)
};
APPKIT_DEFINE_CLASS(PlainWC, OvWindowController)

class ContentVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(ContentVC, basalt::OvViewControllerBase)
};
APPKIT_DEFINE_CLASS(ContentVC, basalt::OvViewControllerBase)

class ToolbarWC : public OvWindowController {
  // Sets everything in setup, which runs before the window exists; the values take effect when
  // window() first builds it.
  APPKIT_CLASS(ToolbarWC, OvWindowController)
  void setup() override {
    setOvToolbarID("main");
    setHasUnifiedTitleAndToolbar(true);
    setMainComponent(ContentVC::staticClass());
    // Becomes the end of the defaults key "NSWindow Frame Toolbar". Every ToolbarWC shares that
    // key, so a frame saved by one is restored by the next.
    setOvFrameAutosaveName("Toolbar");
    setDefaultWindowContentSize({800, 500});
  }
  // The flexible space is a standard item, while "back" and "share" exist only through the item
  // method below.
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) override {
    return {"back", NSToolbarFlexibleSpaceItemIdentifier, "share"};
  }
  std::shared_ptr<NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<NSToolbar>&, const std::string& identifier, bool) override {
    auto item = make<NSToolbarItem>(identifier);
    // No image is given, so the button shows its identifier as title. Each item's view is such a
    // button, which the cast in the toolbar test relies on.
    item->setView(makeToolbarButton(identifier, nullptr, "goBack:", "["));
    return item;
  }
};
APPKIT_DEFINE_CLASS(ToolbarWC, OvWindowController)

}  // namespace

TEST(OvWindowController, DefaultsBuildAPlainWindow) {
  auto wc = make<PlainWC>();
  // Making the controller builds no window; the first call of window() does.
  EXPECT_FALSE(wc->isWindowLoaded());
  auto window = wc->window();
  ASSERT_NE(window, nullptr);
  // Asks for the exact class, so a subclass of NSWindow would fail here.
  EXPECT_TRUE(window->isMemberOfClass(NSWindow::staticClass()));
  // The starting width of 100 is below the minimum of 720 checked next: the minimum is not applied
  // to the first frame.
  EXPECT_EQ(window->frame().size, (NSSize{100, 620}));
  EXPECT_EQ(window->minSize(), (NSSize{720, 340}));
  EXPECT_EQ(window->styleMask(), 15u);
  EXPECT_EQ(window->toolbar(), nullptr);
  // With no title set, the window takes the name of the controller's class.
  EXPECT_EQ(window->title(), "PlainWC");
  EXPECT_EQ(window->titleVisibility(), NSWindowTitleVisibility::visible);
  // The cast brings the controller to the delegate's pointer type so that the two can be compared.
  EXPECT_EQ(window->delegate(), std::dynamic_pointer_cast<NSWindowDelegate>(wc));
  EXPECT_EQ(window->windowController(), wc);
  EXPECT_EQ(window->contentViewController(), nullptr);
  EXPECT_EQ(wc->windowNibName(), "FAKE");

  // A title set later is the controller's only.
  wc->setTitle("Later");
  EXPECT_EQ(window->title(), "PlainWC");
  EXPECT_EQ(wc->title(), "Later");

  // A controller wrapped around a finished window has no main component.
  auto withWindow = OvWindowController::withWindow(make<NSWindow>());
  EXPECT_EQ(withWindow->mainComponentName(), std::nullopt);
}

TEST(OvWindowController, ToolbarUnifiedTitleAndMainComponent) {
  auto wc = make<ToolbarWC>();
  auto window = wc->window();
  // 4111 is the 15 of the plain window plus 4096, the bit 1 << 12 that stands for a unified title
  // and toolbar.
  EXPECT_EQ(window->styleMask(), 4111u);
  EXPECT_EQ(window->titleVisibility(), NSWindowTitleVisibility::hidden);
  ASSERT_NE(window->toolbar(), nullptr);
  EXPECT_EQ(window->toolbar()->identifier(), "main");
  EXPECT_FALSE(window->toolbar()->allowsUserCustomization());
  ASSERT_EQ(window->toolbar()->items().size(), 3u);
  EXPECT_EQ(window->toolbar()->itemWithIdentifier("share")->itemIdentifier(), "share");
  EXPECT_EQ(window->toolbar()->visibleItemWithIdentifier("share"), nullptr) << "not shown: no visible items";
  // ToolbarWC overrides just the default identifiers; the allowed ones fall back to the same
  // three.
  EXPECT_EQ(wc->toolbarAllowedItemIdentifiers(window->toolbar()).size(), 3u);
  EXPECT_TRUE(window->contentViewController()->isKindOfClass(ContentVC::staticClass()));
  EXPECT_EQ(window->frame().size, (NSSize{800, 500})) << "the content size wins over the controller's view";
  // The component was given as a class but is read back by name.
  EXPECT_EQ(wc->mainComponentName(), "ContentVC");

  auto button = std::static_pointer_cast<NSButton>(window->toolbar()->items()[0]->view());
  EXPECT_EQ(button->keyEquivalent(), "[");
  // The caller passes only the key "["; the button adds Command by itself.
  EXPECT_EQ(button->keyEquivalentModifierMask(), NSEventModifierFlagCommand);
  EXPECT_EQ(button->bezelStyle(), NSBezelStyle::texturedRounded);
  EXPECT_EQ(button->target(), wc);
  // 39 by 24 is the fixed size of a button with an image, as the one made below shows.
  EXPECT_NE(button->frame().size, (NSSize{39, 24})) << "sized to its title";
  auto imageButton = wc->makeToolbarButton("x", NSImage::withIconName("go-previous-symbolic"), "goBack:", std::nullopt);
  EXPECT_EQ(imageButton->frame().size, (NSSize{39, 24}));
  EXPECT_EQ(imageButton->imagePosition(), NSCellImagePosition::imageOnly);
}

TEST(OvWindowController, EdgeCasesOfSettings) {
  class EmptyToolbar : public OvWindowController {
   public:
    void setup() override {
      setOvToolbarID("");
      setOvFrameAutosaveName("");
      setMainComponent("NoSuchVC");
    }
  };
  // Must start before window(), as building the window is what prints the first warning; the
  // controller's read below prints the second.
  testing::internal::CaptureStdout();
  auto wc = make<EmptyToolbar>();
  auto window = wc->window();
  EXPECT_EQ(window->contentViewController(), nullptr);
  EXPECT_EQ(wc->contentViewController(), nullptr) << "each read tries again";
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "WARN: did not find VC class: NoSuchVC\nWARN: did not find VC class: NoSuchVC\n");
  // A toolbar depends on an identifier having been set at all: PlainWC sets none and gets no
  // toolbar.
  ASSERT_NE(window->toolbar(), nullptr);
  EXPECT_EQ(window->toolbar()->identifier(), "");
  EXPECT_EQ(window->frameAutosaveName(), "");

  // Names an item but doesn't override the method that makes it, so the base method runs and
  // prints its notice.
  class NoItems : public OvWindowController {
   public:
    void setup() override { setOvToolbarID("t"); }
    std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) override { return {"a"}; }
  };
  testing::internal::CaptureStdout();
  // The temporary controller lives to the end of this statement, long enough for its toolbar to be
  // filled.
  make<NoItems>()->window();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Subclass should override toolbar(_:itemForItemIdentifier:willBeInsertedIntoToolbar:) if it has a toolbar!\n");

  // A component that is neither a class nor a name is reported on standard error, and the window
  // is still built with its default size.
  class OddComponent : public OvWindowController {
   public:
    void setup() override { setMainComponent(basalt::OvMainComponent::Other{"Int"}); }
  };
  testing::internal::CaptureStderr();
  auto odd = make<OddComponent>();
  // Builds the window, so this check must come before the captured text is read.
  EXPECT_EQ(odd->window()->frame().size, (NSSize{100, 620}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: cannot created content-view-controller of window: "),
            std::string::npos);
}

TEST(OvWindowController, FrameAutosaveRestoresTheSize) {
  auto first = make<ToolbarWC>();
  // The resize writes the frame to the defaults at once, without a turn of the loop.
  first->window()->setContentSize({900, 700});
  auto saved = foundation::UserDefaults::standard()->string("NSWindow Frame Toolbar");
  ASSERT_TRUE(saved);
  // The spaces around the numbers make sure that whole fields match, not parts of longer numbers.
  EXPECT_TRUE(saved->find(" 900 700 ") != std::string::npos) << *saved;

  auto second = make<ToolbarWC>();
  // The setup asks for 800 by 500, but a saved frame wins over it.
  EXPECT_EQ(second->window()->frame().size, (NSSize{900, 700}));

  // Text that can't be read as a frame is logged and ignored, and the size from setup applies
  // again.
  foundation::UserDefaults::standard()->set(foundation::AnyValue("garbage"), "NSWindow Frame Toolbar");
  testing::internal::CaptureStderr();
  auto third = make<ToolbarWC>();
  EXPECT_EQ(third->window()->frame().size, (NSSize{800, 500}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Ignoring the saved window frame"), std::string::npos);
}

TEST(OvWindowController, AFrameWithNothingSavedIsSavedOnceTheLoopIsIdle) {
  auto defaults = foundation::UserDefaults::standard();
  // The defaults outlive a test, and the one before leaves its own entry under this key; without
  // the removal there would be a saved frame to restore.
  defaults->removeObject("NSWindow Frame Toolbar");
  auto made = make<ToolbarWC>();
  made->window();
  // Making the window wrote nothing; the loop's first idle moment does.
  EXPECT_FALSE(defaults->string("NSWindow Frame Toolbar"));
  // Runs the default loop without blocking until it has nothing left to dispatch, which gives the
  // idle save its turn.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  auto saved = defaults->string("NSWindow Frame Toolbar");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find(" 800 500 "), std::string::npos) << *saved;

  // A change before that moment saves at once, and the idle save is dropped.
  defaults->removeObject("NSWindow Frame Toolbar");
  auto changed = make<ToolbarWC>();
  changed->window()->setContentSize({640, 480});
  // Overwrites what the resize has just saved. An idle save still waiting would replace "kept"
  // with a frame when the loop runs, so its survival shows that the save was dropped.
  defaults->set(foundation::AnyValue(std::string("kept")), "NSWindow Frame Toolbar");
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(defaults->string("NSWindow Frame Toolbar"), std::optional<std::string>("kept"));
}

TEST(OvWindowController, ApplicationLookups) {
  auto app = NSApplication::shared();
  auto wc = make<ToolbarWC>();
  wc->window()->orderFront(nullptr);
  // The lookup of the key or main window needs a key window, so showing it is not enough.
  wc->window()->makeKeyWindow();
  EXPECT_EQ(app->windowControllerOfClass(ToolbarWC::staticClass()), wc);
  EXPECT_EQ(app->keyOrMainWindowControllerOfClass(ToolbarWC::staticClass()), wc);
  EXPECT_EQ(app->windowControllerOfClass(PlainWC::staticClass()), nullptr);
  // The same kind of lookup gave null in the toolbar test, where the window was never shown.
  EXPECT_NE(wc->window()->toolbar()->visibleItemWithIdentifier("back"), nullptr);
  // The application object is shared by the tests, so the window is not left open for later
  // lookups.
  wc->close();
}
