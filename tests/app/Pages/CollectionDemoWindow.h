#pragma once
// The window that shows the repository collections: a list block with a
// two-row strip and a screenshot row beside a collection page of generated
// records, all under a recording navigator, with icons and pictures from a
// local server. collection-demo opens it for a look; the ui tests and the
// benchmarks use it.

#include <memory>
#include <vector>

#include "Platform/AppKit/NSWindow.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "app/Pages/SnapshotInfoContentVC.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/RecordingNavigator.h"

namespace wendaro::testing {

struct CollectionDemoWindow {
  // `count` records for the page; the strip shows the first 24 of them and
  // the screenshot row the first 8. Every fifth record has no icon.
  explicit CollectionDemoWindow(int count, appkit::NSSize size = appkit::NSSize{1240, 780});
  ~CollectionDemoWindow();

  HttpFixtureServer server;
  std::vector<RepositoryInfo> records;
  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<RecordingNavigator> navigator;
  std::shared_ptr<RepoInfoContentVC> block;
  std::shared_ptr<SnapshotInfoContentVC> screenshots;
  std::shared_ptr<RepositoryCollectionPageVC> page;
};

// Puts the catalog's icons (and the pictures of the first 8 records) on the
// server and in the shared catalog.
void serveDemoPictures(HttpFixtureServer& server, const std::vector<RepositoryInfo>& records);

}  // namespace wendaro::testing
