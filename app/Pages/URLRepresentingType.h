#pragma once
// Views and pages that stand for one URL answer three actions on it: copy it
// to the clipboard, share it through a sharing service, open it in the
// default browser. A conformer supplies representedURL and registers the
// three actions on its class (addURLActions); the actions and the
// validation of the items that send them are shared.

#include <memory>
#include <optional>

#include "Platform/AppKit/NSObject.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

class URLRepresentingType : public appkit::NSUserInterfaceValidations {
 public:
  virtual std::optional<foundation::URL> representedURL() const = 0;

  // Puts the URL on the general pasteboard (as a URL and as text), in place
  // of what was there.
  void copy(const std::shared_ptr<appkit::NSObject>& sender);
  // Shares with the service that the sending menu item represents.
  void share(const std::shared_ptr<appkit::NSObject>& sender);
  // Opens the URL through openURLOutside.
  void openInBrowser(const std::shared_ptr<appkit::NSObject>& sender);

  // Items sending the three actions are enabled only with a URL; all others
  // (and items without action) are.
  bool validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) override;
};

// The action a menu item, control or toolbar item sends; none for anything
// else.
std::optional<appkit::Selector> actionOfItem(const std::shared_ptr<appkit::NSObject>& item);

// Registers copy:, share: and openInBrowser: on the class of a conformer.
template <class T>
void addURLActions(appkit::Class& cls) {
  cls.addAction("copy:", &T::copyURLAction);
  cls.addAction("share:", &T::shareURLAction);
  cls.addAction("openInBrowser:", &T::openURLAction);
}

// In the class body of a conformer: the methods addURLActions registers.
#define WENDARO_URL_ACTIONS                                                                                  \
  void copyURLAction(const std::shared_ptr<::appkit::NSObject>& sender) { ::wendaro::URLRepresentingType::copy(sender); } \
  void shareURLAction(const std::shared_ptr<::appkit::NSObject>& sender) { ::wendaro::URLRepresentingType::share(sender); } \
  void openURLAction(const std::shared_ptr<::appkit::NSObject>& sender) {                                    \
    ::wendaro::URLRepresentingType::openInBrowser(sender);                                                   \
  }

}  // namespace wendaro
