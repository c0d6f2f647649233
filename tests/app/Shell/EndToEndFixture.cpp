#include "tests/app/Shell/EndToEndFixture.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/support/ContrastRatio.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

// Set inside the network namespace the case runs itself in.
constexpr const char* ownNetworkVariable = "WENDARO_END_TO_END_OWN_NETWORK";
constexpr const char* settingsDomain = "org.orvane.kit.tove1.apps.Wendaro";

// The text with its first letter capitalised when it is all lower case.
std::string capitalizedIfLowercase(std::string text) {
  bool allLower = std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
  if (allLower && !text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// ---- Pictures the test compares with the screen

// A picture of one colour as PNG bytes.
std::string solidPNG(int width, int height, double red, double green, double blue) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// The program's "PackageIcon" drawn into a square of the given side,
// premultiplied ARGB.
std::vector<std::uint32_t> packageIcon(int side) {
  std::vector<std::uint32_t> pixels;
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(
      (fs::path(WENDARO_APP_RESOURCES_DIR) / "PackageIcon.svg").c_str(), side, side, &error);
  if (!icon) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return pixels;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(surface);
  gdk_cairo_set_source_pixbuf(cr, icon, (side - gdk_pixbuf_get_width(icon)) / 2.0,
                              (side - gdk_pixbuf_get_height(icon)) / 2.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < side; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    pixels.insert(pixels.end(), row, row + side);
  }
  cairo_surface_destroy(surface);
  g_object_unref(icon);
  return pixels;
}

// The fixture server's icon and snapshot picture: colours no page uses.
constexpr std::uint32_t fixtureIconColour = 0x3465a4;
constexpr std::uint32_t fixturePictureColour = 0x4e9a06;

// The package index's summary of a package, and the owner of what it finds
// for a search.
std::string indexSummary(const std::string& name) { return "The index on " + name; }
constexpr const char* searchResultOwner = "fixture-owner";

std::string md5(const std::string& text) {
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), -1);
  std::string copy = hex;
  g_free(hex);
  return copy;
}

// The repository key: the URL without its extension, lower-cased.
std::string repositoryKey(const std::string& url) {
  std::string key = url;
  auto slash = key.rfind('/');
  if (auto dot = key.rfind('.'); dot != std::string::npos && dot > slash + 1) key.erase(dot);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// The query of a package-index request, decoded.
std::string queryText(const RecordedRequest& request) {
  std::string query = request.query;
  auto at = query.find("query=");
  if (at == std::string::npos) return "";
  query = query.substr(at + 6);
  query = query.substr(0, query.find('&'));
  std::replace(query.begin(), query.end(), '+', ' ');
  gchar* decoded = g_uri_unescape_string(query.c_str(), nullptr);
  std::string text = decoded ? decoded : "";
  g_free(decoded);
  return text;
}

// GTK's and GLib's warnings on standard error, and the layout check's
// reports on either stream, are faults; only these are known and allowed.
struct AllowedWarning {
  const char* text;
  const char* reason;
};
// None so far: every warning the program wrote was a fault of its own.
const std::vector<AllowedWarning> allowedWarnings = {};

}  // namespace

const char* runName(RunKind run) {
  switch (run) {
    case RunKind::offline: return "offline";
    case RunKind::dark: return "dark";
    case RunKind::withData: return "data";
  }
  return "?";
}

std::vector<Section> shippedSections() {
  json catalog = json::parse(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  std::vector<Section> sections;
  std::function<void(const json&)> add = [&](const json& list) {
    for (const auto& node : list) {
      Section section;
      section.title = node.value("title", "");
      section.updates = node.value("type", "") == "update-overview";
      for (const auto& content : node.value("content", json::array())) {
        Block block;
        block.title = content.value("title", "");
        const std::string type = content.value("type", "");
        // A list over a search has a needle; a row of snapshots may.
        block.kind = type == "text"                ? Block::Kind::text
                     : type == "snapshot-list"     ? Block::Kind::snapshots
                     : content.contains("needle") ? Block::Kind::search
                                                  : Block::Kind::urls;
        block.needle = content.value("needle", "");
        for (const auto& url : content.value("repositories", json::array())) block.urls.push_back(url);
        section.blocks.push_back(std::move(block));
      }
      sections.push_back(std::move(section));
      add(node.value("subsections", json::array()));
    }
  };
  add(catalog.at("sidebar"));
  return sections;
}

std::string repositoryName(const std::string& url) {
  std::string path = url;
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string last = path.substr(path.rfind('/') + 1);
  if (auto dot = last.rfind('.'); dot != std::string::npos && dot > 0) last.erase(dot);
  return last;
}

std::string repositoryOwner(const std::string& url) {
  std::string path = url.substr(0, url.rfind('/'));
  return path.substr(path.rfind('/') + 1);
}

std::string titleOfURLOnlyRecord(const std::string& url) { return capitalizedIfLowercase(repositoryName(url)); }

std::string slug(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(std::tolower(c));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string gitHubDescription(const std::string& url) { return "GitHub's words on " + repositoryName(url); }

std::vector<std::string> searchResultNames(const std::string& needle) {
  std::string stem = slug(needle);
  return {stem + "-one", stem + "-two", stem + "-three"};
}

std::vector<std::string> programEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
  return childEnvironment(changes, ownNetworkVariable);
}

std::string hexColour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
  return text;
}

std::uint32_t commonColour(const ScreenImage& shot, const PixelRect& rect) {
  std::map<std::uint32_t, int> counts;
  const PixelRect in = rect.intersected(shot.bounds());
  for (int y = in.y; y < in.bottom(); ++y) {
    for (int x = in.x; x < in.right(); ++x) ++counts[shot.at(x, y) & 0xffffff];
  }
  auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? 0 : most->first;
}

TextContrast textContrast(const ScreenImage& shot, const PixelRect& rect) {
  TextContrast found;
  found.ground = found.text = commonColour(shot, rect);
  const PixelRect in = rect.intersected(shot.bounds());
  for (int y = in.y; y < in.bottom(); ++y) {
    for (int x = in.x; x < in.right(); ++x) {
      const std::uint32_t pixel = shot.at(x, y) & 0xffffff;
      if (contrastRatio(pixel, found.ground) > contrastRatio(found.text, found.ground)) found.text = pixel;
    }
  }
  found.ratio = contrastRatio(found.text, found.ground);
  return found;
}

std::string TextContrast::description() const {
  std::ostringstream text;
  text << hexColour(this->text) << " on " << hexColour(ground) << ", " << ratio << ":1";
  return text.str();
}

double edgeChange(const ScreenImage& before, const ScreenImage& after, const PixelRect& rect) {
  int changed = 0, all = 0;
  for (int y = rect.y; y < rect.bottom(); ++y) {
    for (int x = rect.x; x < rect.right(); ++x) {
      bool edge = x < rect.x + 2 || x >= rect.right() - 2 || y < rect.y + 2 || y >= rect.bottom() - 2;
      if (!edge || !before.bounds().contains(PixelRect{x, y, 1, 1})) continue;
      std::uint32_t a = before.at(x, y), b = after.at(x, y);
      int most = 0;
      for (int shift : {0, 8, 16}) most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
      ++all;
      changed += most > 24;
    }
  }
  return all ? static_cast<double>(changed) / all : 0;
}

