#include "app/Shell/AppDelegate.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <thread>

#include "Basalt/console/Logger.h"

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/CatalogService.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/Navigator.h"
#include "app/Shell/InfoPanelWC.h"
#include "app/Shell/LicenseWC.h"
#include "app/Shell/MainWC.h"
#include "app/Shell/WendaroServiceProvider.h"
#include "app/Updates/PackageFolderOperations.h"
#include "app/Updates/PackageUpdateService.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(AppDelegate, appkit::NSObject,
                    cls.addAction("orderFrontPreferencesPanel:", &AppDelegate::orderFrontPreferencesPanel);
                    cls.addAction("orderFrontStandardAboutPanel:", &AppDelegate::orderFrontStandardAboutPanel);
                    cls.addAction("orderFrontLicensePanel:", &AppDelegate::orderFrontLicensePanel);)

// --- WendaroApp

WendaroApp& WendaroApp::shared() {
  static WendaroApp* app = new WendaroApp();
  return *app;
}

WendaroApp::WendaroApp() : aboutWC_(appkit::make<InfoPanelWC>()) {}

const std::shared_ptr<MainWC>& WendaroApp::mainWC() {
  if (!mainWC_) mainWC_ = appkit::make<MainWC>();
  return mainWC_;
}

const std::shared_ptr<LicenseWC>& WendaroApp::licenseWC() {
  if (!licenseWC_) licenseWC_ = appkit::make<LicenseWC>();
  return licenseWC_;
}

void WendaroApp::setUpHTTPCache() {
  constexpr std::int64_t capacity = 12'697'600;
  auto folder = foundation::FileManager::default_().cachesFolderURL().appendingPathComponent("HTTPCache");
  std::string problem;
  auto cache = foundation::URLCache::withMemoryCapacity(capacity, capacity, folder.path(), &problem);
  // Without a folder to keep them in, replies go uncached.
  if (!cache->diskPath()) basalt::console::warn("no HTTP cache, requests go uncached:", problem);
  foundation::URLCache::setShared(std::move(cache));
}

namespace {
// Free memory in the heap from which start-up gives it back to the system.
constexpr std::size_t largeFreeHeap = 16 * 1024 * 1024;
// What a child still running at the quit gets after SIGTERM: the quit ends
// the program within a second.
constexpr auto quitToolGrace = std::chrono::milliseconds(300);
}  // namespace

void WendaroApp::launch() {
  // Large blocks (from 128 KiB, the allocator's own start value) always go
  // back to the system when freed. Left to itself, the allocator raises that
  // bound to the size of each large block freed: after a large catalog's
  // file (megabytes) a window's drawing surface, made anew for each frame,
  // would stay in the heap with its pages resident.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The cache first: the services' requests go through it.
  setUpHTTPCache();
  auto repositories = RepositoryInfoService::shared();
  auto catalog = CatalogService::shared();
  auto updates = PackageUpdateService::shared();
  // The folders the user tracked come back before any page shows them.
  updates->loadTrackedPackages();
  repositories->loadCache();
  // The sections are there at once (cached or shipped), so the sidebar
  // finds them when the window shows.
  catalog->start();
  // What reading a large catalog and the caches left free goes back to the
  // system before the window takes more. A few megabytes are not worth it:
  // giving them back costs a walk of the heap, and the window takes them
  // again at once.
  if (mallinfo2().fordblks >= largeFreeHeap) malloc_trim(0);
  // From here on the blocks of drawing (a frame's window surface, its
  // pictures) come from the heap and are used again frame after frame: made
  // afresh from the system for each frame, every one of their pages is
  // faulted in again, which cost more than the rest of a frame together. The
  // heap keeps up to a few window surfaces free for that; larger blocks still
  // go back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
  // The web engine starts when a page first needs it (the package page's
  // README view): started here it would hold hundreds of megabytes of
  // processes for a user who never opens a package.
  mainWC()->showWindow(nullptr);
}

void WendaroApp::showSearch(const std::string& query) {
  if (auto navigator = std::dynamic_pointer_cast<Navigator>(mainWC()->contentViewController())) navigator->search(query);
}

// --- AppDelegate

AppDelegate::AppDelegate() : master(WendaroApp::shared()) {}

void AppDelegate::applicationDidFinishLaunching(const appkit::NSNotification&) {
  applyAppearance();
  master.launch();
  // The desktop services answer from now on.
  WendaroServiceProvider::shared()->register_();
  fixAboutMenuTarget();
}

