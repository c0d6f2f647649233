// The package page against a local server that serves READMEs, GitHub
// replies and per-repository catalog documents: its toggle buttons and the
// "ActiveFilterButtons" setting, the texts of its lists, clearing and reuse
// while replies of the earlier URL are still on their way, and the page
// shown on the test's own display (peers at their model frames, real
// clicks on the toggles, copy through the responder chain and of the
// Package.swift). Also the README pictures strip on its own, and the
// line limits of the repository views and the clickable text. Screenshots
// (light and dark) go to build/tests/artifacts/.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/Defaults.h"
#include "app/Pages/ClickableContentLabel.h"
#include "app/Pages/PackageSwiftVC.h"
#include "app/Pages/RepoBannerVC.h"
#include "app/Pages/SmallIconRepoInfoVC.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace {

using namespace appkit;
using namespace wendaro;
using wendaro::testing::PackagePageDemoWindow;
using wendaro::testing::PackagePageServer;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using Strings = std::vector<std::string>;

foundation::URL url(const std::string& text) { return *foundation::URL::withString(text); }

std::optional<Strings> storedButtons() {
  return Defaults::userDefaults()->stringArray(Defaults::Key::activeFilterButtons);
}

std::shared_ptr<const CatalogRepositoryInfo> catalogInfoWith(const std::string& repository, std::size_t dependencies,
                                                            std::size_t consumers = 0) {
  std::vector<foundation::URL> deps, users;
  for (std::size_t i = 0; i < dependencies; ++i) deps.push_back(url("https://github.com/deps/d" + std::to_string(i)));
  for (std::size_t i = 0; i < consumers; ++i) users.push_back(url("https://github.com/users/u" + std::to_string(i)));
  return std::make_shared<const CatalogRepositoryInfo>(url(repository), "", "", "master", Strings{"master"}, Strings{},
                                                      deps, std::vector<foundation::URL>{}, users,
                                                      std::vector<foundation::URL>{});
}

class PackagePageUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Read once, before the catalog service first runs.
    wendaro::testing::useFixtureRepoInfoURL();
    displayReady() = wendaro::testing::usePrivateDisplay() && gtk_init_check();
  }
  static bool& displayReady() {
    static bool ready = false;
    return ready;
  }
  void SetUp() override { ASSERT_TRUE(displayReady()) << "no Xvfb display"; }

  // A page with its view made, not shown.
  static std::shared_ptr<RepositoryInfoPageVC> makePage() {
    auto page = make<RepositoryInfoPageVC>();
    page->view();
    return page;
  }
  std::string artifact(const std::string& name) const { return std::string(WENDARO_ARTIFACTS_DIR) + "/" + name; }

  PackagePageServer server;
};

TEST_F(PackagePageUi, TheToggleButtonsFollowTheSettingAndStoreOnlyChanges) {
  // Absent: only the README button is on.
  ASSERT_FALSE(storedButtons());
  auto first = makePage();
  EXPECT_TRUE(first->readmeButton()->isOn());
  EXPECT_EQ(storedButtons(), (Strings{"readme"}));

  // ["deps"] without catalog information: no shown button is on, so the
  // first shown one (README) is switched on.
  Defaults::setActiveFilterButtons({"deps"});
  auto second = makePage();
  EXPECT_TRUE(second->depsButton()->isHidden());
  EXPECT_EQ(storedButtons(), (Strings{"readme", "deps"}));
  EXPECT_FALSE(second->readmeGroup()->isHidden());
  EXPECT_TRUE(second->depsGroup()->isHidden());

  // An unchanged list is not written again: the settings file keeps the
  // time it was last written.
  const std::filesystem::path file = Defaults::userDefaults()->filePath();
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto longAgo = std::filesystem::last_write_time(file) - std::chrono::hours(24);
  std::filesystem::last_write_time(file, longAgo);
  second->syncButtons(nullptr);
  second->readmeDidLoad("# Text");
  EXPECT_EQ(std::filesystem::last_write_time(file), longAgo) << "rewritten without a change";
  // A click that changes the list writes it.
  second->pkgButton()->performClick(nullptr);
  EXPECT_NE(std::filesystem::last_write_time(file), longAgo);
  EXPECT_EQ(storedButtons(), (Strings{"readme", "deps", "pkg"}));
}

