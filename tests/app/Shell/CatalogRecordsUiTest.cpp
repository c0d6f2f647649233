// A catalog page's cells against a package index on a local fixture
// server: whenever the index's answer arrives (before the page is made,
// after the page but before the cell, after the cell) and however the
// catalog spells an address (".git" or not, a trailing "/", other letter
// case than the index's), every cell ends up showing the index's name and
// summary, also a cell that the strip reused for another record.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSWindow.h"
#include "app/Data/CatalogService.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/RepoInfoCollectionVC.h"
#include "app/Pages/RepoInfoCollectionViewItem.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/SmallIconRepoInfoVC.h"
#include "app/Shell/ContentPageVC.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/RecordingNavigator.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing::records {
namespace {

using appkit::NSIndexPath;
using foundation::URL;

// How the catalog spells an address, and how the index names it back.
struct Entry {
  std::string address;  // as the catalog document has it
  std::string owner;    // as the index answers
  std::string name;
};

// One row of 24 cells, far more than the window shows at once.
std::vector<Entry> stripEntries() {
  std::vector<Entry> entries;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "swift-kit" + std::to_string(i);
    Entry entry{"https://github.com/apple/" + name, "apple", name};
    switch (i % 4) {
      case 0: entry.address += ".git"; break;
      case 1: entry.address += "/"; break;
      // The catalog in other case than the index.
      case 2: entry.address = "https://github.com/Apple/Swift-Kit" + std::to_string(i); break;
      // The index in other case than the catalog.
      case 3:
        entry.owner = "Apple";
        entry.name = "Swift-Kit" + std::to_string(i);
        break;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string summaryOf(const std::string& name) { return "What " + name + " does"; }

// The value of "query" in a request's query, not percent-encoded here.
std::string queryText(const RecordedRequest& request) {
  auto at = request.query.find("query=");
  if (at == std::string::npos) return {};
  auto end = request.query.find('&', at);
  return request.query.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

class CatalogRecordsUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { displayReady() = usePrivateDisplay() && gtk_init_check(); }
  static bool& displayReady() {
    static bool ready = false;
    return ready;
  }

  void SetUp() override {
    ASSERT_TRUE(displayReady()) << "no Xvfb display";
    for (const char* host : {"api.github.com", "raw.githubusercontent.com", "github.com", "swiftpackageindex.com"}) {
      redirects.push_back(server.redirectHost(host));
    }
    std::map<std::string, Entry> byQuery;
    for (const auto& entry : entries) byQuery[entry.name] = entry;
    for (const auto& entry : entries) byQuery[URL::withString(entry.address)->deletingPathExtension().lastPathComponent()] = entry;
    server.route("/api/search", [byQuery](const RecordedRequest& request) {
      auto found = byQuery.find(queryText(request));
      if (found == byQuery.end()) return FixtureReply::json(R"({"results": []})");
      const Entry& entry = found->second;
      return FixtureReply::json(R"({"results": [{"packageId": "1", "packageName": ")" + entry.name +
                                R"(", "repositoryOwner": ")" + entry.owner + R"(", "summary": ")" +
                                summaryOf(entry.name) + R"("}]})");
    });
    window = appkit::make<appkit::NSWindow>(appkit::NSRect{{0, 0}, {1000, 700}},
                                            appkit::NSWindowStyleMaskTitled | appkit::NSWindowStyleMaskResizable,
                                            appkit::NSBackingStoreType::buffered, true);
    navigator = appkit::make<RecordingNavigator>();
    auto content = appkit::make<appkit::NSView>(appkit::NSRect{{0, 0}, {1000, 700}});
    navigator->setView(content);
    window->setContentViewController(navigator);
  }
  void TearDown() override {
    if (window) window->close();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  // The section of one strip over the entries' addresses, read from a
  // catalog document as the catalog service reads it.
  std::shared_ptr<const CatalogSection> section() const {
    std::string repositories;
    for (const auto& entry : entries) repositories += (repositories.empty() ? "\"" : ", \"") + entry.address + "\"";
    auto parsed = CatalogService::parseCatalogData(foundation::Data::fromText(
        R"({"sidebar": [{"title": "Kits", "content": [{"type": "list", "title": "Kits", "rows": 1, "repositories": [)" +
        repositories + "]}]}]}"));
    auto* document = parsed ? parsed->asDictionary() : nullptr;
    auto* sidebar = document ? document->at("sidebar").asArray() : nullptr;
    if (!sidebar || sidebar->empty()) return nullptr;
    return CatalogSection::withDocument(*sidebar->front().asDictionary());
  }

  void showPage(const std::shared_ptr<const CatalogSection>& shown) {
    page = appkit::make<ContentPageVC>();
    navigator->addChildViewController(page);
    auto view = page->view();
    view->setFrame(navigator->view()->bounds());
    view->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
    navigator->view()->addSubview(view);
    page->setObject(shown);
    window->makeKeyAndOrderFront(nullptr);
  }

  std::shared_ptr<appkit::NSCollectionView> strip() const {
    auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(page->childViewControllers().at(0));
    return list ? list->collectionView()->collectionView() : nullptr;
  }
  std::shared_ptr<SmallIconRepoInfoVC> cell(std::size_t index) const {
    auto item = std::dynamic_pointer_cast<RepoInfoCollectionViewItemBase>(
        strip()->itemAtIndexPath(NSIndexPath{0, static_cast<appkit::NSInteger>(index)}));
    return item ? std::dynamic_pointer_cast<SmallIconRepoInfoVC>(item->content()) : nullptr;
  }
  // The cell is made and shows the index's name and summary, on screen and
  // to a screen reader.
  bool showsAnswer(std::size_t index) const {
    auto shown = cell(index);
    const Entry& entry = entries[index];
    return shown && shown->views().title->stringValue() == entry.name &&
           shown->views().info->stringValue() == summaryOf(entry.name) && shown->shownTitle() == entry.name;
  }
  std::string describe(std::size_t index) const {
    auto shown = cell(index);
    if (!shown) return entries[index].address + ": no cell";
    return entries[index].address + ": \"" + shown->views().title->stringValue() + "\" / \"" +
           shown->views().info->stringValue() + "\"";
  }
  // The addresses as the catalog read them.
  const std::vector<URL>& addresses(const CatalogSection& kits) { return kits.content().at(0).dataSource().urls(); }
  bool recordAnswered(const URL& url) const {
    auto stored = RepositoryInfoService::shared()->storedInfo(url);
    return stored && stored->packageInfo && stored->packageInfo->value.info;
  }
  // Asks the index, as a cell of another page would have.
  void fetch(const URL& url) const {
    RepositoryInfoService::shared()->info(url);
    RepositoryInfoService::shared()->refresh(url, RepositoryInfoService::RefreshMode::none);
  }

  std::string requestsSeen() const {
    std::string seen;
    for (const auto& request : server.requests()) seen += request.path + "?" + request.query + "\n";
    return seen;
  }

  const std::vector<Entry> entries = stripEntries();
  HttpFixtureServer server;
  std::vector<std::unique_ptr<HttpFixtureServer::HostRedirection>> redirects;
  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<RecordingNavigator> navigator;
  std::shared_ptr<ContentPageVC> page;
};

