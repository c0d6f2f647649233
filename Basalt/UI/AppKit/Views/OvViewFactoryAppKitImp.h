#pragma once
// The shared view factory: every configured AppKit view of the program comes
// from it, so they all start from the same settings. Its make operations are
// overridable.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Basalt/UI/AppKit/Views/OvStyles.h"
#include "Basalt/UI/AppKit/Views/OvSubviewDividerView.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/Containers/NSBox.h"
#include "Platform/AppKit/Containers/NSGridView.h"
#include "Platform/AppKit/Containers/NSStackView.h"
#include "Platform/AppKit/Containers/NSTabView.h"
#include "Platform/AppKit/Containers/NSVisualEffectView.h"
#include "Platform/AppKit/Controls/NSColorWell.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/Controls/NSSlider.h"
#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTableView.h"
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

// The arguments of makeHorizontalStack and makeVerticalStack; absent views
// are dropped.
struct OvStackArguments {
  std::optional<std::string> identifier;
  std::optional<appkit::NSLayoutAttribute> alignment;
  std::optional<appkit::NSLayoutPriority> hugging;
  appkit::CGFloat spacing = 8;
  std::vector<std::shared_ptr<appkit::NSView>> views;
  std::function<void(appkit::NSStackView&)> configure;
  // Horizontal stacks only: the stack's own horizontal content hugging.
  std::optional<appkit::NSLayoutPriority> stackHugging;
};

// The arguments of the square image view and button makers.
struct OvSquareViewArguments {
  std::optional<std::string> identifier{};
  std::optional<std::string> title{};  // buttons only
  std::shared_ptr<appkit::NSImage> image{};
  // Image views only: looked up by name, replacing the image (also when it
  // finds nothing).
  std::optional<std::string> imageName{};
  appkit::CGFloat size = 16;
  bool noSizeConstraints = false;
};

// What the kit relies on of any factory.
class OvViewFactoryBase {
 public:
  virtual ~OvViewFactoryBase() = default;
  virtual std::shared_ptr<appkit::NSView> makeView() = 0;
  // A UXHorizontalStackView (orientation horizontal) or a
  // UXVerticalStackView of the views, with the alignment and the stack's
  // hugging in both orientations when given, the spacing, then configure.
  virtual std::shared_ptr<appkit::NSStackView> makeStackView(const std::vector<std::shared_ptr<appkit::NSView>>& views,
                                                             appkit::NSUserInterfaceLayoutOrientation orientation,
                                                             std::optional<appkit::NSLayoutAttribute> alignment,
                                                             std::optional<appkit::NSLayoutPriority> hugging,
                                                             appkit::CGFloat spacing,
                                                             const std::function<void(appkit::NSStackView&)>& configure) = 0;
  // A label sized to its value; none clears it.
  virtual std::shared_ptr<appkit::NSTextField> makeLabel(const foundation::AnyValue& objectValue) = 0;
  virtual std::shared_ptr<appkit::NSTextField> makeRightAlignedLabel(const std::string& text) = 0;
  virtual std::shared_ptr<appkit::NSSearchField> makeSearchField() = 0;
  virtual std::shared_ptr<appkit::NSTextField> makeTextField(const std::optional<std::string>& identifier) = 0;
  std::shared_ptr<appkit::NSTextField> makeTextField() { return makeTextField(std::nullopt); }
  // A switch, off; no title is the empty title.
  virtual std::shared_ptr<appkit::NSButton> makeCheckbox(const std::optional<std::string>& title) = 0;
  // A rounded momentary push-in button, centred.
  virtual std::shared_ptr<appkit::NSButton> makePushButton(const std::optional<std::string>& title,
                                                           const std::shared_ptr<appkit::NSImage>& image) = 0;
  virtual std::shared_ptr<OvSubviewDividerView> makeSubviewDividerView(
      const std::function<void(OvSubviewDividerView&)>& configure) = 0;
  virtual std::shared_ptr<appkit::NSSlider> makeSlider(double value, double minimum, double maximum) = 0;
  virtual std::shared_ptr<appkit::NSProgressIndicator> makeSpinner() = 0;
  virtual std::shared_ptr<appkit::NSImageView> makeImageView() = 0;
  virtual std::shared_ptr<appkit::NSSecureTextField> makeSecureTextField(const std::optional<std::string>& identifier) = 0;
  std::shared_ptr<appkit::NSSecureTextField> makeSecureTextField() { return makeSecureTextField(std::nullopt); }

