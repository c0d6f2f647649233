// The application's start-up work in process, on a display of the test's
// own: the folders the user tracked come back before the window shows (a
// folder that went away stays, as failed, with one warning, and nothing is
// checked), and with none of the catalog's addresses set no catalog
// document is asked for. Every host the pages reach is on a local fixture
// server.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSTableView.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/CatalogService.h"
#include "app/Data/Defaults.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/MainVC.h"
#include "app/Shell/MainWC.h"
#include "app/Updates/PackageUpdateService.h"
#include "app/Updates/UpdateOverviewPageVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

std::size_t linesWith(basalt::testing::LogCapture& log, const std::string& text) {
  auto lines = log.lines();
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.find(text) != std::string::npos; }));
}

class LaunchRestoreUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { displayReady() = usePrivateDisplay() && gtk_init_check(); }
  static bool& displayReady() {
    static bool ready = false;
    return ready;
  }
  void SetUp() override { ASSERT_TRUE(displayReady()) << "no Xvfb display"; }
  void TearDown() override {
    if (auto wc = WendaroApp::shared().mainWC()) wc->close();
    spinMainLoopFor(20ms);
  }

  // GitHub, its raw files and the package index; nothing answers for the
  // catalog's documents.
  PackagePageServer pages;
  HttpFixtureServer& server = pages.server;
};

TEST_F(LaunchRestoreUiTest, TrackedFoldersComeBackAndUnsetCatalogAddressesAreNotAsked) {
  const auto kept = testHome() / "Projects" / "kept-package";
  std::filesystem::create_directories(kept);
  const auto gone = testHome() / "Projects" / "gone-package";
  Defaults::setTrackedDirectories(
      {foundation::URL::fileURLWithPath(kept.string(), true), foundation::URL::fileURLWithPath(gone.string(), true)});

  basalt::testing::LogCapture log;
  WendaroApp::shared().launch();
  auto mainVC = std::dynamic_pointer_cast<MainVC>(WendaroApp::shared().mainWC()->contentViewController());
  ASSERT_TRUE(mainVC);
  auto nav = mainVC->contentNavigator();
  ASSERT_TRUE(spinMainLoopUntil([&] { return nav->sectionVCs().size() == 1 && nav->history().front() == nav->sectionVCs()[0]; }))
      << "the first section never showed";

  // Both folders are tracked again, unchecked: the missing one with one
  // warning, as failed; the setting keeps both.
  auto updates = PackageUpdateService::shared();
  ASSERT_EQ(updates->trackedPackages().size(), 2u);
  EXPECT_EQ(updates->trackedPackages()[0]->url().path(), gone.string());
  EXPECT_EQ(updates->trackedPackages()[0]->state().kind(), LocalPackageInfo::State::Case::failed);
  EXPECT_EQ(updates->trackedPackages()[1]->url().path(), kept.string());
  EXPECT_EQ(Defaults::trackedDirectories().size(), 2u);
  EXPECT_EQ(linesWith(log, "cannot read URL anymore:"), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(linesWith(log, "WARN:  cannot read URL anymore: " + gone.string()), 1u);

  // The updates section shows both package rows below the header row.
  const auto& sections = CatalogService::shared()->sections();
  auto updatesSection = std::find_if(sections.begin(), sections.end(), [](const auto& section) {
    return section->type() == CatalogSection::SectionType::updates;
  });
  ASSERT_NE(updatesSection, sections.end());
  mainVC->showSection(*updatesSection);
  auto page = std::dynamic_pointer_cast<UpdateOverviewPageVC>(nav->history().front());
  ASSERT_TRUE(page);
  EXPECT_TRUE(spinMainLoopUntil([&] { return page->tableView()->numberOfRows() == 3; }))
      << page->tableView()->numberOfRows() << " rows";
  // On this first open, as the navigator shows it, the table and its rows
  // take the page's width and the header shows its whole title (not rows
  // a few points wide under a title cut to "Upd" until a resize).
  auto table = page->tableView();
  auto header = std::dynamic_pointer_cast<UpdateOverviewHeaderView>(table->viewAtColumn(0, 0, false));
  std::string widths;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    const double pageWidth = page->view()->frame().size.width;
    widths = "page " + std::to_string(pageWidth) + ", table " + std::to_string(table->frame().size.width);
    if (pageWidth < 400 || table->frame().size.width < pageWidth - 1) return false;
    for (appkit::NSInteger row = 0; row < 3; ++row) {
      auto rowView = table->rowViewAtRow(row, false);
      widths += ", row " + std::to_string(row) + " " + (rowView ? std::to_string(rowView->frame().size.width) : "none");
      if (!rowView || rowView->frame().size.width < table->frame().size.width - 1) return false;
    }
    if (!header) return false;
    const auto& title = header->titleLabel();
    widths += ", title " + std::to_string(title->frame().size.width) + " of " +
              std::to_string(title->intrinsicContentSize().width);
    return title->frame().size.width >= title->intrinsicContentSize().width;
  })) << widths;

  // A package page asks GitHub, never for a per-repository catalog
  // document; neither is the catalog nor its fallback images asked for.
  const auto repository = *foundation::URL::withString("https://github.com/launch-test/some-kit");
  mainVC->showRepository(repository);
  auto askedGitHub = [&] {
    auto requests = server.requests();
    return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.path.starts_with("/repos/"); });
  };
  ASSERT_TRUE(spinMainLoopUntil(askedGitHub)) << "the package page asked GitHub nothing";
  spinMainLoopFor(100ms);
  for (const auto& request : server.requests()) {
    EXPECT_FALSE(request.path.ends_with(".json")) << request.path;
  }
  const auto& configuration = CatalogService::shared()->configuration();
  EXPECT_FALSE(configuration.catalogInfoURL || configuration.imageFallbackURL || configuration.repoInfoURL);
  for (const char* unset : {"no catalog URL set", "no fallback images URL set", "no repository info URL set"}) {
    EXPECT_EQ(linesWith(log, unset), 1u) << unset;
  }
  for (const char* failure : {"failed to fetch catalog info", "failed to fetch fallback images", "failed to fetch repo info"}) {
    EXPECT_EQ(linesWith(log, failure), 0u) << failure;
  }

  // No check of the restored folder ran meanwhile.
  EXPECT_EQ(updates->swiftQueue->operationCount(), 0u);
  EXPECT_EQ(updates->trackedPackages()[1]->state().kind(), LocalPackageInfo::State::Case::notResolved);
}

}  // namespace
}  // namespace wendaro::testing
