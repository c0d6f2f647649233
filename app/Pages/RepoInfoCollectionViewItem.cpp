/*
 * Hosts one repository controller in a layer-backed frame and mirrors the item's selection and
 * highlight onto that frame. The represented object passes straight through to the controller,
 * whose title observer keeps the accessibility texts current. loadView ties controller, frame and
 * callbacks together. A rest on the cell travels from the frame through the collection's delegate
 * to the navigator, and selecting the item cancels it.
 */
#include "app/Pages/RepoInfoCollectionViewItem.h"

#include "Platform/AppKit/CALayer.h"
#include "app/Pages/PackageCellRest.h"
#include "app/Pages/RepoInfoCollectionViewDelegate.h"

namespace wendaro {

using RepoItemFrame = RepoInfoCollectionViewItemBase::Frame;

APPKIT_DEFINE_CLASS(RepoInfoCollectionViewItemBase, appkit::NSCollectionViewItem)
APPKIT_DEFINE_CLASS(RepoItemFrame, appkit::NSView)

// --- Frame

void RepoItemFrame::awakeFromInit() {
  NSView::awakeFromInit();
  // The layer is requested before it is looked up, because the look is set up only if there is
  // one.
  setWantsLayer(true);
  if (auto layer = frameLayer()) look().setUp(*layer);
}

std::shared_ptr<appkit::NSColor> RepoItemFrame::selectionColor() const { return appkit::NSColor::selectedControlColor(); }
std::shared_ptr<appkit::NSColor> RepoItemFrame::highlightColor() const { return appkit::NSColor::controlHighlightColor(); }
std::shared_ptr<appkit::NSColor> RepoItemFrame::borderColor() const { return appkit::NSColor::grayColor(); }

std::shared_ptr<appkit::NSColor> RepoItemFrame::bgColor() const {
  if (hasDarkAppearance()) return appkit::NSColor::textBackgroundColor();
  return appkit::NSColor::colorWithCalibratedWhite(0.98, 1.0);
}

void RepoItemFrame::setInset(appkit::CGFloat inset) {
  inset_ = inset;
  // The inset is part of intrinsicContentSize, so a size computed with the old one no longer
  // holds.
  invalidateIntrinsicContentSize();
}

basalt::OvItemFrameLook RepoItemFrame::look() const {
  return withEffectiveAppearance([this] {
    // Dynamic colours are reduced to fixed components while the view's appearance is in force;
    // resolved later, they could follow another appearance. A null colour stays null, as the
    // selected border's is by default.
    auto fixed = [](const std::shared_ptr<appkit::NSColor>& color) -> std::shared_ptr<appkit::NSColor> {
      if (!color) return nullptr;
      auto c = color->components();
      return appkit::NSColor::withRed(c.red, c.green, c.blue, c.alpha);
    };
    return basalt::OvItemFrameLook{.background = fixed(bgColor()),
                                   .border = fixed(borderColor()),
                                   .borderWidth = borderWidth(),
                                   .selection = fixed(selectionColor()),
                                   .highlight = fixed(highlightColor()),
                                   .selectedBorder = fixed(selectedBorderColor()),
                                   .selectedBorderWidth = selectedBorderWidth()};
  });
}

void RepoItemFrame::applySelectionStyle() {
  auto layer = viewLayer();
  if (!layer) return;
  look().applySelection(*layer, isSelected_);
  setNeedsDisplay(true);
}

void RepoItemFrame::setSelected(bool flag) {
  // Stored before the layer is touched: applySelectionStyle reads the field, and without a layer
  // the state is still remembered.
  isSelected_ = flag;
  applySelectionStyle();
}

void RepoItemFrame::setHighlightState(appkit::NSCollectionViewItemHighlightState state) {
  highlightState_ = state;
  auto layer = viewLayer();
  if (!layer) return;
  // The selection goes along with the highlight, as both are shown on the same layer.
  look().applyHighlight(*layer, highlightState_, isSelected_);
  setNeedsDisplay(true);
}

void RepoItemFrame::setRestAction(std::function<void()> action) {
  restAction_ = std::move(action);
  // If the peer was made before there was an action, didMakePeer set up no watch, so it runs again
  // here. Without a peer the action waits until one is made.
  if (peer()) didMakePeer();
}

void RepoItemFrame::didMakePeer() {
  NSView::didMakePeer();
  if (!restAction_) return;
  std::weak_ptr<RepoItemFrame> weakSelf = sharedAs<RepoItemFrame>();
  watchPackageCellRest(*this, [weakSelf] {
    // The action is read when the rest happens, so a replaced one takes effect and a cleared one
    // does nothing.
    if (auto self = weakSelf.lock(); self && self->restAction_) self->restAction_();
  });
}

// Measures the first subview only. Content of 200 × 60 with the inset of 8 gives 216 × 76, while
// content without any size gets no inset and stays 0 × 0.
appkit::NSSize RepoItemFrame::intrinsicContentSize() const {
  auto first = firstSubview();
  if (!first) return appkit::NSSize{0, 0};
  auto size = first->intrinsicContentSize();
  if (size.width == 0 && size.height == 0) return appkit::NSSize{0, 0};
  return appkit::NSSize{size.width + 2 * inset(), size.height + 2 * inset()};
}

// --- The item

RepoInfoCollectionViewItemBase::RepoInfoCollectionViewItemBase(std::shared_ptr<RepoInfoVCBase> content)
    : content_(std::move(content)), frame_(appkit::make<Frame>(appkit::NSZeroRect)) {}

foundation::AnyValue RepoInfoCollectionViewItemBase::representedObject() const { return content_->representedObject(); }

void RepoInfoCollectionViewItemBase::setRepresentedObject(const foundation::AnyValue& object) {
  content_->setRepresentedObject(object);
}

void RepoInfoCollectionViewItemBase::setSelected(bool flag) {
  // Chosen: the page opens now, and a rest would prepare another.
  if (flag) cancelPackageCellRest();
  NSCollectionViewItem::setSelected(flag);
  // The frame gets the state read back from the item, not the flag, so it follows what the item
  // reports.
  frame_->setSelected(isSelected());
}

void RepoInfoCollectionViewItemBase::setHighlightState(appkit::NSCollectionViewItemHighlightState state) {
  NSCollectionViewItem::setHighlightState(state);
  frame_->setHighlightState(highlightState());
}

void RepoInfoCollectionViewItemBase::loadView() {
  frame_->setTranslatesAutoresizingMaskIntoConstraints(false);
  uxAddChild(content_);
  auto contentView = content_->view();
  frame_->addSubview(contentView);
  // The padding of 8 on each side leaves 210 × 64 for the content of a 226 × 80 cell.
  appkit::NSLayoutConstraint::activateConstraints(appkit::NSLayoutConstraint::edgeConstraints(
      contentView, frame_, appkit::NSEdgeInsets{padding_, padding_, padding_, padding_}));
  setView(frame_);
  // A cell is named after the record it shows and described by its
  // summary, which change as data arrives for it.
  std::weak_ptr<RepoInfoCollectionViewItemBase> weakSelf = sharedAs<RepoInfoCollectionViewItemBase>();
  // The item owns the controller that keeps this observer, so a strong capture would tie the two
  // into a cycle.
  content_->setShownTitleObserver([weakSelf] {
    auto self = weakSelf.lock();
    auto view = self ? self->viewIfLoaded() : nullptr;
    if (!view) return;
    // A label is refreshed only where the view already has one; the help text is replaced
    // regardless.
    if (view->accessibilityLabel()) view->setAccessibilityLabel(self->accessibilityText());
    view->setAccessibilityHelp(self->content_->shownSummary());
  });
  // The observer covers later changes, so the summary known now is set by hand.
  frame_->setAccessibilityHelp(content_->shownSummary());
  frame_->setRestAction([weakSelf] {
    auto self = weakSelf.lock();
    auto collection = self ? self->collectionView() : nullptr;
    // The delegate is looked up at the time of the rest. A missing collection, another kind of
    // delegate or a vanished owner means nothing is prepared.
    auto delegate = collection ? std::dynamic_pointer_cast<RepoInfoCollectionViewDelegate>(collection->delegate()) : nullptr;
    if (!delegate || !delegate->navigator) return;
    if (auto navigator = delegate->navigator()) navigator->preparePackagePage();
  });
}

std::string RepoInfoCollectionViewItemBase::accessibilityText() const {
  // While the controller has no title, the text falls back to the base item's.
  if (const auto& title = content_->shownTitle()) return *title;
  return NSCollectionViewItem::accessibilityText();
}

}  // namespace wendaro
