// The program started on a cached catalog of one section of 900 list blocks
// of 1,000 repositories each (32 MB), as a screen reader meets it: the
// window answers with the section's page, its first list and its cells,
// while the rest of the section waits to be scrolled to, and the page says
// how many lists it leaves out.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/app/Shell/LargeCatalog.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(EndToEndUiTest, AManyListsCatalogAnswersWithItsFirstLists) {
  if (rerunInOwnNetwork()) return;
  filesName_ = "many-lists";
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  const fs::path caches = fs::path(std::getenv("XDG_CACHE_HOME")) / "Wendaro";
  fs::create_directories(caches);
  std::ofstream(caches / "Sections.json", std::ios::binary) << manyListsCatalogDocument(900, 1000);
  // The catalog's address is set (nothing answers there), so the cached
  // catalog is the one shown.
  writeSettings({{"CatalogInfoURL", "http://127.0.0.1:9/catalog.json"}});
  sections_ = {Section{"Everything", false, {}}};
  // Started step by step: the time runs from the window's appearing on
  // the display (its first frame follows at once), not from the start.
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(connectAccessibility());
  ASSERT_TRUE(spinMainLoopUntil([&] { return program_->exited() || screen_->windowTitled("Wendaro").has_value(); }, 120s))
      << readFile(programErr_);
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  const auto shown = std::chrono::steady_clock::now();
  // The page with its first list's cells, named.
  int list = -1;
  // Reading the whole tree over the bus takes a while of its own, so the
  // start of the read that found the cells is kept too: the program answered
  // between that start and the read's end.
  auto readStarted = shown;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    readStarted = std::chrono::steady_clock::now();
    if (!readApplicationTree() || pagePane() < 0) return false;
    list = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_LIST, "List 0"));
    return list >= 0 && tree_.first(list, hasRoleAndName(ATSPI_ROLE_LIST_ITEM, "P0")) >= 0;
  })) << tree_.dump() << readFile(programErr_);
  const auto answered = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
  // A time, reported rather than bounded: the benchmarks measure speed.
  const auto lastRead = std::chrono::duration_cast<std::chrono::milliseconds>(readStarted - shown);
  std::cout << "the first list's cells answered " << answered.count() << " ms after the window appeared (the read that found them started at "
            << lastRead.count() << " ms)\n";
  RecordProperty("answered_ms", static_cast<int>(answered.count()));
  RecordProperty("last_read_started_ms", static_cast<int>(lastRead.count()));
  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
  shoot("first-lists");
  // The lists far down the section are not made, so not in the tree.
  EXPECT_LT(tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_LIST, "List 100")), 0);
  checkReadable("first-lists", {{ATSPI_ROLE_LABEL, "Everything"}, {ATSPI_ROLE_LIST, "List 0"}});
}

}  // namespace
}  // namespace wendaro::testing
