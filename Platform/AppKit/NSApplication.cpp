/*
 * Runs the application object on top of a GtkApplication: launching, window bookkeeping, action
 * routing, modal loops and quitting. The activate signal raised under run leads to finishLaunching
 * at first and to reopen once the application is running; terminate makes the loop end, after
 * which run flushes the URL cache and returns. Windows report here when they are created, become
 * key or main, or close. The weak references kept from those reports decide the window order,
 * where an action without a target goes and which window succeeds a closed one.
 */
#include "Platform/AppKit/NSApplication.h"

#include <atomic>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWindowController.h"
#include "Platform/AppKit/Peers/MenuPeer.h"
#include "Platform/AppKit/TerminationSignals.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/URLCache.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSApplication, NSResponder, cls.addAction("terminate:", &NSApplication::terminate);)

NSApplication::~NSApplication() {
  // Gives back the reference run got from g_object_new; the pointer is still null when run was
  // never called.
  if (gtkApplication_) g_object_unref(gtkApplication_);
}

namespace {
// Serves as a flag for existing, which must be able to answer without creating the application. It
// is atomic so that a thread other than the creating one can read it.
std::atomic<NSApplication*> madeApplication{nullptr};
}  // namespace

std::shared_ptr<NSApplication> NSApplication::shared() {
  static const std::shared_ptr<NSApplication> app = [] {
    auto made = make<NSApplication>();
    // Stored while the static is still being initialized. A thread that sees the pointer this
    // early goes on into shared and waits there until initialization is complete.
    madeApplication.store(made.get());
    return made;
  }();
  return app;
}

std::shared_ptr<NSApplication> NSApplication::existing() {
  return madeApplication.load() ? shared() : nullptr;
}

bool NSApplication::hasDisplay() { return gtk_is_initialized(); }

// --- Modal sessions

NSModalResponse NSApplication::runModalForWindow(const std::shared_ptr<NSWindow>& window) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!window) return NSModalResponseAbort;
  // Sessions are compared by window, so a nested session for a different window is allowed while a
  // second one for the same window is refused.
  for (auto* running : modalSessions_) {
    if (running->window.lock() == window) {
      foundation::NSLog("WARN: runModalForWindow refused: the window already runs a modal session");
      return NSModalResponseAbort;
    }
  }
  // The default context: GTK's events and the main queue's items run inside.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Lives on this stack frame, and modalSessions_ holds only its address, so it has to be erased
  // from the list before the function returns.
  ModalSession session{window, loop, std::nullopt};
  // Registered before the window is shown, so that a stop sent during showing finds it. Such a
  // stop quits a loop that is not running yet, which has no effect on a later g_main_loop_run; the
  // recorded code is therefore what tells whether to run at all.
  modalSessions_.push_back(&session);
  window->presentModal(nullptr);
  // A stop that came while the window was being shown ends the session at once.
  if (!session.code) g_main_loop_run(loop);
  // Taken off the list before the window is dismissed, so a stop sent during dismissal goes to the
  // enclosing session and modalWindow no longer names this window.
  std::erase(modalSessions_, &session);
  g_main_loop_unref(loop);
  window->dismissModal();
  return session.code.value_or(NSModalResponseAbort);
}

void NSApplication::stopModalWithCode(NSModalResponse code) {
  APPKIT_MAIN_THREAD_ONLY();
  if (modalSessions_.empty()) return;
  ModalSession* session = modalSessions_.back();
  // The first code wins. If one handler calls stopModal and then abortModal, the session answers
  // NSModalResponseStop, and the second call does not spill over into the enclosing session, which
  // is still waiting below it.
  if (session->code) return;
  session->code = code;
  g_main_loop_quit(static_cast<GMainLoop*>(session->loop));
}

std::shared_ptr<NSWindow> NSApplication::modalWindow() const {
  return modalSessions_.empty() ? nullptr : modalSessions_.back()->window.lock();
}

namespace {
// Drops the dead entries from the list itself, then answers strong references to the rest in the
// same order. Callers can thus loop over the result while windows are closed or the underlying
// list changes.
template <class T>
std::vector<std::shared_ptr<T>> alive(std::vector<std::weak_ptr<T>>& list) {
  std::vector<std::shared_ptr<T>> out;
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  for (auto& w : list) out.push_back(w.lock());
  return out;
}
}  // namespace

