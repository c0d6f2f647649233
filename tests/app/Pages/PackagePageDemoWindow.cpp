/*
 * Puts the package page in a window and feeds it from a local server. The server takes over the
 * hosts the page asks, and each repository's documents become routes by path, so a page given that
 * repository's URL loads them as it would live ones. The catalog path comes from the shared
 * catalog service, so the setting has to be stored before a server serves anything.
 */
#include "tests/app/Pages/PackagePageDemoWindow.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/CatalogService.h"
#include "app/Data/Defaults.h"

namespace wendaro::testing {

using namespace appkit;

void useFixtureRepoInfoURL() {
  foundation::UserDefaults::standard()->set(foundation::AnyValue(std::string(fixtureRepoInfoBase)),
                                            Defaults::Key::repoInfoURL);
}

// Dereferenced without a check, as the text is fixed.
foundation::URL fixtureRepository() { return *foundation::URL::withString("https://github.com/orvane/net-kit"); }

namespace {

// The text goes into the SVG as it is, so it must hold no markup characters. snprintf cuts the
// result at 511 characters, which short labels stay well below; "%%" prints one percent sign, so
// hue 210 gives hsl(210,55%,50%).
std::string pictureSVG(int hue, const std::string& text) {
  char svg[512];
  std::snprintf(svg, sizeof svg,
                "<svg xmlns='http://www.w3.org/2000/svg' width='640' height='400'>"
                "<rect width='100%%' height='100%%' rx='24' fill='hsl(%d,55%%,50%%)'/>"
                "<text x='50%%' y='55%%' font-size='56' text-anchor='middle' fill='white' font-family='sans-serif'>%s</text>"
                "</svg>",
                hue, text.c_str());
  return svg;
}

// A file that cannot be opened gives an empty string, which serve then sends as an empty document
// with status 200, not as a missing one.
std::string testDataText(const std::string& relativePath) {
  std::ifstream in(std::filesystem::path(WENDARO_TEST_DATA_DIR) / relativePath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

PackagePageServer::PackagePageServer() {
  for (const char* host : {"raw.githubusercontent.com", "api.github.com", "swiftpackageindex.com", "repo-info.fixture.test",
                           fixturePicturesHost}) {
    // A redirection holds while its object lives. redirects_ is declared after server, so the
    // redirections are destroyed first.
    redirects_.push_back(server.redirectHost(host));
  }
}

std::string PackagePageServer::readmePath(const foundation::URL& repository) {
  return repository.rawFileBaseURL("master").appendingPathComponent("README.md").path();
}

// For the fixture repository this is /repos/orvane/net-kit.
std::string PackagePageServer::gitHubPath(const foundation::URL& repository) {
  return "/repos/" + repository.repositoryOwner() + "/" + repository.repositoryName();
}

// Asks the service itself, so the route is the path the page will request. Without a document URL,
// "/none" stands in.
std::string PackagePageServer::catalogDocumentPath(const foundation::URL& repository) {
  auto url = CatalogService::shared()->repositoryInfoURL(repository);
  return url ? url->path() : std::string("/none");
}

void PackagePageServer::serve(const Repository& repository) {
  // No body means no route, which differs from an empty body: that one is served.
  auto route = [&](const std::string& path, const std::optional<std::string>& body, const char* type) {
    if (!body) return;
    auto reply = FixtureReply::text(*body, 200, type);
    reply.delay = repository.delay;
    server.route(path, reply);
  };
  route(readmePath(repository.url), repository.readme, "text/plain; charset=utf-8");
  route(gitHubPath(repository.url), repository.gitHubReply, "application/json");
  route(catalogDocumentPath(repository.url), repository.catalogDocument, "application/json");
}

void PackagePageServer::serveFixtureRepository(std::chrono::milliseconds delay) {
  serve({.url = fixtureRepository(),
         .readme = testDataText("package-page/README.md"),
         .gitHubReply = testDataText("package-page/github.json"),
         .catalogDocument = testDataText("package-page/repo-info.json"),
         .delay = delay});
  // Routed directly and not through serve, so the pictures come without the delay.
  server.route("/net-kit/overview.svg", FixtureReply::text(pictureSVG(210, "Overview"), 200, "image/svg+xml"));
  server.route("/net-kit/retries.svg", FixtureReply::text(pictureSVG(20, "Retries"), 200, "image/svg+xml"));
}

PackagePageDemoWindow::PackagePageDemoWindow(NSSize size) {
  window = make<NSWindow>(NSRect{{0, 0}, size}, NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                          NSBackingStoreType::buffered, true);
  window->setTitle("Package page");
  page = make<RepositoryInfoPageVC>();
  // The page fills the window's content view, as it fills the content
  // pane of the main window.
  auto content = make<NSView>(NSRect{{0, 0}, size});
  window->setContentView(content);
  auto view = page->view();
  // Constraints made from the autoresizing mask would compete with the edge constraints below.
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The view joins content before the constraints are activated, as they need a common ancestor.
  content->addSubview(view);
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::edgeConstraints(view, content, NSEdgeInsets{}));
}

PackagePageDemoWindow::~PackagePageDemoWindow() {
  // The window is a public member that its holder may have reset.
  if (window) window->close();
}

}  // namespace wendaro::testing
