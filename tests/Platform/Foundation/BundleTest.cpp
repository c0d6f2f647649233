/*
 * Builds small bundle folders in the test home and checks what a Bundle reads from them: the
 * information dictionary, typed values and resource paths. Two tests look at real folders instead,
 * the one of the running program and the application's resources named by a build macro. A missing
 * folder yields no bundle, whereas a faulty Info.plist still yields one with an empty dictionary.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "tests/Platform/Foundation/AnyValuePrinting.h"
#include "tests/support/TestSupport.h"

namespace foundation {
namespace {

// With an empty `info` the folder is made without an Info.plist.
std::filesystem::path makeBundle(const std::string& name, const std::string& info) {
  auto folder = wendaro::testing::testHome() / name;
  std::filesystem::create_directories(folder);
  if (!info.empty()) std::ofstream(folder / "Info.plist") << info;
  return folder;
}

TEST(Bundle, TheMainBundleOfAProgramWithoutResourcesIsItsFolder) {
  std::filesystem::path executable = ProcessInfo::processInfo().executablePath();
  EXPECT_EQ(Bundle::main()->bundlePath(), executable.parent_path().string());
  EXPECT_TRUE(Bundle::main()->infoDictionary().empty());
  EXPECT_EQ(ProcessInfo::processInfo().processName(), executable.filename().string());
}

TEST(Bundle, ReadsItsInformationDictionaryAndFindsResources) {
  // The raw string starts right at the XML declaration, since nothing, not even a line break, may
  // come before it in a document.
  auto folder = makeBundle("Sample", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>org.example.sample</string>
  <key>Number</key><integer>7</integer>
</dict></plist>)");
  std::ofstream(folder / "Sections.json") << "{}";
  auto bundle = Bundle::withPath(folder.string());
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->bundleIdentifier(), "org.example.sample");
  // Values of different integer kinds are unequal, so this also checks that a plist integer is
  // read as the plain Int kind.
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("Number"), AnyValue(7));
  EXPECT_TRUE(bundle->objectForInfoDictionaryKey("Missing").isNil());
  EXPECT_EQ(bundle->pathForResource("Sections", "json"), (folder / "Sections.json").string());
  EXPECT_EQ(bundle->urlForResource("Sections", "json")->path(), (folder / "Sections.json").string());
  EXPECT_EQ(bundle->pathForResource("Sections", "plist"), std::nullopt);
  // This path leads back to the very file found above, so it is refused for leaving the folder,
  // not because nothing is there.
  EXPECT_EQ(bundle->pathForResource("../Sample/Sections", "json"), std::nullopt);
  EXPECT_EQ(Bundle::withPath((folder / "missing").string()), nullptr);
}

TEST(Bundle, AnInformationDictionaryThatDoesNotParseIsEmpty) {
  // The document breaks off after a key, so no part of the dictionary may be taken over.
  auto folder = makeBundle("Broken", "<plist><dict><key>a</key>");
  EXPECT_TRUE(Bundle::withPath(folder.string())->infoDictionary().empty());
  // This one is well formed, but its root is an array, so there are no keys to look up.
  auto array = makeBundle("Array", "<plist><array/></plist>");
  EXPECT_EQ(Bundle::withPath(array.string())->bundleIdentifier(), std::nullopt);
}

TEST(Bundle, TheApplicationsInformationDictionaryNamesIt) {
  auto bundle = Bundle::withPath(WENDARO_APP_RESOURCES);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->bundleIdentifier(), "org.orvane.kit.tove1.apps.Wendaro");
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleName"), AnyValue("Wendaro"));
}

}  // namespace
}  // namespace foundation
