// A program without information dictionary: no bundle identifier to name
// its account folders by.

#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"

namespace tove {
namespace {

TEST(BareBundle, FoldersNeedABundleIdentifierUnlessSandboxed) {
  testing::TestLog::shared().clear();
  ASSERT_EQ(foundation::Bundle::main()->bundleIdentifier(), std::nullopt);
  auto store = std::make_shared<ToveAccountManager>();
  auto account = testing::AlphaService::make(foundation::UUID(), {});
  EXPECT_EQ(store->cachesDirectoryURL(*account), std::nullopt);
  auto lines = testing::TestLog::shared().find("AM", "could not find bundleID?");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
  EXPECT_EQ(lines[0].values, std::vector<std::string>{foundation::Bundle::main()->bundlePath()});

  setenv("APP_SANDBOX_CONTAINER_ID", "x", 1);
  auto sandboxed = std::make_shared<ToveAccountManager>();
  EXPECT_TRUE(sandboxed->cachesDirectoryURL(*account));
  unsetenv("APP_SANDBOX_CONTAINER_ID");
}

}  // namespace
}  // namespace tove
