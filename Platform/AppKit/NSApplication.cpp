#include "Platform/AppKit/NSApplication.h"

#include <atomic>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWindowController.h"
#include "Platform/AppKit/Peers/MenuPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSApplication, NSResponder)

NSApplication::~NSApplication() {
  if (gtkApplication_) g_object_unref(gtkApplication_);
}

namespace {
std::atomic<NSApplication*> madeApplication{nullptr};
}  // namespace

std::shared_ptr<NSApplication> NSApplication::shared() {
  static const std::shared_ptr<NSApplication> app = [] {
    auto made = make<NSApplication>();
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
  for (auto* running : modalSessions_) {
    if (running->window.lock() == window) {
      foundation::NSLog("WARN: runModalForWindow refused: the window already runs a modal session");
      return NSModalResponseAbort;
    }
  }
  // The default context: GTK's events and the main queue's items run inside.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  ModalSession session{window, loop, std::nullopt};
  modalSessions_.push_back(&session);
  window->presentModal(nullptr);
  // A stop that came while the window was being shown ends the session at once.
  if (!session.code) g_main_loop_run(loop);
  std::erase(modalSessions_, &session);
  g_main_loop_unref(loop);
  window->dismissModal();
  return session.code.value_or(NSModalResponseAbort);
}

void NSApplication::stopModalWithCode(NSModalResponse code) {
  APPKIT_MAIN_THREAD_ONLY();
  if (modalSessions_.empty()) return;
  ModalSession* session = modalSessions_.back();
  if (session->code) return;
  session->code = code;
  g_main_loop_quit(static_cast<GMainLoop*>(session->loop));
}

std::shared_ptr<NSWindow> NSApplication::modalWindow() const {
  return modalSessions_.empty() ? nullptr : modalSessions_.back()->window.lock();
}

namespace {
template <class T>
std::vector<std::shared_ptr<T>> alive(std::vector<std::weak_ptr<T>>& list) {
  std::vector<std::shared_ptr<T>> out;
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  for (auto& w : list) out.push_back(w.lock());
  return out;
}
}  // namespace

std::vector<std::shared_ptr<NSWindow>> NSApplication::windows() const {
  return alive(const_cast<std::vector<std::weak_ptr<NSWindow>>&>(windows_));
}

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
    if (!window->appearance()) window->setAppearance(nullptr);
  }
}
}  // namespace

void NSApplication::windowCreated(const std::shared_ptr<NSWindow>& window) {
  static bool followingDesktop = false;
  if (!followingDesktop && hasDisplay()) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(onPreferDarkChanged), nullptr);
      followingDesktop = true;
    }
  }
  std::erase_if(windows_, [](const auto& w) { return w.expired(); });
  for (const auto& w : windows_) {
    if (w.lock() == window) return;
  }
  windows_.push_back(window);
}

void NSApplication::windowActivated(const std::shared_ptr<NSWindow>& window) {
  std::erase_if(activation_, [&](const auto& w) { return w.expired() || w.lock() == window; });
  activation_.insert(activation_.begin(), window);
}

void NSApplication::windowBecameKey(const std::shared_ptr<NSWindow>& window) {
  auto old = keyWindow_.lock();
  if (old == window) return;
  keyWindow_ = window;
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
  mainWindow_ = window;
  NSToolbar::setNeedsValidation();
  if (old) old->resignMainWindow();
  if (window) window->becomeMainWindow();
}

void NSApplication::windowClosed(const std::shared_ptr<NSWindow>& window) {
  if (keyWindow_.lock() == window) windowBecameKey(nullptr);
  if (mainWindow_.lock() == window) windowBecameMain(nullptr);
  std::erase_if(activation_, [&](const auto& w) { return w.expired() || w.lock() == window; });
  // The next window in line takes over.
  auto remaining = orderedWindows();
  if (!remaining.empty()) {
    if (!keyWindow_.lock() && remaining.front()->canBecomeKeyWindow()) windowBecameKey(remaining.front());
    if (!mainWindow_.lock() && remaining.front()->canBecomeMainWindow()) windowBecameMain(remaining.front());
    return;
  }
  auto delegate = delegate_.lock();
  if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed(
                      std::static_pointer_cast<NSApplication>(shared_from_this()))) {
    terminate(nullptr);
  }
}

std::shared_ptr<NSObject> NSApplication::targetInChain(std::string_view selector,
                                                       const std::shared_ptr<NSWindow>& window) const {
  std::shared_ptr<NSResponder> responder = window->firstResponder();
  if (!responder) responder = window;
  for (; responder; responder = responder->nextResponder()) {
    if (responder.get() == this) break;  // the application comes last
    if (responder->respondsToSelector(selector)) return responder;
  }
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
  if (main && main != key) {
    if (auto target = targetInChain(selector, main)) return target;
  }
  if (respondsToSelector(selector)) return std::const_pointer_cast<NSObject>(shared_from_this());
  if (auto delegate = std::dynamic_pointer_cast<NSObject>(delegate_.lock()); delegate && delegate->respondsToSelector(selector)) {
    return delegate;
  }
  return nullptr;
}

bool NSApplication::sendAction(std::string_view selector, const std::shared_ptr<NSObject>& target,
                               const std::shared_ptr<NSObject>& sender) {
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
  auto old = effectiveAppearance();
  appearance_ = appearance;
  if (effectiveAppearance() == old) return;
  if (hasDisplay()) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_object_set(settings, "gtk-application-prefer-dark-theme", effectiveAppearance()->isDarkName(), nullptr);
    }
  }
  for (auto& window : windows()) {
    if (!window->appearance()) window->setAppearance(nullptr);
  }
}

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
  if (auto old = NSImage::imageNamed(NSImageNameApplicationIcon); old && old != image) old->setName(std::nullopt);
  if (image) image->setName(NSImageNameApplicationIcon);
}

namespace {
void onActivate(GApplication* app, gpointer) {
  auto nsApp = NSApplication::shared();
  // The loop lives while the program does; windows come and go.
  g_application_hold(app);
  nsApp->finishLaunching();
}
}  // namespace

void NSApplication::finishLaunching() {
  running_ = true;
  NSNotification notice{NSApplicationDidFinishLaunchingNotification, shared_from_this()};
  if (auto delegate = delegate_.lock()) {
    delegate->applicationWillFinishLaunching(notice);
    delegate->applicationDidFinishLaunching(notice);
  }
}

int NSApplication::run() {
  auto self = std::static_pointer_cast<NSApplication>(shared_from_this());
  if (!gtkApplication_) {
    const char* id = identifier_ ? identifier_->c_str() : nullptr;
    if (id && !g_application_id_is_valid(id)) id = nullptr;
    gtkApplication_ = gtk_application_new(id, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(gtkApplication_, "activate", G_CALLBACK(onActivate), nullptr);
  }
  int status = g_application_run(G_APPLICATION(gtkApplication_), 0, nullptr);
  running_ = false;
  return status;
}

void NSApplication::terminate(const std::shared_ptr<NSObject>&) {
  if (terminating_) return;
  terminating_ = true;
  if (auto delegate = delegate_.lock()) {
    delegate->applicationWillTerminate(NSNotification{NSApplicationWillTerminateNotification, shared_from_this()});
  }
  if (running_ && gtkApplication_) {
    g_application_release(G_APPLICATION(gtkApplication_));
    g_application_quit(G_APPLICATION(gtkApplication_));
    terminating_ = false;
    return;
  }
  std::exit(0);
}

}  // namespace appkit
