/*
 * Builds AppKit views with preset settings, so that callers add only what differs. Small makers
 * create one view each, and larger ones call them: a single-column table goes through the
 * configured table maker, the table maker and the scroll view maker in turn. The operations of
 * OvViewFactoryBase reach concrete views through virtual makers such as makeView, makeLabel and
 * makePushButton, so an override of one of these also changes what is built on it. The configure
 * closures are optional and run before the maker returns, after its presets, so they can replace
 * those. The factory keeps no state between calls; a caller owns the view it gets and has to place
 * it in a hierarchy.
 */
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"

#include "Basalt/UI/AppKit/Views/OvSourceListView.h"

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Platform/Foundation/FatalError.h"

#include "Basalt/UI/AppKit/Views/OvFormatter.h"
#include "Basalt/UI/AppKit/Views/UXStackViews.h"
#include "Basalt/UI/Common/Extensions/OvAnimations.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Basalt/UI/Common/Views/OvSimpleColorView.h"

namespace basalt {

// makeStackView picks between these two classes by the orientation it is given. The class is fixed
// at that moment, so a configure closure that changes the orientation later leaves the class as
// first chosen.
APPKIT_DEFINE_CLASS(UXVerticalStackView, appkit::NSStackView)
APPKIT_DEFINE_CLASS(UXHorizontalStackView, appkit::NSStackView)

std::shared_ptr<OvViewFactoryAppKitImp> OvViewFactoryAppKitImp::shared() {
  // A function-local static is initialised once, even when several threads make the first call
  // together. The static keeps its own reference, so the factory lives on when callers drop
  // theirs.
  static const std::shared_ptr<OvViewFactoryAppKitImp> factory = std::make_shared<OvViewFactoryAppKitImp>();
  return factory;
}

// The starting point of the spacer, the configured view and the autoresizing view. With
// translation of the autoresizing mask off, the initial frame places nothing under Auto Layout:
// the caller has to supply constraints for position and size, or turn translation on again as
// makeAutoresizingView does.
std::shared_ptr<appkit::NSView> OvViewFactoryAppKitImp::makeView() {
  auto view = appkit::make<appkit::NSView>(defaultViewFrame());
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// Expects views without null entries; makeHorizontalStack and makeVerticalStack filter theirs
// through presentViews first, while a direct caller has to do so itself. Alignment and hugging
// that are not given leave the stack's own values in place, whereas spacing is set on each call.
std::shared_ptr<appkit::NSStackView> OvViewFactoryAppKitImp::makeStackView(
    const std::vector<std::shared_ptr<appkit::NSView>>& views, appkit::NSUserInterfaceLayoutOrientation orientation,
    std::optional<appkit::NSLayoutAttribute> alignment, std::optional<appkit::NSLayoutPriority> hugging,
    appkit::CGFloat spacing, const std::function<void(appkit::NSStackView&)>& configure) {
  std::shared_ptr<appkit::NSStackView> stack;
  if (orientation == appkit::NSUserInterfaceLayoutOrientation::horizontal) {
    stack = appkit::NSStackView::stackViewWithViews<UXHorizontalStackView>(views);
  } else {
    stack = appkit::NSStackView::stackViewWithViews<UXVerticalStackView>(views);
  }
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Set on the instance as well, so the layout direction does not depend on what the chosen class
  // starts with.
  stack->setOrientation(orientation);
  if (alignment) stack->setAlignment(*alignment);
  if (hugging) {
    // This is how tightly the stack holds to the views arranged inside it. It is a different
    // setting from the content hugging priority that makeHorizontalStack sets from stackHugging.
    stack->setHuggingPriority(*hugging, appkit::NSLayoutConstraintOrientation::horizontal);
    stack->setHuggingPriority(*hugging, appkit::NSLayoutConstraintOrientation::vertical);
  }
  stack->setSpacing(spacing);
  // Runs after alignment, hugging and spacing, so the closure has the last word on them within
  // this method.
  if (configure) configure(*stack);
  return stack;
}

namespace {
// Not editable, not bezeled, no background, not selectable.
void makeLabelLike(appkit::NSTextField& field) {
  field.setEditable(false);
  field.setBezeled(false);
  field.setDrawsBackground(false);
  field.setSelectable(false);
}

// For labels that must stay on a single line: text that is too long ends in an ellipsis. The
// settings belong to the cell, so a field without one is left as it is.
// NSTextField::setTailTruncation differs in that it leaves single-line mode off.
void truncateOnOneLine(appkit::NSTextField& field) {
  if (auto cell = field.cell()) {
    cell->setLineBreakMode(appkit::NSLineBreakMode::byTruncatingTail);
    cell->setWraps(false);
    cell->setUsesSingleLineMode(true);
  }
}
}  // namespace

// The base of makeStyledLabel, and through it of makeRightAlignedLabel, so a change here reaches
// these labels too.
std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeLabel(const foundation::AnyValue& objectValue) {
  auto label = appkit::make<appkit::NSTextField>();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  makeLabelLike(*label);
  label->setAlignment(appkit::NSTextAlignment::left);
  label->setObjectValue(objectValue);
  // Has to follow setObjectValue, because the fitted frame is measured from the value the label
  // holds at this moment. A value set later needs another sizeToFit if the frame is to match it.
  label->sizeToFit();
  return label;
}

// Takes the route through makeStyledLabel with only the text filled in, which leaves the label
// aligned left. The right alignment therefore has to be set afterwards, or it would be
// overwritten.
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
  // Without an identifier the setter is not called at all, so the field keeps the one it was
  // created with, if it has any.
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

std::shared_ptr<appkit::NSButton> OvViewFactoryAppKitImp::makeCheckbox(const std::optional<std::string>& title) {
  auto button = appkit::make<appkit::NSButton>(defaultViewFrame());
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  button->setButtonType(appkit::NSButtonType::switch_);
  // Set even when no title is given, so that a default title the new button may carry does not
  // show beside the box.
  button->setTitle(title.value_or(""));
  button->setState(appkit::NSControlStateValueOff);
  return button;
}

std::shared_ptr<appkit::NSButton> OvViewFactoryAppKitImp::makePushButton(const std::optional<std::string>& title,
                                                                         const std::shared_ptr<appkit::NSImage>& image) {
  auto button = appkit::make<appkit::NSButton>(defaultViewFrame());
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  button->setBezelStyle(appkit::NSBezelStyle::rounded);
  button->setAlignment(appkit::NSTextAlignment::center);
  button->setButtonType(appkit::NSButtonType::momentaryPushIn);
  button->setTitle(title.value_or(""));
  // Called for a null image too, so the button ends up with exactly the image that was passed.
  button->setImage(image);
  return button;
}

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeSingleLineLabel() {
  auto label = appkit::make<appkit::NSTextField>();
  makeLabelLike(*label);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Auto Layout derives no constraints from this mask while translation is off. It matters again
  // for a caller who turns translation back on, and the label then grows with its superview in
  // both directions.
  label->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  truncateOnOneLine(*label);
  return label;
}

// Like makeSingleLineLabel, but with a font, an identifier and a formatter added. Without a text
// the label receives an empty value rather than an empty string.
std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeHeaderLabel(const std::optional<std::string>& text) {
  auto label = appkit::make<appkit::NSTextField>();
  makeLabelLike(*label);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setFont(appkit::NSFont::systemFontOfSize(appkit::NSFont::smallSystemFontSize()));
  label->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewMaxXMargin | appkit::NSViewMinYMargin |
                             appkit::NSViewMaxYMargin);
  truncateOnOneLine(*label);
  label->setIdentifier("Header");
  // The formatter changes what is displayed, while the object value keeps the text as the caller
  // wrote it. It is in place before the value is set, so the first value is already shown through
  // it.
  label->setFormatter(appkit::make<OvUppercaseFormatter>());
  label->setObjectValue(text ? foundation::AnyValue(*text) : foundation::AnyValue());
  return label;
}

std::shared_ptr<appkit::NSBox> OvViewFactoryAppKitImp::makeBox() {
  auto box = appkit::make<appkit::NSBox>(defaultViewFrame());
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  box->setTitlePosition(appkit::NSTitlePosition::noTitle);
  return box;
}

// Starts from makeBox, which is virtual, so an override there is what the closure gets to work on.
std::shared_ptr<appkit::NSBox> OvViewFactoryAppKitImp::makeConfiguredBox(const std::function<void(appkit::NSBox&)>& configure) {
  auto box = makeBox();
  if (configure) configure(*box);
  return box;
}

namespace {
// A separator box of the frame whose long side stays at least its short
// side; it hugs across at 750 and along at 250.
std::shared_ptr<appkit::NSBox> makeSeparator(appkit::NSRect frame, bool horizontal) {
  using appkit::NSLayoutConstraintOrientation;
  auto box = appkit::make<appkit::NSBox>(frame);
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  box->setTitlePosition(appkit::NSTitlePosition::noTitle);
  box->setBoxType(appkit::NSBoxType::separator);
  auto longSide = horizontal ? box->widthAnchor() : box->heightAnchor();
  auto shortSide = horizontal ? box->heightAnchor() : box->widthAnchor();
  // Ties the two sides together for as long as the box exists, so constraints from outside cannot
  // make the line thicker than it is long. For a horizontal line this reads width >= height, for a
  // vertical one height >= width.
  longSide->constraintGreaterThanOrEqualToAnchor(shortSide)->setActive(true);
  auto along = horizontal ? NSLayoutConstraintOrientation::horizontal : NSLayoutConstraintOrientation::vertical;
  auto across = horizontal ? NSLayoutConstraintOrientation::vertical : NSLayoutConstraintOrientation::horizontal;
  // The low priority lets the line stretch along its length to fill the space it is given, while
  // the high one across keeps it from being pulled thick.
  box->setContentHuggingPriority(appkit::NSLayoutPriorityDefaultLow, along);
  box->setContentHuggingPriority(appkit::NSLayoutPriorityDefaultHigh, across);
  return box;
}
}  // namespace

std::shared_ptr<appkit::NSBox> OvViewFactoryAppKitImp::makeHorizontalSeparator() {
  // The frame of 10 by 2 is wider than tall and so agrees with the horizontal flag; the vertical
  // maker swaps the two numbers and passes false. Frame and flag have to be changed together.
  return makeSeparator(appkit::NSMakeRect(0, 0, 10, 2), true);
}

std::shared_ptr<appkit::NSBox> OvViewFactoryAppKitImp::makeVerticalSeparator() {
  return makeSeparator(appkit::NSMakeRect(0, 0, 2, 10), false);
}

std::shared_ptr<OvSubviewDividerView> OvViewFactoryAppKitImp::makeSubviewDividerView(
    const std::function<void(OvSubviewDividerView&)>& configure) {
  auto view = appkit::make<OvSubviewDividerView>(defaultViewFrame());
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (configure) configure(*view);
  return view;
}

// Translation of the autoresizing mask is left on here, unlike in makeView. A caller who wants to
// position the view by constraints has to turn it off first, or the generated constraints will
// conflict with the new ones.
std::shared_ptr<appkit::NSVisualEffectView> OvViewFactoryAppKitImp::makeVisualEffectView() {
  auto view = appkit::make<appkit::NSVisualEffectView>(defaultViewFrame());
  view->setBlendingMode(appkit::NSVisualEffectBlendingMode::behindWindow);
  return view;
}

// The two branches treat a null colour differently: makeColorBox replaces it with the clear
// colour, while OvSimpleColorView is handed the null as it is.
std::shared_ptr<appkit::NSView> OvViewFactoryAppKitImp::makeColorView(const std::shared_ptr<appkit::NSColor>& color,
                                                                      bool useBox,
                                                                      const std::function<void(appkit::NSView&)>& configure) {
  std::shared_ptr<appkit::NSView> view;
  if (useBox) {
    // The closure is not passed on to makeColorBox, so that it runs just once, at the end, for
    // either kind of view.
    view = makeColorBox(color);
  } else {
    auto colorView = appkit::make<OvSimpleColorView>(defaultViewFrame());
    colorView->setTranslatesAutoresizingMaskIntoConstraints(false);
    colorView->setFillColor(color);
    view = colorView;
  }
  if (configure) configure(*view);
  return view;
}

std::shared_ptr<appkit::NSBox> OvViewFactoryAppKitImp::makeColorBox(const std::shared_ptr<appkit::NSColor>& color,
                                                                    const std::function<void(appkit::NSBox&)>& configure) {
  auto box = appkit::make<appkit::NSBox>(defaultViewFrame());
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  box->setBoxType(appkit::NSBoxType::custom);
  box->setFillColor(color ? color : appkit::NSColor::clearColor());
  box->setBorderType(appkit::NSBorderType::noBorder);
  box->setBorderWidth(0);
  // The content view otherwise stands in from the edges of the box. With zero margins a view
  // placed inside covers the whole filled area.
  box->setContentViewMargins(appkit::NSSize{0, 0});
  if (configure) configure(*box);
  return box;
}

std::shared_ptr<appkit::NSGridView> OvViewFactoryAppKitImp::makeGridView(
    std::optional<std::size_t> columns, std::optional<std::size_t> rows,
    const std::function<void(appkit::NSGridView&)>& configure) {
  // One count alone is ignored: 3 columns with no row count gives the same empty grid as no counts
  // at all.
  auto grid = columns && rows ? appkit::NSGridView::gridViewWithNumberOfColumns(*columns, *rows)
                              : appkit::make<appkit::NSGridView>(appkit::NSZeroRect);
  grid->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (configure) configure(*grid);
  return grid;
}

// Takes rows that may contain null views. For the rows {a, null}, {null, null}, {null, b} the
// second is dropped and the grid has two rows: a with an empty cell, then an empty cell with b.
// Row numbers in the grid can therefore be lower than in the input, but the columns of a kept row
// stay in place.
std::shared_ptr<appkit::NSGridView> OvViewFactoryAppKitImp::makeGridViewFromRows(
    const std::vector<std::vector<std::shared_ptr<appkit::NSView>>>& rows) {
  std::vector<std::vector<std::shared_ptr<appkit::NSView>>> kept;
  for (const auto& row : rows) {
    bool any = false;
    std::vector<std::shared_ptr<appkit::NSView>> cells;
    for (const auto& view : row) {
      any = any || view;
      // The placeholder holds the position of the missing view. Skipping the entry instead would
      // move the later views of this row one column to the left.
      cells.push_back(view ? view : appkit::NSGridCell::emptyContentView());
    }
    // A row that has no entries at all also leaves the flag false and is dropped.
    if (any) kept.push_back(std::move(cells));
  }
  auto grid = appkit::NSGridView::gridViewWithViews(kept);
  grid->setTranslatesAutoresizingMaskIntoConstraints(false);
  return grid;
}

std::shared_ptr<appkit::NSView> OvViewFactoryBase::makeConfiguredView(const std::function<void(appkit::NSView&)>& configure) {
  auto view = makeView();
  if (configure) configure(*view);
  return view;
}

std::shared_ptr<appkit::NSView> OvViewFactoryBase::makeAutoresizingView(const std::function<void(appkit::NSView&)>& configure) {
  auto view = makeView();
  view->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  // Undoes what makeView has switched off. Without translation the mask set above would produce no
  // constraints and the view would not follow its superview.
  view->setTranslatesAutoresizingMaskIntoConstraints(true);
  if (configure) configure(*view);
  return view;
}

// The form with separate arguments; the overload that takes OvSquareViewArguments gives the same
// result. With noSizeConstraints the button falls back on its own intrinsic size, and the size
// argument is not used.
std::shared_ptr<appkit::NSButton> OvViewFactoryBase::makeSizedButton(const std::optional<std::string>& identifier,
                                                                    const std::optional<std::string>& title,
                                                                    const std::shared_ptr<appkit::NSImage>& image,
                                                                    appkit::CGFloat size, bool noSizeConstraints) {
  auto button = makePushButton(title, image);
  if (identifier) button->setIdentifier(identifier);
  if (!noSizeConstraints) {
    appkit::NSLayoutConstraint::activateConstraints({button->heightAnchor()->constraintEqualToConstant(size),
                                                     button->widthAnchor()->constraintEqualToConstant(size)});
  }
  return button;
}

// Height and width are handled independently. A spacer of height 12 without a width is held at 12
// vertically and leaves the horizontal direction to the surrounding layout; with neither given it
// is a plain view from makeView.
std::shared_ptr<appkit::NSView> OvViewFactoryBase::makeSpacer(std::optional<appkit::CGFloat> height,
                                                              std::optional<appkit::CGFloat> width, bool minimum) {
  auto view = makeView();
  if (height) {
    if (minimum) {
      view->heightAnchor()->constraintGreaterThanOrEqualToConstant(*height)->setActive(true);
      // 50 lies below the 250 of the default low priority, so when a stack has room to spare, the
      // spacer gives way before views that hug at 250 or more. The constraint above still keeps it
      // from shrinking below the given height.
      view->setContentHuggingPriority(50, appkit::NSLayoutConstraintOrientation::vertical);
    } else {
      view->heightAnchor()->constraintEqualToConstant(*height)->setActive(true);
    }
  }
  if (width) {
    if (minimum) {
      view->widthAnchor()->constraintGreaterThanOrEqualToConstant(*width)->setActive(true);
      view->setContentHuggingPriority(50, appkit::NSLayoutConstraintOrientation::horizontal);
    } else {
      view->widthAnchor()->constraintEqualToConstant(*width)->setActive(true);
    }
  }
  return view;
}

namespace {
// Keeps the order of the views and leaves out null ones, so callers can list optional views inline
// without testing each first. If nothing remains, the result is empty and the stack is made
// without views.
std::vector<std::shared_ptr<appkit::NSView>> presentViews(const std::vector<std::shared_ptr<appkit::NSView>>& views) {
  std::vector<std::shared_ptr<appkit::NSView>> present;
  for (const auto& view : views) {
    if (view) present.push_back(view);
  }
  return present;
}
}  // namespace

std::shared_ptr<appkit::NSStackView> OvViewFactoryBase::makeHorizontalStack(const OvStackArguments& arguments) {
  auto stack = makeStackView(presentViews(arguments.views), appkit::NSUserInterfaceLayoutOrientation::horizontal,
                             arguments.alignment, arguments.hugging, arguments.spacing, arguments.configure);
  // Identifier and content hugging are set after makeStackView has already run the configure
  // closure, so values given in the arguments win over what the closure set for them.
  if (arguments.identifier) stack->setIdentifier(arguments.identifier);
  if (arguments.stackHugging) {
    stack->setContentHuggingPriority(*arguments.stackHugging, appkit::NSLayoutConstraintOrientation::horizontal);
  }
  return stack;
}

// Differs from makeHorizontalStack in the orientation and in that it does not read stackHugging; a
// value given there has no effect on a vertical stack.
std::shared_ptr<appkit::NSStackView> OvViewFactoryBase::makeVerticalStack(const OvStackArguments& arguments) {
  auto stack = makeStackView(presentViews(arguments.views), appkit::NSUserInterfaceLayoutOrientation::vertical,
                             arguments.alignment, arguments.hugging, arguments.spacing, arguments.configure);
  if (arguments.identifier) stack->setIdentifier(arguments.identifier);
  return stack;
}

std::shared_ptr<appkit::NSTextView> OvViewFactoryAppKitImp::makeTextView() {
  auto view = appkit::make<appkit::NSTextView>(appkit::NSZeroRect);
  view->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  return view;
}

// Resolves font, colour and alignment separately, so one label can take its font from the
// arguments and its colour from the style. A style may also leave out a font or colour, and the
// label then keeps the one makeLabel gave it.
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
  // An explicit alignment comes first, then the style's, then left. With no explicit alignment and
  // a style aligned right the label is right aligned; with neither it is left aligned.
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

namespace basalt {

using appkit::make;

namespace {

// Shared by the plain outline and the source list. The scroll view takes the outline as its
// document view, and the makers return only the scroll view, so later access to the outline goes
// through documentView or a pointer kept by the configure closure.
std::shared_ptr<appkit::NSScrollView> outlineScrollView(const std::shared_ptr<appkit::NSOutlineView>& outline) {
  auto scroll = make<appkit::NSScrollView>(defaultViewFrame());
  scroll->setUsesPredominantAxisScrolling(false);
  scroll->setAutohidesScrollers(true);
  scroll->setHasHorizontalScroller(true);
  scroll->setHasVerticalScroller(true);
  scroll->setDocumentView(outline);
  return scroll;
}

}  // namespace

std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeOutlineScrollView(const OutlineConfigure& configure) {
  auto outline = make<appkit::NSOutlineView>(defaultViewFrame());
  auto scroll = outlineScrollView(outline);
  outline->setAutoresizesOutlineColumn(true);
  if (configure) configure(outline);
  return scroll;
}

// Presets a sidebar and its single column before configure runs, so the closure finds the column
// already in place and needs to add only a data source, a delegate or its own changes.
std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeSourceListScrollView(const OutlineConfigure& configure) {
  auto outline = make<OvSourceListView>(defaultViewFrame());
  auto scroll = outlineScrollView(outline);
  outline->setHeaderView(nullptr);
  outline->setFloatsGroupRows(false);
  outline->setRowSizeStyle(appkit::NSTableViewRowSizeStyle::defaultSize);
  outline->setAutoresizesOutlineColumn(true);
  outline->setIndentationMarkerFollowsCell(true);
  outline->setLayerContentsRedrawPolicy(1);
  outline->setSelectionHighlightStyle(appkit::NSTableViewSelectionHighlightStyle::sourceList);
  outline->setIndentationPerLevel(16);
  auto column = make<appkit::NSTableColumn>("title");
  column->setTitle("Title");
  column->setEditable(false);
  column->setMinWidth(180);
  outline->addTableColumn(column);
  // The outline column, which carries the indentation and the disclosure triangles, has to be one
  // of the view's own columns, so the column is added first.
  outline->setOutlineTableColumn(column);
  if (configure) configure(outline);
  return scroll;
}

std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeScrollView(const std::shared_ptr<appkit::NSView>& documentView) {
  auto scroll = make<OvExtendedScrollView>(defaultViewFrame());
  scroll->setUsesPredominantAxisScrolling(false);
  scroll->setAutohidesScrollers(true);
  scroll->setHasHorizontalScroller(true);
  scroll->setHasVerticalScroller(true);
  scroll->setDocumentView(documentView);
  return scroll;
}

std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeTableScrollView() {
  auto table = make<OvExtendedTableView>(defaultViewFrame());
  table->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  return makeScrollView(table);
}

std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeConfiguredTableScrollView(
    const std::function<void(const std::shared_ptr<appkit::NSTableView>&)>& configure) {
  // makeTableScrollView can be overridden and its result type says nothing about the document
  // view. The cast gives null both for a missing document view and for one of another class, and
  // either ends in the fatal error before the closure could receive a null table.
  auto scroll = makeTableScrollView();
  auto table = std::dynamic_pointer_cast<appkit::NSTableView>(scroll->documentView());
  if (!table) foundation::fatalError("the table scroll view has no table as its document view");
  if (configure) configure(table);
  return scroll;
}

// Works like makeConfiguredTableScrollView, with the text view from makeTextScrollView in place of
// the table and the same check on the document view.
std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeConfiguredTextScrollView(
    const std::function<void(const std::shared_ptr<appkit::NSTextView>&)>& configure) {
  auto scroll = makeTextScrollView();
  auto text = std::dynamic_pointer_cast<appkit::NSTextView>(scroll->documentView());
  if (!text) foundation::fatalError("the text scroll view has no text view as its document view");
  if (configure) configure(text);
  return scroll;
}

std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeTextScrollView() {
  auto scroll = make<OvExtendedScrollView>(appkit::NSRect{});
  // Unlike the result of makeScrollView, this scroll view starts with an empty frame and no
  // translated mask, so it stays without a size until the caller constrains it. The text view
  // inside then follows by its own autoresizing mask.
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  scroll->setUsesPredominantAxisScrolling(false);
  scroll->setAutohidesScrollers(true);
  scroll->setHasHorizontalScroller(true);
  scroll->setHasVerticalScroller(true);
  scroll->setDocumentView(makeTextView());
  return scroll;
}

// Hands its presets as a closure to makeConfiguredTableScrollView and calls the caller's closure
// at the end of it. The inner closure captures configure by reference, so an override of
// makeConfiguredTableScrollView has to call it before returning and must not store it.
std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeSingleColumnTable(
    const std::function<void(const std::shared_ptr<appkit::NSTableView>&)>& configure) {
  return makeConfiguredTableScrollView([&](const std::shared_ptr<appkit::NSTableView>& table) {
    table->setHeaderView(nullptr);
    table->setAllowsColumnResizing(false);
    table->setAllowsColumnSelection(false);
    table->setAllowsEmptySelection(true);
    table->setAllowsMultipleSelection(false);
    auto column = make<appkit::NSTableColumn>("result");
    column->setEditable(false);
    column->setResizingMask(appkit::NSTableColumnAutoresizingMask);
    table->addTableColumn(column);
    // Comes after addTableColumn, because it stretches whichever column is last at this point.
    // Columns that the caller's closure adds are not covered by this call.
    table->sizeLastColumnToFit();
    if (configure) configure(table);
  });
}

// The column belongs to no table yet; the caller adds it with addTableColumn. Without a title the
// column keeps the one it was created with.
std::shared_ptr<appkit::NSTableColumn> OvViewFactoryAppKitImp::makeTableColumn(const std::string& identifier,
                                                                             const std::optional<std::string>& title) {
  auto column = make<appkit::NSTableColumn>(identifier);
  if (title) column->setTitle(*title);
  return column;
}

}  // namespace basalt

namespace appkit {

std::shared_ptr<basalt::OvViewFactoryAppKitImp> NSView::viewFactory() { return basalt::OvViewFactoryAppKitImp::shared(); }

// Shortens long text with an ellipsis instead of wrapping it. Single-line mode stays off, so text
// with line breaks of its own is not forced onto one line. A field without a cell is left
// unchanged.
void NSTextField::setTailTruncation() {
  auto cell = this->cell();
  if (!cell) return;
  cell->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  cell->setWraps(false);
  cell->setUsesSingleLineMode(false);
}

}  // namespace appkit

namespace basalt {

// Puts the items at segments 0 to n - 1 and the filler at n. Three items give four segments, with
// the filler at index 3; an empty list gives the filler alone. Code that reacts to a click can use
// the segment number directly as an index into its items.
std::shared_ptr<appkit::NSSegmentedControl> OvViewFactoryAppKitImp::makeSegmentedControl(
    const std::vector<OvSegmentItem>& items, CGFloat segmentWidth, CGFloat fillerWidth) {
  auto control = appkit::make<appkit::NSSegmentedControl>(defaultViewFrame());
  control->setTranslatesAutoresizingMaskIntoConstraints(false);
  long filler = static_cast<long>(items.size());
  // The segments have to exist before images, widths or the enabled state can be set on them by
  // index.
  control->setSegmentCount(filler + 1);
  control->setSegmentStyle(appkit::NSSegmentStyle::smallSquare);
  control->setTrackingMode(appkit::NSSegmentSwitchTracking::momentary);
  for (long i = 0; i < filler; ++i) {
    const auto& item = items[static_cast<std::size_t>(i)].value;
    std::shared_ptr<appkit::NSImage> image;
    if (auto given = std::get_if<std::shared_ptr<appkit::NSImage>>(&item)) {
      image = *given;
    } else if (auto name = std::get_if<std::string>(&item)) {
      image = appkit::NSImage::imageNamed(*name);
    } else {
      // Leaves the segment in place but without image and without segmentWidth, so the indexes of
      // the following items do not shift.
      continue;
    }
    control->setImage(image, i);
    if (segmentWidth > 0) control->setWidth(segmentWidth, i);
  }
  // Disabled so that a click on the filler selects nothing and no index beyond the items is
  // reported.
  control->setEnabled(false, filler);
  if (fillerWidth > 0) control->setWidth(fillerWidth, filler);
  return control;
}

std::shared_ptr<appkit::NSTabView> OvViewFactoryAppKitImp::makeTabView() {
  auto tabs = appkit::make<appkit::NSTabView>();
  tabs->setTranslatesAutoresizingMaskIntoConstraints(false);
  return tabs;
}

std::shared_ptr<appkit::NSSlider> OvViewFactoryAppKitImp::makeSlider(double value, double minimum, double maximum) {
  auto slider = appkit::make<appkit::NSSlider>();
  slider->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Minimum, then maximum; a minimum above the current maximum would be
  // refused, so then the maximum goes first.
  if (minimum > slider->maxValue()) {
    slider->setMaxValue(maximum);
    slider->setMinValue(minimum);
  } else {
    slider->setMinValue(minimum);
    slider->setMaxValue(maximum);
  }
  // Set last, so that the value is measured against the new bounds and not against those the
  // slider was created with.
  slider->setDoubleValue(value);
  return slider;
}

// Nothing is visible until the caller starts the animation, because the indicator is hidden while
// stopped and is not started here.
std::shared_ptr<appkit::NSProgressIndicator> OvViewFactoryAppKitImp::makeSpinner() {
  auto spinner = appkit::make<appkit::NSProgressIndicator>();
  spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
  spinner->setIndeterminate(true);
  spinner->setDisplayedWhenStopped(false);
  spinner->setBezeled(false);
  spinner->setControlSize(appkit::NSControlSize::small);
  spinner->setStyle(appkit::NSProgressIndicatorStyle::spinning);
  return spinner;
}

std::shared_ptr<appkit::NSColorWell> OvViewFactoryAppKitImp::makeColorWell() {
  auto well = appkit::make<appkit::NSColorWell>();
  well->setTranslatesAutoresizingMaskIntoConstraints(false);
  return well;
}

std::shared_ptr<appkit::NSPopUpButton> OvViewFactoryAppKitImp::makePopUpButton(const std::vector<std::string>& titles) {
  auto button = appkit::make<appkit::NSPopUpButton>();
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  button->addItemsWithTitles(titles);
  return button;
}

std::shared_ptr<appkit::NSImageView> OvViewFactoryAppKitImp::makeImageView() {
  auto view = appkit::make<UXLayerBackedImageView>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

namespace {
// Width and height equal to the size, activated together.
void constrainToSquare(const std::shared_ptr<appkit::NSView>& view, CGFloat size) {
  appkit::NSLayoutConstraint::activateConstraints({
      appkit::NSLayoutConstraint::make({.item = view, .attribute = appkit::NSLayoutAttribute::height, .secondItem = size}),
      appkit::NSLayoutConstraint::make({.item = view, .attribute = appkit::NSLayoutAttribute::width, .secondItem = size}),
  });
}
}  // namespace

// Builds on the virtual makeImageView without arguments, so an override supplies the view that is
// set up here. The title in the arguments is not read.
std::shared_ptr<appkit::NSImageView> OvViewFactoryBase::makeImageView(const OvSquareViewArguments& arguments) {
  auto view = makeImageView();
  if (arguments.identifier) view->setIdentifier(arguments.identifier);
  if (arguments.image) view->setImage(arguments.image);
  // Comes after the image, so when both are given the named one replaces it.
  if (arguments.imageName) view->setImage(appkit::NSImage::imageNamed(*arguments.imageName));
  if (!arguments.noSizeConstraints) constrainToSquare(view, arguments.size);
  return view;
}

std::shared_ptr<appkit::NSButton> OvViewFactoryBase::makeSizedButton(const OvSquareViewArguments& arguments) {
  auto button = makePushButton(arguments.title, arguments.image);
  if (arguments.identifier) button->setIdentifier(arguments.identifier);
  // The size is 16 unless the arguments say otherwise, which also limits a button with a title;
  // such a button usually needs noSizeConstraints or a larger size.
  if (!arguments.noSizeConstraints) constrainToSquare(button, arguments.size);
  return button;
}

// Sets the look only. Title, image and action are left to the caller, and without size constraints
// the button takes its size from its content.
std::shared_ptr<appkit::NSButton> OvViewFactoryAppKitImp::makeInlineButton(CGFloat fontSize) {
  auto button = appkit::make<appkit::NSButton>();
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  button->setButtonType(appkit::NSButtonType::momentaryPushIn);
  button->setBezelStyle(appkit::NSBezelStyle::inline_);
  button->setControlSize(appkit::NSControlSize::small);
  button->setBordered(true);
  button->setTransparent(false);
  button->setState(appkit::NSControlStateValueOff);
  button->setAllowsMixedState(false);
  button->setFont(appkit::NSFont::boldSystemFontOfSize(fontSize));
  button->setAlignment(appkit::NSTextAlignment::center);
  return button;
}

std::shared_ptr<appkit::NSProgressIndicator> OvViewFactoryAppKitImp::makeBarProgressIndicator() {
  // With translation off, 42 by 4 is only the initial frame; the final length comes from the
  // caller's constraints. As with the spinner, the bar shows up once its animation is started.
  auto bar = appkit::make<appkit::NSProgressIndicator>(appkit::NSMakeRect(0, 0, 42, 4));
  bar->setTranslatesAutoresizingMaskIntoConstraints(false);
  bar->setIndeterminate(true);
  bar->setDisplayedWhenStopped(false);
  bar->setBezeled(false);
  bar->setControlSize(appkit::NSControlSize::small);
  bar->setStyle(appkit::NSProgressIndicatorStyle::bar);
  return bar;
}

}  // namespace basalt
