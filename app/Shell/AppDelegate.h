#pragma once
// The application object and its delegate. WendaroApp owns the window
// controllers and does the start-up work; AppDelegate is what the
// application object talks to: launching, termination, and the commands of
// the application menu.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/AppKit/NSWindowController.h"

namespace wendaro {

class InfoPanelWC;
class LicenseWC;
class MainWC;

class WendaroApp {
 public:
  // The one instance, made on first use.
  static WendaroApp& shared();

  // The main window controller, made on first use.
  const std::shared_ptr<MainWC>& mainWC();
  // The About window's controller, made with the application object.
  const std::shared_ptr<InfoPanelWC>& aboutWC() const { return aboutWC_; }
  // The licences window's controller, made on first use.
  const std::shared_ptr<LicenseWC>& licenseWC();
  // A preferences window's controller: none after the initialiser, and
  // nothing in the application sets one (the catalog has no preferences).
  const std::shared_ptr<appkit::NSWindowController>& prefsWC() const { return prefsWC_; }
  void setPrefsWC(const std::shared_ptr<appkit::NSWindowController>& controller) { prefsWC_ = controller; }

  // The start-up work: the HTTP cache, the shared services (repository
  // records loaded, catalog started, tracked folders restored) and the main
  // window shown.
  void launch();
  // Installs the process-wide URL cache in the caches folder's "HTTPCache".
  static void setUpHTTPCache();
  // A search for the query, unchanged, in the main window's content (made
  // when missing). The window is not shown or brought forward.
  void showSearch(const std::string& query);

 private:
  WendaroApp();
  std::shared_ptr<MainWC> mainWC_;
  std::shared_ptr<InfoPanelWC> aboutWC_;
  std::shared_ptr<LicenseWC> licenseWC_;
  std::shared_ptr<appkit::NSWindowController> prefsWC_;
};

class AppDelegate : public appkit::NSObject, public appkit::NSApplicationDelegate {
  APPKIT_CLASS(AppDelegate, appkit::NSObject)

  AppDelegate();

  void applicationDidFinishLaunching(const appkit::NSNotification& notification) override;
  void applicationWillTerminate(const appkit::NSNotification& notification) override;
  // Closing the last window quits.
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    return true;
  }
  // A second launch, or the desktop activating the running application,
  // presents the main window, whichever window is in front.
  bool applicationShouldHandleReopen(const std::shared_ptr<appkit::NSApplication>&, bool hasVisibleWindows) override;
  // The About item of the main menu reaches the delegate directly.
  virtual void fixAboutMenuTarget();

  // The application menu's commands: the About window, and the licences
  // window (made the first time), each shown and brought forward. The
  // preferences command shows the preferences window controller's window
  // when there is one, and does nothing without (the main menu offers no
  // such command: there is no preferences window).
  void orderFrontPreferencesPanel(const std::shared_ptr<appkit::NSObject>& sender);
  void orderFrontStandardAboutPanel(const std::shared_ptr<appkit::NSObject>& sender);
  void orderFrontLicensePanel(const std::shared_ptr<appkit::NSObject>& sender);

  // "CatalogAppearance": "aqua" light, "darkAqua" dark, another name looked
  // up (no such appearance: the system's); absent or empty: unchanged.
  static void applyAppearance();
  // The appearance a value of "CatalogAppearance" asks for; nothing to do
  // when none.
  struct AppearanceChoice {
    bool change = false;
    std::shared_ptr<appkit::NSAppearance> appearance;
  };
  static AppearanceChoice appearanceForSetting(const std::optional<std::string>& value);

  WendaroApp& master;
};

}  // namespace wendaro
