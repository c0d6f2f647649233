// The framework's dynamic symbol table holds its interface and nothing
// else, under the right SONAME, with only the Platform Foundation library
// of the project as a dependency and lazy binding.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ToveCoreResourcesAppKit/MemberTable.h"

using namespace tove::testing;

namespace {

// Runs a command without a shell and returns its standard output. Failures are recorded as test
// failures and do not stop the caller, which then gets whatever was captured, or an empty string.
std::string run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // GLib takes non-const strings. The pointers lead into the caller's vector, which outlives this
  // synchronous call, so nothing is copied.
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  // The end of the argument list is marked by a null pointer, not by a count.
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                              &status, &error);
  EXPECT_TRUE(spawned) << (error ? error->message : "");
  // The status means something only after a successful spawn, so that is tested first. A non-zero
  // exit code or death by a signal fails the check.
  EXPECT_TRUE(spawned && g_spawn_check_wait_status(status, nullptr)) << command[0];
  g_clear_error(&error);
  // Still null when the spawn failed, and a std::string must not be built from null. The text is
  // copied before the buffer is freed.
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// "Localized.Message.short.delete" -> "Localized::Message::short_::delete_"
std::string cppName(std::string_view dotted) {
  // The transparent comparator lets contains take a string_view without building a string for each
  // part.
  static const std::set<std::string, std::less<>> keywords = {"new", "delete", "short"};
  std::string name;
  while (!dotted.empty()) {
    auto dot = dotted.find('.');
    std::string_view part = dotted.substr(0, dot);
    if (!name.empty()) name += "::";
    name += part;
    // Checks one part at a time, so only a whole part counts as a keyword: "new" becomes "new_",
    // while a longer name that starts with "new" is left as it is.
    if (keywords.contains(part)) name += "_";
    // After the last part the view must become empty to end the loop. Adding 1 to npos would wrap
    // to 0 and yield the same part forever.
    dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
  }
  return name;
}