std::optional<PixelRect> blankRectangle(const ScreenImage& shot, const PixelRect& area, const std::vector<PixelRect>& texts,
                                        int minimumWidth, int minimumHeight) {
  const PixelRect in = area.intersected(shot.bounds());
  if (in.width < minimumWidth || in.height < minimumHeight) return std::nullopt;
  // The area's own ground: the colour along its inner edge, a few pixels in
  // from a border (a picture of one colour is ink on it, not ground).
  std::map<std::uint32_t, int> edge;
  for (int x = in.x + 4; x < in.right() - 4; ++x) {
    for (int y : {in.y + 4, in.bottom() - 5}) ++edge[shot.at(x, y) & 0xffffff];
  }
  for (int y = in.y + 4; y < in.bottom() - 4; ++y) {
    for (int x : {in.x + 4, in.right() - 5}) ++edge[shot.at(x, y) & 0xffffff];
  }
  const std::uint32_t ground =
      std::max_element(edge.begin(), edge.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  std::vector<PixelRect> inside;
  for (const auto& text : texts) {
    if (!text.intersected(in).empty()) inside.push_back(text);
  }
  auto ink = [&](int x, int y) {
    const std::uint32_t pixel = shot.at(x, y);
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((ground >> shift) & 0xff)) > 12) return true;
    }
    return false;
  };
  // For each column, how many clear pixels end at the row; a blank place
  // ends at a row where a run of columns wide enough is tall enough.
  std::vector<int> clearAbove(in.width, 0);
  for (int y = in.y; y < in.bottom(); ++y) {
    for (int x = in.x; x < in.right(); ++x) {
      bool spoken = false;
      for (const auto& text : inside) spoken |= text.contains(PixelRect{x, y, 1, 1});
      int& height = clearAbove[x - in.x];
      height = spoken || ink(x, y) ? 0 : height + 1;
    }
    int run = 0;
    for (int column = 0; column < in.width; ++column) {
      run = clearAbove[column] >= minimumHeight ? run + 1 : 0;
      if (run >= minimumWidth) return PixelRect{in.x + column - run + 1, y - minimumHeight + 1, run, minimumHeight};
    }
  }
  return std::nullopt;
}

// ---- Start-up

bool EndToEndUiTest::rerunInOwnNetwork(const std::vector<std::string>& extra) {
  // A /tmp of its own too: the X server's lock file holds a process id
  // of the namespace, which servers outside would take for a stale one.
  std::vector<std::string> sandbox{"--dev-bind", "/", "/"};
  for (auto& argument : privateTmpArguments()) sandbox.push_back(std::move(argument));
  sandbox.insert(sandbox.end(), {"--proc", "/proc", "--unshare-net", "--unshare-pid", "--die-with-parent"});
  sandbox.insert(sandbox.end(), extra.begin(), extra.end());
  return rerunCaseInSandbox(ownNetworkVariable, sandbox);
}

fs::path EndToEndUiTest::settingsFile() const {
  return fs::path(std::getenv("XDG_CONFIG_HOME")) / settingsDomain / (std::string(settingsDomain) + ".plist");
}

void EndToEndUiTest::writeSettings(const std::map<std::string, std::string>& settings) {
  std::ostringstream plist;
  plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : settings) plist << "  <key>" << key << "</key>\n  <string>" << value << "</string>\n";
  plist << "</dict>\n</plist>\n";
  fs::create_directories(settingsFile().parent_path());
  std::ofstream(settingsFile()) << plist.str();
}

void EndToEndUiTest::serveData() {
  server_.emplace();
  HttpFixtureServer& server = *server_;
  std::set<std::string> catalogURLs;
  for (const auto& section : sections_) {
    for (const auto& block : section.blocks) catalogURLs.insert(block.urls.begin(), block.urls.end());
  }
  // The catalog document: the shipped sections, with a picture for every
  // snapshot row's repositories.
  json catalog = json::parse(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  json pictures = json::object();
  json icons = json::object();
  for (const auto& section : sections_) {
    for (const auto& block : section.blocks) {
      for (const auto& url : block.urls) {
        if (block.kind == Block::Kind::snapshots) pictures[url] = server.url("/pictures/snapshot.png");
      }
      for (const auto& name : searchResultNames(block.needle)) {
        if (!block.needle.empty()) {
          icons[std::string("https://github.com/") + searchResultOwner + "/" + name] = server.url("/icons/icon.png");
        }
      }
    }
  }
  catalog["snapshot-images"] = pictures;
  server.route("/catalog.json", FixtureReply::json(catalog.dump()));
  for (const auto& url : catalogURLs) icons[url] = server.url("/icons/icon.png");
  server.route("/fallback-images.json", FixtureReply::json(icons.dump()));
  server.route("/icons/icon.png", FixtureReply::text(solidPNG(64, 64, 0x34 / 255.0, 0x65 / 255.0, 0xa4 / 255.0), 200,
                                                      "image/png"));
  server.route("/pictures/snapshot.png",
               FixtureReply::text(solidPNG(400, 240, 0x4e / 255.0, 0x9a / 255.0, 0x06 / 255.0), 200, "image/png"));

  // The package index: a catalog repository by its name, a search by its
  // three packages (and each of those by its name).
  std::map<std::string, std::string> owners;
  for (const auto& url : catalogURLs) owners[repositoryName(url)] = repositoryOwner(url);
  server.route("/api/search", [owners](const RecordedRequest& request) {
    const std::string query = queryText(request);
    json results = json::array();
    auto add = [&](const std::string& name, const std::string& owner) {
      results.push_back({{"packageId", owner + "/" + name},
                         {"packageName", name},
                         {"repositoryOwner", owner},
                         {"summary", indexSummary(name)}});
    };
    if (auto known = owners.find(query); known != owners.end()) {
      add(known->first, known->second);
    } else if (query.find('-') != std::string::npos && query.rfind("-one") + 4 != query.size() &&
               query.rfind("-two") + 4 != query.size() && query.rfind("-three") + 6 != query.size()) {
      // A needle with a dash of its own: searched like any other.
      for (const auto& name : searchResultNames(query)) add(name, searchResultOwner);
    } else if (query.size() > 4 && (query.ends_with("-one") || query.ends_with("-two") || query.ends_with("-three"))) {
      add(query, searchResultOwner);
    } else {
      for (const auto& name : searchResultNames(query)) add(name, searchResultOwner);
    }
    return FixtureReply::json(json{{"results", results}}.dump());
  });

  // GitHub and the catalog's per-repository documents: each catalog
  // repository depends on the two that follow it in the list.
  std::vector<std::string> all(catalogURLs.begin(), catalogURLs.end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& url = all[i];
    const auto reply = FixtureReply::json(json{{"id", i + 1},
                                               {"name", repositoryName(url)},
                                               {"owner", {{"login", repositoryOwner(url)}}},
                                               {"stargazers_count", fixtureStars},
                                               {"description", gitHubDescription(url)}}
                                              .dump());
    // GitHub takes owner and name in any case; the program asks with them
    // capitalised as it shows them.
    for (const auto& path : {"/repos/" + repositoryOwner(url) + "/" + repositoryName(url),
                             "/repos/" + capitalizedIfLowercase(repositoryOwner(url)) + "/" +
                                 capitalizedIfLowercase(repositoryName(url))}) {
      server.route(path, reply);
    }
    json document = {{"url", url},
                     {"org", repositoryOwner(url)},
                     {"name", repositoryName(url)},
                     {"default-branch", "main"},
                     {"branches", {"main"}},
                     {"tags", {"1.0.0", "1.1.0"}},
                     {"direct-deps", {all[(i + 1) % all.size()], all[(i + 2) % all.size()]}},
                     {"indirect-deps", json::array()},
                     {"consumers", json::array()},
                     {"same-vendor", json::array()}};
    server.route("/repo-info/" + md5(repositoryKey(url)) + ".json", FixtureReply::json(document.dump()));
  }

  writeSettings({{"GitHubEndpointURL", server.url("/")},
                 {"BrixAndMottEndpointURL", server.url("/api/search")},
                 {"CatalogInfoURL", server.url("/catalog.json")},
                 {"ImageFallbackURL", server.url("/fallback-images.json")},
                 {"RepoInfoURL", server.url("/repo-info/")}});
}

void EndToEndUiTest::launch(RunKind run) {
  run_ = run;
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  if (run == RunKind::dark) writeSettings({{"CatalogAppearance", "darkAqua"}});
  if (run == RunKind::withData) serveData();
  ASSERT_NO_FATAL_FAILURE(start());
}

void EndToEndUiTest::openDisplay() {
  ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
  screen_.emplace();
  input_.emplace();
  ASSERT_TRUE(screen_->isOpen() && input_->isOpen()) << "no X display with XTEST";
}

void EndToEndUiTest::start() {
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(connectAccessibility());
  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
}

void EndToEndUiTest::startSessionBus() {
  const fs::path socket = testHome() / "session-bus";
  busAddress_ = "unix:path=" + socket.string();
  // Services it starts (the accessibility bus) talk to it as their session bus.
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress_},
      programEnvironment({{"DBUS_SESSION_BUS_ADDRESS", busAddress_}}), testHome() / "bus.out", testHome() / "bus.err");
  ASSERT_TRUE(bus_->started()) << bus_->error();
  ASSERT_TRUE(spinMainLoopUntil([&] { return fs::exists(socket) || bus_->exited(); }, 10s) && !bus_->exited())
      << readFile(testHome() / "bus.err");
}