std::vector<std::shared_ptr<NSWindow>> NSApplication::windows() const {
  // The cast lets a const query prune expired entries; the living ones keep their places, so
  // creation order holds.
  return alive(const_cast<std::vector<std::weak_ptr<NSWindow>>&>(windows_));
}

// With windows A, B and C created in that order, all visible and only C ever activated, the answer
// is C, A, B.
std::vector<std::shared_ptr<NSWindow>> NSApplication::orderedWindows() const {
  auto list = alive(const_cast<std::vector<std::weak_ptr<NSWindow>>&>(activation_));
  std::erase_if(list, [](const auto& w) { return !w->isVisible(); });
  // Shown windows never activated come after, in order of creation.
  for (auto& w : windows()) {
    if (w->isVisible() && std::find(list.begin(), list.end(), w) == list.end()) list.push_back(w);
  }
  return list;
}

namespace {
// The desktop's dark preference changed: windows that follow the system's
// appearance tell their views (an application appearance of its own wins).
void onPreferDarkChanged(GObject*, GParamSpec*, gpointer) {
  auto app = NSApplication::shared();
  if (app->appearance()) return;
  for (auto& window : app->windows()) {
    // Null is what such a window already has, so the call serves as a notice and not as a change
    // of setting.
    if (!window->appearance()) window->setAppearance(nullptr);
  }
}
}  // namespace

void NSApplication::windowCreated(const std::shared_ptr<NSWindow>& window) {
  static bool followingDesktop = false;
  // Tried again at each reported window until GTK is initialized and has settings. The flag then
  // keeps it to one connection, since a second would run the handler twice per change.
  if (!followingDesktop && hasDisplay()) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(onPreferDarkChanged), nullptr);
      followingDesktop = true;
    }
  }
  std::erase_if(windows_, [](const auto& w) { return w.expired(); });
  for (const auto& w : windows_) {
    // A window reported twice keeps its first place and is listed once.
    if (w.lock() == window) return;
  }
  windows_.push_back(window);
}

void NSApplication::windowActivated(const std::shared_ptr<NSWindow>& window) {
  // Removing the window before inserting it moves it to the front without a duplicate: A, B, C
  // becomes B, A, C when B is activated.
  std::erase_if(activation_, [&](const auto& w) { return w.expired() || w.lock() == window; });
  activation_.insert(activation_.begin(), window);
}

void NSApplication::windowBecameKey(const std::shared_ptr<NSWindow>& window) {
  auto old = keyWindow_.lock();
  if (old == window) return;
  // Recorded before either window is told, so code running inside resignKeyWindow or
  // becomeKeyWindow already sees the new key window, and a repeated report for the same window
  // ends at the check above. Null means that no window is key.
  keyWindow_ = window;
  // The key window is where the search for an action's target starts, so toolbar items may now
  // find a different target.
  NSToolbar::setNeedsValidation();
  if (old) old->resignKeyWindow();
  if (window) {
    windowActivated(window);
    window->becomeKeyWindow();
  }
}

void NSApplication::windowBecameMain(const std::shared_ptr<NSWindow>& window) {
  auto old = mainWindow_.lock();
  if (old == window) return;
  // Follows the same order as for the key window, but leaves the activation list alone: becoming
  // main does not move a window forward.
  mainWindow_ = window;
  NSToolbar::setNeedsValidation();
  if (old) old->resignMainWindow();
  if (window) window->becomeMainWindow();
}

void NSApplication::windowClosed(const std::shared_ptr<NSWindow>& window, bool closing) {
  // Read first, because the next line clears the key window and the choice of successor below
  // depends on it.
  const bool wasKey = keyWindow_.lock() == window;
  if (wasKey) windowBecameKey(nullptr);
  if (mainWindow_.lock() == window) windowBecameMain(nullptr);
  // This alone does not keep the window from being picked as its own successor: orderedWindows
  // also adds visible windows that are missing from the activation list. The window must therefore
  // already report itself as not visible when this is called.
  std::erase_if(activation_, [&](const auto& w) { return w.expired() || w.lock() == window; });
  // The next window in line takes over. The key window's successor takes
  // the keyboard too, at its first responder: no window manager may be
  // there to give it one, and keys would reach a window that shows no
  // focus.
  auto remaining = orderedWindows();
  if (!remaining.empty()) {
    if (wasKey && remaining.front()->canBecomeKeyWindow()) {
      remaining.front()->makeKeyWindow();
    } else if (!keyWindow_.lock() && remaining.front()->canBecomeKeyWindow()) {
      windowBecameKey(remaining.front());
    }
    // Tested afresh, since making the successor key may already have made it main. Only the
    // frontmost window is considered; if it cannot be main, the role stays empty.
    if (!mainWindow_.lock() && remaining.front()->canBecomeMainWindow()) windowBecameMain(remaining.front());
    return;
  }
  // Only closing the last window may end the application, not hiding it.
  if (!closing) return;
  // Reached when no visible window remains. Hidden windows do not count, so the delegate can be
  // asked while some still exist.
  auto delegate = delegate_.lock();
  if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed(
                      std::static_pointer_cast<NSApplication>(shared_from_this()))) {
    terminate(nullptr);
  }
}