  // --- Operations on any factory
  std::shared_ptr<appkit::NSView> makeConfiguredView(const std::function<void(appkit::NSView&)>& configure);
  // A plain view that follows its superview's size by its autoresizing mask.
  std::shared_ptr<appkit::NSView> makeAutoresizingView(const std::function<void(appkit::NSView&)>& configure = {});
  // A push button; unless told not to, its width and height equal the size.
  std::shared_ptr<appkit::NSButton> makeSizedButton(const std::optional<std::string>& identifier,
                                                    const std::optional<std::string>& title,
                                                    const std::shared_ptr<appkit::NSImage>& image, appkit::CGFloat size,
                                                    bool noSizeConstraints = false);
  // A plain view held at the height and width given (at least at them, with
  // the minimum flag, and then hugging at 50 in that orientation).
  std::shared_ptr<appkit::NSView> makeSpacer(std::optional<appkit::CGFloat> height, std::optional<appkit::CGFloat> width,
                                             bool minimum = false);
  std::shared_ptr<appkit::NSStackView> makeHorizontalStack(const OvStackArguments& arguments);
  std::shared_ptr<appkit::NSStackView> makeVerticalStack(const OvStackArguments& arguments);
  // makeImageView, then identifier, image and image name; unless asked not
  // to, width and height equal to the size.
  std::shared_ptr<appkit::NSImageView> makeImageView(const OvSquareViewArguments& arguments);
  // makePushButton with title and image, then identifier; unless asked not
  // to, width and height equal to the size.
  std::shared_ptr<appkit::NSButton> makeSizedButton(const OvSquareViewArguments& arguments);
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
  virtual std::shared_ptr<appkit::NSVisualEffectView> makeVisualEffectView() = 0;
  virtual std::shared_ptr<appkit::NSBox> makeBox() = 0;
  virtual std::shared_ptr<appkit::NSBox> makeConfiguredBox(const std::function<void(appkit::NSBox&)>& configure) = 0;
  virtual std::shared_ptr<appkit::NSBox> makeHorizontalSeparator() = 0;
  virtual std::shared_ptr<appkit::NSBox> makeVerticalSeparator() = 0;
  virtual std::shared_ptr<appkit::NSColorWell> makeColorWell() = 0;
  virtual std::shared_ptr<appkit::NSPopUpButton> makePopUpButton(const std::vector<std::string>& titles) = 0;
  virtual std::shared_ptr<appkit::NSTabView> makeTabView() = 0;
};

// An item of a segmented control: an image, an image name, or a value of
// another kind (its segment stays empty).
struct OvSegmentItem {
  struct Other {};
  OvSegmentItem(std::shared_ptr<appkit::NSImage> image) : value(std::move(image)) {}
  OvSegmentItem(std::string name) : value(std::move(name)) {}
  OvSegmentItem(const char* name) : value(std::string(name)) {}
  OvSegmentItem(Other) : value(Other{}) {}
  std::variant<std::shared_ptr<appkit::NSImage>, std::string, Other> value;
};

class OvViewFactoryAppKitImp : public OvViewFactoryAppKitType {
 public:
  // The one factory of the process, made on first use.
  static std::shared_ptr<OvViewFactoryAppKitImp> shared();

