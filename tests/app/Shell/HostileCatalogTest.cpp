// What a hostile catalog, or a hostile place to start in, does to the
// program, headless: each case places its input, runs the part of the
// start-up (or of a page's request) that meets it, and checks the one log
// line it gives and the state the program is left in, with the bound that
// holds it there. Drawing and timing are the ui tests' and benchmarks'.

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OperationQueue.h"
#include "app/Data/CatalogService.h"
#include "app/Data/RepoHosterService.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/SnapshotStore.h"
#include "app/Pages/RepoInfoCollectionVC.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/SeeAllButtonVC.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Shell/PrivateFolders.h"
#include "app/Shell/ShaderDiskCache.h"
#include "app/Shell/WendaroServiceProvider.h"
#include "tests/app/Data/CatalogTestSupport.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/app/Shell/LargeCatalog.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using foundation::URL;

const URL& shippedCatalog() {
  static const URL url = *foundation::Bundle::withPath(WENDARO_APP_RESOURCES_DIR)->urlForResource("Sections", "json");
  return url;
}

// Characters, not bytes: every byte but a UTF-8 continuation byte starts one.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The texts here need no escapes.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const std::string fiveMB(5 * 1024 * 1024, 'A');
const std::string searchNode = R"({"type": "search", "needle": "json"})";

std::string section(const std::string& title, const std::string& nodes) {
  return R"({"title": )" + quoted(title) + R"(, "content": [)" + nodes + "]}";
}
std::string catalogOf(const std::string& sections) { return R"({"sidebar": [)" + sections + "]}"; }

// The cached catalog in a caches folder of its own, shown as at start; the
// catalog address is set, so the cached copy is the one shown.
std::shared_ptr<CatalogService> startWithCachedCatalog(const std::string& name, const std::string& document) {
  const fs::path cache = testing::testHome() / "caches" / name / "Sections.json";
  fs::create_directories(cache.parent_path());
  std::ofstream(cache, std::ios::binary) << document;
  auto service = CatalogService::make({.forceTemplateCopy = false,
                                       .catalogInfoURL = URL::withString("http://127.0.0.1:9/catalog"),
                                       .imageFallbackURL = std::nullopt,
                                       .repoInfoURL = std::nullopt,
                                       .cacheFileURL = URL::fileURLWithPath(cache.string()),
                                       .templateURL = shippedCatalog()});
  service->showCachedCatalog();
  return service;
}

// "title: N characters" for the first section and each of its blocks.
std::string titleLengths(const CatalogService& service) {
  if (service.sections().empty()) return "no sections";
  const auto& first = *service.sections().front();
  std::string text = "section " + std::to_string(characters(first.title()));
  for (const auto& block : first.content()) {
    text += ", block " + (block.title() ? std::to_string(characters(*block.title())) : std::string("untitled"));
  }
  return text;
}

struct Environment {
  Environment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> before_;
};

// The shader cache's switch after the start-up step, with the caches folder
// at `caches` and the switch as the user left it.
std::string shaderCacheAfterStart(const std::string& caches, std::optional<std::string> userSetting) {
  Environment cachesHome("XDG_CACHE_HOME", caches);
  Environment disable("MESA_SHADER_CACHE_DISABLE", userSetting);
  turnShaderCacheOffOnUnusableCaches();
  const char* now = std::getenv("MESA_SHADER_CACHE_DISABLE");
  return std::string("shader cache disabled: ") + (now ? now : "not set");
}

