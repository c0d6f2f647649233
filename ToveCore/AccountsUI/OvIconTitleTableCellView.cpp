/*
 * Lays out a table cell with an icon on the left and a title above a subtitle, and adapts it to
 * the row's selection. awakeFromInit builds the views and then their constraints; the setters
 * later fill those same views. Setting an icon also looks up a variant for selected rows, which
 * updateForBackgroundStyle swaps in when the background is emphasized.
 */
#include "ToveCore/AccountsUI/OvIconTitleTableCellView.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "ToveCore/Style/ToveStyle.h"

namespace tove {

using appkit::NSLayoutConstraintOrientation;

APPKIT_DEFINE_CLASS(OvIconTitleTableCellView, appkit::NSTableCellView)

void OvIconTitleTableCellView::awakeFromInit() {
  // The order matters: the constraints refer to the subviews by identifier, so these must have
  // been added before.
  NSTableCellView::awakeFromInit();
  setupSubviews();
  setupConstraints();
}

void OvIconTitleTableCellView::setupSubviews() {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto image = makeImageView("image");
  // One argument object serves both labels; only identifier and text change. The identifiers are
  // the names used in the layout strings of setupConstraints.
  basalt::OvStyledLabelArguments arguments;
  arguments.identifier = "title";
  arguments.text = "Title";
  auto title = factory->makeStyledLabel(arguments);
  arguments.identifier = "subtitle";
  arguments.text = "Subtitle";
  auto subtitle = factory->makeStyledLabel(arguments);
  // The newest system's colours: the primary label colour for the title.
  title->setTextColor(appkit::NSColor::labelColor());
  subtitle->setTextColor(appkit::NSColor::secondaryLabelColor());
  subtitle->setFont(appkit::NSFont::systemFontOfSize(appkit::NSFont::smallSystemFontSize()));
  addSubview(image);
  addSubview(title);
  addSubview(subtitle);
  // The accessors and setupConstraints read the image and title back through imageView() and
  // textField(), so both must be set here.
  setImageView(image);
  setTextField(title);
  subtitleView = subtitle;
}

const ToveStyle& OvIconTitleTableCellView::style() const { return *ToveStyle::shared(); }

std::shared_ptr<appkit::NSImageView> OvIconTitleTableCellView::makeImageView(const std::string& identifier) {
  auto view = basalt::OvViewFactoryAppKitImp::shared()->makeImageView(
      basalt::OvSquareViewArguments{.identifier = identifier, .noSizeConstraints = true});
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->setImageAlignment(appkit::NSImageAlignment::center);
  view->setImageScaling(appkit::NSImageScaling::proportionallyDown);
  // Asked for before layer() is read, since the rounded corners need a backing layer; without one
  // the image simply stays square.
  view->setWantsLayer(true);
  if (auto layer = view->layer()) {
    layer->masksToBounds = true;
    layer->cornerRadius = style().icons().cornerRadius;
  }
  view->setIdentifier(identifier);
  return view;
}

// The image's height fixes its width. In a row 40 points high the margins leave 36, so the image
// is 36 by 36 and both labels begin at 6 + 36 + 4 = 46. Without an image view no constraints are
// made at all.
void OvIconTitleTableCellView::setupConstraints() {
  auto image = imageView();
  if (!image) return;
  auto views = ovIdToSubview();
  appkit::NSLayoutConstraint::activateConstraintsFrom(
      basalt::OvConstraintArgument::List{
          appkit::NSLayoutConstraint::make({.item = image,
                                            .attribute = appkit::NSLayoutAttribute::height,
                                            .secondItem = image,
                                            .secondAttribute = appkit::NSLayoutAttribute::width}),
          "H:|-6-[image]-4-[title]-2-|",
          "H:|-6-[image]-4-[subtitle]-2-|",
          "V:|-2-[image]-2-|",
          "V:|-4-[title][subtitle]-4-|",
      },
      &views);
  image->setContentCompressionResistancePriority(250, NSLayoutConstraintOrientation::horizontal);
  // The image hugs its width more strongly than the labels do at 250, so spare width goes to the
  // text.
  image->setContentHuggingPriority(750, NSLayoutConstraintOrientation::horizontal);
  if (auto title = textField()) title->setContentHuggingPriority(250, NSLayoutConstraintOrientation::horizontal);
  if (subtitleView) subtitleView->setContentHuggingPriority(250, NSLayoutConstraintOrientation::horizontal);
  // The two lines share the row's height: with equal priorities which one
  // takes a taller row's room, or gives way in a lower one, would be left to
  // chance. The title keeps its line; the subtitle below it takes the rest.
  if (auto title = textField()) {
    title->setContentHuggingPriority(251, NSLayoutConstraintOrientation::vertical);
    title->setContentCompressionResistancePriority(751, NSLayoutConstraintOrientation::vertical);
  }
}

// Null when there is no image view or it has another type, so callers check the result.
std::shared_ptr<appkit::NSImageView> OvIconTitleTableCellView::iconView() const {
  return std::dynamic_pointer_cast<appkit::NSImageView>(imageView());
}

void OvIconTitleTableCellView::setIcon(const std::shared_ptr<appkit::NSImage>& icon) {
  // A reused cell is given its icon again on every reload: the same picture
  // keeps its selected twin, and a selected row keeps showing it.
  if (icon && icon == icon_) return;
  // A null icon gets here every time, even if none was set before, and clears the image.
  icon_ = icon;
  updateSelectedIcon();
}

std::optional<std::string> OvIconTitleTableCellView::iconName() const { return icon_ ? icon_->name() : std::nullopt; }

// No name, or a name for which no image is found, clears the icon.
void OvIconTitleTableCellView::setIconName(const std::optional<std::string>& name) {
  setIcon(name ? appkit::NSImage::imageNamed(*name) : nullptr);
}

std::string OvIconTitleTableCellView::title() const {
  auto field = textField();
  return field ? field->stringValue() : std::string();
}

// The label itself holds the text; without one the new title is dropped and title() returns an
// empty string.
void OvIconTitleTableCellView::setTitle(const std::string& title) {
  if (auto field = textField()) field->setStringValue(title);
}

std::string OvIconTitleTableCellView::subtitle() const { return subtitleView ? subtitleView->stringValue() : std::string(); }

void OvIconTitleTableCellView::setSubtitle(const std::string& subtitle) {
  if (subtitleView) subtitleView->setStringValue(subtitle);
}

void OvIconTitleTableCellView::updateSelectedIcon() {
  if (auto view = iconView()) view->setImage(icon_);
  auto name = iconName();
  // The variant is found by name: an icon called "Folder" looks for "FolderSelected". An icon
  // without a name, or without such an image, has none.
  selectedIcon_ = name ? appkit::NSImage::imageNamed(*name + "Selected") : nullptr;
}

void OvIconTitleTableCellView::setBackgroundStyle(appkit::NSBackgroundStyle style) {
  // The base class has to take the new style first, because updateForBackgroundStyle reads it back
  // through backgroundStyle().
  NSTableCellView::setBackgroundStyle(style);
  updateForBackgroundStyle();
}

void OvIconTitleTableCellView::updateForBackgroundStyle() {
  bool emphasized = backgroundStyle() == appkit::NSBackgroundStyle::emphasized;
  if (subtitleView) {
    // On an emphasized row the subtitle takes the stronger label colour and returns to the
    // secondary one afterwards.
    subtitleView->setTextColor(emphasized ? appkit::NSColor::labelColor() : appkit::NSColor::secondaryLabelColor());
  }
  // Without a selected variant the ordinary icon stays, also on an emphasized row.
  if (auto view = iconView()) view->setImage(emphasized && selectedIcon_ ? selectedIcon_ : icon_);
}

}  // namespace tove