// Exported names without parameters and ABI tags, with their counts.
std::map<std::string, int> exportedNames() {
  std::map<std::string, int> names;
  // Wide output keeps each symbol on one line, and demangling gives the C++ names that the
  // interface is listed in.
  std::istringstream lines(run({"readelf", "--dyn-syms", "--wide", "--demangle", TOVE_LIBRARY_FILE}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string num, value, size, type, bind, visibility, index;
    // Keeps only symbol rows, such as "12: 0000000000001a30 45 FUNC GLOBAL DEFAULT 14 name". Blank
    // lines and titles lack the fields or the colon; the column heading "Num:" ends in a colon
    // too, so it is excluded by name.
    if (!(fields >> num >> value >> size >> type >> bind >> visibility >> index) || num.back() != ':' || num == "Num:") continue;
    // Undefined symbols are imports from other libraries, and local ones cannot be linked against,
    // so neither belongs to the interface.
    if (index == "UND" || bind == "LOCAL") continue;
    std::string name;
    // Takes the rest of the line, because demangled names can contain spaces, as in "typeinfo for
    // ToveCoreResourcesLoadHook".
    std::getline(fields >> std::ws, name);
    // The tag is 11 characters long. The loop is there because one name can carry it more than
    // once.
    for (std::size_t tag; (tag = name.find("[abi:cxx11]")) != std::string::npos;) name.erase(tag, 11);
    if (auto parameters = name.find('('); parameters != std::string::npos) name.erase(parameters);
    // Overloads end up under the same name once their parameters are cut, so the count is what
    // still tells them apart.
    ++names[name];
  }
  return names;
}

// Whether the library was built with AddressSanitizer or
// UndefinedBehaviorSanitizer: it then needs their run-time libraries.
bool isInstrumented() {
  std::string dynamic = run({"readelf", "--dynamic", "--wide", TOVE_LIBRARY_FILE});
  return dynamic.find("Shared library: [libasan.so") != std::string::npos ||
         dynamic.find("Shared library: [libubsan.so") != std::string::npos;
}

// What the sanitizers add to an instrumented library's exports: the
// one-definition-rule indicators of its variables and the type information
// of standard-library bases that the checks of dynamic types use.
bool isAddedBySanitizers(const std::string& name) {
  return name.starts_with("__odr_asan.") || name.starts_with("typeinfo for std::") ||
         name.starts_with("typeinfo name for std::");
}

TEST(Exports, TheDynamicSymbolsAreExactlyTheInterface) {
  std::set<std::string> expected = {
      "Localized::setError",
      "Localized::modifyError",
      "Localized::Preferences::setTitle",
      "Localized::Preferences::modifyTitle",
      "Localized::AccountManager::RemoveAlert::setMessage",
      "Localized::AccountManager::RemoveAlert::modifyMessage",
      "Localized::AccountManager::RemoveAlert::title",
      "Localized::Compose::Placeholder::channel",
      "Localized::Compose::Placeholder::other",
      "Localized::Compose::Placeholder::im",
      "Localized::Compose::Placeholder::mpim",
      "Localized::HomeMatic::RunStatus::multipleRunning",
      "Localized::HomeMatic::RunStatus::runtimeInfo",
      "foundation::Bundle::toveCoreResources",
      "foundation::Bundle::setToveCoreResources",
      "foundation::Bundle::modifyToveCoreResources",
      "ToveCoreResourcesLoadHook::ToveCoreResourcesLoadHook",
      "ToveCoreResourcesLoadHook::~ToveCoreResourcesLoadHook",
      "typeinfo for ToveCoreResourcesLoadHook",
      "typeinfo name for ToveCoreResourcesLoadHook",
      "vtable for ToveCoreResourcesLoadHook",
      "ToveCoreResourcesAppKitVersionNumber",
      "ToveCoreResourcesAppKitVersionString",
  };
  // The list above holds what the member table does not supply; each member is added under its C++
  // spelling.
  for (const auto& row : memberRows()) expected.insert(cppName(row.name));
  auto exported = exportedNames();
  const bool instrumented = isInstrumented();
  std::set<std::string> names;
  for (const auto& [name, count] : exported) {
    // The exception applies to instrumented builds only. In a plain build a name of this kind is
    // reported as extra.
    if (!instrumented || !isAddedBySanitizers(name)) names.insert(name);
  }
  std::vector<std::string> missing, extra;
  // Both ranges must be sorted for set_difference, which std::set guarantees. Going both ways and
  // comparing with empty vectors makes a failure print the exact names.
  std::set_difference(expected.begin(), expected.end(), names.begin(), names.end(), std::back_inserter(missing));
  std::set_difference(names.begin(), names.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_EQ(missing, std::vector<std::string>());
  EXPECT_EQ(extra, std::vector<std::string>());
  // Both Compose::broadcast() and Compose::broadcast(to).
  EXPECT_EQ(exported["Localized::Compose::broadcast"], 2);
}

TEST(Exports, SonameDependenciesAndBinding) {
  std::string dynamic = run({"readelf", "--dynamic", "--wide", TOVE_LIBRARY_FILE});
  EXPECT_NE(dynamic.find("Library soname: [libToveCoreResourcesAppKit.so.1]"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find("Shared library: [libPlatformFoundation.so]"), std::string::npos) << dynamic;
  // The name is left open at the end, so a dependency on any library that starts with libBasalt
  // fails the check.
  EXPECT_EQ(dynamic.find("Shared library: [libBasalt"), std::string::npos) << dynamic;
  // Immediate binding can be marked in more than one dynamic entry, and readelf prints them
  // differently, hence the two searches.
  EXPECT_EQ(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("Flags: NOW"), std::string::npos) << dynamic;
  std::string file = TOVE_LIBRARY_FILE;
  // The file carries the full version, while the SONAME above stops at the major number, which is
  // what programs linked against the library record.
  EXPECT_TRUE(file.ends_with("/libToveCoreResourcesAppKit.so.1.0.0")) << file;
}

}  // namespace
