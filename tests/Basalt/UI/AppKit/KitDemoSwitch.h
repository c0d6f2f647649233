#pragma once
// The kit demo's switch pane: a switch controller under a segmented control
// that picks its represented object: nothing (the page for nil), an account
// object (the fallback page) or a web page that a local test server serves.

#include <memory>

#include "Basalt/UI/AppKit/ViewControllers/OvSwitchViewController.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "tests/support/HttpFixtures.h"

namespace wendaro::testing {

// The page the switch shows for nil: one centred line.
class KitSwitchNothingVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitSwitchNothingVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override;
};

// The fallback page: a title and the object it shows.
class KitSwitchObjectVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitSwitchObjectVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override;
  void representedObjectDidChange(const foundation::AnyValue& previous, const foundation::AnyValue& object) override;
};

class KitSwitchPane : public basalt::OvViewBase {
  APPKIT_CLASS(KitSwitchPane, basalt::OvViewBase)
  using OvViewBase::OvViewBase;

  // The segments, in order.
  enum Choice : long { nothing = 0, object = 1, webPage = 2 };
  // Builds the pane: the server starts, the switch shows nothing.
  void build();
  void choose(const std::shared_ptr<appkit::NSObject>& sender);

  const std::shared_ptr<basalt::OvSwitchViewController>& switchController() const { return switchController_; }
  HttpFixtureServer& server() { return *server_; }

 private:
  std::unique_ptr<HttpFixtureServer> server_;
  std::shared_ptr<basalt::OvSwitchViewController> switchController_;
};

std::shared_ptr<appkit::NSView> makeSwitchPane();

}  // namespace wendaro::testing
