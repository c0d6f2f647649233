// Bundles of loaded libraries and the bundle's localized-string lookup.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LoadedLibrary.h"
#include "Platform/Foundation/StringsFile.h"
#include "tests/support/TestSupport.h"

using namespace foundation;
using wendaro::testing::testHome;

namespace {

// An object with static storage lies in the executable's own image, so its address can be traced
// back to the program; a local variable would lie on the stack.
const int dataOfTheExecutable = 0;

// An address inside libPlatformFoundation.
const void* addressInPlatformFoundation() { return reinterpret_cast<const void*>(&parseStringsFile); }

TEST(BundleOfLibrary, TheResourcesFolderSitsBesideTheLibrary) {
  struct Case {
    const char* library;
    const char* folder;
  };
  // The folder name is the file name without a leading "lib" and without everything from ".so" on,
  // plus ".resources". So libFoo.so.1 and libFoo.so share Foo.resources, and Bar.so, which has no
  // prefix, keeps its whole stem.
  for (const Case& c : {Case{"/opt/w/lib/libToveCoreResourcesAppKit.so.1.0.0", "/opt/w/lib/ToveCoreResourcesAppKit.resources"},
                        Case{"/opt/w/lib/libFoo.so.1", "/opt/w/lib/Foo.resources"},
                        Case{"/opt/w/lib/libFoo.so", "/opt/w/lib/Foo.resources"},
                        Case{"/opt/w/lib/Bar.so", "/opt/w/lib/Bar.resources"}}) {
    EXPECT_EQ(resourcesFolderOfLibrary(c.library), c.folder);
  }
}

TEST(BundleOfLibrary, AnAddressInTheExecutableGivesTheMainBundle) {
  EXPECT_EQ(Bundle::forLibraryContaining(&dataOfTheExecutable), Bundle::main());
  EXPECT_EQ(Bundle::forLibraryContaining(nullptr), Bundle::main());
}

// Runs as a child process so that its error output can be read on its own and no lookup made
// earlier by another test has already used up the one log line. Prints the path, then 1 if both
// lookups gave the same object.
TEST_CHILD(bundleOfPlatformFoundationTwice) {
  auto first = Bundle::forLibraryContaining(addressInPlatformFoundation());
  auto second = Bundle::forLibraryContaining(addressInPlatformFoundation());
  std::printf("%s\n%d\n", first->bundlePath().c_str(), first == second);
}

TEST(BundleOfLibrary, ALibraryHasOneBundleBesideItAndAMissingFolderIsLoggedOnce) {
  auto library = loadedObjectPath(addressInPlatformFoundation());
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->ends_with("/libPlatformFoundation.so")) << *library;
  std::string folder = std::filesystem::path(*library).parent_path() / "PlatformFoundation.resources";
  auto child = wendaro::testing::runTestChild("bundleOfPlatformFoundationTwice");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, folder + "\n1\n");
  // Comparing the whole error output shows that two lookups log a single line; a second one would
  // make the texts differ.
  EXPECT_EQ(child.err, "Bundle: no resources folder beside " + *library + ": " + folder + "\n");
}

TEST(BundleOfLibrary, LooksUpLocalizedStringsOncePerBundle) {
  // These three variables take precedence over LANG when the message language is chosen, so a
  // value left in the environment could hide the German setting.
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "de_DE.UTF-8", 1);
  auto folder = testHome() / "Strings.bundle";
  std::filesystem::create_directories(folder / "de.lproj");
  auto write = [&](std::string_view text) { std::ofstream(folder / "de.lproj/Localizable.strings") << text; };
  write("\"greeting\" = \"Hallo\";\n");
  auto bundle = Bundle::withPath(folder.string());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizedStringForKey("greeting", "", ""), "Hallo");
  EXPECT_EQ(bundle->localizedStringForKey("farewell", "", ""), "farewell");
  // A key the table lacks gives back the fallback text passed along with it.
  EXPECT_EQ(bundle->localizedStringForKey("farewell", "Tschüss", "Localizable"), "Tschüss");
  EXPECT_EQ(bundle->localizedStringForKey("greeting", "", "Other"), "greeting");
  write("\"greeting\" = \"Servus\";\n");
  // The file has changed, but this bundle object keeps the table it read at the first lookup. A
  // new object for the same folder, as in the next check, reads the file again.
  EXPECT_EQ(bundle->localizedStringForKey("greeting", "", ""), "Hallo");
  EXPECT_EQ(Bundle::withPath(folder.string())->localizedStringForKey("greeting", "", ""), "Servus");
}

}  // namespace