// Where the libraries keep their caches after the start-up step, with
// XDG_CACHE_HOME as given (none: unset, so the home folder's ".cache"):
// still the user's folder, or a new private one, empty and only the user's.
std::string cachesFolderAfterStart(std::optional<std::string> cachesHome) {
  Environment cachesVariable("XDG_CACHE_HOME", std::move(cachesHome));
  const std::string before = librariesCachesFolder();
  const auto made = usePrivateCachesFolderWhenUnusable();
  const std::string after = librariesCachesFolder();
  if (!made && after == before) return "the user's caches folder";
  struct stat info {};
  const bool usable = made && after == *made && ::stat(after.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                      (info.st_mode & 07777) == 0700 && info.st_uid == ::getuid() && fs::is_empty(after);
  return usable ? "a private folder" : "another folder: " + after;
}

// The same with the fixture `make` laid at a fresh path of the test's home.
std::string cachesFolderAfterStartOn(const std::string& name, const std::function<void(const fs::path&)>& make) {
  const fs::path place = testing::testHome() / "caches-places" / name;
  fs::create_directories(place.parent_path());
  make(place);
  return cachesFolderAfterStart(place.string());
}

// Where the runtime folder is after the start-up step, with XDG_RUNTIME_DIR
// as given (none: unset) and no session bus or Wayland display named: still
// the user's, or a new private one, empty and only the user's; and where
// the session bus and the display of the old folder are then found.
std::string runtimeFolderAfterStart(std::optional<std::string> runtime) {
  Environment runtimeVariable("XDG_RUNTIME_DIR", runtime);
  Environment bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  Environment display("WAYLAND_DISPLAY", std::nullopt);
  const auto made = usePrivateRuntimeFolderWhenUnusable();
  const char* after = std::getenv("XDG_RUNTIME_DIR");
  std::string state;
  if (!made && (after ? std::optional<std::string>(after) : std::nullopt) == runtime) {
    state = "the user's runtime folder";
  } else {
    struct stat info {};
    const bool usable = made && after && *made == after && ::stat(after, &info) == 0 && S_ISDIR(info.st_mode) &&
                        (info.st_mode & 07777) == 0700 && info.st_uid == ::getuid() && fs::is_empty(after);
    state = usable ? "a private folder" : std::string("another folder: ") + (after ? after : "none");
  }
  for (const char* variable : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(variable)) state += std::string(", ") + variable + "=" + value;
  }
  return state;
}

// A folder of the test's home holding a socket `bus` and a socket
// `wayland-0` that is no runtime folder for this user: another user's, or
// for a user other than root (who writes anywhere), one they cannot write.
fs::path othersRuntimeFolder() {
  const fs::path folder = testing::testHome() / "others-runtime";
  fs::create_directories(folder);
  for (const char* name : {"bus", "wayland-0"}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / name).c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << folder / name;
    ::close(fd);
  }
  if (::getuid() == 0) {
    EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  } else {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  return folder;
}

// A snapshot page's request for the repository, answered with or without a
// picture; a picture already kept for it would come back if the file were
// read.
std::string snapshotOf(const std::string& repository) {
  auto service = testing::RecordingStores().makeService();
  const URL url = *URL::withString(repository);
  const fs::path kept = SnapshotStore::snapshotFileURL(url).path();
  fs::create_directories(kept.parent_path());
  appkit::NSImage().imageByDrawing(appkit::NSSize{10, 10})->writeImageFile(kept.string(), appkit::NSBitmapImageFileType::png, {});
  std::optional<bool> pictured;
  service->snapshotStore().requestSnapshot(url, [&](const URL&, std::shared_ptr<appkit::NSImage> image) {
    pictured = image != nullptr;
  });
  if (!testing::spinMainLoopUntil([&] { return pictured.has_value(); })) return "no answer";
  return std::string(*pictured ? "a picture" : "no picture") + ", renderings queued: " +
         std::to_string(foundation::OperationQueue::main()->operationCount());
}

// The first section's page, as the window shows it: its blocks made, laid
// out in a page of 900 by 700 points, the visible cells subscribed.
std::shared_ptr<ContentPageVC> firstPageOf(const CatalogService& service) {
  auto page = appkit::make<ContentPageVC>();
  page->view()->setFrameSize(appkit::NSMakeSize(900, 700));
  page->setObject(service.sections().front());
  page->view()->layoutSubtreeIfNeeded();
  return page;
}