void EndToEndUiTest::startProgram() {
  const fs::path program = WENDARO_PROGRAM;
  programOut_ = testHome() / "wendaro.out";
  programErr_ = testHome() / "wendaro.err";
  // These changes aside, the program gets the test's environment, and with
  // it the settings of an instrumented run (scripts/sanitize's sanitizer
  // options and how GTK sets up GL).
  std::map<std::string, std::optional<std::string>> environment{{"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                                                                 {"GDK_BACKEND", "x11"},
                                                                 // As a user's session has it: no in-memory settings.
                                                                 {"GSETTINGS_BACKEND", std::nullopt},
                                                                 // Loose layout is reported.
                                                                 {"LOGLEVEL_LAYOUT", "warn"}};
  for (const auto& [name, value] : programEnvironment_) environment[name] = value;
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}, programEnvironment(environment),
                                            programOut_, programErr_);
  ASSERT_TRUE(program_->started()) << program_->error();
}

bool EndToEndUiTest::programMapsWebEngine() const {
  return readFile("/proc/" + std::to_string(program_->pid()) + "/maps").find("libwebkitgtk-6.0") != std::string::npos;
}

std::vector<std::string> EndToEndUiTest::webEngineHelpers() const {
  std::vector<std::string> helpers;
  for (const auto& name : descendantProcessNames(program_->pid())) {
    if (name.starts_with("WebKit") || name == "bwrap" || name.starts_with("xdg-dbus-proxy")) helpers.push_back(name);
  }
  return helpers;
}

void EndToEndUiTest::connectAccessibility() {
  accessibility_ = std::make_unique<AccessibilityBus>(busAddress_);
  ASSERT_TRUE(accessibility_->connected()) << accessibility_->error();
}

bool EndToEndUiTest::readApplicationTree() {
  if (application_.empty()) application_ = accessibility_->applicationOf(program_->pid()).value_or("");
  return !application_.empty() && readTree();
}

void EndToEndUiTest::waitForLaunch() {
  // The program registers with the accessibility bus once its window is up.
  ASSERT_TRUE(spinMainLoopUntil(
      [&] {
        if (program_->exited()) return true;
        if (!readApplicationTree() || mainFrame() < 0 || sidebar() < 0) return false;
        // Every section in the sidebar.
        for (const auto& section : sections_) {
          if (tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, section.title)) < 0) return false;
        }
        return screen_->windowTitled("Wendaro").has_value();
      },
      60s))
      << "the main window with the catalog's sections:\n" << tree_.dump() << readFile(programErr_);
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  // Where the window's coordinates start: the same twice running, as the
  // bus can report the frame's extents a moment before or after the X
  // window takes its size. Each screenshot reads it again.
  std::optional<std::pair<int, int>> origin, last;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    last = origin;
    origin = readApplicationTree() && mainFrame() >= 0 ? windowOrigin(mainFrame()) : std::nullopt;
    return origin && origin == last;
  }, 30s)) << "the main window's place on the screen";
  mainOrigin_ = *origin;
  focusMainWindow();
  shoot("launch");
  checkReadable("launch", {{ATSPI_ROLE_ENTRY, "Search"},
                           {ATSPI_ROLE_PUSH_BUTTON, "Main Menu"},
                           {ATSPI_ROLE_TREE_ITEM, sections_.front().title},
                           {ATSPI_ROLE_TREE_ITEM, sections_.back().title}});
}

// ---- The tree and the screen

int EndToEndUiTest::pagePane() const {
  if (int back = backButton(); back >= 0) return tree_.nodes[back].parent;
  // The back button is out of the tree while hidden (on the first page):
  // the pane is then the parent of the outermost scrolled pane beside
  // the sidebar, the page.
  int side = sidebar();
  for (int pane : tree_.find(mainFrame(), hasRole(ATSPI_ROLE_SCROLL_PANE))) {
    if (side < 0 || !tree_.isInside(pane, side)) return tree_.nodes[pane].parent;
  }
  return -1;
}

int EndToEndUiTest::pageHolding(int node) const {
  int pane = pagePane();
  if (node < 0 || pane < 0) return -1;
  for (int child : tree_.nodes[pane].children) {
    if (tree_.isInside(node, child)) return child;
  }
  return -1;
}

int EndToEndUiTest::pageShowing(const std::string& text) const {
  for (int label : tree_.find(pagePane(), hasRoleAndName(ATSPI_ROLE_LABEL, text))) {
    if (int page = pageHolding(label); page >= 0) return page;
  }
  return -1;
}

int EndToEndUiTest::bannerTitle(const std::string& name) const {
  for (int label : tree_.find(pagePane(), hasRoleAndName(ATSPI_ROLE_LABEL, name))) {
    if (tree_.ancestor(label, hasRole(ATSPI_ROLE_LIST_ITEM)) < 0) return label;
  }
  return -1;
}

std::optional<PixelRect> EndToEndUiTest::settledPlace(const std::function<int()>& find, std::chrono::milliseconds within,
                                                      const std::string& what) {
  std::optional<PixelRect> place, last;
  const bool settled = spinMainLoopUntil([&] {
    if (!readTree()) return false;
    const int pane = pagePane();
    const auto& children = pane >= 0 ? tree_.nodes[pane].children : std::vector<int>{};
    // The pane's pages, the back button aside.
    const auto pages = std::count_if(children.begin(), children.end(),
                                     [&](int child) { return tree_.nodes[child].role != ATSPI_ROLE_PUSH_BUTTON; });
    const int node = pages == 1 ? find() : -1;
    last = std::exchange(place, node >= 0 ? extentsOf(node) : std::nullopt);
    return place && last && *place == *last;
  }, within);
  EXPECT_TRUE(settled) << what << " did not settle:\n" << tree_.dump(pagePane());
  return settled ? place : std::nullopt;
}

std::optional<PixelRect> EndToEndUiTest::settledCellTitle(const std::string& name, std::chrono::milliseconds within) {
  return settledPlace([&] {
    if (backButton() >= 0) return -1;
    const int cell = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_LIST_ITEM, name));
    return cell >= 0 ? tree_.first(cell, hasRoleAndName(ATSPI_ROLE_LABEL, name)) : -1;
  }, within, "the cell of " + name);
}

std::vector<std::optional<PixelRect>> EndToEndUiTest::extentsOf(const std::vector<int>& nodes) {
  std::vector<std::string> paths;
  for (int node : nodes) {
    paths.push_back(node >= 0 && node < static_cast<int>(tree_.nodes.size()) ? tree_.nodes[node].path : "");
  }
  return accessibility_->extents(application_, paths);
}

bool EndToEndUiTest::hasStateNow(int node, AtspiStateType state) {
  auto states = accessibility_->states(application_, {tree_.nodes[node].path});
  return states[0] && ((*states[0] >> state) & 1);
}

int EndToEndUiTest::focusedIn(int frame) {
  auto candidates = tree_.find(frame, [](const Accessible& node) { return node.has(ATSPI_STATE_FOCUSABLE); });
  std::vector<std::string> paths;
  for (int node : candidates) paths.push_back(tree_.nodes[node].path);
  auto states = accessibility_->states(application_, paths);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (states[i] && ((*states[i] >> ATSPI_STATE_FOCUSED) & 1)) return candidates[i];
  }
  return -1;
}