std::shared_ptr<NSObject> NSApplication::targetInChain(std::string_view selector,
                                                       const std::shared_ptr<NSWindow>& window) const {
  // The walk starts at the first responder, or at the window itself when there is none. It stops
  // short of the application so that targetForAction can try the main window before it. The window
  // must not be null.
  std::shared_ptr<NSResponder> responder = window->firstResponder();
  if (!responder) responder = window;
  for (; responder; responder = responder->nextResponder()) {
    if (responder.get() == this) break;  // the application comes last
    if (responder->respondsToSelector(selector)) return responder;
  }
  // The delegate's interface need not derive from NSObject; one that does not fails the cast and
  // is passed over.
  if (auto delegate = std::dynamic_pointer_cast<NSObject>(window->delegate()); delegate && delegate->respondsToSelector(selector)) {
    return delegate;
  }
  return nullptr;
}

std::shared_ptr<NSObject> NSApplication::targetForAction(std::string_view selector) const {
  auto key = keyWindow();
  auto main = mainWindow();
  if (key) {
    if (auto target = targetInChain(selector, key)) return target;
  }
  // When one window is both key and main, its chain has already been searched and is not walked
  // again.
  if (main && main != key) {
    if (auto target = targetInChain(selector, main)) return target;
  }
  // An action such as terminate:, which this class registers, ends here when no responder or
  // window delegate claims it first.
  if (respondsToSelector(selector)) return std::const_pointer_cast<NSObject>(shared_from_this());
  if (auto delegate = std::dynamic_pointer_cast<NSObject>(delegate_.lock()); delegate && delegate->respondsToSelector(selector)) {
    return delegate;
  }
  return nullptr;
}

bool NSApplication::sendAction(std::string_view selector, const std::shared_ptr<NSObject>& target,
                               const std::shared_ptr<NSObject>& sender) {
  // An explicit target is final: if it does not perform the action, the answer is false and the
  // chain is not searched. The strong reference keeps the receiver alive while its action runs.
  std::shared_ptr<NSObject> receiver = target ? target : targetForAction(selector);
  // An action may change what the toolbar's actions find.
  NSToolbar::setNeedsValidation();
  return receiver && receiver->performAction(selector, sender);
}

void NSApplication::setMainMenu(const std::shared_ptr<NSMenu>& menu) {
  APPKIT_MAIN_THREAD_ONLY();
  if (menu == mainMenu_) return;
  mainMenu_ = menu;
  mainMenuChanged();
}

void NSApplication::setAppearance(const std::shared_ptr<NSAppearance>& appearance) {
  // Taken before the assignment, for comparison with the result after it. Setting dark aqua while
  // GTK already prefers dark yields the same shared object, so nothing is written and no window is
  // told.
  auto old = effectiveAppearance();
  appearance_ = appearance;
  if (effectiveAppearance() == old) return;
  if (hasDisplay()) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      // GTK knows only light or dark, so vibrant dark is written as TRUE. With an appearance set,
      // onPreferDarkChanged returns early on the resulting signal, and the loop below is what
      // tells the windows.
      g_object_set(settings, "gtk-application-prefer-dark-theme", effectiveAppearance()->isDarkName(), nullptr);
    }
  }
  for (auto& window : windows()) {
    if (!window->appearance()) window->setAppearance(nullptr);
  }
}

// Never null: without GTK or its settings, dark stays FALSE and the answer is aqua.
std::shared_ptr<NSAppearance> NSApplication::effectiveAppearance() const {
  if (appearance_) return appearance_;
  gboolean dark = FALSE;
  if (hasDisplay()) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    }
  }
  return NSAppearance::named(dark ? NSAppearanceNameDarkAqua : NSAppearanceNameAqua);
}