  // A plain view at the kit's initial frame, without autoresizing-mask
  // constraints.
  std::shared_ptr<appkit::NSView> makeView() override;
  std::shared_ptr<appkit::NSStackView> makeStackView(const std::vector<std::shared_ptr<appkit::NSView>>& views,
                                                     appkit::NSUserInterfaceLayoutOrientation orientation,
                                                     std::optional<appkit::NSLayoutAttribute> alignment,
                                                     std::optional<appkit::NSLayoutPriority> hugging,
                                                     appkit::CGFloat spacing,
                                                     const std::function<void(appkit::NSStackView&)>& configure) override;
  std::shared_ptr<appkit::NSTextField> makeLabel(const foundation::AnyValue& objectValue) override;
  std::shared_ptr<appkit::NSTextField> makeRightAlignedLabel(const std::string& text) override;
  std::shared_ptr<appkit::NSSearchField> makeSearchField() override;
  std::shared_ptr<appkit::NSTextField> makeTextField(const std::optional<std::string>& identifier) override;
  using OvViewFactoryBase::makeTextField;
  // A check box; the empty title when none.
  std::shared_ptr<appkit::NSButton> makeCheckbox(const std::optional<std::string>& title) override;
  // Rounded, centred, momentary push-in; none clears the image.
  std::shared_ptr<appkit::NSButton> makePushButton(const std::optional<std::string>& title,
                                                   const std::shared_ptr<appkit::NSImage>& image) override;
  std::shared_ptr<appkit::NSSecureTextField> makeSecureTextField(const std::optional<std::string>& identifier) override;
  using OvViewFactoryBase::makeSecureTextField;
  std::shared_ptr<appkit::NSScrollView> makeOutlineScrollView(const OutlineConfigure& configure) override;
  std::shared_ptr<appkit::NSScrollView> makeSourceListScrollView(const OutlineConfigure& configure) override;
  std::shared_ptr<appkit::NSTextField> makeSingleLineLabel() override;
  // Small system font, truncated on one line, upper-cased by its formatter,
  // identifier "Header".
  std::shared_ptr<appkit::NSTextField> makeHeaderLabel(const std::optional<std::string>& text) override;
  // A box without title.
  std::shared_ptr<appkit::NSBox> makeBox() override;
  std::shared_ptr<appkit::NSBox> makeConfiguredBox(const std::function<void(appkit::NSBox&)>& configure) override;
  // Separator lines that stay longer than thick and hug across.
  std::shared_ptr<appkit::NSBox> makeHorizontalSeparator() override;
  std::shared_ptr<appkit::NSBox> makeVerticalSeparator() override;
  std::shared_ptr<OvSubviewDividerView> makeSubviewDividerView(
      const std::function<void(OvSubviewDividerView&)>& configure) override;
  // Blends behind the window; keeps its autoresizing-mask constraints.
  std::shared_ptr<appkit::NSVisualEffectView> makeVisualEffectView() override;

  // One small-square segment per item, then a disabled filler segment;
  // widths set when above 0. Momentary tracking.
  virtual std::shared_ptr<appkit::NSSegmentedControl> makeSegmentedControl(const std::vector<OvSegmentItem>& items,
                                                                          appkit::CGFloat segmentWidth, appkit::CGFloat fillerWidth);
  std::shared_ptr<appkit::NSTabView> makeTabView() override;
  // Minimum, maximum, then value; bounds that contradict each other are
  // refused with a warn line and the slider keeps its own.
  std::shared_ptr<appkit::NSSlider> makeSlider(double value, double minimum, double maximum) override;
  // A small indeterminate spinner, hidden while stopped.
  std::shared_ptr<appkit::NSProgressIndicator> makeSpinner() override;
  std::shared_ptr<appkit::NSColorWell> makeColorWell() override;
  std::shared_ptr<appkit::NSPopUpButton> makePopUpButton(const std::vector<std::string>& titles) override;
  std::shared_ptr<appkit::NSImageView> makeImageView() override;
  using OvViewFactoryBase::makeImageView;