TEST_F(CatalogRecordsUi, EveryCellShowsTheIndexAnswerWheneverItArrives) {
  auto kits = section();
  ASSERT_TRUE(kits);
  const auto& urls = addresses(*kits);
  ASSERT_EQ(urls.size(), entries.size());
  // Answered before the page is made: two cells on screen, one far along.
  const std::vector<std::size_t> early{0, 1, 20};
  for (auto index : early) fetch(urls[index]);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    for (auto index : early) {
      if (!recordAnswered(urls[index])) return false;
    }
    return true;
  })) << requestsSeen();

  showPage(kits);
  ASSERT_TRUE(spinMainLoopUntil([&] { return strip() && !strip()->visibleItems().empty(); }));
  const std::size_t onScreen = strip()->visibleItems().size();
  ASSERT_GE(onScreen, 3u);
  ASSERT_LT(onScreen, 20u) << "the far cells are not made yet";
  // The cells on screen: those answered before, and those whose own
  // subscription asked the index.
  for (std::size_t index = 0; index < onScreen; ++index) {
    EXPECT_TRUE(spinMainLoopUntil([&] { return showsAnswer(index); })) << describe(index);
  }

  // Answered after the page is made, before their cells are.
  const std::vector<std::size_t> late{21, 22, 23};
  for (auto index : late) fetch(urls[index]);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    for (auto index : late) {
      if (!recordAnswered(urls[index])) return false;
    }
    return true;
  }));
  for (auto index : late) ASSERT_FALSE(cell(index)) << index;

  // Scrolled to the end: the strip reuses the cells that scrolled away.
  strip()->scrollToItemsAtIndexPaths({NSIndexPath{0, 23}}, appkit::NSCollectionViewScrollPosition::nearestHorizontalEdge);
  for (std::size_t index = 20; index < entries.size(); ++index) {
    EXPECT_TRUE(spinMainLoopUntil([&] { return showsAnswer(index); })) << describe(index);
  }
  // A reused cell follows its new record's later changes.
  RepositoryInfoService::shared()->updateGitHubInfo(urls[23], RepositoryInfo::GitHubInfo{.id = 23, .name = entries[23].name, .owner = "apple", .license = std::nullopt, .stars = 1,
                                                          .summary = "Told by GitHub"});
  EXPECT_TRUE(spinMainLoopUntil([&] { return cell(23) && cell(23)->views().info->stringValue() == "Told by GitHub"; }))
      << describe(23);

  // Every address was one record: the index was asked once for each.
  std::map<std::string, int> asked;
  for (const auto& request : server.requests()) {
    if (request.path == "/api/search") ++asked[queryText(request)];
  }
  for (const auto& [query, count] : asked) EXPECT_EQ(count, 1) << query;
}

}  // namespace
}  // namespace wendaro::testing::records