std::shared_ptr<NSImage> NSApplication::applicationIconImage() const { return NSImage::applicationIcon(); }

void NSApplication::setApplicationIconImage(const std::shared_ptr<NSImage>& image) {
  // The icon is tracked by name, so the previous holder gives the name up before the new image
  // takes it. Passing the same image again skips that step, and null only takes the name away.
  if (auto old = NSImage::imageNamed(NSImageNameApplicationIcon); old && old != image) old->setName(std::nullopt);
  if (image) image->setName(NSImageNameApplicationIcon);
}

// The GtkApplication of the stand-in: GApplication tells an application of
// its session-bus registration only through these class hooks.
struct AppkitKitApplication {
  // Must stay the first member: GObject treats a pointer to this struct as a pointer to its
  // parent.
  GtkApplication parent;
};
struct AppkitKitApplicationClass {
  GtkApplicationClass parent_class;
};
// Generates appkit_kit_application_get_type, which run uses, and the parent class pointer through
// which both hooks reach GtkApplication's own versions. It expects the init and class_init
// functions below under exactly these names.
G_DEFINE_TYPE(AppkitKitApplication, appkit_kit_application, GTK_TYPE_APPLICATION)

namespace {
gboolean kitApplicationDBusRegister(GApplication* application, GDBusConnection* connection, const gchar* objectPath,
                                    GError** error) {
  // GTK's own registration goes first; if it fails, the program's handler is not called and the
  // error is the one the parent set.
  if (!G_APPLICATION_CLASS(appkit_kit_application_parent_class)
           ->dbus_register(application, connection, objectPath, error)) {
    return FALSE;
  }
  return NSApplication::shared()->dbusRegister(connection, objectPath, error);
}

void kitApplicationDBusUnregister(GApplication* application, GDBusConnection* connection, const gchar* objectPath) {
  // Undone in the reverse order of registration: the program's objects go before GTK's.
  NSApplication::shared()->dbusUnregister(connection, objectPath);
  G_APPLICATION_CLASS(appkit_kit_application_parent_class)->dbus_unregister(application, connection, objectPath);
}
}  // namespace

static void appkit_kit_application_init(AppkitKitApplication*) {}

static void appkit_kit_application_class_init(AppkitKitApplicationClass* cls) {
  G_APPLICATION_CLASS(cls)->dbus_register = kitApplicationDBusRegister;
  G_APPLICATION_CLASS(cls)->dbus_unregister = kitApplicationDBusUnregister;
}

namespace {
void onActivate(GApplication*, gpointer) {
  auto nsApp = NSApplication::shared();
  // The running flag is set by finishLaunching, not by run. If a session-bus call has already
  // launched the application, even the first activation lands in reopen.
  if (nsApp->isRunning()) {
    nsApp->reopen();
    return;
  }
  nsApp->finishLaunching();
}

}  // namespace

bool NSApplication::dbusRegister(GDBusConnection* connection, const char* objectPath, GError** error) {
  if (!dbusRegister_) return true;
  // Collected locally so that the message can be logged even when the caller passed no place for
  // an error.
  GError* failure = nullptr;
  if (dbusRegister_(connection, objectPath, &failure)) return true;
  // A handler may return false without setting an error; one is made up here because the log line
  // and the caller both need it.
  if (!failure) failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the registration handler failed");
  foundation::NSLog(std::string("ERROR: session bus registration failed: ") + failure->message);
  // Hands over ownership of the error, or frees it when the caller's pointer is null, so it must
  // not be touched afterwards.
  g_propagate_error(error, failure);
  return false;
}

void NSApplication::dbusUnregister(GDBusConnection* connection, const char* objectPath) {
  if (dbusUnregister_) dbusUnregister_(connection, objectPath);
}

void NSApplication::finishLaunching() {
  if (launched_) return;
  // Both flags are set before the delegate hears anything. A nested call then returns at once, and
  // a terminate from within the delegate during run leaves the loop instead of exiting the
  // process.
  launched_ = true;
  running_ = true;
  // The loop lives while the program does; windows come and go. Launching
  // may also come before any activation (a session-bus call that started
  // the program as a service), so the hold that terminate ends is taken here.
  if (gtkApplication_) g_application_hold(G_APPLICATION(gtkApplication_));
  // The first window's icons find the theme read.
  if (hasDisplay()) readIconThemeAhead();
  NSNotification notice{NSApplicationDidFinishLaunchingNotification, shared_from_this()};
  if (auto delegate = delegate_.lock()) {
    delegate->applicationWillFinishLaunching(notice);
    delegate->applicationDidFinishLaunching(notice);
  }
}