  // --- Not overridable
  // With the box flag the colour box, else an OvSimpleColorView filled with
  // the colour; then configure.
  std::shared_ptr<appkit::NSView> makeColorView(const std::shared_ptr<appkit::NSColor>& color, bool useBox,
                                                const std::function<void(appkit::NSView&)>& configure = {});
  // A custom box filled with the colour (clear without one), no border, no
  // margins.
  std::shared_ptr<appkit::NSBox> makeColorBox(const std::shared_ptr<appkit::NSColor>& color,
                                              const std::function<void(appkit::NSBox&)>& configure = {});
  // With both counts a grid of that many empty cells, else an empty grid.
  std::shared_ptr<appkit::NSGridView> makeGridView(std::optional<std::size_t> columns, std::optional<std::size_t> rows,
                                                   const std::function<void(appkit::NSGridView&)>& configure = {});
  // Rows without any view are dropped; an absent view in a kept row becomes
  // an empty cell.
  std::shared_ptr<appkit::NSGridView> makeGridViewFromRows(
      const std::vector<std::vector<std::shared_ptr<appkit::NSView>>>& rows);
  // A small, bordered inline button in the bold system font of the size.
  std::shared_ptr<appkit::NSButton> makeInlineButton(appkit::CGFloat fontSize);
  // A thin, small, indeterminate bar, hidden while stopped.
  std::shared_ptr<appkit::NSProgressIndicator> makeBarProgressIndicator();
  // A text view with the zero frame that follows its superview's size.
  virtual std::shared_ptr<appkit::NSTextView> makeTextView();

  // --- Scroll views and tables
  // An OvExtendedScrollView: predominant-axis scrolling off, scrollers
  // autohiding, both on, the document view set; constraints stay on.
  virtual std::shared_ptr<appkit::NSScrollView> makeScrollView(const std::shared_ptr<appkit::NSView>& documentView);
  // An OvExtendedTableView (width and height sizable) in makeScrollView.
  virtual std::shared_ptr<appkit::NSScrollView> makeTableScrollView();
  // makeTableScrollView, then the configure step on its table.
  virtual std::shared_ptr<appkit::NSScrollView> makeConfiguredTableScrollView(
      const std::function<void(const std::shared_ptr<appkit::NSTableView>&)>& configure);
  // (Views/OvViewFactoryCollections.cpp) An OvExtendedScrollView of 300 x 200
  // around makeCollectionView, layer-backed, without vertical elasticity;
  // the collection view selectable, with multiple selection, on the layout.
  virtual std::shared_ptr<appkit::NSScrollView> makeCollectionScrollView(
      const std::shared_ptr<appkit::NSCollectionViewLayout>& layout);
  // makeCollectionScrollView, then the configure step on its collection view.
  virtual std::shared_ptr<appkit::NSScrollView> makeConfiguredCollectionScrollView(
      const std::shared_ptr<appkit::NSCollectionViewLayout>& layout,
      const std::function<void(const std::shared_ptr<appkit::NSCollectionView>&)>& configure);
  // A collection view with the zero frame that follows its superview's size.
  virtual std::shared_ptr<appkit::NSCollectionView> makeCollectionView();
  virtual std::shared_ptr<appkit::NSScrollView> makeConfiguredTextScrollView(
      const std::function<void(const std::shared_ptr<appkit::NSTextView>&)>& configure);
  // An OvExtendedScrollView at the zero frame around makeTextView.
  virtual std::shared_ptr<appkit::NSScrollView> makeTextScrollView();

  // A one-column table ("result") without header, single selection, empty
  // selection allowed, in a scroll view; the closure runs last.
  std::shared_ptr<appkit::NSScrollView> makeSingleColumnTable(
      const std::function<void(const std::shared_ptr<appkit::NSTableView>&)>& configure);
  std::shared_ptr<appkit::NSTableColumn> makeTableColumn(const std::string& identifier,
                                                         const std::optional<std::string>& title = std::nullopt);

  // --- Defined in ToveCore/Style/OvViewFactoryStyleLabels.cpp
  // Labels in the shared style's text fonts; they never fail.
  // Word-wrapped, horizontal compression resistance 250, the paragraph font;
  // clickable: an OvClickableLabel.
  std::shared_ptr<appkit::NSTextField> makeParagraphLabel(const std::string& text, bool clickable);
  // Left aligned, in the style's h1 font.
  std::shared_ptr<appkit::NSTextField> makeTextFontLabel(const std::string& text);
  // Left aligned, horizontal hugging 750, in the style's h2 font.
  std::shared_ptr<appkit::NSTextField> makeH2TextFontLabel(const std::string& text);
  // makeParagraphLabel in the large paragraph font.
  std::shared_ptr<appkit::NSTextField> makeLargeParagraphLabel(const std::string& text, bool clickable);
};

}  // namespace basalt
