// The shared URL actions (copy, share, open) with their validation and error
// lines, and the share button's menu and state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSSharingService.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "app/Pages/URLRepresentingType.h"
#include "app/Pages/URLSharingButtonVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"

namespace {

using appkit::NSMenuItem;
using appkit::NSSharingService;
using foundation::AnyValue;
using foundation::URL;

// Unwraps the parse result, so it suits only texts that are valid URLs.
URL link(const char* text) { return URL::withString(text).value(); }

// Supplies just the URL; the actions and their validation are inherited. The tests change the
// field between calls, so one object serves both with and without a URL.
struct FixedURL : appkit::NSObject, wendaro::URLRepresentingType {
  std::optional<URL> url;
  std::optional<URL> representedURL() const override { return url; }
};

class URLActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook keeps a pointer to this fixture while the workspace is shared between tests.
    // TearDown has to remove it, or a later open would write into a destroyed vector.
    appkit::NSWorkspace::shared()->setOpenURLHookForTesting([this](const URL& url) { opened.push_back(url.absoluteString()); });
  }
  void TearDown() override {
    appkit::NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
    // Cleared here and not in the test that sets it, so that a failed ASSERT there cannot leave
    // the hook to the next test.
    NSSharingService::setServicesHookForTesting(nullptr);
  }
  std::vector<std::string> opened;
  basalt::testing::LogCapture log;
};

TEST_F(URLActionsTest, ItemsOfTheThreeActionsNeedAURL) {
  auto object = appkit::make<FixedURL>();
  auto item = [](std::optional<appkit::Selector> action) { return appkit::make<NSMenuItem>("x", action, ""); };
  auto button = appkit::make<appkit::NSButton>();
  button->setAction("copy:");
  struct Case {
    std::shared_ptr<appkit::NSObject> item;
    // The expected answer while there is no URL; with one, every item in the table is valid.
    bool withoutURL;
  };
  // The action decides, not the class: a button with copy: is refused like a menu item. An item
  // with another action, or with none, stays valid.
  const Case cases[] = {
      {item("copy:"), false},       {item("share:"), false}, {item("openInBrowser:"), false}, {button, false},
      {item("navigateBack:"), true}, {item(std::nullopt), true}, {appkit::make<appkit::NSObject>(), true},
  };
  for (const auto& c : cases) {
    // The round before left a URL set, so it is cleared first.
    object->url.reset();
    EXPECT_EQ(object->validateUserInterfaceItem(c.item), c.withoutURL);
    object->url = link("https://example.com");
    EXPECT_TRUE(object->validateUserInterfaceItem(c.item));
  }
}

TEST_F(URLActionsTest, WithoutAURLOrWithTheWrongSenderOnlyALogLine) {
  auto object = appkit::make<FixedURL>();
  auto serviceItem = appkit::make<NSMenuItem>("Email", "share:", "");
  object->copy(nullptr);
  // This item carries no service either, yet the log line is about the URL: the URL is checked
  // before the sender.
  object->share(serviceItem);
  object->openInBrowser(nullptr);
  object->url = link("https://example.com/r");
  // With a URL set, share gets as far as its sender: first none, then one that is no menu item,
  // then a menu item whose represented object is a string.
  object->share(nullptr);
  object->share(appkit::make<appkit::NSButton>());
  auto textItem = appkit::make<NSMenuItem>("Text", "share:", "");
  textItem->setRepresentedObject(AnyValue(std::string("not a service")));
  object->share(textItem);
  auto lines = log.lines();
  // One line for each of the six calls, in call order; the assertion also guards the indexing
  // below.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "ERROR: no repo URL for copy!");
  EXPECT_EQ(lines[1], "ERROR: no repo URL for pasteboard!");
  EXPECT_EQ(lines[2], "ERROR: no repo URL to open!");
  EXPECT_EQ(lines[3], "ERROR: unexpected share sender: <nil>");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the description open.
  EXPECT_EQ(lines[4].rfind("ERROR: unexpected share sender: <NSButton", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5].rfind("ERROR: menu item has no sharing service: ", 0), 0u) << lines[5];
  EXPECT_TRUE(opened.empty());
}

