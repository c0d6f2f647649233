#pragma once
// The row of one tracked package on the updates page: a rounded, bordered
// box with the package icon, the folder's name and enclosing folder, the
// state line (and a failure's reason under it), a spinner while a check runs and one action button whose
// title and action follow the state. It follows its package's changes.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/Views/OvCancelableSpinner.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"
#include "app/Updates/LocalPackageInfo.h"

namespace wendaro {

class LocalRepoInfoTVC : public basalt::OvViewBase {
  APPKIT_CLASS(LocalRepoInfoTVC, basalt::OvViewBase)

  struct Views {
    std::shared_ptr<appkit::NSImageView> icon;
    std::shared_ptr<appkit::NSTextField> name;
    std::shared_ptr<appkit::NSTextField> path;
    std::shared_ptr<appkit::NSTextField> state;
    // Why a failure failed, under the state line; hidden otherwise.
    std::shared_ptr<appkit::NSTextField> reason;
    std::shared_ptr<basalt::OvCancelableSpinner> spinner;
    std::shared_ptr<appkit::NSButton> actionButton;
    // "Undo" beside the action button while an Update can be undone.
    std::shared_ptr<appkit::NSButton> undoButton;
    Views();
  };

  LocalRepoInfoTVC() : LocalRepoInfoTVC(appkit::NSZeroRect) {}
  explicit LocalRepoInfoTVC(appkit::NSRect frame) : OvViewBase(frame) {}
  ~LocalRepoInfoTVC() override;

  const std::shared_ptr<LocalPackageInfo>& info() const { return info_; }
  // Follows the new package (and no longer the old one), then updateViews.
  void setInfo(std::shared_ptr<LocalPackageInfo> info);
  const Views& views() const { return views_; }

  // Every text, the spinner and the button from the package.
  void updateViews();
  // The package announced a change: updateViews, and the table measures
  // the row again when its texts need another height.
  void packageChanged();
  static std::string changeMessage(const std::vector<PackagePins::Pin>& added,
                                   const std::vector<PackagePins::Update>& updated,
                                   const std::vector<PackagePins::Pin>& removed);

  void setup() override;
  void viewDidMoveToSuperview() override;
  void appearanceDidChange() override { updateReasonColor(); }

  // The button's and the spinner's actions. A click on the button that
  // comes within the desktop's double-click time after it took another
  // action is ignored: the second click of a double click is meant for
  // what the button was (a double click on Update must not cancel it).
  void cancelOperation(const std::shared_ptr<appkit::NSObject>& sender);
  void checkPackage(const std::shared_ptr<appkit::NSObject>& sender);
  void fetchPackage(const std::shared_ptr<appkit::NSObject>& sender);
  void updatePackage(const std::shared_ptr<appkit::NSObject>& sender);
  void undoUpdate(const std::shared_ptr<appkit::NSObject>& sender);
  // The double-click time since the button last took another action has
  // passed: a click on it now counts.
  bool buttonTakesClicks() const;

 private:
  std::shared_ptr<LocalPackageInfo> info_;
  std::shared_ptr<basalt::ListenerType> infoListener_;
  void updateReasonColor();
  // The height the shown texts take, one line each.
  appkit::CGFloat textsHeight() const;
  bool pressedTooSoon(const std::shared_ptr<appkit::NSObject>& sender) const;
  std::chrono::steady_clock::time_point actionChanged_{};
  // The table row that holds the view is read as the folder's name, with
  // the state line and the reason as its description.
  void labelRowForAccessibility();

  Views views_;
};

}  // namespace wendaro