int EndToEndUiTest::pressUntilFocused(const std::string& key, GdkModifierType modifiers,
                                      const AccessibleTree::Predicate& matches, int presses,
                                      std::vector<std::string>& stops) {
  int focused = focusedNode();
  for (int i = 0; i <= presses; ++i) {
    if (focused >= 0 && matches(tree_.nodes[focused])) return focused;
    if (i == presses) break;
    const std::string before = focused >= 0 ? tree_.nodes[focused].path : "";
    if (!input_->key(key, modifiers)) return -1;
    spinMainLoopUntil([&] {
      focused = focusedNode();
      return focused >= 0 && tree_.nodes[focused].path != before;
    }, 3s);
    stops.push_back(focused >= 0 ? tree_.describe(focused) : "(nothing)");
  }
  return -1;
}

int EndToEndUiTest::tabIntoStrip() {
  std::vector<std::string> stops;
  const int cell = pressUntilFocused("Tab", GdkModifierType(0), hasRole(ATSPI_ROLE_LIST_ITEM), 20, stops);
  if (cell < 0) ADD_FAILURE() << "Tab reaches a cell of a strip:\n" << joined(stops);
  return cell;
}

std::optional<std::pair<int, int>> EndToEndUiTest::windowOrigin(int frame) {
  auto window = screen_->windowTitled(tree_.nodes[frame].name);
  auto extents = extentsOf(frame);
  if (!window || !extents) return std::nullopt;
  return std::make_pair(window->frame.x + (window->frame.width - extents->width) / 2,
                        window->frame.y + (window->frame.height - extents->height) / 2);
}

bool EndToEndUiTest::windowActive(const std::string& title) {
  return spinMainLoopUntil([&] {
    if (!readTree()) return false;
    const int frame = frameTitled(title);
    return frame >= 0 && hasStateNow(frame, ATSPI_STATE_ACTIVE);
  }, 10s);
}

bool EndToEndUiTest::giveKeyboardTo(const std::string& title) {
  auto window = screen_->windowTitled(title);
  if (!window) return false;
  input_->focusWindow(window->id);
  return windowActive(title);
}

ScreenImage& EndToEndUiTest::shoot(const std::string& step) {
  // The window's place as it is now, for the checks of this screenshot.
  if (const int frame = mainFrame(); frame >= 0) {
    if (auto origin = windowOrigin(frame)) mainOrigin_ = *origin;
  }
  shot_ = screen_->capture();
  const fs::path file = fs::path(WENDARO_ARTIFACTS_DIR) / ("e2e-" + filesName() + "-" + step + ".png");
  EXPECT_TRUE(shot_.savePNG(file)) << file;
  return shot_;
}

void EndToEndUiTest::expectNoBlankArea(const std::string& what, const PixelRect& area) {
  auto textRole = [](AtspiRole role) {
    // A status region reads as its state over the whole area it covers.
    return role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_HEADING ||
           role == ATSPI_ROLE_PARAGRAPH || role == ATSPI_ROLE_STATIC || role == ATSPI_ROLE_LINK ||
           role == ATSPI_ROLE_STATUS_BAR;
  };
  // The caller's tree stays as it was: its nodes are indexes into it.
  const AccessibleTree callers = tree_;
  std::optional<PixelRect> blank;
  const bool filled = spinMainLoopUntil([&] {
    if (!readTree()) return false;
    std::vector<int> texts;
    for (int node : tree_.find(mainFrame(), [&](const Accessible& node) { return textRole(node.role) && !node.name.empty(); })) {
      if (tree_.showing(node)) texts.push_back(node);
    }
    std::vector<PixelRect> spoken;
    for (const auto& rect : extentsOf(texts)) {
      if (rect) spoken.push_back(onScreen(*rect));
    }
    shot_ = screen_->capture();
    blank = blankRectangle(shot_, onScreen(area), spoken, 201, 101);
    return !blank;
  }, 10s);
  if (!filled) {
    shoot("blank-" + slug(what));
    ADD_FAILURE() << what << " at " << area.description() << " is blank at "
                  << (blank ? blank->description() : std::string("?")) << " (on the screen): no ink and no text there";
  }
  tree_ = callers;
}

void EndToEndUiTest::TearDown() {
  if (!program_) return;
  for (const auto& [stream, suffix] : {std::pair{programOut_, ".out"}, std::pair{programErr_, ".err"}}) {
    std::error_code ignored;
    fs::copy_file(stream, fs::path(WENDARO_ARTIFACTS_DIR) / ("e2e-" + filesName() + "-wendaro" + suffix),
                  fs::copy_options::overwrite_existing, ignored);
  }
}

// ---- Steps

void EndToEndUiTest::checkReadable(const std::string& step, int frame, const std::vector<Control>& controls) {
  SCOPED_TRACE("readable: " + step);
  ASSERT_GE(frame, 0);
  for (const Control& control : controls) {
    const int found = tree_.first(frame, hasRoleAndName(control.role, control.name));
    gchar* role = atspi_role_get_name(control.role);
    EXPECT_GE(found, 0) << "a " << role << " named \"" << control.name << "\"";
    g_free(role);
    if (found >= 0) {
      EXPECT_TRUE(tree_.nodes[found].has(ATSPI_STATE_VISIBLE)) << tree_.describe(found) << " is visible";
    }
  }
  std::string faults;
  std::map<std::string, int> counts;
  for (int node : tree_.unnamed(frame)) {
    ++counts[tree_.describe(node)];
    faults += "  " + tree_.describe(node) + " in " + tree_.describe(tree_.nodes[node].parent) + "\n";
  }
  std::string summary;
  for (const auto& [what, count] : counts) summary += "  " + std::to_string(count) + " x " + what + "\n";
  EXPECT_TRUE(faults.empty()) << "visible objects without a name a person understands:\n" << summary << faults;
  // Whatever is reported visible shows on the screen: it has a size, lies
  // in the window (or in a scrolled pane), no scrolled pane it is in is
  // squeezed to nothing, and a row or item lies in the pane that scrolls
  // its list. A page's pane may hold more than it shows: a reader scrolls
  // it, as a person does.
  std::vector<int> shown = tree_.find(frame, [](const Accessible& node) {
    return node.has(ATSPI_STATE_VISIBLE) && needsName(node.role);
  });
  std::vector<int> asked = shown;
  std::map<int, std::size_t> at;
  auto ask = [&](int node) {
    if (at.emplace(node, asked.size()).second) asked.push_back(node);
  };
  ask(frame);
  auto isItem = [&](int node) {
    AtspiRole role = tree_.nodes[node].role;
    return role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TREE_ITEM || role == ATSPI_ROLE_TABLE_ROW;
  };
  // The node's item (itself or its nearest item ancestor) and the pane
  // that scrolls it; -1 when none.
  auto itemPane = [&](int node) -> std::pair<int, int> {
    int item = isItem(node) ? node : tree_.ancestor(node, [&](const Accessible& n) {
      return n.role == ATSPI_ROLE_LIST_ITEM || n.role == ATSPI_ROLE_TREE_ITEM || n.role == ATSPI_ROLE_TABLE_ROW;
    });
    if (item < 0) return {-1, -1};
    return {item, tree_.ancestor(item, hasRole(ATSPI_ROLE_SCROLL_PANE))};
  };
  for (int node : shown) {
    for (int up = tree_.nodes[node].parent; up >= 0 && up != frame; up = tree_.nodes[up].parent) {
      if (tree_.nodes[up].role == ATSPI_ROLE_SCROLL_PANE) ask(up);
    }
    auto [item, pane] = itemPane(node);
    if (item >= 0 && pane >= 0) ask(item);
  }
  auto rects = extentsOf(asked);
  const auto window = rects[at[frame]];
  ASSERT_TRUE(window);
  std::string offScreen;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int node = shown[i];
    if (!rects[i]) continue;  // gone since the read
    // Outside a scrolled pane, in the window.
    PixelRect visible = tree_.ancestor(node, hasRole(ATSPI_ROLE_SCROLL_PANE)) >= 0
                            ? *rects[i]
                            : rects[i]->intersected(PixelRect{0, 0, window->width, window->height});
    for (int up = tree_.nodes[node].parent; up >= 0 && up != frame; up = tree_.nodes[up].parent) {
      if (tree_.nodes[up].role == ATSPI_ROLE_SCROLL_PANE && rects[at[up]] &&
          (rects[at[up]]->width <= 0 || rects[at[up]]->height <= 0)) {
        visible = PixelRect{};
      }
    }
    if (auto [item, pane] = itemPane(node); item >= 0 && pane >= 0 && rects[at[item]] && rects[at[pane]] &&
                                             rects[at[item]]->intersected(*rects[at[pane]]).width <= 0) {
      visible = PixelRect{};
    }
    if (visible.width <= 0 || visible.height <= 0) {
      offScreen += "  " + tree_.describe(node) + " at " + rects[i]->description() + " in " +
                   tree_.describe(tree_.nodes[node].parent) + "\n";
    }
  }
  EXPECT_TRUE(offScreen.empty()) << "reported visible but not on the screen:\n" << offScreen;
}

