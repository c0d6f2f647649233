#pragma once
// The package page in a window, fed from a local server: the fixture
// repository of tests/data/package-page (README with two pictures, GitHub
// reply, per-repository catalog document) and whatever other repositories a
// test serves. package-page-demo opens it for a look; the ui tests and the
// benchmark use it.
//
// The hosts the page reaches (raw files, the GitHub API, the package index,
// the catalog's per-repository documents and the pictures) are sent to the
// server while it lives; the catalog's documents are looked up under
// fixtureRepoInfoBase, which useFixtureRepoInfoURL stores as the setting.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSWindow.h"
#include "app/Pages/RepositoryInfoPageVC.h"
#include "tests/support/HttpFixtures.h"

namespace wendaro::testing {

inline constexpr const char* fixtureRepoInfoBase = "http://repo-info.fixture.test/info/";
inline constexpr const char* fixturePicturesHost = "pictures.fixture.test";

// Stores fixtureRepoInfoBase as "RepoInfoURL"; the setting is read once,
// so this comes before anything asks the catalog service.
void useFixtureRepoInfoURL();

// The repository of tests/data/package-page.
foundation::URL fixtureRepository();

class PackagePageServer {
 public:
  PackagePageServer();

  // Serves one repository: its README on the master branch, its GitHub
  // reply and its per-repository document, each after the delay; what is
  // none is not served (the server answers 404).
  struct Repository {
    foundation::URL url;
    std::optional<std::string> readme;
    std::optional<std::string> gitHubReply;
    std::optional<std::string> catalogDocument;
    std::chrono::milliseconds delay{0};
  };
  void serve(const Repository& repository);
  // The fixture repository, its two pictures included.
  void serveFixtureRepository(std::chrono::milliseconds delay = {});
  // The server's paths of a repository's three documents.
  static std::string readmePath(const foundation::URL& repository);
  static std::string gitHubPath(const foundation::URL& repository);
  static std::string catalogDocumentPath(const foundation::URL& repository);

  HttpFixtureServer server;

 private:
  std::vector<std::unique_ptr<HttpFixtureServer::HostRedirection>> redirects_;
};

struct PackagePageDemoWindow {
  explicit PackagePageDemoWindow(appkit::NSSize size = appkit::NSSize{1000, 760});
  ~PackagePageDemoWindow();

  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<RepositoryInfoPageVC> page;
};

}  // namespace wendaro::testing