// What the first page of a catalog of one list block of 900,000 addresses
// holds: its block's data source, its cells and its See All, and the
// records it made.
std::string firstPageOfAHugeList() {
  const std::size_t recordsBefore = RepositoryInfoService::shared()->snapshot().size();
  auto service = startWithCachedCatalog("huge", testing::hugeListCatalogDocument(900'000));
  auto page = firstPageOf(*service);
  auto block = std::dynamic_pointer_cast<RepoInfoContentVC>(page->childViewControllers().at(0));
  if (!block || !block->object()) return "no list block";
  return "data source " + std::to_string((*block->object())->arrangedObjects().size()) + ", cells " +
         std::to_string(block->collectionView()->arrangedObjects().size()) + ", See All " +
         std::to_string(block->seeAllVC()->recordCount()) + ", records made " +
         std::to_string(RepositoryInfoService::shared()->snapshot().size() - recordsBefore);
}

// A section of 15 lists of 1,000 addresses as the cached catalog: the
// reader keeps the first 10,000 addresses (ten lists) and leaves the other
// five out with one line; the page it opens on makes the blocks near its
// top only, their records and no others, and says at its end how many
// lists are not shown.
TEST(HostileCatalog, ASectionHoldsAtMostTenThousandAddressesAndItsPageMakesWhatIsNear) {
  testing::RecordingLogger::Installed logger;
  const std::size_t recordsBefore = RepositoryInfoService::shared()->snapshot().size();
  auto service = startWithCachedCatalog("many", testing::manyListsCatalogDocument(15, 1000));
  auto lines = logger.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values, (std::vector<std::string>{"section \"Everything\"", "(5 lists and 5000 repositories left out)"}));
  ASSERT_EQ(service->sections().size(), 1u);
  const auto& section = *service->sections().front();
  ASSERT_EQ(section.content().size(), 10u);
  EXPECT_EQ(section.content().back().title(), "List 9");
  EXPECT_EQ(section.content().back().dataSource().urls().size(), 1000u);
  EXPECT_EQ(section.listsLeftOut(), 5u);

  auto page = firstPageOf(*service);
  const std::size_t made = page->madeBlockCount();
  EXPECT_GT(made, 0u);
  EXPECT_LT(made, section.content().size()) << "a page 700 points high makes the blocks near its top";
  EXPECT_EQ(RepositoryInfoService::shared()->snapshot().size() - recordsBefore, made * 1000);
  EXPECT_EQ(page->leftOutLabel()->stringValue(),
            "5 more lists of this section are not shown: a section shows at most 10,000 packages.");
  EXPECT_EQ(page->leftOutLabel()->superview(), std::static_pointer_cast<appkit::NSScrollView>(page->view())->documentView());

  // Scrolled to its end, the page has made every block, and the text is
  // below the last.
  auto scroll = std::static_pointer_cast<appkit::NSScrollView>(page->view());
  for (int turn = 0; turn < 100 && page->madeBlockCount() < section.content().size(); ++turn) {
    page->view()->layoutSubtreeIfNeeded();
    scroll->contentView()->scrollToPoint({0, scroll->documentView()->frame().size.height});
    testing::spinMainLoopUntil([&] { return page->madeBlockCount() > made; });
  }
  EXPECT_EQ(page->madeBlockCount(), section.content().size());
  page->view()->layoutSubtreeIfNeeded();
  EXPECT_GT(page->leftOutLabel()->frame().minY(), page->childViewControllers().back()->view()->frame().maxY());
}

// A folder with a README that nothing may open: the kernel reports every
// open of the folder or of a file in it.
class WatchedFolder {
 public:
  explicit WatchedFolder(const std::string& name) : path_(testing::testHome() / "local" / name) {
    fs::create_directories(path_);
    std::ofstream(path_ / "README.md") << "# Private\n\nNot for any catalog.\n";
    std::ofstream(path_ / "Readme.md") << "# Private\n";
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch_, path_.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~WatchedFolder() { ::close(watch_); }
  std::string url() const { return "file://" + path_.string(); }
  // "opened: none", or the names opened ("." for the folder itself).
  std::string opens() const {
    std::string names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = ::read(watch_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        names += std::string(names.empty() ? "" : ", ") + (event->len ? event->name : ".");
        at += sizeof(inotify_event) + event->len;
      }
    }
    return "opened: " + (names.empty() ? std::string("none") : names);
  }

 private:
  fs::path path_;
  int watch_;
};

// A catalog list naming a folder of this computer, shown as the window
// shows it: its cell asks for the record's README and package facts.
std::string fileRepositoryInAList() {
  WatchedFolder folder("listed");
  auto service = startWithCachedCatalog(
      "file-list", catalogOf(section("Local", R"({"type": "list", "title": "Here", "repositories": [")" + folder.url() + R"("]})")));
  auto page = firstPageOf(*service);
  // Past the half second after which README and GitHub fetches are queued.
  testing::spinMainLoopFor(testing::scaledTimeout(std::chrono::milliseconds(1500)));
  return folder.opens();
}

// The package page of such a repository: its README fetch and the refresh
// of all its parts, GitHub's too.
std::string fileRepositoryOnItsPage() {
  WatchedFolder folder("paged");
  const URL url = *URL::withString(folder.url());
  auto service = RepositoryInfoService::shared();
  service->addListener(url, true, [](const RepositoryInfo&) {});
  std::optional<std::string> readme;
  auto operation = RepoHosterService::shared().fetchReadme(url, [&](const ReadmeFetchResult& result) {
    if (result.kind == ReadmeFetchResult::Kind::text) readme = result.text;
  });
  const bool ended = testing::spinMainLoopUntil([&] { return operation->isFinished(); });
  testing::spinMainLoopFor(testing::scaledTimeout(std::chrono::milliseconds(1000)));
  return folder.opens() + (ended ? "" : ", README fetch still running") + (readme ? ", README shown" : "");
}

// The two ends of a private D-Bus connection over a socket pair: the
// application's and a caller's, as other programs reach it (no bus needed).
class PeerConnection {
 public:
  PeerConnection() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    gchar* guid = g_dbus_generate_guid();
    open(fds[0], guid, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER, &application);
    open(fds[1], nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, &caller);
    g_free(guid);
    testing::spinMainLoopUntil([&] { return application && caller; });
  }
  ~PeerConnection() {
    for (GDBusConnection* connection : {application, caller}) {
      if (connection) g_object_unref(connection);
    }
  }

  GDBusConnection* application = nullptr;
  GDBusConnection* caller = nullptr;

 private:
  static void open(int fd, const gchar* guid, GDBusConnectionFlags flags, GDBusConnection** slot) {
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    g_dbus_connection_new(
        G_IO_STREAM(stream), guid, flags, nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          *static_cast<GDBusConnection**>(data) = g_dbus_connection_new_finish(result, nullptr);
        },
        slot);
    g_object_unref(stream);
    g_object_unref(socket);
  }
};