void NSApplication::reopen() {
  APPKIT_MAIN_THREAD_ONLY();
  auto self = std::static_pointer_cast<NSApplication>(shared_from_this());
  bool anyVisible = !orderedWindows().empty();
  if (auto delegate = delegate_.lock(); delegate && !delegate->applicationShouldHandleReopen(self, anyVisible)) return;
  std::shared_ptr<NSWindow> window = mainWindow();
  if (!window) {
    // Goes by creation order and includes windows that are not visible, so a closed window that is
    // still held somewhere can be brought back. If none qualifies, nothing is shown.
    for (auto& candidate : windows()) {
      if (candidate->canBecomeMainWindow() && !candidate->isSheet()) {
        window = candidate;
        break;
      }
    }
  }
  if (window) window->makeKeyAndOrderFront(nullptr);
}

int NSApplication::run(int argc, char** argv) {
  auto self = std::static_pointer_cast<NSApplication>(shared_from_this());
  // A later run reuses the same object, so activate is connected once.
  if (!gtkApplication_) {
    const char* id = identifier_ ? identifier_->c_str() : nullptr;
    if (id && !g_application_id_is_valid(id)) {
      foundation::NSLog(std::string("WARN: not a valid application id, running as a single instance: ") + id);
      id = nullptr;
    }
    // Without an id GApplication cannot be unique; with one and no session
    // bus it runs as a local instance by itself.
    gtkApplication_ = g_object_new(appkit_kit_application_get_type(), "application-id", id, "flags",
                                   id ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE, nullptr);
    g_signal_connect(gtkApplication_, "activate", G_CALLBACK(onActivate), nullptr);
  }
  // A second launch ends in g_application_run before it gets here again;
  // these only act while this process runs the loop.
  termination::install([] { NSApplication::shared()->terminate(nullptr); });
  int status = g_application_run(G_APPLICATION(gtkApplication_), argc, argv);
  running_ = false;
  // Cleared so that terminate works again if run is called another time; otherwise its first check
  // would turn it away.
  terminating_ = false;
  // Responses still being written reach the disk before the process ends.
  if (auto cache = foundation::URLCache::shared()) cache->flush();
  termination::uninstall();
  // Comes after the cache flush, so the flush still falls within the time limit that a termination
  // signal sets.
  termination::quitPathFinished();
  return status;
}

std::optional<std::chrono::steady_clock::time_point> NSApplication::quitDeadline() const {
  return termination::quitDeadline();
}

void NSApplication::terminate(const std::shared_ptr<NSObject>&) {
  // Keeps the delegate from being told twice, for instance when terminate is called again from
  // inside applicationWillTerminate.
  if (terminating_) return;
  terminating_ = true;
  if (auto delegate = delegate_.lock()) {
    delegate->applicationWillTerminate(NSNotification{NSApplicationWillTerminateNotification, shared_from_this()});
  }
  // Windows keep their place for the next launch.
  for (auto& window : windows()) window->recordFrameForAutosave();
  if (running_ && gtkApplication_) {
    // Returns the hold taken in finishLaunching. The quit that follows ends the loop even if other
    // holds remain, but not at once: terminate returns to its caller first.
    g_application_release(G_APPLICATION(gtkApplication_));
    g_application_quit(G_APPLICATION(gtkApplication_));
    // The loop ends; what remains is run's own work after it.
    return;
  }
  // With no loop running, the work run does after it will not happen, so the cache is flushed here
  // before the process exits with status 0.
  if (auto cache = foundation::URLCache::shared()) cache->flush();
  std::exit(0);
}

double NSEvent::doubleClickInterval() {
  // The display is checked first because GTK's default settings belong to it; without one the
  // answer is 0.4 seconds.
  GtkSettings* settings = gdk_display_get_default() ? gtk_settings_get_default() : nullptr;
  if (!settings) return 0.4;
  gint milliseconds = 400;
  g_object_get(settings, "gtk-double-click-time", &milliseconds, nullptr);
  // GTK gives milliseconds and callers get seconds: 250 becomes 0.25. Dividing by 1000.0 rather
  // than 1000 keeps the fraction.
  return milliseconds / 1000.0;
}

}  // namespace appkit
