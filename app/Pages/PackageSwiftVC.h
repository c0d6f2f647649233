#pragma once
// The package page's Package.swift panel: a manifest for a new project that
// depends on the shown package, for a project name and type the user edits
// and a version or branch picked from a menu, in a selectable fixed-pitch
// label with a button that copies it. Without catalog information, or with
// fewer than two tags and branches together, it shows no text, and there is
// nothing to copy: the copy button and any other item of its action are
// disabled then.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"

#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "app/Data/CatalogRepositoryInfo.h"
#include "app/Pages/ObjectViewControllerBase.h"

namespace wendaro {

class PackageSwiftVC : public ObjectViewControllerBase<std::shared_ptr<const CatalogRepositoryInfo>>,
                       public appkit::NSUserInterfaceValidations {
  APPKIT_CLASS(PackageSwiftVC, basalt::OvViewControllerBase)

  PackageSwiftVC() = default;

  // The version or branch the text is generated for; kept across a clear,
  // so a page reused for another package starts from it.
  const std::string& selectedVersionSelector() const { return selectedVersionSelector_; }

  // Each made on first use.
  const std::shared_ptr<appkit::NSTextField>& textView();
  const std::shared_ptr<appkit::NSPopUpButton>& branchesPopUp();
  const std::shared_ptr<appkit::NSButton>& copyButton();
  const std::shared_ptr<appkit::NSTextField>& projectNameField();
  const std::shared_ptr<appkit::NSPopUpButton>& projectType();
  // In the manifest's place while the versions are on their way or could
  // not be had.
  const std::shared_ptr<basalt::OvStatusPageView>& versionsStatus();

  // The page's fetch of the versions: on its way, or failed (with its
  // error; without one, there is nowhere to fetch them from) and, with a
  // retry, "Try Again". A record's arrival ends either; so does
  // clearVersionsStatus.
  void showVersionsLoading();
  void showVersionsFailure(const std::optional<foundation::Error>& error, std::function<void()> retry);
  void clearVersionsStatus();

  void objectDidChange(const std::shared_ptr<const CatalogRepositoryInfo>& info) override;
  void objectDidClear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  // The manifest for the fields' name and type at the time of the call.
  std::string makePackageSwift(const CatalogRepositoryInfo& info, const std::string& dependencyName,
                               const std::string& version, bool isBranch);
  // The text again for the current object, or no text without one.
  void updateText();

  // Actions: copy the shown text; generate again (name field and type
  // pop-up); a version menu item was chosen.
  void copyPackageSwift(const std::shared_ptr<appkit::NSObject>& sender);
  void updatePackageSwift(const std::shared_ptr<appkit::NSObject>& sender);
  void selectedVersion(const std::shared_ptr<appkit::NSObject>& sender);

  // Copying is enabled only while there is a text to copy.
  bool validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) override;

 private:
  void reloadVersions();
  // Shows the manifest (or nothing) and enables copying as it allows.
  void showText(const std::string& text);
  std::shared_ptr<appkit::NSMenu> makeVersionMenu(const CatalogRepositoryInfo& info);

  std::string selectedVersionSelector_ = "master";
  std::shared_ptr<appkit::NSTextField> textView_;
  std::shared_ptr<appkit::NSPopUpButton> branchesPopUp_;
  std::shared_ptr<appkit::NSButton> copyButton_;
  std::shared_ptr<appkit::NSTextField> projectNameField_;
  std::shared_ptr<appkit::NSPopUpButton> projectType_;
  std::shared_ptr<basalt::OvStatusPageView> versionsStatus_;
  std::shared_ptr<appkit::NSView> manifestRow_;
};

}  // namespace wendaro
