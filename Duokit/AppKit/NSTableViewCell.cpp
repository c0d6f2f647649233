/*
 * Builds a table cell whose labels come into being when first asked for, and whose layout follows
 * from which labels exist. Making or replacing a label only requests a constraint update;
 * updateConstraints later picks the matching setup and swaps the whole constraint set if the setup
 * changed. The fonts and the detail color come from the style values filled in by the constructor,
 * and the detail color is used again when the row loses its emphasis. The cell also strokes its
 * own separator line.
 */
#include "Duokit/AppKit/NSTableViewCell.h"

#include "Duokit/AppKit/UXTableView-AppKit.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/FatalError.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTableViewCell, NSTableCellView)

namespace {

// One equality with multiplier 1 between two items; a missing first item is
// a programming error.
std::shared_ptr<NSLayoutConstraint> cellConstraint(const std::shared_ptr<NSView>& item, NSLayoutAttribute attribute,
                                                   const std::shared_ptr<NSView>& second = nullptr,
                                                   std::optional<NSLayoutAttribute> secondAttribute = std::nullopt,
                                                   CGFloat constant = 0) {
  if (!item) foundation::fatalError("did not specify base view");
  // Without a second item the constraint compares with a plain constant; with one, the second
  // attribute defaults to the first, so leading pairs with leading.
  NSLayoutAttribute other = secondAttribute.value_or(second ? attribute : NSLayoutAttribute::notAnAttribute);
  return NSLayoutConstraint::withItem(item, attribute, NSLayoutRelation::equal, second, other, 1, constant);
}

}  // namespace

NSTableViewCell::NSTableViewCell(duokit::UXTableViewCellStyle, const std::optional<std::string>& reuseIdentifier)
    : NSTableCellView(NSRect{}) {
  // These sizes are read when a label is made, so they must be set before the first label access.
  style_.labelSize = NSFont::systemFontSize() + 4;
  style_.detailLabelSize = NSFont::smallSystemFontSize();
  style_.detailColor = NSColor::darkGrayColor();
  if (reuseIdentifier) setIdentifier(*reuseIdentifier);
}

std::shared_ptr<NSTextField> NSTableViewCell::makeLabel() {
  auto label = make<NSTextField>(NSRect{});
  // Otherwise the autoresizing mask would be turned into constraints that compete with those from
  // updateConstraints.
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setEditable(false);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  label->setSelectable(false);
  label->setAlignment(NSTextAlignment::left);
  return label;
}

std::shared_ptr<NSTextField> NSTableViewCell::textLabel() {
  if (textLabel_) return textLabel_;
  auto label = makeLabel();
  label->setFont(NSFont::systemFontOfSize(style_.labelSize));
  label->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  addSubview(label);
  textLabel_ = label;
  // The main label also becomes the base cell's text field, so code that knows only
  // NSTableCellView finds it.
  setTextField(label);
  setNeedsUpdateConstraints(true);
  return label;
}

std::shared_ptr<NSTextField> NSTableViewCell::detailTextLabel() {
  if (detailTextLabel_) return detailTextLabel_;
  auto label = makeLabel();
  label->setFont(NSFont::systemFontOfSize(style_.detailLabelSize));
  label->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  label->setTextColor(style_.detailColor);
  addSubview(label);
  detailTextLabel_ = label;
  setNeedsUpdateConstraints(true);
  return label;
}

void NSTableViewCell::replaceLabel(std::shared_ptr<NSTextField>& stored, const std::shared_ptr<NSTextField>& label) {
  // Setting the label already stored must not remove it from the view.
  if (stored == label) return;
  if (stored) stored->removeFromSuperview();
  stored = label;
  setNeedsUpdateConstraints(true);
}

void NSTableViewCell::setTextLabel(const std::shared_ptr<NSTextField>& label) {
  replaceLabel(textLabel_, label);
  setTextField(label);
}

void NSTableViewCell::setDetailTextLabel(const std::shared_ptr<NSTextField>& label) { replaceLabel(detailTextLabel_, label); }

void NSTableViewCell::updateConstraints() {
  NSTableCellView::updateConstraints();
  // The detail label decides first: a cell with a detail label gets the two-line setup whether or
  // not the main label exists yet.
  ViewSetup setup = detailTextLabel_ ? ViewSetup::labelDetail : textLabel_ ? ViewSetup::label : ViewSetup::none;
  // Repeated update passes with the same setup keep the active constraints untouched.
  if (setup == installedSetup_) return;
  // The old set goes first, since both setups constrain the main label and would conflict if
  // active together.
  NSLayoutConstraint::deactivateConstraints(installed_);
  installed_.clear();
  auto self = sharedAs<NSView>();
  using A = NSLayoutAttribute;
  std::vector<std::shared_ptr<NSLayoutConstraint>> list;
  if (setup == ViewSetup::label) {
    auto main = textLabel_;
    // Trailing uses -8 because the constant is added to the cell's edge: in a cell 200 wide the
    // label runs from 8 to 192.
    list = {cellConstraint(main, A::leading, self, std::nullopt, 8), cellConstraint(main, A::trailing, self, std::nullopt, -8),
            cellConstraint(self, A::height, main), cellConstraint(main, A::centerY, self)};
  } else if (setup == ViewSetup::labelDetail) {
    // Calls the accessor rather than reading the field, because the detail label hangs below the
    // main one and needs it to exist.
    auto main = textLabel();
    auto detail = detailTextLabel_;
    // The vertical chain fixes the cell's height: 8 above the main label, 4 between the labels and
    // 8 below the detail label.
    list = {cellConstraint(main, A::leading, self, std::nullopt, 8),     cellConstraint(main, A::trailing, self, std::nullopt, -8),
            cellConstraint(detail, A::leading, self, std::nullopt, 8),   cellConstraint(detail, A::trailing, self, std::nullopt, -8),
            cellConstraint(main, A::top, self, std::nullopt, 8),         cellConstraint(detail, A::top, main, A::bottom, 4),
            cellConstraint(self, A::bottom, detail, std::nullopt, 8)};
  }
  installed_ = std::move(list);
  installedSetup_ = setup;
  NSLayoutConstraint::activateConstraints(installed_);
}

void NSTableViewCell::setBackgroundStyle(NSBackgroundStyle style) {
  NSTableCellView::setBackgroundStyle(style);
  if (!detailTextLabel_) return;
  // Only the detail label is recolored here, as it carries a color of its own that would otherwise
  // stay on the highlighted row.
  detailTextLabel_->setTextColor(style == NSBackgroundStyle::emphasized ? NSColor::selectedTextColor() : style_.detailColor);
}

void NSTableViewCell::drawRect(NSRect) {
  // The cell view draws nothing of its own (its base would mark the cell as
  // drawing nothing, so it is not called).
  duokit::withSavedGraphicsState([&] {
    NSRect b = bounds();
    auto path = make<NSBezierPath>();
    // The line is inset by 8 at both ends, like the labels: with bounds starting at 0 and 200 wide
    // it runs from 8 to 192.
    path->moveToPoint(NSPoint{b.origin.x + 8, b.origin.y});
    path->lineToPoint(NSPoint{b.size.width - 8, b.origin.y});
    path->setLineWidth(0.5);
    separatorColor()->setStroke();
    path->stroke();
  });
}

}  // namespace appkit
