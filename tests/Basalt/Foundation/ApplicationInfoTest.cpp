/*
 * Writes small Info.plist files into folders below the test home and checks what Bundle and its
 * ApplicationInfo make of them. The first test starts from an empty dictionary to show the
 * fallbacks; the second fills the dictionary with text and number entries to show which types each
 * reader accepts. Both get their bundle from the same helper, so the bundles differ only in folder
 * name and entries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "tests/support/TestSupport.h"

namespace foundation {
namespace {

// The entries go into the dict element as raw XML, unescaped. Calling again with the same name
// reuses the folder and overwrites its plist.
std::shared_ptr<Bundle> bundleWith(const std::string& name, const std::string& entries) {
  auto folder = wendaro::testing::testHome() / name;
  std::filesystem::create_directories(folder);
  // The temporary stream is destroyed at the end of this statement, so the file is closed and
  // complete before withPath sees the folder.
  std::ofstream(folder / "Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" << entries
                                       << "</dict></plist>";
  return Bundle::withPath(folder.string());
}

TEST(ApplicationInfo, FallsBackWhenKeysAreMissing) {
  Bundle::ApplicationInfo info(*bundleWith("Empty", ""));
  EXPECT_EQ(info.appName, ProcessInfo::processInfo().processName());
  // Without InfoPanelName the info name follows the application name, which here is itself the
  // fallback to the process name.
  EXPECT_EQ(info.infoName, info.appName);
  EXPECT_EQ(info.version, "0.42.0");
  EXPECT_EQ(info.build, "1337");
  EXPECT_EQ(info.copyright, std::nullopt);
  EXPECT_EQ(info.credits, std::nullopt);
  EXPECT_EQ(Bundle::ApplicationInfo::main().version, "0.42.0");
}

TEST(ApplicationInfo, ReadsTextValuesOnly) {
  auto bundle = bundleWith("Full",
                           "<key>CFBundleName</key><string>Catalog</string>"
                           "<key>InfoPanelName</key><string>The Catalog</string>"
                           "<key>CFBundleShortVersionString</key><real>1.5</real>"
                           "<key>CFBundleVersion</key><string>77</string>"
                           "<key>NSHumanReadableCopyright</key><string>(c) Someone</string>"
                           "<key>InfoPanelCredits</key><string>Thanks</string>"
                           "<key>Count</key><string>42</string>"
                           "<key>Bad</key><string>4a2</string>"
                           "<key>Number</key><integer>-7</integer>"
                           "<key>TeamIdentifierPrefix</key><string>ABCDE.</string>"
                           "<key>CFBundleIconFile</key><string>AppIcon</string>");
  std::ofstream(std::filesystem::path(bundle->bundlePath()) / "AppIcon.png") << "png";
  Bundle::ApplicationInfo info(*bundle);
  EXPECT_EQ(info.appName, "Catalog");
  EXPECT_EQ(info.infoName, "The Catalog");
  // The plist holds 1.5 as a real, not as text, so the version falls back just as if the key were
  // missing.
  EXPECT_EQ(info.version, "0.42.0");
  EXPECT_EQ(info.build, "77");
  EXPECT_EQ(info.copyright, "(c) Someone");
  EXPECT_EQ(info.credits, "Thanks");
  EXPECT_EQ(bundle->infoDictionaryInt("Count"), 42);
  // "42" converts, but "4a2" gives nothing rather than the 4 it starts with.
  EXPECT_EQ(bundle->infoDictionaryInt("Bad"), std::nullopt);
  EXPECT_EQ(bundle->infoDictionaryInt("Number"), -7);
  EXPECT_EQ(bundle->infoDictionaryInt("InfoPanelCredits"), std::nullopt);
  EXPECT_EQ(bundle->infoDictionaryString("Number"), std::nullopt);
  EXPECT_EQ(bundle->teamIdentifierPrefix(), "ABCDE.");
  EXPECT_EQ(bundle->applicationIconURL()->lastPathComponent(), "AppIcon.png");
  // A missing prefix comes back as an empty string, unlike the optional readers above.
  EXPECT_EQ(bundleWith("NoPrefix", "")->teamIdentifierPrefix(), "");
  EXPECT_EQ(Bundle::mainTeamIdentifierPrefix(), "");
}

}  // namespace
}  // namespace foundation
