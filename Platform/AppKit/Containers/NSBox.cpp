/*
 * Shows a box as a thin separator line, a custom filled and bordered shape, or a standard group
 * panel, and holds one content view inside it. Setters store a value on the main thread, and those
 * that affect the drawing ask for a redraw, which reads the stored values in drawRect. Changes to
 * the content view, its margins or the separator state all go through placeContentView, which
 * keeps the subview and its four constraints in step with the box.
 */
#include "Platform/AppKit/Containers/NSBox.h"

#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/MainThreadCheck.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSBox, NSView)

NSBox::NSBox(NSRect frame) : NSView(frame) {}

void NSBox::awakeFromInit() {
  NSView::awakeFromInit();
  // Going through setContentView gives the initial empty view the same constraints as any later
  // replacement.
  setContentView(make<NSView>(NSZeroRect));
}

void NSBox::setBoxType(NSBoxType type) {
  APPKIT_MAIN_THREAD_ONLY();
  if (boxType_ == type) return;
  bool wasSeparator = boxType_ == NSBoxType::separator;
  boxType_ = type;
  // Only a change to or from a separator affects the intrinsic size and whether the content view
  // is shown. The other types differ in drawing alone. The new type is already stored, because
  // both calls read it.
  if (wasSeparator || type == NSBoxType::separator) {
    invalidateIntrinsicContentSize();
    placeContentView();
  }
  setNeedsDisplay(true);
}

void NSBox::setTitlePosition(NSTitlePosition position) {
  APPKIT_MAIN_THREAD_ONLY();
  titlePosition_ = position;
}

// A null color is allowed and leaves a custom box without a fill.
void NSBox::setFillColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  fillColor_ = color;
  setNeedsDisplay(true);
}

// With a null color a custom box strokes its border in black.
void NSBox::setBorderColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  borderColor_ = color;
  setNeedsDisplay(true);
}

void NSBox::setBorderType(NSBorderType type) {
  APPKIT_MAIN_THREAD_ONLY();
  borderType_ = type;
  setNeedsDisplay(true);
}

void NSBox::setBorderWidth(CGFloat width) {
  APPKIT_MAIN_THREAD_ONLY();
  borderWidth_ = width;
  setNeedsDisplay(true);
}

void NSBox::setCornerRadius(CGFloat radius) {
  APPKIT_MAIN_THREAD_ONLY();
  cornerRadius_ = radius;
  setNeedsDisplay(true);
}

void NSBox::setTransparent(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  transparent_ = flag;
  setNeedsDisplay(true);
}

void NSBox::setContentViewMargins(NSSize margins) {
  APPKIT_MAIN_THREAD_ONLY();
  contentViewMargins_ = margins;
  // No redraw is requested, as the margins move the content view but do not enter the box's own
  // drawing.
  placeContentView();
}

void NSBox::setContentView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (contentView_ == view) return;
  // The old constraints name the old view, so they are released before it leaves. Emptying the
  // list also makes placeContentView build new ones for the next view.
  NSLayoutConstraint::deactivateConstraints(contentConstraints_);
  contentConstraints_.clear();
  // The view may have been moved to another parent in the meantime, and then it is left there.
  if (contentView_ && contentView_->superview().get() == this) contentView_->removeFromSuperview();
  contentView_ = view;
  placeContentView();
}

// The content view is held inside the margins by constraints; a separator
// has no room for one and shows none.
void NSBox::placeContentView() {
  if (!contentView_) return;
  bool shown = boxType_ != NSBoxType::separator;
  if (!shown) {
    NSLayoutConstraint::deactivateConstraints(contentConstraints_);
    contentConstraints_.clear();
    // The view leaves the hierarchy, but contentView_ keeps it, so a later change to another box
    // type brings the same view back.
    if (contentView_->superview().get() == this) contentView_->removeFromSuperview();
    return;
  }
  CGFloat mx = contentViewMargins_.width, my = contentViewMargins_.height;
  if (contentView_->superview().get() != this) {
    // Otherwise the view's autoresizing mask would be turned into constraints that compete with
    // the four below. The view is also added before they are activated, since both ends of an
    // active constraint need a common ancestor.
    contentView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(contentView_);
  }
  if (contentConstraints_.empty()) {
    // The order leading, trailing, top, bottom is relied on by the index updates below. The
    // trailing and bottom pairs are written from the box to the content, so that a positive margin
    // insets on all four sides.
    contentConstraints_ = {
        contentView_->leadingAnchor()->constraintEqualToAnchor(leadingAnchor(), mx),
        trailingAnchor()->constraintEqualToAnchor(contentView_->trailingAnchor(), mx),
        contentView_->topAnchor()->constraintEqualToAnchor(topAnchor(), my),
        bottomAnchor()->constraintEqualToAnchor(contentView_->bottomAnchor(), my),
    };
    NSLayoutConstraint::activateConstraints(contentConstraints_);
  } else {
    contentConstraints_[0]->setConstant(mx);
    contentConstraints_[1]->setConstant(mx);
    contentConstraints_[2]->setConstant(my);
    contentConstraints_[3]->setConstant(my);
  }
}