TEST_F(PackagePageUi, ListTitlesRowsAndButtonsFollowTheCatalogInformation) {
  auto page = makePage();
  // Nothing is served for this repository: its texts come from the URL.
  const std::string repository = "https://github.com/acme/net-kit";
  page->setObject(url(repository));
  EXPECT_EQ(page->vendorDisplayName(), "\u201C" "Acme" "\u201D") << "a lower-case owner gets a capital";
  EXPECT_EQ(page->moreByVC()->title(), "Other Packages by \u201C" "Acme" "\u201D");
  EXPECT_FALSE(page->filterButtonsGroup()->isHidden());
  EXPECT_FALSE(page->pkgButton()->isHidden());

  struct Case {
    std::size_t dependencies;
    const char* button;  // none: hidden
    const char* heading;
    NSInteger rows;
  };
  const Case cases[] = {
      {0, nullptr, "No Dependencies", 1},
      {1, "Has one Dependency", "\u201C" "Net-kit" "\u201D Dependency", 1},
      {3, "Has 3 Dependencies", "\u201C" "Net-kit" "\u201D Dependencies", 1},
      {4, "Has 4 Dependencies", "\u201C" "Net-kit" "\u201D Dependencies", 2},
      {11, "Has 11 Dependencies", "\u201C" "Net-kit" "\u201D Dependencies", 3},
  };
  for (const auto& c : cases) {
    page->setCatalogInfo(catalogInfoWith(repository, c.dependencies, 1));
    EXPECT_EQ(page->depsButton()->isHidden(), c.button == nullptr) << c.dependencies;
    if (c.button) {
      EXPECT_EQ(page->depsButton()->title(), c.button);
    }
    EXPECT_EQ(page->depsVC()->title(), c.heading) << c.dependencies;
    EXPECT_EQ(page->depsVC()->view()->isHidden(), c.dependencies == 0);
    if (c.dependencies > 0) {
      EXPECT_EQ(page->depsVC()->infoVC()->rows(), c.rows) << c.dependencies;
    }
  }
  EXPECT_EQ(page->usedByButton()->title(), "Used by one Package");
  EXPECT_EQ(page->usedByVC()->title(), "Packages using \u201C" "Net-kit" "\u201D");
  EXPECT_TRUE(page->moreByButton()->isHidden());

  // Names from outside stand in the list titles as catalog titles are
  // kept: their first 1,000 characters, on one line.
  page->setObject(url("https://github.com/" + std::string(5000, 'V') + "/" + std::string(3000, 'n') + "%0Anext"));
  EXPECT_EQ(page->vendorDisplayName(), "\u201C" + std::string(1000, 'V') + "\u201D");
  EXPECT_EQ(page->usedByVC()->title(), "Packages using \u201C" "N" + std::string(999, 'n') + "\u201D");
  page->setObject(url(repository));

  // An empty README hides its button and, through the sync, its group.
  page->readmeDidLoad("");
  EXPECT_TRUE(page->readmeButton()->isHidden());
  EXPECT_TRUE(page->readmeGroup()->isHidden());
  page->readmeDidLoad("# Net-kit");
  EXPECT_FALSE(page->readmeButton()->isHidden());
}

