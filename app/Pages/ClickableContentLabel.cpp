/*
 * Shows wrapped, selectable text and offers clicks on its links to a callback. A press is turned
 * into a character index, the index into a link, and handleClick tells whether ordinary handling
 * goes on. A press the callback takes also swallows the release that follows, while a press beside
 * the text goes to the superview. The label and the field editor each do this with their own hit
 * test and their own flag, but share handleClick. Return on a link passes through handleClick as
 * well.
 */
#include "app/Pages/ClickableContentLabel.h"

#include "Basalt/UI/AppKit/Views/OvTextSizer.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Text/NSAttributedString.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(ClickableContentLabel, appkit::NSTextField)
APPKIT_DEFINE_CLASS(ClickableContentLabelCell, appkit::NSTextFieldCell)
APPKIT_DEFINE_CLASS(ClickableContentLabelFieldEditor, appkit::NSTextView)

using appkit::NSEvent;
using appkit::NSPoint;

void ClickableContentLabel::awakeFromInit() {
  NSTextField::awakeFromInit();
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setWraps(true);
  if (auto cell = this->cell()) cell->setScrollable(false);
  setEditable(false);
  setBezeled(false);
  setLineBreakMode(appkit::NSLineBreakMode::byWordWrapping);
  setMaximumNumberOfLines(100);
  setUsesSingleLineMode(false);
  setSelectable(true);
  setDrawsBackground(true);
  setTextColor(appkit::NSColor::labelColor());
  setBackgroundColor(appkit::NSColor::textBackgroundColor());
  // Links keep their look while the text is selected.
  setAllowsEditingTextAttributes(true);
  // At 499 the text's width gives way to a horizontal constraint of 500 or more, so the lines wrap
  // instead of pushing the layout wider.
  setContentCompressionResistancePriority(500 - 1, appkit::NSLayoutConstraintOrientation::horizontal);
  setContentHuggingPriority(750, appkit::NSLayoutConstraintOrientation::vertical);
}

// The editor is never released, so it stays valid while the process shuts down. Colours, delegate
// and mouse flag set on it are seen by every label that uses it.
const std::shared_ptr<ClickableContentLabel::FieldEditor>& ClickableContentLabel::sharedFieldEditor() {
  static const auto editor = new std::shared_ptr<FieldEditor>(appkit::make<FieldEditor>());
  return *editor;
}

namespace {

// The URL of the link at the index and the link's range; none for a
// character without a link, or one whose value makes no URL.
std::optional<std::pair<foundation::URL, appkit::NSRange>> linkAt(const appkit::NSAttributedString& text, std::size_t index) {
  // Makes an empty text, or an index just past the end, a plain miss and keeps the attribute
  // lookup within range.
  if (index >= text.length()) return std::nullopt;
  appkit::NSRange range;
  auto attributes = text.attributesAtIndex(index, &range);
  auto link = attributes.find(appkit::NSLinkAttributeName);
  if (link == attributes.end()) return std::nullopt;
  std::optional<foundation::URL> url;
  // A link's value may be a URL or a text. Any other type, or a text that doesn't parse, leaves
  // `url` empty and counts as no link.
  if (auto value = link->second.object<foundation::URL>()) {
    url = *value;
  } else if (const std::string* value = link->second.asString()) {
    url = foundation::URL::withString(*value);
  }
  if (!url) return std::nullopt;
  return std::pair{*url, range};
}

}  // namespace

bool ClickableContentLabel::handleClick(std::size_t index) {
  auto text = attributedStringValue();
  auto link = linkAt(*text, index);
  // True means "not taken", so plain text and a label without a callback fall through to normal
  // selection.
  if (!link || !cbClick_) return true;
  return cbClick_(link->first, text->attributedSubstringFromRange(link->second)->string());
}

void ClickableContentLabel::keyboardActivatedLink(std::size_t index) {
  if (!handleClick(index)) return;
  // The link is looked up afresh because the callback may have changed the text. A character
  // without a link also gets here, and then nothing opens.
  if (auto link = linkAt(*attributedStringValue(), index)) appkit::NSWorkspace::shared()->openURL(link->first);
}