TEST_F(URLActionsTest, OpenAndShareReachTheDesktop) {
  auto object = appkit::make<FixedURL>();
  object->url = link("https://example.com/r?a=1");
  object->openInBrowser(nullptr);
  auto item = appkit::make<NSMenuItem>("Email", "share:", "");
  // The menu item carries the service itself as its represented object, and share takes it from
  // there.
  item->setRepresentedObject(AnyValue(NSSharingService::sharingServicesForItems({AnyValue(std::make_shared<URL>(*object->url))})[0]));
  object->share(item);
  // The mail service opens its address through the same hook. The shared URL is a value inside
  // that address's query, so its own signs are percent-encoded: ?a=1 becomes %3Fa%3D1.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/r?a=1", "mailto:?body=https%3A%2F%2Fexample.com%2Fr%3Fa%3D1"}));

  object->url = link("file:///etc/passwd");
  object->openInBrowser(nullptr);
  // Still the two from above: the file URL did not reach the hook.
  EXPECT_EQ(opened.size(), 2u) << "only web and mail addresses open";
}

TEST_F(URLActionsTest, TheShareMenu) {
  auto controller = appkit::make<wendaro::URLSharingButtonVC>();
  const auto& button = controller->sharingPopup();
  EXPECT_EQ(controller->view(), button);
  EXPECT_EQ(button->identifier(), "share");
  EXPECT_EQ(button->imageScaling(), appkit::NSImageScaling::proportionallyDown);
  EXPECT_EQ(button->menu(), nullptr);

  controller->setRepresentedObjectURL(link("https://example.com/pkg"));
  EXPECT_TRUE(button->isEnabled());
  auto menu = button->menu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title(), "Sharing");
  // Flattens an item to title, action and key with spaces between. Email has no key, so its text
  // ends in a space: "Email share: ".
  auto lines = [](const appkit::NSMenu& menu) {
    std::vector<std::string> texts;
    for (const auto& item : menu.itemArray()) {
      texts.push_back(item->isSeparatorItem() ? std::string("-")
                                              : item->title() + " " + item->action().value_or("") + " " + item->keyEquivalent());
    }
    return texts;
  };
  EXPECT_EQ(lines(*menu), (std::vector<std::string>{"Open in Browser openInBrowser: O", "Copy URL copy: c", "-", "Email share: "}));
  // Index 3 is the first item after the separator.
  auto email = menu->itemArray()[3];
  EXPECT_EQ(email->target(), controller);
  EXPECT_TRUE(email->representedObject().object<NSSharingService>());
  // The cast selects the controller's delegate base, whose address can differ from that of the
  // controller itself.
  EXPECT_EQ(email->representedObject().object<NSSharingService>()->delegate().get(),
            static_cast<appkit::NSSharingServiceDelegate*>(controller.get()));

  // With no service the separator ends the menu.
  NSSharingService::setServicesHookForTesting([](const foundation::AnyArray&) { return std::vector<std::shared_ptr<NSSharingService>>{}; });
  // A new URL is set after the hook, so the menu comes from the empty service list.
  controller->setRepresentedObjectURL(link("https://example.com/other"));
  EXPECT_EQ(lines(*button->menu()), (std::vector<std::string>{"Open in Browser openInBrowser: O", "Copy URL copy: c", "-"}));

  // Without a URL: disabled and no menu; nothing happens on its action.
  controller->setRepresentedObject(AnyValue(std::string("https://example.com/pkg")));
  // A string is not taken for a URL, even when its text is one.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->menu(), nullptr);
  controller->showSharingMenu(button);
  // Enabled again first, so that the checks after nullopt show a change and not the state left by
  // the string.
  controller->setRepresentedObjectURL(link("https://example.com/pkg"));
  EXPECT_TRUE(button->isEnabled());
  controller->setRepresentedObjectURL(std::nullopt);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->menu(), nullptr);
  // Covers the whole test: showing the menu without a URL is silent, unlike the actions, which log
  // an error.
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