std::vector<ListBlockPlace> EndToEndUiTest::listBlocks(const Section& section, int page) {
  std::vector<ListBlockPlace> places;
  // The page's strips and rows, in the order of its blocks.
  std::vector<int> lists = tree_.find(page, hasRole(ATSPI_ROLE_LIST));
  std::size_t next = 0;
  for (const auto& block : section.blocks) {
    if (!block.isList()) continue;
    ListBlockPlace place;
    place.block = &block;
    if (next < lists.size()) {
      place = placeOfList(block, lists[next++]);
      if (block.showsTitle()) {
        // The nearest label of the title above the strip.
        for (int above = tree_.nodes[place.list].parent; above >= 0 && above != page && place.title < 0;
             above = tree_.nodes[above].parent) {
          place.title = tree_.first(above, hasRoleAndName(ATSPI_ROLE_LABEL, block.title));
        }
      }
    }
    places.push_back(place);
  }
  return places;
}

bool EndToEndUiTest::pageReady(const Section& section, int page) {
  if (page < 0) return false;
  for (const auto& block : section.blocks) {
    if (block.kind == Block::Kind::text && !block.title.empty() &&
        tree_.first(page, hasRoleAndName(ATSPI_ROLE_LABEL, block.title)) < 0) {
      return false;
    }
  }
  bool named = false;  // a cell shows a name the package index gave
  bool urlLists = false;
  const auto places = listBlocks(section, page);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto& place = places[i];
    // The blocks further down are made once the page comes near them: the
    // page is ready with those it has made, in order, from the first.
    if (place.list < 0 && i > 0) break;
    if (place.list < 0 || place.viewport < 0 || (place.block->showsTitle() && place.title < 0)) return false;
    // Every cell titled as the run expects.
    auto expected = expectedCellNames(*place.block);
    if (!expected.empty() && place.cells.empty()) return false;
    for (int cell : place.cells) {
      const std::string title = cellTitle(cell);
      if (!titleFitsAnywhere(*place.block, title)) return false;
      named |= tree_.first(cell, hasRoleAndName(ATSPI_ROLE_LABEL, indexSummary(title))) >= 0;
    }
    urlLists |= !place.block->urls.empty();
  }
  // With data the index names the repositories as they come in.
  return run_ != RunKind::withData || !urlLists || named;
}

void EndToEndUiTest::visitSection(const Section& section) {
  SCOPED_TRACE(section.title);
  ASSERT_TRUE(readTree());
  int row = tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, section.title));
  ASSERT_GE(row, 0) << tree_.dump(sidebar());
  auto rowRect = extentsOf(row);
  ASSERT_TRUE(rowRect);
  clickOnScreen(onScreen(*rowRect));

  if (section.updates) {
    // The updates page: the table of tracked folders under its title row.
    int title = -1;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      int row = tree_.first(pagePane(), hasRole(ATSPI_ROLE_TABLE_ROW));
      title = row < 0 ? -1 : tree_.first(row, hasRole(ATSPI_ROLE_LABEL));
      return title >= 0;
    }, 20s)) << tree_.dump(pagePane());
    auto titleRect = extentsOf(title);
    ASSERT_TRUE(titleRect);
    EXPECT_TRUE(spinMainLoopUntil([&] {
      shoot("section-" + slug(section.title));
      return drawn(onScreen(*titleRect));
    })) << "the updates page's title row \"" << tree_.nodes[title].name << "\" is drawn at "
        << titleRect->description();
    checkReadable("section-" + slug(section.title));
    return;
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(section, pageShowing(section.title)); }, 20s))
      << "the page with every block and cell the catalog gives it:\n"
      << tree_.dump(pagePane());
  checkReadable("section-" + slug(section.title), {{ATSPI_ROLE_LABEL, section.title}});
  // The first section's page shows before the catalog document has come,
  // with the pictures of the shipped catalog (none).
  checkBlocks(section, "section-" + slug(section.title),
              &section != &sections_.front() ? Blocks::withPictures : Blocks::noPictures);
}

// Scrolls the page down block by block: each list block wholly in view,
// its title drawn and its cells drawn where their titles are.
void EndToEndUiTest::checkBlocks(const Section& section, const std::string& step, Blocks which) {
  int page = pageShowing(section.title);
  auto pageView = extentsOf(page);
  ASSERT_TRUE(pageView);
  const std::size_t count = listBlocks(section, page).size();
  int shots = 0;
  bool moved = true;  // since the last screenshot
  bool checked = false;
  for (std::size_t index = 0; index < count; ++index) {
    // The block, once made: those further down are made as the page
    // comes near them.
    ListBlockPlace place;
    auto made = [&] {
      if (!readTree()) return false;
      page = pageShowing(section.title);
      place = listBlocks(section, page).at(index);
      return place.list >= 0;
    };
    for (int round = 0; round < 40 && !made(); ++round) {
      scrollPageBy(*pageView, 3);
      moved = true;
      if (spinMainLoopUntil(made, 3s)) break;
    }
    ASSERT_GE(place.list, 0) << "list block " << index << " is made as the page scrolls to it:\n" << tree_.dump(page);
    if (which == Blocks::picturesAlone && place.block->kind != Block::Kind::snapshots) continue;
    checked = true;
    SCOPED_TRACE(place.block->title.empty() ? std::string("untitled block") : place.block->title);
    // The block: its title and its strip.
    auto blockRect = [&]() -> std::optional<PixelRect> {
      auto rects = extentsOf({place.viewport, place.title < 0 ? place.viewport : place.title});
      if (!rects[0] || !rects[1]) return std::nullopt;
      int top = std::min(rects[0]->y, rects[1]->y);
      return PixelRect{rects[0]->x, top, rects[0]->width, rects[0]->bottom() - top};
    };
    auto rect = blockRect();
    ASSERT_TRUE(rect);
    // A notch scrolls a distance of the toolkit's choosing: the first one
    // measures it.
    double perNotch = 0;
    for (int round = 0; round < 12 && !pageView->contains(*rect); ++round) {
      // Down to bring its bottom in, or up for its top; a block taller than
      // the page shows its top.
      int distance = rect->height <= pageView->height && rect->bottom() > pageView->bottom()
                         ? rect->bottom() - pageView->bottom()
                         : rect->y - pageView->y;
      if (distance == 0) break;
      int notches = perNotch > 0 ? std::max(1, static_cast<int>(std::abs(distance) / perNotch)) : 1;
      scrollPageBy(*pageView, distance > 0 ? notches : -notches);
      const PixelRect before = *rect;
      // Settled: moved, and the same on two reads in a row.
      std::optional<PixelRect> last;
      spinMainLoopUntil([&] {
        rect = blockRect();
        bool settled = rect && last && *rect == *last && !(*rect == before);
        last = rect;
        return !rect || settled;
      }, 3s);
      ASSERT_TRUE(rect);
      if (*rect == before) break;  // the page's end
      moved = true;
      perNotch = std::abs(rect->y - before.y) / static_cast<double>(notches);
    }
    EXPECT_TRUE(pageView->contains(*rect) || (rect->height > pageView->height && rect->y == pageView->y))
        << "the block " << rect->description() << " scrolls into the page " << pageView->description();
    if (moved) shoot(step + (shots++ ? "-" + std::to_string(shots) : ""));
    moved = false;
    checkBlock(place, *pageView, which != Blocks::noPictures);
  }
  if (!checked) shoot(step);
}