std::optional<std::size_t> ClickableContentLabel::characterIndexAt(NSPoint point) const {
  auto text = attributedStringValue();
  if (text->length() == 0) return std::nullopt;
  // The text sits in the cell's drawing rectangle; the sizer's container
  // keeps its line fragment padding on both sides of the same width.
  const appkit::NSRect bounds = this->bounds();
  auto cell = this->cell();
  const appkit::NSRect area = cell ? cell->drawingRectForBounds(bounds) : bounds;
  auto& sizer = basalt::OvTextSizer::shared();
  const appkit::CGFloat padding = sizer.textContainer->lineFragmentPadding();
  // Moves the point into the sizer's container, where y counts downwards. With a drawing area from
  // x 2, padding 5 and a top edge at y 40, the unflipped point (12, 30) becomes (15, 10).
  const NSPoint inText{point.x - area.origin.x + padding, isFlipped() ? point.y - area.origin.y : area.maxY() - point.y};
  auto index = sizer.characterIndex(*text, inText, {area.size.width + 2 * padding, area.size.height}, linkHitTolerance);
  // Below the last line the nearest line's character is no hit either.
  if (index && (inText.y < 0 || inText.y > sizer.glyphRect(*index, *text).maxY())) return std::nullopt;
  return index;
}

void ClickableContentLabel::mouseDown(const NSEvent& event) {
  // Holds a reference to the label through this call, since the callback or the superview may drop
  // the last other one.
  auto self = sharedAs<ClickableContentLabel>();
  // Forgets an earlier press whose release never arrived, so that this press decides where its own
  // release goes.
  releaseToSuperview_ = false;
  auto index = characterIndexAt(convertPointFromView(event.locationInWindow, nullptr));
  if (!index) {
    if (auto superview = this->superview()) {
      releaseToSuperview_ = true;
      superview->mouseDown(event);
    }
    return;
  }
  if (handleClick(*index)) {
    NSTextField::mouseDown(event);
    return;
  }
  // The callback took the press, so its release must not reach the text field, which never saw the
  // press.
  ignoreNextMouseUp_ = true;
}

void ClickableContentLabel::mouseUp(const NSEvent& event) {
  if (ignoreNextMouseUp_) {
    ignoreNextMouseUp_ = false;
    return;
  }
  // Reading and clearing in one step means that just one release follows the press to the
  // superview.
  if (std::exchange(releaseToSuperview_, false)) {
    if (auto superview = this->superview()) superview->mouseUp(event);
    return;
  }
  NSTextField::mouseUp(event);
  ignoreNextMouseUp_ = false;
}

std::shared_ptr<appkit::NSTextView> ClickableContentLabelCell::fieldEditorForView(appkit::NSView* view) {
  const auto& editor = ClickableContentLabel::sharedFieldEditor();
  if (auto* field = dynamic_cast<appkit::NSTextField*>(view)) {
    // The colours are set on each request because the shared editor may still carry those of
    // another label.
    editor->setTextColor(field->textColor());
    auto background = field->backgroundColor();
    editor->setBackgroundColor(background ? background : appkit::NSColor::textBackgroundColor());
  }
  return editor;
}

void ClickableContentLabelFieldEditor::mouseDown(const NSEvent& event) {
  NSPoint point = convertPointFromView(event.locationInWindow, nullptr);
  auto label = std::dynamic_pointer_cast<ClickableContentLabel>(delegate());
  // Without a layout or with a delegate of another type there is no link to find, so the editor
  // acts as an ordinary text view.
  if (!layoutManager() || !textContainer() || !label) {
    basalt::console::warn("unexpected field editor setup:", sharedAs<appkit::NSObject>());
    NSTextView::mouseDown(event);
    return;
  }
  const appkit::NSSize inset = textContainerInset();
  // The layout manager counts from the text container's corner, not the view's: with an inset of 5
  // by 3, the point (25, 13) becomes (20, 10).
  point = NSPoint{point.x - inset.width, point.y - inset.height};
  auto index = layoutManager()->characterIndexAtPoint(point, *textContainer(), ClickableContentLabel::linkHitTolerance);
  if (!index) {
    // The press goes to the label's superview, not the editor's, so it ends up where a miss on the
    // label itself would.
    if (auto superview = label->superview()) superview->mouseDown(event);
    return;
  }
  if (label->handleClick(*index)) {
    NSTextView::mouseDown(event);
    return;
  }
  // This flag belongs to the editor and is separate from the label's, since the release comes to
  // whichever of the two took the press.
  ignoreNextMouseUp = true;
}

void ClickableContentLabelFieldEditor::mouseUp(const NSEvent& event) {
  if (ignoreNextMouseUp) {
    ignoreNextMouseUp = false;
    return;
  }
  NSTextView::mouseUp(event);
  ignoreNextMouseUp = false;
}

}  // namespace wendaro
