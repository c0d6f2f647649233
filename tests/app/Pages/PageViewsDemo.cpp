/*
 * Builds one window whose content view stacks a section title, a share button with its URL label,
 * and a folder drop area. The views report upwards: the drop callback calls the view controller's
 * report, which forwards to the closure that the window controller's setup installs. The
 * identifiers set here serve both as the names in the layout strings and as the keys by which the
 * ui tests find the views.
 */
#include "tests/app/Pages/PageViewsDemo.h"

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSTextField.h"
#include "app/Pages/FileFolderDropView.h"
#include "app/Pages/SectionTitleView.h"

using namespace appkit;

namespace wendaro::testing {

APPKIT_DEFINE_CLASS(PageViewsDemoVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(PageViewsDemoWC, basalt::OvWindowController)

const char* PageViewsDemoVC::sharedURL() { return "https://example.com/wendaro/views-demo"; }

std::shared_ptr<NSView> PageViewsDemoVC::makeView() {
  auto root = make<NSView>(basalt::defaultViewFrame());
  root->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->setIdentifier("content");

  auto title = make<SectionTitleView>();
  title->setTitle("Shared views");
  root->addSubviewWithConstraints(title, {.identifier = "sectionTitle"});
  title->setTranslatesAutoresizingMaskIntoConstraints(false);

  // The popup goes into the view tree below, while its controller is kept alive by this member.
  sharing_ = make<URLSharingButtonVC>();
  addChildViewController(sharing_);
  sharing_->setRepresentedObjectURL(foundation::URL::withString(sharedURL()));
  const auto& share = sharing_->sharingPopup();
  root->addSubviewWithConstraints(share, {.identifier = "share"});
  share->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto shareLabel = NSTextField::labelWithString(sharedURL());
  root->addSubviewWithConstraints(shareLabel, {.identifier = "shareLabel"});
  shareLabel->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto drop = make<FileFolderDropView>();
  drop->setIdentifier("dropArea");
  drop->setCb([this](const std::vector<foundation::URL>& folders) {
    for (const auto& folder : folders) report("dropped " + folder.absoluteString());
    // True tells the drop area that the drop was performed; on false it refuses the drop.
    return true;
  });
  root->addSubview(drop);
  auto dropHint = NSTextField::labelWithString("Drop folders here");
  dropHint->setTextColor(NSColor::secondaryLabelColor());
  drop->addSubviewWithConstraints(dropHint, {.identifier = "dropHint"});
  dropHint->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto views = root->ovIdToSubview();
  views["dropHint"] = dropHint;
  // The strings place the share label horizontally; its height in the window comes from the centre
  // anchor below.
  NSLayoutConstraint::activateConstraintsFrom(
      basalt::OvConstraintArgument::List{"H:|-20-[sectionTitle(400)]-(>=20)-|", "H:|-20-[share]-8-[shareLabel]-(>=20)-|",
                                         "H:|-20-[dropArea(400)]-(>=20)-|", "V:|-20-[sectionTitle]-[share]-20-[dropArea(100)]-(>=20)-|"},
      &views);
  NSLayoutConstraint::activate({shareLabel->centerYAnchor()->constraintEqualToAnchor(share->centerYAnchor()),
                                dropHint->centerXAnchor()->constraintEqualToAnchor(drop->centerXAnchor()),
                                dropHint->centerYAnchor()->constraintEqualToAnchor(drop->centerYAnchor())});
  return root;
}

void PageViewsDemoWC::setup() {
  auto controller = make<PageViewsDemoVC>();
  // reportLine is read on each call, so a receiver assigned after setup still gets the lines.
  controller->reportLine = [this](const std::string& line) {
    if (reportLine) reportLine(line);
  };
  setMainComponent(controller);
  setTitle("Views Demo");
  // 440 is the least width the layout allows: 20 + 400 + 20.
  setDefaultWindowContentSize({440, 360});
}

}  // namespace wendaro::testing