// What stands in for a README, versions or GitHub facts the page does not
// have: a spinner while they are on their way, "none" and failures in
// words (with the reason, and Try Again that fetches again), and nothing
// once they arrive.
TEST_F(PackagePageUi, ReadmeVersionsAndFactsSayWhereTheyStand) {
  using State = basalt::OvStatusPageView::State;
  const auto slow = url("https://github.com/states/slow-kit");
  server.serve({.url = slow,
                .readme = "# Slow",
                .gitHubReply = R"({"id": 3, "name": "slow-kit", "owner": {"login": "states"}, "stargazers_count": 5})",
                .catalogDocument = R"({"url": "https://github.com/states/slow-kit", "name": "SlowKit"})",
                .delay = std::chrono::milliseconds(1500)});
  auto page = makePage();
  page->setObject(slow);
  EXPECT_EQ(page->readmeStatus()->state(), State::loading);
  EXPECT_EQ(page->readmeWeb()->markdown(), "");
  EXPECT_EQ(page->pkgVC()->versionsStatus()->state(), State::loading);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return page->readmeStatus()->isSpinnerShown() && !page->bannerVC()->views().factsSpinner->isHidden();
  }));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return page->readmeStatus()->state() == State::nothing && page->bannerVC()->views().factsSpinner->isHidden() &&
           page->pkgVC()->versionsStatus()->state() == State::nothing;
  }));
  EXPECT_FALSE(page->readmeWeb()->isHidden());
  EXPECT_FALSE(page->bannerVC()->views().stars->isHidden());

  // Nothing on any branch: no README, and no action.
  const auto bare = url("https://github.com/states/bare-kit");
  page->setObject(bare);
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->readmeStatus()->state() == State::message; }));
  EXPECT_EQ(page->readmeStatus()->message().title, "This package has no README.");
  EXPECT_TRUE(page->readmeStatus()->actionButton()->isHidden());
  EXPECT_FALSE(page->readmeButton()->isHidden());
  // Its document is not served either: the versions could not be loaded.
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->pkgVC()->versionsStatus()->state() == State::message; }));
  EXPECT_EQ(page->pkgVC()->versionsStatus()->message().title, "The versions of this package could not be loaded.");
  EXPECT_EQ(page->pkgVC()->versionsStatus()->message().detail, "The server answered 404 (Not Found).");
  // The GitHub facts failed: no facts, no spinner.
  ASSERT_TRUE(spinMainLoopUntil([&] { return !page->service()->isFetchingGitHubInfo(bare); }));
  EXPECT_TRUE(page->bannerVC()->views().factsSpinner->isHidden());
  EXPECT_TRUE(page->bannerVC()->views().stars->isHidden());

  // A server failure: the README could not be loaded, with the status;
  // Try Again fetches it anew, and then it shows.
  const auto failing = url("https://github.com/states/failing-kit");
  server.server.route(PackagePageServer::readmePath(failing), wendaro::testing::FixtureReply::text("busy", 503));
  page->setObject(failing);
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->readmeStatus()->state() == State::message; }));
  EXPECT_EQ(page->readmeStatus()->message().title, "The README could not be loaded.");
  EXPECT_EQ(page->readmeStatus()->message().detail, "The server answered 503 (Service Unavailable).");
  EXPECT_EQ(page->readmeStatus()->actionButton()->title(), "Try Again");
  server.serve({.url = failing,
                .readme = "# Back",
                .gitHubReply = std::nullopt,
                .catalogDocument = R"({"url": "https://github.com/states/failing-kit", "name": "FailingKit"})"});
  page->readmeStatus()->actionButton()->performClick(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->readmeWeb()->markdown() == "# Back"; }));
  EXPECT_EQ(page->readmeStatus()->state(), State::nothing);
  page->pkgVC()->versionsStatus()->actionButton()->performClick(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->catalogInfo() != nullptr; }));
  EXPECT_EQ(page->pkgVC()->versionsStatus()->state(), State::nothing);
}

