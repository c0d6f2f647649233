// Fuzzes the settings file as the application reads it: the user defaults'
// property list (any format; a file that does not parse is moved aside) and
// the settings read from it on every use (the tracked folders, the list
// buttons) or through the shared operations of the settings read once (flags,
// ages, URLs). Each answer keeps its type's rule whatever the file holds.

#include <glib.h>
#include <glib/gstdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/Defaults.h"
#include "tests/fuzz/SilentLogger.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A settings folder of the run's own, before the user defaults read it.
  // In the temporary folder (TMPDIR), which the fuzzing script removes.
  gchar* made = g_dir_make_tmp("wendaro-settings-fuzz-XXXXXX", nullptr);
  if (!made) std::abort();
  folder = made;
  g_free(made);
  g_setenv("XDG_CONFIG_HOME", folder.c_str(), TRUE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  using wendaro::Defaults;
  const std::string path = foundation::UserDefaults::standard()->filePath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Replaced as a whole, as another process would: the reader sees a new file.
  if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(data), static_cast<gssize>(size), nullptr)) return 0;

  for (const auto& button : Defaults::activeFilterButtons()) (void)button.size();
  for (const auto& url : Defaults::trackedDirectories()) (void)url.absoluteString();
  for (const char* key : {Defaults::Key::forceTemplateCopy, Defaults::Key::fetchUpdatesOnStart}) (void)Defaults::flagSetting(key);
  for (const char* key : {Defaults::Key::brixQueryRefreshAgeInSeconds, Defaults::Key::snapshotRefreshAgeInSeconds}) {
    (void)Defaults::ageSetting(key, 3600);
  }
  for (const char* key : {Defaults::Key::catalogInfoURL, Defaults::Key::imageFallbackURL, Defaults::Key::repoInfoURL}) {
    // A URL setting is a valid URL or none, never an empty text.
    if (auto url = Defaults::urlSetting(key); url && url->absoluteString().empty()) __builtin_trap();
  }
  // Files moved aside would pile up over the run.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    if (entry.path().string().find(".corrupt") != std::string::npos) std::filesystem::remove(entry.path());
  }
  return 0;
}
