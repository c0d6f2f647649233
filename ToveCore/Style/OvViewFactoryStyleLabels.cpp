// The view factory's labels whose fonts come from the shared style.

#include "Basalt/UI/AppKit/Views/OvClickableLabel.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "ToveCore/Style/ToveStyle.h"

namespace basalt {

using appkit::NSLayoutConstraintOrientation;

namespace {
// The text alone: the factory's defaults apply to everything else.
OvStyledLabelArguments textOnly(const std::string& text) {
  OvStyledLabelArguments arguments;
  arguments.text = text;
  return arguments;
}
}  // namespace

// Both branches go through the same priority, wrapping and font settings below, so clickable
// decides only how the label is created.
std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeParagraphLabel(const std::string& text, bool clickable) {
  std::shared_ptr<appkit::NSTextField> label;
  if (clickable) {
    label = OvClickableLabel::withString(text);
  } else {
    label = makeStyledLabel(textOnly(text));
  }
  // 250 is below AppKit's usual compression resistance of 750, so the label gives way
  // horizontally: a narrow container makes the text wrap instead of being pushed wider by it.
  label->setContentCompressionResistancePriority(250, NSLayoutConstraintOrientation::horizontal);
  label->setLineBreakMode(appkit::NSLineBreakMode::byWordWrapping);
  label->setFont(tove::ToveStyle::shared()->fonts().textFont().p());
  return label;
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeTextFontLabel(const std::string& text) {
  auto label = makeStyledLabel(textOnly(text));
  label->setTextAlignment(appkit::NSTextAlignment::left);
  label->setFont(tove::ToveStyle::shared()->fonts().textFont().h1());
  return label;
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeH2TextFontLabel(const std::string& text) {
  auto label = makeStyledLabel(textOnly(text));
  label->setTextAlignment(appkit::NSTextAlignment::left);
  // A high hugging priority keeps the heading close to the width of its text when the layout has
  // spare room; makeTextFontLabel sets none.
  label->setContentHuggingPriority(750, NSLayoutConstraintOrientation::horizontal);
  label->setFont(tove::ToveStyle::shared()->fonts().textFont().h2());
  return label;
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeLargeParagraphLabel(const std::string& text, bool clickable) {
  auto label = makeParagraphLabel(text, clickable);
  // Replaces the p font that makeParagraphLabel has already set, so it must follow that call; the
  // wrapping and the low compression resistance stay.
  label->setFont(tove::ToveStyle::shared()->fonts().textFont().pLarge());
  return label;
}

}  // namespace basalt