void EndToEndUiTest::scrollPageBy(const PixelRect& pageView, int notches) {
  // Over the page's leading margin, where no strip is.
  input_->moveToScreenPoint(onScreen(pageView).x + 16, onScreen(pageView).centreY());
  for (int i = 0; i < std::abs(notches); ++i) input_->wheel(notches > 0 ? 5 : 4);
}

void EndToEndUiTest::checkBlock(const ListBlockPlace& place, const PixelRect& pageView, bool picturesExpected) {
  const Block& block = *place.block;
  std::vector<int> nodes{place.viewport};
  if (place.title >= 0) nodes.push_back(place.title);
  // Each cell: its title label, and the square of its icon.
  std::vector<int> cellTitles, cellIcons, cellSummaries;
  for (int cell : place.cells) {
    cellTitles.push_back(tree_.first(cell, hasRole(ATSPI_ROLE_LABEL)));
    cellSummaries.push_back(run_ == RunKind::withData
                                ? tree_.first(cell, hasRoleAndName(ATSPI_ROLE_LABEL, indexSummary(cellTitle(cell))))
                                : -1);
  }
  std::vector<int> asked = nodes;
  for (std::size_t i = 0; i < place.cells.size(); ++i) {
    asked.push_back(place.cells[i]);
    asked.push_back(cellTitles[i] >= 0 ? cellTitles[i] : place.cells[i]);
    asked.push_back(cellSummaries[i] >= 0 ? cellSummaries[i] : place.cells[i]);
  }
  // Every unnamed part of the cells, for the icon.
  std::vector<std::vector<int>> parts;
  for (int cell : place.cells) {
    parts.push_back(tree_.find(cell, [](const Accessible& node) { return node.name.empty(); }));
    asked.insert(asked.end(), parts.back().begin(), parts.back().end());
  }
  auto rects = extentsOf(asked);
  for (const auto& r : rects) ASSERT_TRUE(r) << "a part of the block went away";
  const PixelRect strip = rects[0]->intersected(pageView);
  const auto expected = expectedCellNames(block);
  std::vector<std::string> urlTitles;
  for (const auto& url : block.urls) urlTitles.push_back(titleOfURLOnlyRecord(url));
  if (place.title >= 0) {
    EXPECT_TRUE(drawn(onScreen(*rects[1]))) << "the block's title \"" << block.title << "\" is drawn at "
                                            << rects[1]->description();
  }
  std::size_t at = nodes.size();
  int shown = 0;  // cells whose titles are in view
  const auto reference = run_ == RunKind::withData ? std::vector<std::uint32_t>() : packageIcon(64);
  for (std::size_t i = 0; i < place.cells.size(); ++i, at += 3) {
    const PixelRect cell = *rects[at], title = *rects[at + 1], summary = *rects[at + 2];
    const std::string name = cellTitle(place.cells[i]);
    if (!strip.contains(title)) continue;  // scrolled out of the strip
    ++shown;
    EXPECT_GE(cellTitles[i], 0) << "the cell " << name << " has its title as a label";
    EXPECT_TRUE(drawn(onScreen(title))) << "the cell " << name << " is drawn where its title is, "
                                        << title.description() << " in the strip " << strip.description();
    // Named by the index for sure: a name the URL's title would spell
    // otherwise. Such a cell shows the index's summary too.
    const bool namedByIndex = std::find(expected.begin(), expected.end(), name) != expected.end() &&
                              std::find(urlTitles.begin(), urlTitles.end(), name) == urlTitles.end();
    if (run_ == RunKind::withData && block.kind != Block::Kind::snapshots) {
      if (namedByIndex) {
        EXPECT_GE(cellSummaries[i], 0) << name << ": the index's summary";
      }
      if (cellSummaries[i] >= 0 && strip.contains(summary)) {
        EXPECT_TRUE(drawn(onScreen(summary))) << name << "'s summary is drawn at " << summary.description();
      }
    }
    // The icon: the square part left of the title.
    std::optional<PixelRect> icon;
    std::size_t partsAt = nodes.size() + 3 * place.cells.size();
    for (std::size_t j = 0; j < i; ++j) partsAt += parts[j].size();
    for (std::size_t p = 0; p < parts[i].size(); ++p) {
      const PixelRect& part = *rects[partsAt + p];
      if (part.width == part.height && part.width >= 32 && part.right() <= title.x && part.y <= title.y &&
          part.bottom() > title.y) {
        icon = part;
      }
    }
    if (!icon) {
      ADD_FAILURE() << "no icon beside the title of " << name;
      continue;
    }
    const PixelRect iconOnScreen = onScreen(*icon);
    if (!strip.contains(*icon)) continue;
    if (run_ == RunKind::withData) {
      EXPECT_GT(shot_.shareOf(iconOnScreen, fixtureIconColour), 0.5) << name << " shows the icon the catalog names";
    } else {
      // The package picture over the cell's background (a corner of the cell).
      const std::uint32_t background = shot_.at(onScreen(cell).right() - 3, onScreen(cell).y + 3);
      const auto& picture = icon->width == 64 ? reference : packageIcon(icon->width);
      EXPECT_LT(shot_.meanDifference(iconOnScreen, picture, background), 24.0)
          << name << " shows the package picture at " << icon->description();
    }
    // The catalog names pictures for its own repositories, not for what a
    // search finds.
    if (run_ == RunKind::withData && block.kind == Block::Kind::snapshots && picturesExpected && !block.urls.empty()) {
      // The picture above the cell's title row.
      PixelRect above{cell.x, cell.y, cell.width, icon->y - cell.y};
      EXPECT_GT(shot_.shareOf(onScreen(above), fixturePictureColour), 0.2)
          << name << " shows its snapshot picture above its title row";
    }
  }
  // The strip, as far as it shows, and each snapshot card in it say what
  // they hold: a text of why there are no cells, else cells and pictures
  // (the room a short list leaves beside and below its cells is no blank).
  const std::string what = block.title.empty() ? std::string("a row of snapshots") : "the block " + block.title;
  std::optional<PixelRect> held;
  for (std::size_t i = 0; i < place.cells.size(); ++i) {
    const PixelRect cell = rects[nodes.size() + 3 * i]->intersected(strip);
    if (cell.empty()) continue;
    if (!held) {
      held = cell;
      continue;
    }
    const int left = std::min(held->x, cell.x), top = std::min(held->y, cell.y);
    held = PixelRect{left, top, std::max(held->right(), cell.right()) - left, std::max(held->bottom(), cell.bottom()) - top};
  }
  expectNoBlankArea(what, held.value_or(strip));
  if (block.kind == Block::Kind::snapshots) {
    for (std::size_t i = 0; i < place.cells.size(); ++i) {
      const PixelRect card = rects[nodes.size() + 3 * i]->intersected(pageView);
      if (card.width * 2 > rects[nodes.size() + 3 * i]->width) expectNoBlankArea("the snapshot card " + cellTitle(place.cells[i]), card);
    }
  }
  if (expected.empty()) {
    EXPECT_TRUE(place.cells.empty()) << "the block shows no cell";
    return;
  }
  if (shown == 0) {
    ADD_FAILURE() << "no cell of the block shows in its strip " << strip.description();
    return;
  }
  // The cells in the list's order, column by column from the top (a
  // column of fewer cells may centre them).
  std::map<int, std::vector<std::pair<int, std::size_t>>> columns;  // x: (y, cell)
  for (std::size_t i = 0; i < place.cells.size(); ++i) {
    const PixelRect& cell = *rects[nodes.size() + 3 * i];
    auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return std::abs(c.first - cell.x) <= 8; });
    if (column == columns.end()) column = columns.emplace(cell.x, std::vector<std::pair<int, std::size_t>>{}).first;
    column->second.emplace_back(cell.y, i);
  }
  std::size_t perColumn = 0;
  for (auto& [x, cells] : columns) {
    std::sort(cells.begin(), cells.end());
    perColumn = std::max(perColumn, cells.size());
  }
  std::size_t columnIndex = 0;
  for (const auto& [x, cells] : columns) {
    for (std::size_t row = 0; row < cells.size(); ++row) {
      const std::size_t index = columnIndex * perColumn + row;
      const std::string name = cellTitle(place.cells[cells[row].second]);
      EXPECT_TRUE(titleFits(block, index, name))
          << "the cell " << name << " in column " << columnIndex << ", row " << row << " shows repository " << index
          << " of the list";
    }
    ++columnIndex;
  }
}

