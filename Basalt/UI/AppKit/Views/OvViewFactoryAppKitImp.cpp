#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"

#include "Basalt/UI/AppKit/Views/OvSourceListView.h"

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Platform/Foundation/FatalError.h"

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

std::shared_ptr<appkit::NSTextField> OvViewFactoryAppKitImp::makeTextField(const std::optional<std::string>& identifier) {
  auto field = appkit::make<appkit::NSTextField>();
  field->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (identifier) field->setIdentifier(identifier);
  return field;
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

namespace basalt {

using appkit::make;

namespace {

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
  auto scroll = makeTableScrollView();
  auto table = std::dynamic_pointer_cast<appkit::NSTableView>(scroll->documentView());
  if (!table) foundation::fatalError("the table scroll view has no table as its document view");
  if (configure) configure(table);
  return scroll;
}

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
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  scroll->setUsesPredominantAxisScrolling(false);
  scroll->setAutohidesScrollers(true);
  scroll->setHasHorizontalScroller(true);
  scroll->setHasVerticalScroller(true);
  scroll->setDocumentView(makeTextView());
  return scroll;
}

std::shared_ptr<appkit::NSTextView> OvViewFactoryAppKitImp::makeTextView() {
  auto text = make<appkit::NSTextView>(appkit::NSRect{});
  text->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  return text;
}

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
    table->sizeLastColumnToFit();
    if (configure) configure(table);
  });
}

std::shared_ptr<appkit::NSTableColumn> OvViewFactoryAppKitImp::makeTableColumn(const std::string& identifier,
                                                                             const std::optional<std::string>& title) {
  auto column = make<appkit::NSTableColumn>(identifier);
  if (title) column->setTitle(*title);
  return column;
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
