#pragma once
// OvSplitMainVC: a code-built split view controller. Its view is a vertical
// split view with thin dividers (an OvSplitViewWithColoredDivider unless a
// subclass makes another), one pane per child made from `childClasses`. The
// first pane keeps at least sourceListMinimumWidth, a third pane at least
// propertyListMinimumWidth; when the split view changes size the second
// pane takes the change, down to 128 points (below that the panes overflow).
// No pane collapses.

#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/Containers/NSSplitView.h"

namespace basalt {

class OvSplitMainVC : public OvViewControllerBase, public appkit::NSSplitViewDelegate {
  APPKIT_CLASS(OvSplitMainVC, OvViewControllerBase)

  OvSplitMainVC() = default;

  virtual const std::optional<std::vector<std::string>>& childClasses() const { return childClasses_; }
  virtual void setChildClasses(std::optional<std::vector<std::string>> classes) { childClasses_ = std::move(classes); }
  // Embeds one child per class name, in order; a name that makes no
  // controller adds nothing.
  virtual void addChildControllers();
  virtual std::shared_ptr<appkit::NSSplitView> makeSplitView();
  // Widens a first (or third) pane narrower than its minimum.
  virtual void relayout();
  bool splitView_canCollapseSubview(const std::shared_ptr<appkit::NSSplitView>& splitView,
                                    const std::shared_ptr<appkit::NSView>& subview) override;
  virtual appkit::CGFloat sourceListMinimumWidth() const { return sourceListMinimumWidth_; }
  virtual void setSourceListMinimumWidth(appkit::CGFloat width) { sourceListMinimumWidth_ = width; }
  virtual appkit::CGFloat propertyListMinimumWidth() const { return propertyListMinimumWidth_; }
  virtual void setPropertyListMinimumWidth(appkit::CGFloat width) { propertyListMinimumWidth_ = width; }
  appkit::CGFloat splitView_constrainMinCoordinate_ofSubviewAt(const std::shared_ptr<appkit::NSSplitView>& splitView,
                                                               appkit::CGFloat proposedMinimum, long dividerIndex) override;
  appkit::CGFloat splitView_constrainMaxCoordinate_ofSubviewAt(const std::shared_ptr<appkit::NSSplitView>& splitView,
                                                               appkit::CGFloat proposedMaximum, long dividerIndex) override;
  // The panes in a row, the second one flexible (at least 128 points).
  void splitView_resizeSubviewsWithOldSize(const std::shared_ptr<appkit::NSSplitView>& splitView, appkit::NSSize oldSize) override;

  std::shared_ptr<appkit::NSView> makeView() override;
  void willAppear() override;

  static constexpr appkit::CGFloat flexiblePaneMinimumWidth = 128;

 private:
  std::optional<std::vector<std::string>> childClasses_;
  appkit::CGFloat sourceListMinimumWidth_ = 182;
  appkit::CGFloat propertyListMinimumWidth_ = 240;
};

}  // namespace basalt
