#include "app/Shell/UsedLicensesVC.h"

#include <glib.h>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "ToveCore/Style/ToveCoreResources.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Shell/LicenseWC.h"

namespace wendaro {

using namespace appkit;

APPKIT_DEFINE_CLASS(UsedLicensesVC, basalt::OvViewControllerBase)

const std::vector<UsedLicense>& usedLicenses() {
  // Written by the build from its list of used licences (app/Shell/CMakeLists.txt):
  // the rows whose texts the build found.
  static const std::vector<UsedLicense> rows = {
#include "UsedLicensesTable.inc"
  };
  return rows;
}

std::vector<LoadedLicense> loadLicenses(const std::vector<UsedLicense>& rows) {
  // The blank before "resource:" is a no-break space.
  static constexpr const char* notFound = "did not find\u00A0resource:";
  static constexpr const char* notLoaded = "could not load\u00A0resource:";
  std::vector<LoadedLicense> licenses;
  for (const auto& row : rows) {
    auto path = tove::ToveCoreResources::pathForResource(row.resource);
    if (!path) {
      basalt::console::error(notFound, row.resource);
      continue;
    }
    std::string text;
    try {
      text = readFileContents(*path).textView();
    } catch (const FileError&) {
      basalt::console::error(notLoaded, row.resource);
      continue;
    }
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      basalt::console::error(notLoaded, row.resource);
      continue;
    }
    licenses.push_back({row.name, std::move(text)});
  }
  return licenses;
}

const std::vector<LoadedLicense>& loadedLicenses() {
  static const std::vector<LoadedLicense> licenses = loadLicenses(usedLicenses());
  return licenses;
}

std::string usedLicensesText(const std::vector<LoadedLicense>& licenses) {
  std::string text;
  text.reserve(32000);
  const std::string rule(78, '-');
  for (const auto& license : licenses) {
    text += "License for: \"" + license.name + "\"\n";
    text += rule + "\n";
    text += license.text;
    text += "\n\n\n";
  }
  return text;
}

std::shared_ptr<NSView> UsedLicensesVC::makeView() {
  auto scroll = viewFactory()->makeConfiguredTextScrollView([](const std::shared_ptr<NSTextView>& textView) {
    textView->setEditable(false);
    textView->setFont(NSFont::userFixedPitchFontOfSize(NSFont::systemFontSize()));
    // The text keeps the window's standard margin of 20 from its edges (the
    // line padding gives the last 5 at the sides); it scrolls with them.
    textView->setTextContainerInset({20 - NSTextView::lineFragmentPadding, 20});
    // The texts are long: their first measurement is at the width they are
    // shown at, not at the empty width the view starts with, at which
    // nearly every character would take a line.
    textView->setFrameSize({LicenseWC::contentSize.width, 0});
  });
  // A window follows the size GTK gives its content through a plain view;
  // a scroll view as the content itself would leave the window's model at
  // its first size.
  auto root = viewFactory()->makeConfiguredView([](NSView&) {});
  root->addSubviewWithConstraints(scroll, {.constraints = {"H:|[self]|", "V:|[self]|"}});
  return root;
}

void UsedLicensesVC::willAppear() {
  OvViewControllerBase::willAppear();
  nameText();
}

void UsedLicensesVC::didAppear() {
  OvViewControllerBase::didAppear();
  nameText();
}

void UsedLicensesVC::nameText() {
  auto window = view()->window();
  if (!window || window->title().empty()) return;
  view()->requiredSubviewOfClass<NSTextView>()->setAccessibilityLabel(window->title());
}

void UsedLicensesVC::setup() {
  OvViewControllerBase::setup();
  view()->requiredSubviewOfClass<NSTextView>()->setString(usedLicensesText(loadedLicenses()));
}

}  // namespace wendaro
