#pragma once
// The shared view factory: every configured AppKit view of the program comes
// from it, so they all start from the same settings. Its make operations are
// overridable.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/UI/AppKit/Views/OvStyles.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "Platform/AppKit/Text/NSSecureTextField.h"
#include "Platform/AppKit/Text/NSTextView.h"

namespace basalt {

// The arguments of makeStyledLabel; what is left out keeps the label's own.
struct OvStyledLabelArguments {
  std::optional<std::string> identifier;
  std::string text;
  std::optional<appkit::NSTextAlignment> alignment;
  std::shared_ptr<appkit::NSFont> font;
  std::shared_ptr<appkit::NSColor> textColor;
  std::shared_ptr<OvStyles::Label> style;
  std::shared_ptr<appkit::NSFormatter> formatter;
  std::optional<appkit::NSLayoutPriority> horizontalHugging;
  std::optional<appkit::NSLayoutPriority> verticalHugging;
};

// What the kit relies on of any factory.
class OvViewFactoryBase {
 public:
  virtual ~OvViewFactoryBase() = default;
  virtual std::shared_ptr<appkit::NSView> makeView() = 0;
  // A label sized to its value; none clears it.
  virtual std::shared_ptr<appkit::NSTextField> makeLabel(const foundation::AnyValue& objectValue) = 0;
  virtual std::shared_ptr<appkit::NSTextField> makeRightAlignedLabel(const std::string& text) = 0;
  virtual std::shared_ptr<appkit::NSSearchField> makeSearchField() = 0;
  virtual std::shared_ptr<appkit::NSTextField> makeTextField(const std::optional<std::string>& identifier) = 0;
  std::shared_ptr<appkit::NSTextField> makeTextField() { return makeTextField(std::nullopt); }
  virtual std::shared_ptr<appkit::NSSecureTextField> makeSecureTextField(const std::optional<std::string>& identifier) = 0;
  std::shared_ptr<appkit::NSSecureTextField> makeSecureTextField() { return makeSecureTextField(std::nullopt); }

  // --- Operations on any factory
  // A label from makeLabel with the given font, colour and alignment, else
  // the style's, else the label's own font and colour, aligned left.
  std::shared_ptr<appkit::NSTextField> makeStyledLabel(const OvStyledLabelArguments& arguments);
};

// Further operations for AppKit-specific view kinds.
class OvViewFactoryAppKitType : public OvViewFactoryBase {
 public:
  virtual std::shared_ptr<appkit::NSTextField> makeSingleLineLabel() = 0;
  virtual std::shared_ptr<appkit::NSTextField> makeHeaderLabel(const std::optional<std::string>& text) = 0;
};

class OvViewFactoryAppKitImp : public OvViewFactoryAppKitType {
 public:
  // The one factory of the process, made on first use.
  static std::shared_ptr<OvViewFactoryAppKitImp> shared();

  // A plain view at the kit's initial frame, without autoresizing-mask
  // constraints.
  std::shared_ptr<appkit::NSView> makeView() override;
  std::shared_ptr<appkit::NSTextField> makeLabel(const foundation::AnyValue& objectValue) override;
  std::shared_ptr<appkit::NSTextField> makeRightAlignedLabel(const std::string& text) override;
  std::shared_ptr<appkit::NSSearchField> makeSearchField() override;
  std::shared_ptr<appkit::NSTextField> makeTextField(const std::optional<std::string>& identifier) override;
  using OvViewFactoryBase::makeTextField;
  std::shared_ptr<appkit::NSSecureTextField> makeSecureTextField(const std::optional<std::string>& identifier) override;
  using OvViewFactoryBase::makeSecureTextField;
  std::shared_ptr<appkit::NSTextField> makeSingleLineLabel() override;
  // Small system font, truncated on one line, upper-cased by its formatter,
  // identifier "Header".
  std::shared_ptr<appkit::NSTextField> makeHeaderLabel(const std::optional<std::string>& text) override;
  // A text view with the zero frame that follows its superview's size.
  virtual std::shared_ptr<appkit::NSTextView> makeTextView();
};

}  // namespace basalt
