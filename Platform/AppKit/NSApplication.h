#pragma once
// NSApplication over GtkApplication: the shared application object, its
// windows in order of last activation, the key and main window, the nil
// target action walk, appearance and termination.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSNotification.h"
#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSResponder.h"
#include "Platform/AppKit/NSWindow.h"

// GIO's types, named without including GIO (model headers stay free of it).
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GError GError;

namespace appkit {

class NSWindow;
class NSWindowController;
class NSApplication;
class NSMenu;

class NSApplicationDelegate {
 public:
  virtual ~NSApplicationDelegate() = default;
  virtual void applicationWillFinishLaunching(const NSNotification&) {}
  virtual void applicationDidFinishLaunching(const NSNotification&) {}
  virtual void applicationWillTerminate(const NSNotification&) {}
  virtual bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<NSApplication>&) { return false; }
  // The program was launched again while it runs (a second launch, or the
  // desktop activating it): true lets the application present its main
  // window, false means the delegate did what it wanted itself.
  virtual bool applicationShouldHandleReopen(const std::shared_ptr<NSApplication>&, bool /*hasVisibleWindows*/) {
    return true;
  }
};

class NSApplication : public NSResponder {
  APPKIT_CLASS(NSApplication, NSResponder)

  NSApplication() = default;
  ~NSApplication() override;
  // The one application object (NSApp).
  static std::shared_ptr<NSApplication> shared();
  // The application object when something has made it, else none.
  static std::shared_ptr<NSApplication> existing();
  // The event being delivered now (the event routing sets it), or none.
  const std::optional<NSEvent>& currentEvent() const { return currentEvent_; }
  void setCurrentEvent(std::optional<NSEvent> event) { currentEvent_ = std::move(event); }

