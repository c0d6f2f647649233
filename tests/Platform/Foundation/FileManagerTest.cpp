// The file manager's file test, folder creation and removal, and the errno
// text their failures carry.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Platform/Foundation/FileManager.h"
#include "tests/support/TestSupport.h"

using foundation::FileManager;
using foundation::FileManagerError;

namespace {

std::string inHome(const std::string& relative) { return (wendaro::testing::testHome() / relative).string(); }

void writeFile(const std::string& path) { std::ofstream(path) << "x"; }

template <class F>
FileManagerError expectFailure(F&& body) {
  try {
    body();
  } catch (const FileManagerError& error) {
    return error;
  }
  ADD_FAILURE() << "no FileManagerError";
  return FileManagerError(FileManagerError::Case::couldNotRemoveItem, "", 0);
}

}  // namespace

TEST(FileManager, FileExists) {
  auto& fm = FileManager::default_();
  writeFile(inHome("file"));
  std::filesystem::create_symlink(inHome("file"), inHome("link"));
  std::filesystem::create_symlink(inHome("missing"), inHome("dangling"));
  EXPECT_TRUE(fm.fileExistsAtPath(inHome("file")));
  EXPECT_TRUE(fm.fileExistsAtPath(inHome("link")));
  EXPECT_TRUE(fm.fileExistsAtPath(wendaro::testing::testHome().string()));
  EXPECT_FALSE(fm.fileExistsAtPath(inHome("dangling")));
  EXPECT_FALSE(fm.fileExistsAtPath(inHome("missing")));
  EXPECT_FALSE(fm.fileExistsAtPath(""));
}

TEST(FileManager, CreateDirectory) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("a/b/c"), true);
  EXPECT_TRUE(std::filesystem::is_directory(inHome("a/b/c")));
  fm.createDirectoryAtPath(inHome("a/b/c"), true);  // existing: no failure

  auto error = expectFailure([&] { fm.createDirectoryAtPath(inHome("x/y"), false); });
  EXPECT_EQ(error.kind(), FileManagerError::Case::couldNotCreateDirectory);
  EXPECT_EQ(error.code(), ENOENT);
  EXPECT_EQ(error.message(), "No such file or directory");
  EXPECT_EQ(error.path(), inHome("x/y"));

  writeFile(inHome("plain"));
  EXPECT_EQ(expectFailure([&] { fm.createDirectoryAtPath(inHome("plain"), true); }).code(), EEXIST);
  EXPECT_EQ(expectFailure([&] { fm.createDirectoryAtPath(inHome("plain/sub"), true); }).code(), ENOTDIR);
  EXPECT_EQ(expectFailure([&] { fm.createDirectoryAtPath(inHome("a"), false); }).description(),
            "couldNotCreateDirectory(path: \"" + inHome("a") + "\", errno: 17, message: \"File exists\")");
}

TEST(FileManager, RemoveItem) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("tree/inner"), true);
  writeFile(inHome("tree/inner/f"));
  writeFile(inHome("single"));
  fm.removeItemAtPath(inHome("single"));
  fm.removeItemAtPath(inHome("tree"));
  EXPECT_FALSE(std::filesystem::exists(inHome("single")));
  EXPECT_FALSE(std::filesystem::exists(inHome("tree")));

  auto error = expectFailure([&] { fm.removeItemAtPath(inHome("single")); });
  EXPECT_EQ(error.kind(), FileManagerError::Case::couldNotRemoveItem);
  EXPECT_EQ(error.code(), ENOENT);
}

TEST(FileManager, RemovalTakesLinksNotTheirTargets) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("outside/deep"), true);
  writeFile(inHome("outside/deep/keep"));
  writeFile(inHome("outside/file"));
  fm.createDirectoryAtPath(inHome("folder/sub"), true);
  writeFile(inHome("folder/sub/f"));
  std::filesystem::create_directory_symlink(inHome("outside"), inHome("folder/sub/link-to-outside"));
  std::filesystem::create_symlink(inHome("outside/file"), inHome("folder/file-link"));
  fm.removeItemAtPath(inHome("folder"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(inHome("folder"))));
  EXPECT_TRUE(std::filesystem::exists(inHome("outside/deep/keep")));
  EXPECT_TRUE(std::filesystem::exists(inHome("outside/file")));

  // A link given itself goes as a link.
  std::filesystem::create_directory_symlink(inHome("outside"), inHome("top-link"));
  fm.removeItemAtPath(inHome("top-link"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(inHome("top-link"))));
  EXPECT_TRUE(std::filesystem::exists(inHome("outside/deep/keep")));
}

TEST(FileManager, UserFoldersAndGroupContainers) {
  auto& fm = FileManager::default_();
  using foundation::SearchPathDirectory;
  using foundation::SearchPathDomainMask;
  using foundation::URL;
  EXPECT_EQ(fm.urlsForDirectory(SearchPathDirectory::cachesDirectory, SearchPathDomainMask::userDomainMask),
            std::vector<URL>{URL::fileURLWithPath(inHome("cache"), true)});
  EXPECT_EQ(fm.urlsForDirectory(SearchPathDirectory::applicationSupportDirectory, SearchPathDomainMask::userDomainMask),
            std::vector<URL>{URL::fileURLWithPath(inHome("data"), true)});

  auto container = fm.containerURLForSecurityApplicationGroupIdentifier("TEAM.group.example");
  ASSERT_TRUE(container);
  EXPECT_EQ(container->path(), inHome("data/TEAM.group.example"));
  EXPECT_TRUE(container->hasDirectoryPath());
  EXPECT_TRUE(std::filesystem::is_directory(container->path()));
  for (const char* identifier : {"", ".", "..", "a/b", "../up"}) {
    EXPECT_EQ(fm.containerURLForSecurityApplicationGroupIdentifier(identifier), std::nullopt) << identifier;
  }
}