void AppDelegate::applicationWillTerminate(const appkit::NSNotification&) {
  using Clock = std::chrono::steady_clock;
  // A quit asked for by a signal has until its deadline; the waits below
  // share that time.
  const std::optional<Clock::time_point> deadline = appkit::NSApplication::shared()->quitDeadline();
  // No update check starts from now on, and a running copy stops: the
  // program ends within a second of the quit with a check running.
  FetchAvailablePackageUpdatesOperation::beginQuitting();
  // A removal whose Undo still shows is final now (the notice's end, which
  // makes it so, does not come at quit): the next start must not bring the
  // folder back, and the removed rows' records go.
  PackageUpdateService::shared()->finishRemovals();
  auto grace = std::min(foundation::Process::killGrace(), quitToolGrace);
  if (deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    grace = std::clamp(left / 3, std::chrono::milliseconds(0), grace);
  }
  // A running update check ends before its temporary copy is removed.
  foundation::Process::terminateRunningChildren(grace);
  // An Update in a tracked folder that the quit cut short leaves the folder's
  // Package.resolved as it found it.
  PackageUpdateInFolderOperation::restoreInterruptedUpdates();
  // The Undo of a finished Update ends with the program.
  PackageUpdateService::shared()->endUpdateUndos();
  // Records fetched in the last seconds are not lost: a save still waiting
  // for its delay runs now, and the writes get a bounded time to finish.
  auto repositories = RepositoryInfoService::shared();
  if (auto pending = repositories->workItem(); pending && !pending->isCancelled()) {
    pending->cancel();
    repositories->saveCache();
  }
  auto writesDeadline = Clock::now() + std::chrono::seconds(5);
  if (deadline) writesDeadline = std::min(writesDeadline, *deadline);
  while (repositories->cacheWriteQueue()->operationCount() > 0) {
    if (Clock::now() >= writesDeadline) {
      basalt::console::warn("quitting before the repository cache was written");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool AppDelegate::applicationShouldHandleReopen(const std::shared_ptr<appkit::NSApplication>&, bool) {
  master.mainWC()->showWindow(nullptr);
  return false;
}

void AppDelegate::fixAboutMenuTarget() {
  auto mainMenu = appkit::NSApplication::shared()->mainMenu();
  if (!mainMenu) return;
  auto first = mainMenu->itemAtIndex(0);
  auto submenu = first ? first->submenu() : nullptr;
  auto about = submenu ? submenu->itemAtIndex(0) : nullptr;
  if (about && about->action() == appkit::Selector("orderFrontStandardAboutPanel:")) {
    about->setTarget(shared_from_this());
  }
}

namespace {
void showAndOrderFront(appkit::NSWindowController& controller, const std::shared_ptr<appkit::NSObject>& sender) {
  controller.showWindow(sender);
  if (auto window = controller.window()) window->orderFront(sender);
}
}  // namespace

void AppDelegate::orderFrontPreferencesPanel(const std::shared_ptr<appkit::NSObject>&) {
  if (const auto& preferences = master.prefsWC()) showAndOrderFront(*preferences, shared_from_this());
}

void AppDelegate::orderFrontStandardAboutPanel(const std::shared_ptr<appkit::NSObject>&) {
  showAndOrderFront(*master.aboutWC(), shared_from_this());
}

void AppDelegate::orderFrontLicensePanel(const std::shared_ptr<appkit::NSObject>&) {
  showAndOrderFront(*master.licenseWC(), shared_from_this());
}

AppDelegate::AppearanceChoice AppDelegate::appearanceForSetting(const std::optional<std::string>& value) {
  if (!value || value->empty()) return {};
  if (*value == "aqua") return {true, appkit::NSAppearance::named(appkit::NSAppearanceNameAqua)};
  if (*value == "darkAqua") return {true, appkit::NSAppearance::named(appkit::NSAppearanceNameDarkAqua)};
  // No appearance of that name: none, so the system's is followed.
  return {true, appkit::NSAppearance::named(*value)};
}

void AppDelegate::applyAppearance() {
  auto choice = appearanceForSetting(foundation::UserDefaults::standard()->string("CatalogAppearance"));
  if (choice.change) appkit::NSApplication::shared()->setAppearance(choice.appearance);
}

}  // namespace wendaro