::testing::AssertionResult EndToEndUiTest::updatesRowReads(const std::string& description, std::optional<PixelRect>* rect) {
  std::string title;
  for (const auto& section : sections_) {
    if (section.updates) title = section.title;
  }
  std::string heard = "(no row)";
  const bool reads = spinMainLoopUntil([&] {
    if (!readTree()) return false;
    const int row = tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_TREE_ITEM, title));
    if (row < 0) return false;
    const auto controls = tree_.find(row, [](const Accessible& node) {
      return node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_TOGGLE_BUTTON || node.has(ATSPI_STATE_FOCUSABLE);
    });
    heard = tree_.describe(row) + ", described \"" + tree_.nodes[row].description + "\"";
    for (int control : controls) heard += ", holding " + tree_.describe(control);
    if (rect) *rect = extentsOf(row);
    return tree_.nodes[row].description == description && controls.empty();
  }, 20s);
  if (reads) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the updates row reads \"" << title << "\", described \"" << description
                                       << "\"; a reader hears " << heard;
}

void EndToEndUiTest::expectTextsReadable(int holder, const std::string& step) {
  std::vector<int> labels;
  for (int label : tree_.find(holder, hasRole(ATSPI_ROLE_LABEL))) {
    if (tree_.showing(label) && !tree_.nodes[label].name.empty()) labels.push_back(label);
  }
  ASSERT_FALSE(labels.empty()) << tree_.dump(holder);
  const auto rects = extentsOf(labels);
  shoot(step);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ASSERT_TRUE(rects[i]) << tree_.describe(labels[i]);
    const TextContrast contrast = textContrast(shot_, onScreen(*rects[i]));
    std::cout << step << ": " << tree_.describe(labels[i]) << " " << contrast.description() << "\n";
    EXPECT_GE(contrast.ratio, 4.5) << tree_.describe(labels[i]) << " at " << onScreen(*rects[i]).description() << ": "
                                   << contrast.description();
  }
}

void EndToEndUiTest::search(const std::string& text) {
  SCOPED_TRACE("search");
  ASSERT_TRUE(readTree());
  int field = tree_.first(sidebar(), hasRole(ATSPI_ROLE_ENTRY));
  auto rect = extentsOf(field);
  ASSERT_TRUE(rect);
  focusMainWindow();
  clickOnScreen(onScreen(*rect));
  ASSERT_TRUE(input_->type(text));
  ASSERT_TRUE(input_->key("Return"));
  const std::string title = "Results for \u201C" + text + "\u201D";
  Section results;
  results.title = title;
  results.blocks.emplace_back();
  results.blocks[0].kind = Block::Kind::search;
  results.blocks[0].needle = text;
  int page = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    page = pageShowing(title);
    if (page < 0) return false;
    auto lists = tree_.find(page, hasRole(ATSPI_ROLE_LIST));
    if (lists.empty()) return false;
    auto expected = expectedCellNames(results.blocks[0]);
    return expected.empty() || !tree_.find(lists[0], hasRole(ATSPI_ROLE_LIST_ITEM)).empty();
  }, 20s)) << tree_.dump(pagePane());
  auto titleRect = extentsOf(tree_.first(page, hasRoleAndName(ATSPI_ROLE_LABEL, title)));
  ASSERT_TRUE(titleRect);
  shoot("search");
  EXPECT_TRUE(drawn(onScreen(*titleRect))) << "the results' title is drawn at " << titleRect->description();
  if (run_ == RunKind::withData) {
    auto pageView = extentsOf(page);
    ASSERT_TRUE(pageView);
    auto lists = tree_.find(page, hasRole(ATSPI_ROLE_LIST));
    ListBlockPlace place = placeOfList(results.blocks[0], lists[0]);
    checkBlock(place, *pageView);
  }
  // The results, or the text of why there are none (the list takes the
  // page's height: its cells when it has them).
  ASSERT_TRUE(readTree());
  page = pageShowing(title);
  auto lists = tree_.find(page, hasRole(ATSPI_ROLE_LIST));
  ASSERT_FALSE(lists.empty());
  std::vector<int> held = tree_.find(lists[0], hasRole(ATSPI_ROLE_LIST_ITEM));
  if (held.empty()) held.push_back(lists[0]);
  std::optional<PixelRect> shown;
  for (const auto& rect : extentsOf(held)) {
    if (!rect) continue;
    if (!shown) {
      shown = rect;
      continue;
    }
    const int left = std::min(shown->x, rect->x), top = std::min(shown->y, rect->y);
    shown = PixelRect{left, top, std::max(shown->right(), rect->right()) - left, std::max(shown->bottom(), rect->bottom()) - top};
  }
  ASSERT_TRUE(shown);
  expectNoBlankArea("the shown of " + text, *shown);
}


ListBlockPlace EndToEndUiTest::placeOfList(const Block& block, int list) const {
  ListBlockPlace place;
  place.block = &block;
  place.list = list;
  place.viewport = tree_.ancestor(list, hasRole(ATSPI_ROLE_SCROLL_PANE));
  for (int cell : tree_.nodes[list].children) {
    if (tree_.nodes[cell].role == ATSPI_ROLE_LIST_ITEM) place.cells.push_back(cell);
  }
  return place;
}

void EndToEndUiTest::waitForPage(const Section& section) {
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(section, pageShowing(section.title)); }, 20s))
      << tree_.dump(pagePane());
}

void EndToEndUiTest::readyForKeys() {
  ASSERT_NO_FATAL_FAILURE(waitForPage(sections_.front()));
  focusMainWindow();
  ASSERT_TRUE(mainWindowActive());
}

void EndToEndUiTest::clickFirstCell(std::string& name) {
  const Section& first = sections_.front();
  ASSERT_NO_FATAL_FAILURE(visitSection(first));
  auto places = listBlocks(first, pageShowing(first.title));
  ASSERT_FALSE(places.empty() || places.front().cells.empty());
  const int cell = places.front().cells.front();
  name = cellTitle(cell);
  auto titleRect = extentsOf(tree_.first(cell, hasRole(ATSPI_ROLE_LABEL)));
  ASSERT_TRUE(titleRect);
  clickOnScreen(onScreen(*titleRect));
}

// ---- Menus and windows

// The menu's items as they are now: the tree's, their states asked again.
std::vector<EndToEndUiTest::MenuItem> EndToEndUiTest::menuItems() {
  std::vector<MenuItem> items;
  if (!readTree()) return items;
  auto nodes = tree_.find(AccessibleTree::root, hasRole(ATSPI_ROLE_MENU_ITEM));
  std::vector<std::string> paths;
  for (int node : nodes) paths.push_back(tree_.nodes[node].path);
  auto states = accessibility_->states(application_, paths);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!states[i]) continue;
    items.push_back({nodes[i], tree_.nodes[nodes[i]].name, ((*states[i] >> ATSPI_STATE_FOCUSED) & 1) != 0,
                     ((*states[i] >> ATSPI_STATE_SENSITIVE) & 1) != 0});
  }
  return items;
}

