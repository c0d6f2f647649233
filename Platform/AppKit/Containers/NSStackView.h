#pragma once
// NSStackView: lays its arranged views out in a row or a column with its own
// constraints, rebuilt in the update-constraints pass after any change.
//
// Along the stacking axis the views of each gravity area follow each other at
// the spacing (or a custom spacing after a view); the leading area starts at
// the leading edge, the trailing area ends at the trailing edge, the centre
// area sits in the middle when there is room. The gaps between areas and the
// gap after the last area are at least the spacing (the inset) and pulled
// towards it just below the stack's hugging priority, so a view that hugs less (a
// spacer) takes the room when the stack is stretched. Across the axis the
// views follow the alignment, never reach out of the stack, and the stack's
// size is pulled towards its tallest (widest) view at its hugging priority.
//
// Hidden arranged views are detached: they stay subviews but get no
// constraints and take no room until they are shown again.

#include <memory>
#include <optional>
#include <vector>

#include "Platform/AppKit/NSView.h"

namespace appkit {

enum class NSStackViewGravity : int { top = 1, leading = 1, center = 2, bottom = 3, trailing = 3 };

// fill, fillEqually and gravityAreas lay out as described; the others are
// taken as fill.
enum class NSStackViewDistribution : int {
  gravityAreas = -1,
  fill = 0,
  fillEqually = 1,
  fillProportionally = 2,
  equalSpacing = 3,
  equalCentering = 4,
};

class NSStackView : public NSView {
  APPKIT_CLASS(NSStackView, NSView)

  NSStackView() = default;
  explicit NSStackView(NSRect frame) : NSView(frame) {}
  ~NSStackView() override;

  // A stack of the class with the views in its leading gravity area, in
  // order (stackViewWithViews: sent to the class).
  template <class T = NSStackView>
  static std::shared_ptr<T> stackViewWithViews(const std::vector<std::shared_ptr<NSView>>& views) {
    auto stack = make<T>(NSZeroRect);
    stack->setViews(views, NSStackViewGravity::leading);
    return stack;
  }

  NSUserInterfaceLayoutOrientation orientation() const { return orientation_; }
  // An alignment of the other axis turns into the matching one of this axis
  // (centre Y into centre X, top into leading, ...).
  void setOrientation(NSUserInterfaceLayoutOrientation orientation);
  // centerY for rows and centerX for columns until set.
  NSLayoutAttribute alignment() const { return alignment_; }
  void setAlignment(NSLayoutAttribute alignment);
  CGFloat spacing() const { return spacing_; }
  void setSpacing(CGFloat spacing);
  NSEdgeInsets edgeInsets() const { return edgeInsets_; }
  void setEdgeInsets(NSEdgeInsets insets);
  NSStackViewDistribution distribution() const { return distribution_; }
  void setDistribution(NSStackViewDistribution distribution);
  bool detachesHiddenViews() const { return detachesHiddenViews_; }
  void setDetachesHiddenViews(bool flag);
  // The pull of the stack's edges towards its views (250 until set).
  NSLayoutPriority huggingPriorityForOrientation(NSLayoutConstraintOrientation orientation) const;
  void setHuggingPriority(NSLayoutPriority priority, NSLayoutConstraintOrientation orientation);
  // How hard the views resist being pushed out of the stack (1000 until set).
  NSLayoutPriority clippingResistancePriorityForOrientation(NSLayoutConstraintOrientation orientation) const;
  void setClippingResistancePriority(NSLayoutPriority priority, NSLayoutConstraintOrientation orientation);
  // Spacing after the view in place of the stack's; none when not set.
  std::optional<CGFloat> customSpacingAfterView(const std::shared_ptr<NSView>& view) const;
  void setCustomSpacing(CGFloat spacing, const std::shared_ptr<NSView>& afterView);

  // --- The views, by gravity area (leading, centre, trailing)
  std::vector<std::shared_ptr<NSView>> arrangedSubviews() const;
  std::vector<std::shared_ptr<NSView>> views() const { return arrangedSubviews(); }
  std::vector<std::shared_ptr<NSView>> viewsInGravity(NSStackViewGravity gravity) const;
  // Replaces the views of the area.
  void setViews(const std::vector<std::shared_ptr<NSView>>& views, NSStackViewGravity gravity);
  void addView(const std::shared_ptr<NSView>& view, NSStackViewGravity gravity);
  // The index counts within the area; past its end appends.
  void insertView(const std::shared_ptr<NSView>& view, std::size_t index, NSStackViewGravity gravity);
  // Takes the view out of the stack and out of the view tree.
  void removeView(const std::shared_ptr<NSView>& view);
  // Appends to the last non-empty gravity area (the leading one when all
  // are empty).
  void addArrangedSubview(const std::shared_ptr<NSView>& view);
  // The index counts over all arranged views.
  void insertArrangedSubview(const std::shared_ptr<NSView>& view, std::size_t index);
  // The view stops being arranged but stays a subview.
  void removeArrangedSubview(const std::shared_ptr<NSView>& view);
  // The arranged views that are hidden and so take no room.
  std::vector<std::shared_ptr<NSView>> detachedViews() const;

  void updateConstraints() override;
  void willRemoveSubview(const std::shared_ptr<NSView>& subview) override;
  void subviewDidChangeHidden(NSView& subview) override;

 private:
  struct Entry {
    std::shared_ptr<NSView> view;
    NSStackViewGravity gravity;
  };
  void changed();
  void adopt(const std::shared_ptr<NSView>& view);
  std::vector<Entry>::iterator find(const NSView* view);
  bool isDetached(const NSView& view) const { return detachesHiddenViews_ && view.isHidden(); }
  CGFloat spacingAfter(const NSView& view) const;
  void buildStackingAxis(const std::vector<std::vector<std::shared_ptr<NSView>>>& groups, NSLayoutConstraints& out);
  void buildFill(const std::vector<std::shared_ptr<NSView>>& visible, NSLayoutConstraints& out);
  void buildCrossAxis(const std::vector<std::shared_ptr<NSView>>& visible, NSLayoutConstraints& out);

  NSUserInterfaceLayoutOrientation orientation_ = NSUserInterfaceLayoutOrientation::horizontal;
  NSLayoutAttribute alignment_ = NSLayoutAttribute::centerY;
  CGFloat spacing_ = 8;
  NSEdgeInsets edgeInsets_;
  NSStackViewDistribution distribution_ = NSStackViewDistribution::gravityAreas;
  bool detachesHiddenViews_ = true;
  NSLayoutPriority hugging_[2] = {NSLayoutPriorityDefaultLow, NSLayoutPriorityDefaultLow};
  NSLayoutPriority clipping_[2] = {NSLayoutPriorityRequired, NSLayoutPriorityRequired};
  std::vector<Entry> entries_;
  std::vector<std::pair<std::weak_ptr<NSView>, CGFloat>> customSpacing_;
  NSLayoutConstraints own_;
};

}  // namespace appkit