void NSBox::setFrameSize(NSSize size) {
  // Read before the size changes, because a resize can turn a horizontal separator into a vertical
  // one, and the intrinsic size then fixes the other dimension.
  bool wasHorizontal = isHorizontalSeparator();
  NSView::setFrameSize(size);
  if (boxType_ == NSBoxType::separator && wasHorizontal != isHorizontalSeparator()) invalidateIntrinsicContentSize();
}

// A separator fixes only its thickness, at one point, and leaves its length to the layout; other
// boxes take their size from constraints or their frame.
NSSize NSBox::intrinsicContentSize() const {
  if (boxType_ != NSBoxType::separator) return NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric};
  return isHorizontalSeparator() ? NSSize{NSViewNoIntrinsicMetric, 1} : NSSize{1, NSViewNoIntrinsicMetric};
}

bool NSBox::isOpaque() const {
  return boxType_ == NSBoxType::custom && !transparent_ && fillColor_ && fillColor_->alphaComponent() >= 1;
}

void NSBox::drawRect(NSRect) {
  if (transparent_) return;
  NSRect b = bounds();
  // Dynamic system colors such as the separator color resolve against the current appearance, so
  // they are set while this view's appearance is in force.
  withEffectiveAppearance([&] {
    NSGraphicsContext::saveGraphicsState();
    switch (boxType_) {
      case NSBoxType::separator: {
        // One point across the middle, along the longer side.
        NSColor::separatorColor()->setFill();
        if (isHorizontalSeparator()) {
          // Rounding down keeps the line on a whole point offset: at a height of 10, 4.5 becomes 4
          // and the line covers 4 to 5.
          NSBezierPath::fillRect(NSMakeRect(b.origin.x, b.origin.y + std::floor((b.size.height - 1) / 2), b.size.width, 1));
        } else {
          NSBezierPath::fillRect(NSMakeRect(b.origin.x + std::floor((b.size.width - 1) / 2), b.origin.y, 1, b.size.height));
        }
        break;
      }
      case NSBoxType::custom: {
        bool bordered = borderType_ != NSBorderType::noBorder && borderWidth_ > 0;
        // The border lies inside the bounds.
        CGFloat inset = bordered ? borderWidth_ / 2 : 0;
        // A stroke is centered on its path, so the path moves in by half the width. A border of 4
        // gives an inset of 2 and covers 0 to 4 from the edge.
        NSRect r = NSMakeRect(b.origin.x + inset, b.origin.y + inset, b.size.width - 2 * inset, b.size.height - 2 * inset);
        auto path = cornerRadius_ > 0 ? NSBezierPath::bezierPathWithRoundedRect(r, cornerRadius_, cornerRadius_)
                                      : NSBezierPath::bezierPathWithRect(r);
        // Filled before stroking, as the fill reaches the middle of the border and would cover its
        // inner half.
        if (fillColor_) {
          fillColor_->setFill();
          path->fill();
        }
        if (bordered) {
          (borderColor_ ? borderColor_ : NSColor::blackColor())->setStroke();
          path->setLineWidth(borderWidth_);
          path->stroke();
        }
        break;
      }
      default: {
        // A group box: a light rounded panel with a thin line around it.
        NSRect r = NSMakeRect(b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1);
        // The half-point inset above puts the one-point line exactly on the outermost point of the
        // bounds.
        auto path = NSBezierPath::bezierPathWithRoundedRect(r, 5, 5);
        NSColor::quaternaryLabelColor()->setFill();
        path->fill();
        NSColor::separatorColor()->setStroke();
        path->setLineWidth(1);
        path->stroke();
        break;
      }
    }
    NSGraphicsContext::restoreGraphicsState();
  });
}

}  // namespace appkit
