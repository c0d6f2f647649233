/*
 * Builds a window of generated repository records that needs no outside network. Coloured SVG
 * pictures go onto a local server and their addresses into the shared catalog, which is
 * process-wide state. Only then are the three controllers created, given static data sources cut
 * from the same records and placed under one recording navigator. Constraints in visual format
 * arrange their views.
 */
#include "tests/app/Pages/CollectionDemoWindow.h"

#include <cstdio>

#include "app/Data/CatalogService.h"
#include "tests/app/Pages/RepoCollectionTestSupport.h"

namespace wendaro::testing {

using namespace appkit;

namespace {

// The text goes into the markup as it is, so it must hold no XML special characters, and the whole
// picture has to fit in 511 characters. The corner radius is an eighth of the height, 16 for a
// 128-point icon.
std::string hueSVG(int hue, int width, int height, const std::string& text, int fontSize) {
  char svg[512];
  std::snprintf(svg, sizeof svg,
                "<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d'>"
                "<rect width='100%%' height='100%%' rx='%d' fill='hsl(%d,60%%,55%%)'/>"
                "<text x='50%%' y='58%%' font-size='%d' text-anchor='middle' fill='white' font-family='sans-serif'>%s</text>"
                "</svg>",
                width, height, height / 8, hue, fontSize, text.c_str());
  return svg;
}

}  // namespace

void serveDemoPictures(HttpFixtureServer& server, const std::vector<RepositoryInfo>& records) {
  constexpr int iconKinds = 24;
  for (int i = 0; i < iconKinds; ++i) {
    server.route("/icons/" + std::to_string(i) + ".svg",
                 FixtureReply::text(hueSVG(i * 360 / iconKinds, 128, 128, std::to_string(i), 48), 200, "image/svg+xml"));
  }
  std::string icons;
  std::string pictures;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto key = records[i].url.repositoryKey();
    // Records 4, 9, 14 and so on are left out.
    if (i % 5 != 4) {
      // The comma depends on what was already written, not on the index, because skipped records
      // add no entry.
      if (!icons.empty()) icons += ",";
      // The icons repeat after 24 records: record 25 gets icon 1.
      icons += "\"" + key + "\": \"" + server.url("/icons/" + std::to_string(i % iconKinds) + ".svg") + "\"";
    }
    // Independent of the icon rule, so record 4 has a picture but no icon.
    if (i < 8) {
      auto path = "/pictures/" + std::to_string(i) + ".svg";
      server.route(path, FixtureReply::text(hueSVG(static_cast<int>(i) * 45, 640, 400, records[i].title(), 64), 200,
                                            "image/svg+xml"));
      if (!pictures.empty()) pictures += ",";
      pictures += "\"" + key + "\": \"" + server.url(path) + "\"";
    }
  }
  auto document = CatalogService::parseCatalogData(
      foundation::Data::fromText("{\"sidebar\": [], \"icons\": {" + icons + "}, \"snapshot-images\": {" + pictures + "}}"));
  // If the text does not parse, the catalog is left as it was and no error is reported.
  if (document) CatalogService::shared()->processCatalogInfo(*document);
}

CollectionDemoWindow::CollectionDemoWindow(int count, NSSize size) {
  records = storedRecords(count);
  // The catalog is filled before any controller receives records to show.
  serveDemoPictures(server, records);

  window = make<NSWindow>(NSRect{{0, 0}, size}, NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                          NSBackingStoreType::buffered, true);
  window->setTitle("Repository collections");
  navigator = make<RecordingNavigator>();
  // AppKit fits a window to its content controller's view, so this view starts at the window's
  // size.
  auto content = make<NSView>(NSRect{{0, 0}, size});
  navigator->setView(content);
  window->setContentViewController(navigator);

  block = make<RepoInfoContentVC>();
  block->setRows(2);
  block->setTitle(std::string("Popular"));
  block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(std::make_shared<StaticRepositoryInfoDataSource>(
      std::vector<RepositoryInfo>(records.begin(), records.begin() + std::min<std::ptrdiff_t>(24, count)))));
  screenshots = make<SnapshotInfoContentVC>();
  screenshots->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(std::make_shared<StaticRepositoryInfoDataSource>(
      std::vector<RepositoryInfo>(records.begin(), records.begin() + std::min<std::ptrdiff_t>(8, count)))));
  page = make<RepositoryCollectionPageVC>();
  page->setTitle(std::string("All Packages"));
  page->setObject(
      std::static_pointer_cast<RepositoryInfoDataSource>(std::make_shared<StaticRepositoryInfoDataSource>(records)));

  NSLayoutConstraint::Views views;
  // The names serve as view identifiers and as keys for the format strings below, so both places
  // must agree.
  for (auto [name, controller] : std::initializer_list<std::pair<const char*, std::shared_ptr<NSViewController>>>{
           {"block", block}, {"screenshots", screenshots}, {"page", page}}) {
    navigator->addChildViewController(controller);
    auto view = controller->view();
    view->setIdentifier(name);
    // Otherwise constraints made from the view's frame would conflict with the ones activated
    // below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
    views[name] = view;
  }
  // The block's owner gives its strip and header the block's width (a
  // stack aligned at the leading edge stretches nothing).
  for (const auto& part : {block->headerGroup(), block->collectionView()->view()}) {
    NSLayoutConstraint::equalWidths(part, block->view())->setActive(true);
  }
  // At the default width of 1240 the page gets 1240 - 20 - 540 - 20 = 660 points. The left column
  // has no bottom constraint, so its heights come from the content.
  for (const char* format : {"H:|-20-[block(540)]-20-[page]|", "H:|-20-[screenshots(==block)]", "V:|-20-[block]-30-[screenshots]",
                             "V:|[page]|"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
}

CollectionDemoWindow::~CollectionDemoWindow() {
  // Members are destroyed in reverse order after this body, so the server, declared first,
  // outlives the window and the controllers.
  if (window) window->close();
}

}  // namespace wendaro::testing
