#pragma once
// NSApplication over GtkApplication: the shared application object, its
// windows in order of last activation, the key and main window, the nil
// target action walk, appearance and termination.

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

  // The GTK application id ("org.orvane.Wendaro"); set before run.
  void setApplicationIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
  // Starts GTK, finishes launching and runs the main loop until terminate.
  int run();
  // Tells the delegate and leaves the main loop (or exits when none runs).
  void terminate(const std::shared_ptr<NSObject>& sender);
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
  void windowClosed(const std::shared_ptr<NSWindow>& window);
  void* gtkApplication() const { return gtkApplication_; }
  // Tells the delegate that launching is done (run does it once GTK is up).
  void finishLaunching();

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
  bool terminating_ = false;
  std::optional<NSEvent> currentEvent_;
  struct ModalSession {
    std::weak_ptr<NSWindow> window;
    void* loop;  // GMainLoop
    std::optional<NSModalResponse> code;
  };
  std::vector<ModalSession*> modalSessions_;
};

}  // namespace appkit