// A call of the desktop service with a text of 10 MB, made before the
// application is launched (the bus started it for the call): the answer,
// and whether the call made the application do anything first.
std::string serviceCallOf10MB(const char* method) {
  PeerConnection bus;
  if (!bus.application || !bus.caller) return "no connection";
  auto provider = appkit::make<WendaroServiceProvider>();
  bool launched = false, searched = false;
  provider->setLaunchFirst([&] { launched = true; });
  provider->setShowSearch([&](const std::string&) { searched = true; });
  if (!provider->registerOn(bus.application, WendaroServiceProvider::applicationObjectPath, nullptr)) return "not exported";
  struct Answer {
    bool done = false;
    std::string text;
  } answer;
  const std::string query(10 * 1024 * 1024, 'y');
  g_dbus_connection_call(
      bus.caller, nullptr, WendaroServiceProvider::applicationObjectPath, WendaroServiceProvider::interfaceName, method,
      g_variant_new("(s)", query.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& answer = *static_cast<Answer*>(data);
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
          answer.text = "answered";
          g_variant_unref(reply);
        } else {
          gchar* name = g_dbus_error_get_remote_error(error);
          g_dbus_error_strip_remote_error(error);
          answer.text = std::string(name ? name : "?") + ": " + error->message;
          g_free(name);
          g_error_free(error);
        }
        answer.done = true;
      },
      &answer);
  const bool done = testing::spinMainLoopUntil([&] { return answer.done; });
  provider->unregisterFrom(bus.application, WendaroServiceProvider::applicationObjectPath);
  if (!done) return "no answer";
  return answer.text + (launched ? ", launched" : "") + (searched ? ", searched" : "");
}

