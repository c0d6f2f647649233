// The workspace's URL opening through its test hook, and the one sharing
// service the desktop has: "Email", which opens a new mail holding the items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AppKit/NSSharingService.h"
#include "Platform/AppKit/NSWorkspace.h"

namespace {

using appkit::NSSharingService;
using appkit::NSWorkspace;
using foundation::AnyValue;
using foundation::URL;

// The item carries the URL as a shared pointer. The text must parse, since value() is taken
// without a check.
AnyValue urlValue(const char* text) { return AnyValue(std::make_shared<URL>(URL::withString(text).value())); }

class SharingServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook records the URL in place of a launch. It captures this fixture, while the shared
    // workspace outlives it, so TearDown has to take the hook off again.
    NSWorkspace::shared()->setOpenURLHookForTesting([this](const URL& url) { opened.push_back(url.absoluteString()); });
  }
  void TearDown() override {
    NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
    NSSharingService::setServicesHookForTesting(nullptr);
  }
  std::vector<std::string> opened;
};

TEST_F(SharingServiceTest, EmailIsTheOneServiceAndMailsTheEscapedItems) {
  auto services = NSSharingService::sharingServicesForItems({urlValue("https://example.com/page")});
  // An assertion that ends the test, because services[0] is read next.
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(services[0]->title(), "Email");
  EXPECT_NE(services[0]->image(), nullptr);

  services[0]->performWithItems({urlValue("https://example.com/a%20b?q=1&r=2#top"), AnyValue(std::string("two\nlines"))});
  ASSERT_EQ(opened.size(), 1u);
  // The URL's own %20 is escaped once more to %2520, so decoding the body gives back the exact
  // text. The %0A between "top" and "two" joins the items; the later one is the newline inside the
  // string.
  EXPECT_EQ(opened[0], "mailto:?body=https%3A%2F%2Fexample.com%2Fa%2520b%3Fq%3D1%26r%3D2%23top%0Atwo%0Alines");
}

TEST_F(SharingServiceTest, NoServiceForNothingOrForItemsItCannotTake) {
  EXPECT_TRUE(NSSharingService::sharingServicesForItems({}).empty());
  // One item the service cannot take withdraws it for the whole list, even beside a good URL.
  EXPECT_TRUE(NSSharingService::sharingServicesForItems({urlValue("https://example.com"), AnyValue(42)}).empty());
  EXPECT_TRUE(NSSharingService::sharingServicesForItems({AnyValue()}).empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(SharingServiceTest, TheHookReplacesTheServices) {
  NSSharingService::setServicesHookForTesting([](const foundation::AnyArray&) {
    return std::vector<std::shared_ptr<NSSharingService>>{};
  });
  EXPECT_TRUE(NSSharingService::sharingServicesForItems({urlValue("https://example.com")}).empty());
  NSSharingService::setServicesHookForTesting(nullptr);
  EXPECT_EQ(NSSharingService::sharingServicesForItems({urlValue("https://example.com")}).size(), 1u);
}

// A plain TEST without the fixture, so no hook is set and the call reaches the real launch path.
TEST(WorkspaceOpenURL, WithoutADisplayNothingOpensAndNothingCrashes) {
  // Unit tests run without a display: the launch is refused with a log line.
  EXPECT_FALSE(NSWorkspace::shared()->openURL(*URL::withString("https://example.com")));
}

}  // namespace