TEST_F(PackagePageUi, ReuseForAnotherURLDropsEveryReplyOfTheFirst) {
  const auto slow = url("https://github.com/slow/first-kit");
  const auto fast = url("https://github.com/fast/second-kit");
  const auto delay = std::chrono::milliseconds(1500);
  server.serve({.url = slow,
                .readme = "# First",
                .gitHubReply = R"({"id": 1, "name": "first-kit", "owner": {"login": "slow"}, "stargazers_count": 11,
                                   "description": "First summary"})",
                .catalogDocument = R"({"url": "https://github.com/slow/first-kit", "name": "FirstKit",
                                       "direct-deps": ["https://github.com/deps/one"]})",
                .delay = delay});
  server.serve({.url = fast,
                .readme = "# Second",
                .gitHubReply = R"({"id": 2, "name": "second-kit", "owner": {"login": "fast"}, "stargazers_count": 22,
                                   "description": "Second summary"})",
                .catalogDocument = R"({"url": "https://github.com/fast/second-kit", "name": "SecondKit"})"});

  auto page = makePage();
  page->setObject(slow);
  ASSERT_TRUE(page->readmeOp() && page->infoOp());
  page->setObject(std::nullopt);
  EXPECT_FALSE(page->readmeOp() || page->infoOp()) << "a clear cancels both fetches";
  page->setObject(fast);
  EXPECT_EQ(page->sharingPopup()->representedURL(), fast);

  ASSERT_TRUE(spinMainLoopUntil([&] {
    return page->readmeWeb()->markdown() == "# Second" && page->catalogInfo() && page->bannerVC()->object() &&
           page->bannerVC()->object()->gitHubInfo;
  })) << "README " << page->readmeWeb()->markdown() << ", catalog " << (page->catalogInfo() != nullptr) << ", GitHub "
      << (page->bannerVC()->object() && page->bannerVC()->object()->gitHubInfo) << ", requests "
      << [&] {
           std::string paths;
           for (const auto& request : server.server.requests()) paths += " " + request.path;
           return paths;
         }();
  // Past the first URL's delay: its replies arrived and changed nothing.
  ASSERT_TRUE(spinMainLoopUntil([&] { return server.server.hitCount(PackagePageServer::readmePath(slow)) > 0; }));
  spinMainLoopFor(delay + std::chrono::milliseconds(500));
  EXPECT_EQ(page->readmeWeb()->markdown(), "# Second");
  EXPECT_EQ(page->catalogInfo()->url, fast);
  EXPECT_EQ(page->pkgVC()->object().value_or(nullptr), page->catalogInfo());
  EXPECT_EQ(page->bannerVC()->object()->url, fast);
  EXPECT_EQ(page->bannerVC()->views().info->stringValue(), "Second summary");
  EXPECT_TRUE(page->depsButton()->isHidden()) << "the first URL's dependency never shows";

  // Clearing empties every child and hides the buttons bar.
  page->setObject(std::nullopt);
  EXPECT_FALSE(page->sharingPopup()->representedURL());
  EXPECT_FALSE(page->bannerVC()->object());
  EXPECT_FALSE(page->picturesVC()->object());
  EXPECT_FALSE(page->pkgVC()->object());
  for (const auto& list : {page->depsVC(), page->usedByVC(), page->moreByVC()}) EXPECT_FALSE(list->object());
  EXPECT_EQ(page->readmeWeb()->markdown(), "");
  EXPECT_TRUE(page->filterButtonsGroup()->isHidden());
  EXPECT_FALSE(page->representedURL());
  // reload: without a URL renders the README view again and asks nobody.
  const auto requests = server.server.requests().size();
  page->reload(nullptr);
  spinMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_EQ(server.server.requests().size(), requests);
}

