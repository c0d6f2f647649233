// The user's folders, group containers, and removal that never follows a
// symbolic link.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/FileManagerFolders.h"
#include "tests/support/TestSupport.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;
using wendaro::testing::testHome;

// Gives the file one byte of content; an existing file is overwritten.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(FileManagerFolders, UserFoldersAndContainers) {
  EXPECT_EQ(urlsForDirectory(SearchPathDirectory::cachesDirectory, SearchPathDomainMask::userDomainMask),
            std::vector<URL>{URL::fileURLWithPath((testHome() / "cache").string(), true)});
  EXPECT_EQ(urlsForDirectory(SearchPathDirectory::applicationSupportDirectory, SearchPathDomainMask::userDomainMask),
            std::vector<URL>{URL::fileURLWithPath((testHome() / "data").string(), true)});

  auto container = containerURLForSecurityApplicationGroupIdentifier("TEAM.group.example");
  ASSERT_TRUE(container);
  EXPECT_EQ(container->path(), (testHome() / "data" / "TEAM.group.example").string());
  EXPECT_TRUE(container->hasDirectoryPath());
  // Asking for the container also creates its folder, as no step before this one has made it.
  EXPECT_TRUE(fs::is_directory(container->path()));
  // An identifier has to be a single folder name. These would name the data folder itself, its
  // parent or a place deeper or outside, so they give no URL and the container stays directly
  // inside the data folder.
  for (const char* identifier : {"", ".", "..", "a/b", "../up"}) {
    EXPECT_EQ(containerURLForSecurityApplicationGroupIdentifier(identifier), std::nullopt) << identifier;
  }
}

TEST(FileManagerFolders, RemovalTakesLinksNotTheirTargets) {
  fs::path outside = testHome() / "outside";
  fs::create_directories(outside / "deep");
  touch(outside / "keep.txt");
  touch(outside / "deep" / "keep.txt");

  fs::path folder = testHome() / "folder";
  fs::create_directories(folder / "sub" / "subsub");
  touch(folder / "a.txt");
  touch(folder / "sub" / "subsub" / "b.txt");
  // This link sits two levels down, so the walk has to recognise links at any depth. Following it
  // would empty `outside`, where both keep.txt files are looked for afterwards.
  fs::create_directory_symlink(outside, folder / "sub" / "link-to-outside");
  touch(outside / "file");
  fs::create_symlink(outside / "file", folder / "file-link");
  // The dangling link has no target to ask about; the removal must judge the link itself, or it
  // would be left behind and keep the folder from being removed.
  fs::create_symlink(testHome() / "nowhere", folder / "dangling");

  removeItemAtURL(URL::fileURLWithPath(folder.string(), true));
  EXPECT_FALSE(itemExistsAtPath(folder.string()));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "file"));

  // A link given itself is removed as a link.
  fs::path topLink = testHome() / "top-link";
  fs::create_directory_symlink(outside, topLink);
  removeItemAtURL(URL::fileURLWithPath(topLink.string()));
  EXPECT_FALSE(itemExistsAtPath(topLink.string()));
  EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));
}

TEST(FileManagerFolders, RemovalFailuresSayWhere) {
  fs::path missing = testHome() / "missing";
  try {
    removeItemAtURL(URL::fileURLWithPath(missing.string()));
    // Reached only if nothing was thrown, since the catch below handles the expected error. An
    // error of another type would leave the test as an exception.
    FAIL() << "removed nothing without failing";
  } catch (const RemoveItemError& error) {
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.path(), missing.string());
    // ENOENT has the number 2 on Linux, and the description spells out that number.
    EXPECT_NE(error.description().find("errno: 2"), std::string::npos) << error.description();
  }
  EXPECT_FALSE(itemExistsAtPath(missing.string()));
  fs::create_symlink(testHome() / "nowhere", testHome() / "dangling");
  // The existence test looks at the link itself, not at its target, so a dangling link counts as
  // an item. A leftover link would therefore be noticed by the checks that follow a removal.
  EXPECT_TRUE(itemExistsAtPath((testHome() / "dangling").string()));
}

}  // namespace
}  // namespace foundation
