#pragma once
// The shared view factory: every configured AppKit view of the program comes
// from it, so they all start from the same settings. Its make operations are
// overridable.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Basalt/UI/AppKit/Views/OvStyles.h"
#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSView.h"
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
  virtual std::shared_ptr<appkit::NSTextField> makeTextField(const std::optional<std::string>& identifier) = 0;
  std::shared_ptr<appkit::NSTextField> makeTextField() { return makeTextField(std::nullopt); }

  // --- Operations on any factory
  // A label from makeLabel with the given font, colour and alignment, else
  // the style's, else the label's own font and colour, aligned left.
  std::shared_ptr<appkit::NSTextField> makeStyledLabel(const OvStyledLabelArguments& arguments);
};

// Further operations for AppKit-specific view kinds.
class OvViewFactoryAppKitType : public OvViewFactoryBase {
 public:
  using OutlineConfigure = std::function<void(const std::shared_ptr<appkit::NSOutlineView>&)>;
  // An outline (autoresizing its outline column) as the document of a
  // scroll view with autohiding scrollers; configure runs before it answers.
  virtual std::shared_ptr<appkit::NSScrollView> makeOutlineScrollView(const OutlineConfigure& configure) = 0;
  // The same around an OvSourceListView set up as a sidebar: no header,
  // source-list highlighting, indentation 16, one "title" column.
  virtual std::shared_ptr<appkit::NSScrollView> makeSourceListScrollView(const OutlineConfigure& configure) = 0;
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
  std::shared_ptr<appkit::NSTextField> makeTextField(const std::optional<std::string>& identifier) override;
  using OvViewFactoryBase::makeTextField;
  std::shared_ptr<appkit::NSScrollView> makeOutlineScrollView(const OutlineConfigure& configure) override;
  std::shared_ptr<appkit::NSScrollView> makeSourceListScrollView(const OutlineConfigure& configure) override;
  std::shared_ptr<appkit::NSTextField> makeSingleLineLabel() override;
  // Small system font, truncated on one line, upper-cased by its formatter,
  // identifier "Header".
  std::shared_ptr<appkit::NSTextField> makeHeaderLabel(const std::optional<std::string>& text) override;

  // --- Scroll views and tables
  // An OvExtendedScrollView: predominant-axis scrolling off, scrollers
  // autohiding, both on, the document view set; constraints stay on.
  virtual std::shared_ptr<appkit::NSScrollView> makeScrollView(const std::shared_ptr<appkit::NSView>& documentView);
  // An OvExtendedTableView (width and height sizable) in makeScrollView.
  virtual std::shared_ptr<appkit::NSScrollView> makeTableScrollView();
  // makeTableScrollView, then the configure step on its table.
  virtual std::shared_ptr<appkit::NSScrollView> makeConfiguredTableScrollView(
      const std::function<void(const std::shared_ptr<appkit::NSTableView>&)>& configure);
  virtual std::shared_ptr<appkit::NSScrollView> makeConfiguredTextScrollView(
      const std::function<void(const std::shared_ptr<appkit::NSTextView>&)>& configure);
  // An OvExtendedScrollView at the zero frame around makeTextView.
  virtual std::shared_ptr<appkit::NSScrollView> makeTextScrollView();
  virtual std::shared_ptr<appkit::NSTextView> makeTextView();

  // A one-column table ("result") without header, single selection, empty
  // selection allowed, in a scroll view; the closure runs last.
  std::shared_ptr<appkit::NSScrollView> makeSingleColumnTable(
      const std::function<void(const std::shared_ptr<appkit::NSTableView>&)>& configure);
  std::shared_ptr<appkit::NSTableColumn> makeTableColumn(const std::string& identifier,
                                                         const std::optional<std::string>& title = std::nullopt);
};

}  // namespace basalt