// A menu on the screen: a window the program places itself (a tool tip is
// one too, but a line high).
bool EndToEndUiTest::popUpShown() {
  for (const auto& window : screen_->windows()) {
    if (window.overrideRedirect && window.frame.height >= 60) return true;
  }
  return false;
}

void EndToEndUiTest::chooseMenuItem(const std::string& submenu, const std::string& item) {
  // A menu's pages stay in the tree, with the places they last had: which
  // page an item is on comes from where it is in the tree. The submenu's
  // page holds the item and a header named as the submenu; the main page
  // holds the submenu's own item, whose nearest common ancestor with the
  // item (the pages' stack) is the highest of all.
  auto depth = [&](int node) {
    int levels = 0;
    for (int at = node; at >= 0; at = tree_.nodes[at].parent) ++levels;
    return levels;
  };
  auto common = [&](int a, int b) {
    for (int at = a; at >= 0; at = tree_.nodes[at].parent) {
      if (tree_.isInside(b, at)) return at;
    }
    return -1;
  };
  // The pointer rests away from the menu, where hovering chooses no item.
  if (auto window = screen_->windowTitled("Wendaro")) {
    input_->moveToScreenPoint(window->frame.right() - 20, window->frame.bottom() - 20);
  }
  // Down to the submenu, into it, down to the item, Return: each key once
  // the menu shows what the last one did.
  for (int step = 0; step < 16; ++step) {
    auto items = menuItems();
    const MenuItem* target = nullptr;
    const MenuItem* focused = nullptr;
    for (const auto& shown : items) {
      if (shown.name == item) target = &shown;
      if (shown.focused) focused = &shown;
    }
    ASSERT_TRUE(target) << "the menu has " << item << ":\n" << tree_.dump();
    int opener = -1;
    for (const auto& shown : items) {
      if (shown.name == submenu && (opener < 0 || depth(common(shown.node, target->node)) <
                                                      depth(common(opener, target->node)))) {
        opener = shown.node;
      }
    }
    ASSERT_GE(opener, 0) << "the menu has " << submenu;
    const int stackDepth = depth(common(opener, target->node));
    const bool inSubmenu = focused && depth(common(focused->node, target->node)) > stackDepth;
    if (inSubmenu && focused->node == target->node) {
      ASSERT_TRUE(target->sensitive) << "the menu's item " << item << " is enabled";
      ASSERT_TRUE(input_->key("Return"));
      return;
    }
    ASSERT_TRUE(input_->key(!inSubmenu && focused && focused->node == opener ? "Return" : "Down"));
    const int was = focused ? focused->node : -1;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      for (const auto& now : menuItems()) {
        if (now.focused) return now.node != was;
      }
      return false;
    }, 5s)) << "the menu's focus follows the keys";
  }
  FAIL() << "no way to " << item << " in the menu";
}


bool EndToEndUiTest::menuClosed() {
  if (popUpShown()) return false;
  auto items = menuItems();
  return std::none_of(items.begin(), items.end(), [](const MenuItem& item) { return item.focused; });
}

bool EndToEndUiTest::closeMenuWithEscape() {
  for (int tries = 0; tries < 3 && popUpShown(); ++tries) {
    input_->key("Escape");
    spinMainLoopUntil([&] { return menuClosed(); }, 5s);
  }
  return spinMainLoopUntil([&] { return menuClosed(); }, 10s);
}

void EndToEndUiTest::openMainMenuWithF10() {
  focusMainWindow();
  ASSERT_TRUE(input_->key("F10"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return menuOpen(); }, 10s)) << "F10 opens the main menu";
}

void EndToEndUiTest::windowFromMenu(const std::string& item, const std::string& title, int& frame) {
  ASSERT_NO_FATAL_FAILURE(chooseMenuItem("Wendaro", item));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    frame = frameTitled(title);
    return frame >= 0 && screen_->windowTitled(title) && !popUpShown();
  }, 20s)) << "the window opens, the menu closes:\n" << tree_.dump();
}

bool EndToEndUiTest::closeWithCtrlW(const std::string& title) {
  if (!input_->key("w", GDK_CONTROL_MASK)) return false;
  return spinMainLoopUntil([&] { return !screen_->windowTitled(title); }, 10s);
}

void EndToEndUiTest::quit(bool withMenuOpen) {
  // A menu a failed step left open goes with a click beside it, as a
  // user's would, so the quit is checked on its own.
  if (popUpShown() && readTree()) {
    if (auto pane = extentsOf(pagePane())) clickAt(onScreen(*pane).x + 16, onScreen(*pane).bottom() - 16);
    spinMainLoopUntil([&] { return !popUpShown(); }, 5s);
  }
  focusMainWindow();
  EXPECT_TRUE(mainWindowActive()) << "the main window has the keyboard";
  if (withMenuOpen) {
    // The open menu has the keyboard; the keys it has no use for still act.
    ASSERT_NO_FATAL_FAILURE(openMainMenuWithF10());
    shoot("quit-menu");
  }
  ASSERT_TRUE(input_->key("q", GDK_CONTROL_MASK));
  ASSERT_TRUE(program_->waitForExit(30s)) << "Ctrl+Q quits";
  EXPECT_EQ(program_->exitStatus(), 0) << "the program's standard error ends:\n" << lastLines(readFile(programErr_), 40);
  const fs::path cache = fs::path(std::getenv("XDG_CACHE_HOME")) / "Wendaro" / "repositories.cache";
  EXPECT_TRUE(fs::is_regular_file(cache) && fs::file_size(cache) > 0) << "the repository cache is written: " << cache;
  checkErrorOutput();
}

void EndToEndUiTest::checkErrorOutput() {
  std::istringstream errors(readFile(programErr_));
  std::vector<std::string> faults;
  for (std::string line; std::getline(errors, line);) {
    bool warning = line.find("Gtk-WARNING") != std::string::npos || line.find("Gtk-CRITICAL") != std::string::npos ||
                   line.find("GLib-CRITICAL") != std::string::npos;
    if (!warning) continue;
    bool allowed = std::any_of(std::begin(allowedWarnings), std::end(allowedWarnings), [&](const AllowedWarning& a) {
      return line.find(a.text) != std::string::npos;
    });
    if (!allowed) faults.push_back(line);
  }
  for (const fs::path& stream : {programOut_, programErr_}) {
    std::istringstream lines(readFile(stream));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("ambiguous layout") != std::string::npos) faults.push_back(line);
    }
  }
  std::string all;
  for (const auto& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << "the program's output holds:\n" << all;
}

// ---- What the run shows

std::vector<std::string> EndToEndUiTest::expectedCellNames(const Block& block) const {
  std::vector<std::string> names;
  if (block.urls.empty()) {
    // Offline a search finds nothing; with data the index's three packages.
    if (run_ == RunKind::withData) names = searchResultNames(block.needle);
    return names;
  }
  for (const auto& url : block.urls) {
    // Offline a record has only its URL; with data the package index names it.
    names.push_back(run_ == RunKind::withData ? repositoryName(url) : titleOfURLOnlyRecord(url));
  }
  return names;
}


bool EndToEndUiTest::titleFits(const Block& block, std::size_t index, const std::string& title) const {
  auto expected = expectedCellNames(block);
  if (index >= expected.size()) return false;
  return title == expected[index] ||
         (run_ == RunKind::withData && index < block.urls.size() && title == titleOfURLOnlyRecord(block.urls[index]));
}

bool EndToEndUiTest::titleFitsAnywhere(const Block& block, const std::string& title) const {
  for (std::size_t i = 0; i < expectedCellNames(block).size(); ++i) {
    if (titleFits(block, i, title)) return true;
  }
  return false;
}

}  // namespace wendaro::testing