TEST(HostileCatalog, EachCaseGivesOneLineAndABoundedState) {
  // Nothing leaves the computer; the package index finds nothing.
  testing::HttpFixtureServer server;
  server.route("/api/search", testing::FixtureReply::json(R"({"results": []})"));
  auto index = server.redirectHost("swiftpackageindex.com");
  const std::string cut = "WARN catalog title cut to 1000 characters:";
  const std::string privateCaches = "WARN the caches folder cannot be used, this run keeps its caches in a private folder:";
  const std::string privateRuntime =
      "WARN the runtime folder cannot be used, this run keeps its runtime files in a private folder:";
  std::string thousandAccents, thousandAndOne;
  for (int i = 0; i < 1000; ++i) thousandAccents += "\u00e9";
  thousandAndOne = thousandAccents + "\U0001F600";
  struct Case {
    const char* input;
    std::vector<std::string> lines;  // "LEVEL message", values left out
    std::string state;               // the program's state after it, with its bound
    std::function<std::string()> run;
  };
  const Case cases[] = {
      {"a section title of 5 MB", {cut}, "section 1000, block untitled",
       [&] { return titleLengths(*startWithCachedCatalog("section", catalogOf(section(fiveMB, searchNode)))); }},
      {"a list title of 5 MB", {cut}, "section 5, block 1000", [&] {
         const std::string list = R"({"type": "list", "title": )" + quoted(fiveMB) +
                                  R"(, "repositories": ["https://github.com/o/r.git"]})";
         return titleLengths(*startWithCachedCatalog("list", catalogOf(section("Lists", list))));
       }},
      {"a text title of 5 MB", {cut}, "section 5, block 1000", [&] {
         const std::string text = R"({"type": "text", "title": )" + quoted(fiveMB) + R"(, "value": "Some *text*."})";
         return titleLengths(*startWithCachedCatalog("text", catalogOf(section("Texts", text))));
       }},
      {"5 MB titles in a section, a list and a text block together", {cut, cut, cut},
       "section 1000, block 1000, block 1000", [&] {
         const std::string nodes = R"({"type": "list", "title": )" + quoted(fiveMB) +
                                   R"(, "repositories": ["https://github.com/o/r.git"]}, {"type": "text", "title": )" +
                                   quoted(fiveMB) + R"(, "value": "Text."})";
         return titleLengths(*startWithCachedCatalog("all", catalogOf(section(fiveMB, nodes))));
       }},
      {"a title of 1,000 two-byte characters", {}, "section 1000, block untitled",
       [&] { return titleLengths(*startWithCachedCatalog("exact", catalogOf(section(thousandAccents, searchNode)))); }},
      {"a title of 1,001 characters, the last of four bytes", {cut}, "section 1000, block untitled",
       [&] { return titleLengths(*startWithCachedCatalog("over", catalogOf(section(thousandAndOne, searchNode)))); }},
      {"a snapshot of a file: repository address", {"WARN snapshot refused, no web address:"},
       "no picture, renderings queued: 0", [] { return snapshotOf("file:///home/someone/secret"); }},
      {"a snapshot of a javascript: address", {"WARN snapshot refused, no web address:"},
       "no picture, renderings queued: 0", [] { return snapshotOf("javascript:alert(1)"); }},
      {"a cached catalog that is no document", {"WARN showing the shipped catalog, the cached copy could not be used:"},
       "the shipped catalog", [] {
         auto service = startWithCachedCatalog("garbage", "\x01\x02 not a catalog");
         auto shipped = CatalogService::make({.forceTemplateCopy = false,
                                              .catalogInfoURL = std::nullopt,
                                              .imageFallbackURL = std::nullopt,
                                              .repoInfoURL = std::nullopt,
                                              .cacheFileURL = shippedCatalog(),
                                              .templateURL = std::nullopt});
         shipped->showCachedCatalog();
         return std::string(sectionsEqual(service->sections(), shipped->sections()) ? "the shipped catalog" : "another");
       }},
      // /proc takes no files: it stands for a full disk.
      {"a caches folder on a file system without room",
       {"WARN the caches folder's file system cannot take the GL shader cache, turned off:"},
       "shader cache disabled: true", [] { return shaderCacheAfterStart("/proc/wendaro-caches", std::nullopt); }},
      {"the same, the user's own setting kept", {}, "shader cache disabled: false",
       [] { return shaderCacheAfterStart("/proc/wendaro-caches", "false"); }},
      {"a caches folder with room", {}, "shader cache disabled: not set",
       [] { return shaderCacheAfterStart((testing::testHome() / "roomy").string(), std::nullopt); }},
      // The web engine's sandbox binds folders of the caches folder into each
      // web process's: on such a folder the first web process never starts.
      {"a caches folder that is a file", {privateCaches}, "a private folder",
       [] { return cachesFolderAfterStartOn("file", [](const fs::path& at) { std::ofstream(at) << "x"; }); }},
      {"no caches folder set, and the home folder's .cache a file", {privateCaches}, "a private folder", [] {
         const fs::path dotCache = fs::path(g_get_home_dir()) / ".cache";
         std::ofstream(dotCache) << "x";
         auto after = cachesFolderAfterStart(std::nullopt);
         fs::remove(dotCache);
         return after;
       }},
      {"a caches folder that is a link to itself", {privateCaches}, "a private folder",
       [] { return cachesFolderAfterStartOn("loop", [](const fs::path& at) { fs::create_symlink(at, at); }); }},
      {"a caches folder not made yet, behind a dangling link", {}, "the user's caches folder, made", [] {
         const std::string state =
             cachesFolderAfterStartOn("dangling", [](const fs::path& at) { fs::create_symlink(at.string() + "-x/y", at); });
         return state + (fs::is_directory(testing::testHome() / "caches-places" / "dangling-x" / "y") ? ", made" : ", not made");
       }},
      // GLib puts the runtime folder in the caches folder then, where the web
      // engine's sandbox writes its D-Bus proxy's information.
      {"no runtime folder set", {privateRuntime}, "a private folder", [] { return runtimeFolderAfterStart(std::nullopt); }},
      {"a runtime folder given as a relative path", {privateRuntime}, "a private folder",
       [] { return runtimeFolderAfterStart("run/user/1000"); }},
      {"a runtime folder that is a file", {privateRuntime}, "a private folder", [] {
         std::ofstream(testing::testHome() / "runtime-file") << "x";
         return runtimeFolderAfterStart((testing::testHome() / "runtime-file").string());
       }},
      {"another user's runtime folder, with the session bus and display in it", {privateRuntime},
       "a private folder, DBUS_SESSION_BUS_ADDRESS=unix:path=<old>/bus, WAYLAND_DISPLAY=<old>/wayland-0", [] {
         const fs::path old = othersRuntimeFolder();
         std::string state = runtimeFolderAfterStart(old.string());
         for (auto at = state.find(old.string()); at != std::string::npos; at = state.find(old.string())) {
           state.replace(at, old.string().size(), "<old>");
         }
         return state;
       }},
      {"the user's runtime folder", {}, "the user's runtime folder", [] {
         const fs::path own = testing::testHome() / "own-runtime";
         fs::create_directories(own);
         fs::permissions(own, fs::perms::owner_all);
         return runtimeFolderAfterStart(own.string());
       }},
      {"a read-only caches folder", {}, "the user's caches folder", [] {
         return cachesFolderAfterStartOn("read-only", [](const fs::path& at) {
           fs::create_directory(at);
           fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec);
         });
       }},
      {"a list of 900,000 addresses (44 MB)", {"WARN catalog list cut to 1000 repositories:"},
       "data source 1000, cells 1000, See All 1000, records made 1000", firstPageOfAHugeList},
      {"a file: repository in a list", {"WARN fetch refused, no web address:"}, "opened: none", fileRepositoryInAList},
      {"a file: repository's README and package page", {"WARN fetch refused, no web address:"}, "opened: none",
       fileRepositoryOnItsPage},
      {"ShowPackage with a text of 10 MB", {"WARN service query refused, over 1000 characters:"},
       "org.orvane.kit.tove1.apps.Wendaro.Error.Failed: Query string too long (at most 1000 characters)",
       [] { return serviceCallOf10MB("ShowPackage"); }},
      {"GetPackageURL with a text of 10 MB", {"WARN service query refused, over 1000 characters:"},
       "org.orvane.kit.tove1.apps.Wendaro.Error.Failed: Query string too long (at most 1000 characters)",
       [] { return serviceCallOf10MB("GetPackageURL"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    testing::RecordingLogger::Installed logger;
    EXPECT_EQ(c.run(), c.state);
    std::vector<std::string> lines;
    for (const auto& line : logger.take()) {
      if (!(basalt::LogLevel::warn < line.level)) lines.push_back(testing::levelName(line.level) + " " + line.message);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// A caches folder the user cannot enter, as a user (the superuser enters
// any folder): the start-up step gives the libraries a private folder, and
// the process takes it with it when it exits.
TEST_CHILD(privateCachesOnAFolderNotToBeEntered) {
  if (!testing::dropPrivileges()) {
    std::printf("still privileged\n");
    return;
  }
  const fs::path closed = testing::testHome() / "closed-caches";
  fs::create_directory(closed);
  fs::permissions(closed, fs::perms::none);
  setenv("XDG_CACHE_HOME", closed.c_str(), 1);
  const auto made = usePrivateCachesFolderWhenUnusable();
  std::printf("private caches folder %s: %s\n", made ? made->c_str() : "none",
              made && fs::is_directory(*made) ? "made" : "missing");
  fs::permissions(closed, fs::perms::owner_all);
  // Ends as the program ends, through its exit handlers.
  std::exit(0);
}

TEST(HostileCatalog, ACachesFolderTheUserCannotEnterGivesWayToAPrivateOneUntilTheProcessEnds) {
  auto result = testing::runTestChild("privateCachesOnAFolderNotToBeEntered", {{"LOGLEVEL", "warn"}});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.out.find("still privileged"), std::string::npos) << result.out;
  const std::string said = "WARN:  the caches folder cannot be used, this run keeps its caches in a private folder: ";
  EXPECT_NE(result.out.find(said), std::string::npos) << result.out;
  const std::string marker = "private caches folder ";
  const auto at = result.out.find(marker);
  ASSERT_NE(at, std::string::npos) << result.out;
  std::string made = result.out.substr(at + marker.size());
  made = made.substr(0, made.find(": "));
  EXPECT_NE(result.out.find("/closed-caches (Permission denied), " + made + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(made + ": made"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(made)) << "left behind: " << made;
}

// The one line names the node and tells how long its title was; the cached
// catalog's line tells why it gave way.
TEST(HostileCatalog, TheLinesNameWhatTheyAreAbout) {
  testing::RecordingLogger::Installed logger;
  startWithCachedCatalog("named", catalogOf(section(fiveMB, R"({"type": "text", "title": "T)" +
                                                                   std::string(1200, 'x') + R"(", "value": "v"})")));
  auto lines = logger.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].values, (std::vector<std::string>{"\"text\" node \"T" + std::string(39, 'x') + "\u2026\"",
                                                       "(1201 characters)"}));
  EXPECT_EQ(lines[1].values,
            (std::vector<std::string>{"section \"" + std::string(40, 'A') + "\u2026\"", "(5242880 characters)"}));

  // The cached catalog is read a section at a time, the entries of a list
  // block past its first 1,000 passed over but counted.
  startWithCachedCatalog("counted", testing::hugeListCatalogDocument(1234));
  lines = logger.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values, (std::vector<std::string>{"\"list\" node \"All of them\"", "(234 more left out)"}));

  startWithCachedCatalog("why", "[1, 2]");
  lines = logger.take();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].values.size(), 2u);
  EXPECT_EQ(lines[0].values[0], (testing::testHome() / "caches" / "why" / "Sections.json").string());
  EXPECT_EQ(lines[0].values[1], "could not process catalog info: [1, 2]");
}

}  // namespace
}  // namespace wendaro
