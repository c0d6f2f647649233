#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"

#include "Basalt/UI/AppKit/Views/OvFormatter.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"

namespace basalt {

std::shared_ptr<OvViewFactoryAppKitImp> OvViewFactoryAppKitImp::shared() {
  static const std::shared_ptr<OvViewFactoryAppKitImp> factory = std::make_shared<OvViewFactoryAppKitImp>();
  return factory;
}

std::shared_ptr<appkit::NSView> OvViewFactoryAppKitImp::makeView() {
  auto view = appkit::make<appkit::NSView>(defaultViewFrame());
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

namespace {
// Not editable, not bezeled, no background, not selectable.
void makeLabelLike(appkit::NSTextField& field) {
  field.setEditable(false);
  field.setBezeled(false);
  field.setDrawsBackground(false);
  field.setSelectable(false);
}

void truncateOnOneLine(appkit::NSTextField& field) {
  if (auto cell = field.cell()) {
    cell->setLineBreakMode(appkit::NSLineBreakMode::byTruncatingTail);
    cell->setWraps(false);
    cell->setUsesSingleLineMode(true);
  }
}
}  // namespace

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeLabel(const foundation::AnyValue& objectValue) {
  auto label = appkit::make<appkit::NSTextField>();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  makeLabelLike(*label);
  label->setAlignment(appkit::NSTextAlignment::left);
  label->setObjectValue(objectValue);
  label->sizeToFit();
  return label;
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeRightAlignedLabel(const std::string& text) {
  OvStyledLabelArguments arguments;
  arguments.text = text;
  auto label = makeStyledLabel(arguments);
  label->setTailTruncation();
  label->setAlignment(appkit::NSTextAlignment::right);
  return label;
}

namespace {
// A field without autoresizing-mask constraints, identified when asked.
template <class Field>
std::shared_ptr<Field> makeIdentifiedField(const std::optional<std::string>& identifier) {
  auto field = appkit::make<Field>();
  field->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (identifier) field->setIdentifier(identifier);
  return field;
}
}  // namespace

std::shared_ptr<appkit::NSSearchField> OvViewFactoryAppKitImp::makeSearchField() {
  return makeIdentifiedField<appkit::NSSearchField>(std::nullopt);
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeTextField(const std::optional<std::string>& identifier) {
  return makeIdentifiedField<appkit::NSTextField>(identifier);
}

std::shared_ptr<appkit::NSSecureTextField> OvViewFactoryAppKitImp::makeSecureTextField(
    const std::optional<std::string>& identifier) {
  return makeIdentifiedField<appkit::NSSecureTextField>(identifier);
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeSingleLineLabel() {
  auto label = appkit::make<appkit::NSTextField>();
  makeLabelLike(*label);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  truncateOnOneLine(*label);
  return label;
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeHeaderLabel(const std::optional<std::string>& text) {
  auto label = appkit::make<appkit::NSTextField>();
  makeLabelLike(*label);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setFont(appkit::NSFont::systemFontOfSize(appkit::NSFont::smallSystemFontSize()));
  label->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewMaxXMargin | appkit::NSViewMinYMargin |
                             appkit::NSViewMaxYMargin);
  truncateOnOneLine(*label);
  label->setIdentifier("Header");
  label->setFormatter(appkit::make<OvUppercaseFormatter>());
  label->setObjectValue(text ? foundation::AnyValue(*text) : foundation::AnyValue());
  return label;
}

std::shared_ptr<appkit::NSTextView> OvViewFactoryAppKitImp::makeTextView() {
  auto view = appkit::make<appkit::NSTextView>(appkit::NSZeroRect);
  view->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  return view;
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryBase::makeStyledLabel(const OvStyledLabelArguments& arguments) {
  auto label = makeLabel(foundation::AnyValue(arguments.text));
  if (arguments.identifier) label->setIdentifier(arguments.identifier);
  if (arguments.font) {
    label->setFont(arguments.font);
  } else if (arguments.style && arguments.style->font) {
    label->setFont(arguments.style->font);
  }
  if (arguments.textColor) {
    label->setTextColor(arguments.textColor);
  } else if (arguments.style && arguments.style->color) {
    label->setTextColor(arguments.style->color);
  }
  auto alignment = arguments.alignment ? arguments.alignment : arguments.style ? arguments.style->align : std::nullopt;
  label->setAlignment(alignment.value_or(appkit::NSTextAlignment::left));
  if (arguments.horizontalHugging) {
    label->setContentHuggingPriority(*arguments.horizontalHugging, appkit::NSLayoutConstraintOrientation::horizontal);
  }
  if (arguments.verticalHugging) {
    label->setContentHuggingPriority(*arguments.verticalHugging, appkit::NSLayoutConstraintOrientation::vertical);
  }
  if (arguments.formatter) label->setFormatter(arguments.formatter);
  return label;
}

}  // namespace basalt

namespace appkit {

std::shared_ptr<basalt::OvViewFactoryAppKitImp> NSView::viewFactory() { return basalt::OvViewFactoryAppKitImp::shared(); }

void NSTextField::setTailTruncation() {
  auto cell = this->cell();
  if (!cell) return;
  cell->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  cell->setWraps(false);
  cell->setUsesSingleLineMode(false);
}

}  // namespace appkit