// The fixture repository's page shown in a window.
class PackagePageShown : public PackagePageUi {
 protected:
  void SetUp() override {
    PackagePageUi::SetUp();
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    server.serveFixtureRepository();
    demo = std::make_unique<PackagePageDemoWindow>();
    demo->window->makeKeyAndOrderFront(nullptr);
    demo->page->setObject(wendaro::testing::fixtureRepository());
    ASSERT_TRUE(spinMainLoopUntil([&] { return loaded() && settled(); }, std::chrono::seconds(30)))
        << wendaro::testing::misplacedPeers(*content(), 20) << wendaro::testing::frameTree(*content());
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  }
  void TearDown() override {
    demo.reset();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  std::shared_ptr<NSView> content() const { return demo->window->contentView(); }
  GtkWidget* gtkWindow() const { return demo->window->peer()->widget(); }
  // README, catalog document and GitHub reply have arrived, and the
  // README view has taken its height.
  bool loaded() const {
    const auto& page = *demo->page;
    return !page.readmeWeb()->markdown().empty() && page.catalogInfo() && page.bannerVC()->object() &&
           page.bannerVC()->object()->gitHubInfo && page.readmeWeb()->heightConstraint()->constant() != 240;
  }
  bool settled() const {
    return gtk_widget_get_mapped(content()->peer()->widget()) && wendaro::testing::misplacedPeers(*content(), 20).empty();
  }
  // Clicks a button where the model says it is.
  void click(NSButton& button) {
    ASSERT_TRUE(input.moveToCentre(button.peer()->widget()));
    input.click();
  }

  wendaro::testing::XTestInput input;
  std::unique_ptr<PackagePageDemoWindow> demo;
};

TEST_F(PackagePageShown, PeersSitAtTheirFramesAndTheTogglesRememberTheLastChoice) {
  auto& page = *demo->page;
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content(), 20), "");
  EXPECT_EQ(page.depsButton()->title(), "Has one Dependency");
  EXPECT_EQ(page.usedByButton()->title(), "Used by 4 Packages");
  EXPECT_EQ(page.moreByButton()->title(), "2 more by \u201C" "Orvane" "\u201D");
  EXPECT_NE(page.depsVC()->title().value_or("").find("\u201D Dependency"), std::string::npos) << *page.depsVC()->title();
  EXPECT_TRUE(page.pkgGroup()->isHidden());

  // Real clicks: the Package.swift on, the README off.
  click(*page.pkgButton());
  ASSERT_TRUE(spinMainLoopUntil([&] { return page.pkgButton()->isOn(); }));
  // Apart by more than a double click's time, once the page has settled.
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }));
  spinMainLoopFor(std::chrono::milliseconds(600));
  click(*page.readmeButton());
  ASSERT_TRUE(spinMainLoopUntil([&] { return !page.readmeButton()->isOn(); }));
  EXPECT_FALSE(page.pkgGroup()->isHidden());
  EXPECT_TRUE(page.readmeGroup()->isHidden());
  EXPECT_EQ(storedButtons(), (Strings{"pkg"}));
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); })) << wendaro::testing::misplacedPeers(*content(), 20);
  EXPECT_NE(page.pkgVC()->textView()->stringValue().find("url: \"https://github.com/orvane/net-kit\""), std::string::npos);
  // The project's name field has no title beside it: it is read by a name
  // of its own, not as GTK's entry.
  char* nameMismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(page.pkgVC()->projectNameField()->peer()->widget()),
                                                          GTK_ACCESSIBLE_PROPERTY_LABEL, "Project Name");
  EXPECT_EQ(nameMismatch, nullptr) << nameMismatch;
  g_free(nameMismatch);

  // The next page starts from that choice (without a URL it shows no
  // Package.swift button, so it also turns the README on).
  auto next = make<RepositoryInfoPageVC>();
  EXPECT_TRUE(next->pkgButton()->isOn());
  EXPECT_EQ(storedButtons(), (Strings{"readme", "pkg"}));
}

TEST_F(PackagePageShown, CopyReachesThePageAndTheManifestReachesTheClipboard) {
  auto& page = *demo->page;
  EXPECT_EQ(demo->window->firstResponder(), demo->page) << "the page answers the window's commands";
  auto pasteboard = NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  pasteboard->setString("old", NSPasteboardTypeString);
  EXPECT_TRUE(NSApplication::shared()->sendAction("copy:", nullptr, nullptr));
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), wendaro::testing::fixtureRepository().absoluteString());

  page.pkgButton()->performClick(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }));
  page.pkgVC()->copyButton()->performClick(nullptr);
  const std::string manifest = page.pkgVC()->textView()->stringValue();
  ASSERT_FALSE(manifest.empty());
  EXPECT_TRUE(spinMainLoopUntil([&] { return pasteboard->stringForType(NSPasteboardTypeString) == manifest; }));
  EXPECT_FALSE(pasteboard->stringForType(NSPasteboardTypeURL)) << "the copy replaced the clipboard's content";
}

TEST_F(PackagePageShown, Screenshots) {
  demo->page->pkgButton()->setOn(true);
  demo->page->syncButtons(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }));
  // The README's frames come from the web process a little after its load.
  spinMainLoopFor(std::chrono::milliseconds(1500));
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("package-page-light.png"));
  NSApplication::shared()->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  demo.reset();
  demo = std::make_unique<PackagePageDemoWindow>();
  demo->window->makeKeyAndOrderFront(nullptr);
  demo->page->setObject(wendaro::testing::fixtureRepository());
  ASSERT_TRUE(spinMainLoopUntil([&] { return loaded() && settled(); }, std::chrono::seconds(30)));
  spinMainLoopFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content(), 20), "");
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("package-page-dark.png"));
  NSApplication::shared()->setAppearance(nullptr);
}

