#pragma once
// The first package page of a run as a user meets it, for readme_stall and
// package_page_readme: the program started as a user starts it (the shell
// harness in its first-page modes, with every remote host sent to its
// fixture server; the program's own library entry, which loads the web
// engine's library itself), and beside it the plain GTK program
// plain_web_view (bench/PlainWebView.cpp), which makes and loads its first
// web view on a timer. Each run is a new process in the home given, on the
// benchmark's display; both print the same figures: the longest stall from
// the first frame to the first page ("start_stall_ms"), and for the first
// page (0) and the three after it "pageN_stall_ms", "pageN_loaded_ms" and
// "pageN_on_screen_ms" (ms from the click; a README's text on screen is
// read from the screen's pixels).

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Pages/MarkdownToHTML.h"
#include "bench/GeneratedReadme.h"

namespace bench {

// The README the harness serves for its first page, and the address its
// page has.
inline std::string firstPageReadme() { return generatedReadme(5000); }
inline constexpr const char* firstPageReadmeAddress = "https://github.com/orvane/courier/blob/master/README.md";

// Writes the page the program makes of that README, for plain_web_view.
inline void writeFirstPage(const std::filesystem::path& file) {
  std::ofstream(file, std::ios::binary) << wendaro::renderReadme(firstPageReadme(), false).page;
}

// A new empty home in the temporary folder.
inline std::filesystem::path newHome() {
  char pattern[] = "/tmp/wendaro-first-page-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return made;
}

// Runs the program (its arguments, the program first) as a user starts it,
// in the home (its XDG folders inside, a runtime folder, no session bus),
// while this process's main loop goes on; the numbers it printed as
// "key=value" lines, none when it failed.
inline std::map<std::string, double> runAsUser(const std::vector<std::string>& arguments,
                                               const std::filesystem::path& home) {
  const std::map<std::string, std::filesystem::path> folders = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home / "config"},
      {"XDG_DATA_HOME", home / "data"},
      {"XDG_CACHE_HOME", home / "cache"},
      {"XDG_STATE_HOME", home / "state"},
      {"XDG_RUNTIME_DIR", home / "runtime"}};
  std::vector<std::string> environment;
  for (const auto& [name, folder] : folders) {
    std::filesystem::create_directories(folder);
    environment.push_back(name + "=" + folder.string());
  }
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"}) {
    environment.push_back(std::string(bus) + "=unix:path=" + (home / "no-bus").string());
  }
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!folders.count(name) && name.rfind("DBUS_", 0) != 0) environment.push_back(text);
  }
  std::vector<char*> argv, envp;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string output = (home / "output").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(error));
    return {};
  }
  int status = 0;
  // This process's windows stay drawn meanwhile.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
    return {};
  }
  std::map<std::string, double> values;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = std::strtod(line.c_str() + equals + 1, nullptr);
  }
  return values;
}

inline double medianOf(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One run's figures, ms: the first page, and the median of the three
// after it; none when the run failed (or, with a README, its text never
// showed).
struct FirstPageFigures {
  double stall = -1, laterStall = -1;
  double loaded = -1, laterLoaded = -1;
  double onScreen = -1, laterOnScreen = -1;
  double startStall = -1;

  static std::optional<FirstPageFigures> of(const std::map<std::string, double>& values, bool readme) {
    auto value = [&](const std::string& key) -> std::optional<double> {
      auto found = values.find(key);
      return found == values.end() ? std::nullopt : std::optional<double>(found->second);
    };
    auto page = [](int number, const char* what) { return "page" + std::to_string(number) + "_" + what; };
    FirstPageFigures figures;
    auto stall = value(page(0, "stall_ms")), start = value("start_stall_ms");
    if (!stall || !start) return std::nullopt;
    figures.stall = *stall;
    figures.startStall = *start;
    std::vector<double> stalls, loads, texts;
    for (int later = 1; later < 4; ++later) {
      if (auto figure = value(page(later, "stall_ms"))) stalls.push_back(*figure);
      if (auto figure = value(page(later, "loaded_ms")); figure && *figure >= 0) loads.push_back(*figure);
      if (auto figure = value(page(later, "on_screen_ms")); figure && *figure >= 0) texts.push_back(*figure);
    }
    figures.laterStall = medianOf(stalls);
    if (readme) {
      auto loaded = value(page(0, "loaded_ms")), text = value(page(0, "on_screen_ms"));
      if (!loaded || !text || *loaded < 0 || *text < 0 || texts.empty()) return std::nullopt;
      figures.loaded = *loaded;
      figures.onScreen = *text;
      figures.laterLoaded = medianOf(loads);
      figures.laterOnScreen = medianOf(texts);
    }
    return figures;
  }
};

// The median of one figure over runs.
inline double medianOf(const std::vector<FirstPageFigures>& runs, double FirstPageFigures::*field) {
  std::vector<double> values;
  for (const auto& run : runs) values.push_back(run.*field);
  return medianOf(values);
}

}  // namespace bench