  // The delegate is held weakly, as AppKit does: the program keeps it.
  std::shared_ptr<NSApplicationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSApplicationDelegate>& delegate) { delegate_ = delegate; }

  // The application id ("org.orvane.Wendaro"); set before run. With a valid
  // id the application is unique on the session bus: a second launch hands
  // its activation to the first and ends. Without a session bus, or without
  // a valid id, each launch is an instance of its own.
  void setApplicationIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
  // Starts GTK, finishes launching (once, at the first activation; later
  // activations present the main window) and runs the main loop until
  // terminate; then writes the shared URL cache out. The arguments go to
  // GApplication, so its own options (--gapplication-service) work; the
  // answer is the process's exit status. SIGTERM, SIGINT and SIGHUP
  // terminate the application while it runs, whatever the main thread is
  // doing: when the quit path has not finished 2 seconds after the signal,
  // the process ends without it (TerminationSignals.h), 128 + the signal's
  // number being its exit status.
  int run(int argc, char** argv);
  int run() { return run(0, nullptr); }
  // Tells the delegate and leaves the main loop (or exits when none runs).
  void terminate(const std::shared_ptr<NSObject>& sender);
  // When a termination signal asked the application to quit: the moment by
  // which the quit path must have finished, so the delegate's waits end
  // there. None for any other quit.
  std::optional<std::chrono::steady_clock::time_point> quitDeadline() const;
  // The activation that follows launching: presents the main window (the
  // main window, else the first window that can be one) unless the
  // delegate handles the reopening itself.
  void reopen();

  // --- Session bus
  // Called while the application registers on the session bus, before its
  // name is owned, so that objects exported here are there when a caller
  // finds the name; false (with the error set) fails the registration.
  using DBusRegistrationHandler = std::function<bool(GDBusConnection*, const char* objectPath, GError**)>;
  using DBusUnregistrationHandler = std::function<void(GDBusConnection*, const char* objectPath)>;
  void setDBusRegistrationHandler(DBusRegistrationHandler handler) { dbusRegister_ = std::move(handler); }
  void setDBusUnregistrationHandler(DBusUnregistrationHandler handler) { dbusUnregister_ = std::move(handler); }
  // The object that answers the system services; held for the program, the
  // registration handler exports it.
  std::shared_ptr<NSObject> servicesProvider() const { return servicesProvider_; }
  void setServicesProvider(const std::shared_ptr<NSObject>& provider) { servicesProvider_ = provider; }
  bool isRunning() const { return running_; }
  // GTK is up: windows get peers when shown.
  static bool hasDisplay();

  // Every window made and not yet released, in order of creation.
  std::vector<std::shared_ptr<NSWindow>> windows() const;
  // The visible windows, most recently activated first.
  std::vector<std::shared_ptr<NSWindow>> orderedWindows() const;
  std::shared_ptr<NSWindow> keyWindow() const { return keyWindow_.lock(); }
  std::shared_ptr<NSWindow> mainWindow() const { return mainWindow_.lock(); }

  // With a target: sends the action to it. Without: the key window's
  // responder chain and its delegate, the main window's, then the
  // application and its delegate. True when someone answered.
  bool sendAction(std::string_view selector, const std::shared_ptr<NSObject>& target,
                  const std::shared_ptr<NSObject>& sender);
  std::shared_ptr<NSObject> targetForAction(std::string_view selector) const;

  std::shared_ptr<NSAppearance> appearance() const { return appearance_; }
  void setAppearance(const std::shared_ptr<NSAppearance>& appearance);
  // Its own appearance, else the system's (GTK's dark preference).
  std::shared_ptr<NSAppearance> effectiveAppearance() const;

  std::shared_ptr<NSImage> applicationIconImage() const;
  void setApplicationIconImage(const std::shared_ptr<NSImage>& image);

  // The main menu: a model whose GTK form the shell places (mainMenuModel
  // in Peers/MenuPeer.h); its key equivalents work in every window.
  std::shared_ptr<NSMenu> mainMenu() const { return mainMenu_; }
  void setMainMenu(const std::shared_ptr<NSMenu>& menu);

  // --- Modal sessions
  // Shows the window modal and runs a nested main loop (main-queue work and
  // GTK events still run) until stopModalWithCode or abortModal ends the
  // session; answers the code. Sessions nest; each stop ends the innermost.
  // A window that already runs a session is refused with a warn line and
  // NSModalResponseAbort.
  NSModalResponse runModalForWindow(const std::shared_ptr<NSWindow>& window);
  void stopModalWithCode(NSModalResponse code);
  void stopModal() { stopModalWithCode(NSModalResponseStop); }
  void abortModal() { stopModalWithCode(NSModalResponseAbort); }
  // The window of the innermost session, or none.
  std::shared_ptr<NSWindow> modalWindow() const;

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Extensions/NSMenuExtensions.cpp)
  // The submenu of the main menu's first item; none without a main menu,
  // without items or without that submenu.
  std::shared_ptr<NSMenu> applicationMenu() const;

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/WindowControllers/OvWindowController.cpp)
  // The key window's controller, the main window's, then those of the
  // ordered windows: the first the test accepts.
  std::shared_ptr<NSWindowController> windowControllerMatching(
      const std::function<bool(const std::shared_ptr<NSWindowController>&)>& test) const;
  std::shared_ptr<NSWindowController> windowControllerOfClass(const Class& cls) const;
  std::shared_ptr<NSWindowController> keyOrMainWindowControllerOfClass(const Class& cls) const;

  // --- For windows
  void windowCreated(const std::shared_ptr<NSWindow>& window);
  void windowActivated(const std::shared_ptr<NSWindow>& window);
  void windowBecameKey(const std::shared_ptr<NSWindow>& window);
  void windowBecameMain(const std::shared_ptr<NSWindow>& window);
  // The window left the screen: closed, or only ordered out (which never
  // ends the application).
  void windowClosed(const std::shared_ptr<NSWindow>& window, bool closing = true);
  void* gtkApplication() const { return gtkApplication_; }
  // Tells the delegate that launching is done, once: run does it at the
  // first activation; a session-bus call that comes before any activation
  // may do it first (later activations then only present the main window).
  void finishLaunching();
  bool dbusRegister(GDBusConnection* connection, const char* objectPath, GError** error);
  void dbusUnregister(GDBusConnection* connection, const char* objectPath);

 private:
  std::shared_ptr<NSObject> targetInChain(std::string_view selector, const std::shared_ptr<NSWindow>& window) const;

  std::weak_ptr<NSApplicationDelegate> delegate_;
  std::optional<std::string> identifier_;
  std::vector<std::weak_ptr<NSWindow>> windows_;
  std::vector<std::weak_ptr<NSWindow>> activation_;  // most recent first
  std::weak_ptr<NSWindow> keyWindow_;
  std::weak_ptr<NSWindow> mainWindow_;
  std::shared_ptr<NSAppearance> appearance_;
  std::shared_ptr<NSMenu> mainMenu_;
  void* gtkApplication_ = nullptr;
  bool running_ = false;
  bool launched_ = false;
  bool terminating_ = false;
  DBusRegistrationHandler dbusRegister_;
  DBusUnregistrationHandler dbusUnregister_;
  std::shared_ptr<NSObject> servicesProvider_;
  std::optional<NSEvent> currentEvent_;
  struct ModalSession {
    std::weak_ptr<NSWindow> window;
    void* loop;  // GMainLoop
    std::optional<NSModalResponse> code;
  };
  std::vector<ModalSession*> modalSessions_;
};

}  // namespace appkit