// The pictures strip on its own, in a window of its own.
class PicturesStripUi : public PackagePageUi {
 protected:
  void SetUp() override {
    PackagePageUi::SetUp();
    server.serveFixtureRepository();
    window = make<NSWindow>(NSMakeRect(0, 0, 1000, 300), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                            NSBackingStoreType::buffered, true);
    auto content = make<NSView>(NSMakeRect(0, 0, 1000, 300));
    window->setContentView(content);
    strip = make<RepoPicturesCollectionVC>();
    auto view = strip->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
    NSLayoutConstraint::Views views{{"strip", view}};
    for (const char* format : {"H:|[strip]|", "V:|[strip]"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
    }
    window->makeKeyAndOrderFront(nullptr);
  }
  void TearDown() override { window->close(); }

  RepositoryInfo recordWithPictures(const std::vector<std::string>& pictures) {
    auto record = RepositoryInfo::withURL(wendaro::testing::fixtureRepository());
    RepositoryInfo::ReadmeInfo readme;
    for (const auto& path : pictures) readme.images.push_back(url("http://pictures.fixture.test" + path));
    record.setReadmeInfo(readme);
    return record;
  }

  std::shared_ptr<NSWindow> window;
  std::shared_ptr<RepoPicturesCollectionVC> strip;
};

TEST_F(PicturesStripUi, HiddenUntilPicturesArriveSizedFromTheWidthAndEmptiedByAClear) {
  strip->setObject(RepositoryInfo::withURL(wendaro::testing::fixtureRepository()));
  EXPECT_TRUE(strip->view()->isHidden()) << "no README information yet";
  strip->setObject(recordWithPictures({}));
  EXPECT_TRUE(strip->view()->isHidden()) << "a README without pictures";

  ::testing::internal::CaptureStdout();
  strip->setObject(recordWithPictures({"/net-kit/overview.svg", "/net-kit/retries.svg"}));
  EXPECT_FALSE(strip->view()->isHidden());
  auto collection = strip->collectionView();
  bool shown = spinMainLoopUntil([&] { return collection->visibleItems().size() == 2; });
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(shown);
  EXPECT_EQ(printed,
            "show: http://pictures.fixture.test/net-kit/overview.svg\n"
            "show: http://pictures.fixture.test/net-kit/retries.svg\n");
  EXPECT_EQ(strip->view()->frame().size, NSMakeSize(1000, 246));
  EXPECT_EQ(collection->visibleItems().front()->view()->frame().size, NSMakeSize(368, 230));
  auto item = std::dynamic_pointer_cast<URLPictureCollectionViewItem>(collection->visibleItems().front());
  ASSERT_TRUE(item);
  EXPECT_TRUE(spinMainLoopUntil([&] { return item->shownImageView()->image() != nullptr; }));
  EXPECT_EQ(item->shownImageView()->frame().size, NSMakeSize(368, 230));

  // Too narrow for one picture of the minimum width: the layout's size.
  window->setContentSize(NSMakeSize(300, 300));
  ASSERT_TRUE(spinMainLoopUntil([&] { return strip->view()->frame().size.width == 300; }));
  EXPECT_EQ(strip->cvDelegate()->sizeForItems(*collection), NSMakeSize(480, 300));

  // Something that is no URL clears the item's picture.
  item->setRepresentedObject(foundation::AnyValue(std::string("not a URL")));
  EXPECT_EQ(item->shownImageView()->image(), nullptr);

  strip->setObject(std::nullopt);
  EXPECT_TRUE(strip->view()->isHidden());
  EXPECT_TRUE(strip->arrangedObjects().empty());
}

// Long texts in the repository views and a long clickable text, shown: the
// summaries and the banner's columns stop after three lines, the text after
// a hundred. Screenshot: build/tests/artifacts/line-limits.png.
TEST_F(PackagePageUi, LongTextsStopAtTheirLineLimits) {
  std::string summary;
  for (int i = 0; i < 80; ++i) summary += i ? " and then some more summary" : "A summary";
  summary += " END";
  const auto repository = url("https://github.com/orvane/long-summary.git");
  auto record = RepositoryInfo::withURL(repository, RepositoryInfo::PackageInfo{repository, "Long Summary", summary});

  auto window = make<NSWindow>(NSMakeRect(0, 0, 1000, 960), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>(NSMakeRect(0, 0, 1000, 960));
  window->setContentView(content);
  auto banner = make<RepoBannerVC>();
  auto cell = make<SmallIconRepoInfoVC>();
  auto text = make<ClickableContentLabel>();
  text->setFont(NSFont::systemFontOfSize(5));
  std::string lines;
  for (int i = 1; i <= 150; ++i) lines += (i > 1 ? "\nLine " : "Line ") + std::to_string(i);
  text->setStringValue(lines);
  NSLayoutConstraint::Views views{{"banner", banner->view()}, {"cell", cell->view()}, {"text", text}};
  for (auto& [name, v] : views) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  for (const char* format : {"H:|-[banner(960)]", "H:|-[cell(320)]", "H:[text(200)]-|", "V:|-[banner]-[cell(90)]",
                             "V:[banner]-[text]"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  banner->setObject(record);
  cell->setObject(record);
  for (const auto& column : {banner->views().swiftVersions, banner->views().platforms}) {
    column->setStringValue("Swift 6.0\nSwift 5.10\nSwift 5.9\nSwift 5.8\nSwift 5.7");
  }
  window->makeKeyAndOrderFront(nullptr);

  // The heights of three lines of the repository views' labels and of a
  // hundred of the text, measured by GTK as the shown labels are.
  auto probe = makeRepoInfoLabel("probe", 250, 0);
  probe->setStringValue("x\nx\nx");
  auto hundred = make<ClickableContentLabel>();
  hundred->setFont(NSFont::systemFontOfSize(5));
  hundred->setStringValue(lines.substr(0, lines.find("\nLine 101")));
  for (const std::shared_ptr<NSTextField>& label : {probe, std::shared_ptr<NSTextField>(hundred)}) {
    label->setTranslatesAutoresizingMaskIntoConstraints(true);
    label->setFrame(NSMakeRect(400, 20, 200, 20));
    content->addSubview(label);
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return probe->peer() && hundred->peer(); }));
  const CGFloat threeLines = probe->intrinsicContentSizeForWidth(1000).height;
  const CGFloat hundredLines = hundred->intrinsicContentSizeForWidth(200).height;
  probe->removeFromSuperview();
  hundred->removeFromSuperview();

  // GTK shows every label at its model frame, the limited ones at their
  // limit's height.
  auto shownHeight = [](NSView& view) {
    GtkWidget* widget = view.peer() ? view.peer()->widget() : nullptr;
    return widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_height(widget) : -1;
  };
  const std::vector<std::pair<std::shared_ptr<NSTextField>, CGFloat>> limited{
      {banner->views().info, threeLines},         {banner->views().swiftVersions, threeLines},
      {banner->views().platforms, threeLines},    {cell->views().info, threeLines},
      {text, hundredLines}};
  ASSERT_TRUE(spinMainLoopUntil([&] {
    for (const auto& [label, height] : limited) {
      if (label->frame().size.height != height || std::abs(shownHeight(*label) - height) > 1) return false;
    }
    return wendaro::testing::misplacedPeers(*content, 4).empty();
  })) << [&] {
    std::string out = wendaro::testing::misplacedPeers(*content, 4);
    for (const auto& [label, height] : limited) {
      out += label->identifier().value_or("text") + " " + std::to_string(label->frame().size.height) + " shown " +
             std::to_string(shownHeight(*label)) + " expected " + std::to_string(height) + "\n";
    }
    return out;
  }();
  for (const auto& [label, height] : limited) {
    int natural = 0, minimum = 0;
    gtk_widget_measure(label->peer()->widget(), GTK_ORIENTATION_VERTICAL, static_cast<int>(label->frame().size.width), &minimum,
                       &natural, nullptr, nullptr);
    EXPECT_NEAR(natural, height, 1) << label->identifier().value_or("text") << ": GTK asks for no more lines either";
  }
  EXPECT_EQ(banner->views().info->stringValue(), summary) << "the value stays whole";
  spinMainLoopFor(std::chrono::milliseconds(300));
  wendaro::testing::saveScreenshot(window->peer()->widget(), artifact("line-limits.png"));
  window->close();
}

}  // namespace
