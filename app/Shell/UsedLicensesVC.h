#pragma once
// The licences window's content: the licence texts of the outside
// components the application uses, one after the other in one read-only,
// fixed-pitch text view.
//
// The texts are resource files of the shared resources bundle, named by a
// fixed table; they are read once per process, the first time a window's
// content is set up.

#include <memory>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"

namespace wendaro {

// A component's display name and the resource file of its licence text.
struct UsedLicense {
  std::string name;
  std::string resource;
};
// A component's display name and its licence text.
struct LoadedLicense {
  std::string name;
  std::string text;
};

// The components, in the order the window lists them.
const std::vector<UsedLicense>& usedLicenses();
// The texts of `usedLicenses`, read on the first call and kept.
const std::vector<LoadedLicense>& loadedLicenses();
// Reads each row's resource from the shared resources bundle; a row whose
// resource is missing, unreadable or no UTF-8 is logged at level error and
// left out.
std::vector<LoadedLicense> loadLicenses(const std::vector<UsedLicense>& rows);
// The window's text: for each licence a header line with the quoted name, a
// line of 78 dashes, the text and three line breaks.
std::string usedLicensesText(const std::vector<LoadedLicense>& licenses);

class UsedLicensesVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(UsedLicensesVC, basalt::OvViewControllerBase)

  // Fills the text view with the licences.
  void setup() override;
  // A scrolling text view: plain, not editable, in the user's fixed-pitch
  // font at the system size.
  std::shared_ptr<appkit::NSView> makeView() override;
  // A screen reader names the text by its window's title.
  void willAppear() override;
  void didAppear() override;

 private:
  void nameText();
};

}  // namespace wendaro
