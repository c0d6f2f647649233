/*
 * Implements a text field that serves as a static label, a one-line entry or a wrapping entry,
 * depending on its flags and its cell. Setters store a setting, pass some of them to the cell, and
 * swap the native peer when the combination calls for another kind of widget. Sizes and baselines
 * come from the peer when it can answer and from measuring the text otherwise. User input arrives
 * through the user... methods, which open an edit session on a text view, keep the string value in
 * step, tell the delegate and send the action. The session state is shared between them in
 * editing_, editor_ and unsentChange_.
 */
#include "Platform/AppKit/NSTextField.h"

#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ControlPeers.h"
#include "Platform/AppKit/Peers/TextPeers.h"
#include "Platform/AppKit/Text/NSTextView.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTextField, NSControl)

void NSTextField::awakeFromInit() {
  NSControl::awakeFromInit();
  // A class whose instance is not an NSCell makes the cast yield null, and the plain text field
  // cell takes its place.
  auto cell = std::dynamic_pointer_cast<NSCell>(cellClass().makeInstance());
  if (!cell) cell = make<NSTextFieldCell>();
  cell->setBezeled(bezeled_);
  setCell(cell);
}

std::shared_ptr<NSTextField> NSTextField::labelWithString(const std::string& text) {
  auto label = make<NSTextField>();
  label->editable_ = false;
  label->selectable_ = false;
  label->bezeled_ = false;
  label->drawsBackground_ = false;
  // The fields above are written directly, not through setters, so the cell has to be told about
  // the bezel separately.
  label->cell_->setBezeled(false);
  label->cell_->setUsesSingleLineMode(true);
  label->cell_->setLineBreakMode(NSLineBreakMode::byClipping);
  label->setStringValue(text);
  label->setFrameSize(label->intrinsicContentSize());
  return label;
}

std::shared_ptr<NSTextField> NSTextField::wrappingLabelWithString(const std::string& text) {
  auto label = labelWithString(text);
  label->cell_->setUsesSingleLineMode(false);
  label->cell_->setWraps(true);
  label->cell_->setLineBreakMode(NSLineBreakMode::byWordWrapping);
  label->setContentCompressionResistancePriority(NSLayoutPriorityDefaultLow, NSLayoutConstraintOrientation::horizontal);
  return label;
}

void NSTextField::setCell(const std::shared_ptr<NSCell>& cell) {
  APPKIT_MAIN_THREAD_ONLY();
  // Installing the same cell again must not detach it, hence the comparison. A replaced cell loses
  // its link to this field before the new one gains it.
  if (cell_ && cell_ != cell) cell_->setControlView(nullptr);
  cell_ = cell;
  if (cell_) {
    cell_->setControlView(sharedAs<NSControl>());
    // The field's bezel setting wins over whatever the incoming cell had.
    cell_->setBezeled(bezeled_);
  }
  controlChanged();
}

NSAttributes NSTextField::defaultTextAttributes() const {
  NSAttributes attributes = NSControl::defaultTextAttributes();
  if (textColor_) attributes[NSForegroundColorAttributeName] = textColor_;
  return attributes;
}

void NSTextField::setEditable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  editable_ = flag;
  // Runs after the flag is stored, because the peer kind is computed from the current settings.
  // setSelectable has no such call, since selectability plays no part in the kind.
  peerKindMayHaveChanged();
  controlChanged();
}
void NSTextField::setSelectable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  selectable_ = flag;
  controlChanged();
}
void NSTextField::setBezeled(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  bezeled_ = flag;
  if (cell_) cell_->setBezeled(flag);
  peerKindMayHaveChanged();
  controlChanged();
}
void NSTextField::setDrawsBackground(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  drawsBackground_ = flag;
  controlChanged();
}
void NSTextField::setTextColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  textColor_ = color;
  controlChanged();
}
void NSTextField::setLineBreakMode(NSLineBreakMode mode) {
  APPKIT_MAIN_THREAD_ONLY();
  if (cell_) cell_->setLineBreakMode(mode);
}
void NSTextField::setUsesSingleLineMode(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (cell_) cell_->setUsesSingleLineMode(flag);
  peerKindMayHaveChanged();
}
void NSTextField::setWraps(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (cell_) cell_->setWraps(flag);
  peerKindMayHaveChanged();
}
void NSTextField::setPreferredMaxLayoutWidth(CGFloat width) {
  APPKIT_MAIN_THREAD_ONLY();
  preferredMaxLayoutWidth_ = width;
  controlChanged();
}

void NSTextField::setMaximumNumberOfLines(std::size_t lines) {
  APPKIT_MAIN_THREAD_ONLY();
  if (lines == maximumNumberOfLines_) return;
  maximumNumberOfLines_ = lines;
  controlChanged();
}

// Limits the text by its line breaks, not by lines that arise from wrapping; a limit of 0 means no
// limit. With "a\nb\nc" and a limit of 2, start moves from 0 to 2 to 4, the break at index 3 is
// dropped, and the result is "a\nb" plus an ellipsis. Text that runs out within the limit is
// returned uncut.
std::shared_ptr<NSAttributedString> NSTextField::displayedAttributedString() const {
  auto text = attributedStringValue();
  if (maximumNumberOfLines_ == 0) return text;
  const foundation::NSString& units = text->nsString();
  std::size_t start = 0;
  for (std::size_t line = 0; line < maximumNumberOfLines_; ++line) {
    if (start >= units.length()) return text;
    start = units.lineRangeForRange(NSRange{start, 0}).upperBound();
  }
  if (start >= units.length()) return text;
  // The last line shown, without its line break, ends with an ellipsis in
  // that line's attributes.
  NSRange last = units.lineRangeForRange(NSRange{start - 1, 0});
  // Stepping back stops at the start of the last line, so an empty last line keeps the break
  // before it: "a\n\nb" limited to 2 becomes "a\n" plus the ellipsis.
  std::size_t end = start;
  while (end > last.location && foundation::CharacterSet::newlines().contains(units.characterAtIndex(end - 1))) --end;
  auto cut = text->attributedSubstringFromRange(NSRange{0, end})->mutableCopy();
  NSAttributes attributes = end > 0 ? text->attributesAtIndex(end - 1) : NSAttributes{};
  cut->appendAttributedString(NSAttributedString("\u2026", attributes));
  return cut;
}

// True only for wrapping text that is not editable and has no positive preferred width, so its
// height is unknown until layout supplies a width.
bool NSTextField::intrinsicHeightDependsOnWidth() const {
  return !editable_ && wraps() && !usesSingleLineMode() && preferredMaxLayoutWidth_ <= 0;
}

namespace {
// The cell that measures: the field's own, or a plain one for a field without.
std::shared_ptr<NSCell> measuringCell(const NSTextField& field) {
  if (auto cell = field.cell()) return cell;
  auto plain = make<NSTextFieldCell>();
  plain->setAttributedStringValue(field.displayedAttributedString());
  plain->setBezeled(field.isBezeled());
  return plain;
}
}  // namespace

NSSize NSTextField::intrinsicContentSize() const {
  if (editable_) {
    // No width of its own; the height of its GTK control (of a text line
    // and the bezel's padding before it has one).
    if (auto p = peer()) {
      if (auto natural = p->naturalSize()) return NSSize{NSViewNoIntrinsicMetric, natural->height};
    }
    TextExtent line = measureText(" ", fontSize(), isBoldFont());
    return NSSize{NSViewNoIntrinsicMetric, std::ceil(line.size.height + (bezeled_ ? 16 : 2))};
  }
  // A label whose height depends on its width skips the peer here and is measured unwrapped below.
  if (auto p = peer(); p && !intrinsicHeightDependsOnWidth()) {
    if (auto natural = p->naturalSize()) return *natural;
  }
  auto cell = measuringCell(*this);
  bool wrapsAtPreferred = wraps() && !usesSingleLineMode() && preferredMaxLayoutWidth_ > 0;
  // 1e6 stands for unbounded space, so text wraps only at a preferred width.
  NSSize size = cell->cellSizeForBounds(NSMakeRect(0, 0, wrapsAtPreferred ? preferredMaxLayoutWidth_ : 1e6, 1e6));
  return NSSize{std::ceil(size.width), std::ceil(size.height)};
}

NSSize NSTextField::intrinsicContentSizeForWidth(CGFloat width) const {
  if (!intrinsicHeightDependsOnWidth()) return intrinsicContentSize();
  auto cell = measuringCell(*this);
  // The width a wrapping label asks for is its text on one line.
  NSSize single = cell->cellSizeForBounds(NSMakeRect(0, 0, 1e6, 1e6));
  if (auto p = peer()) {
    if (auto height = p->naturalHeightForWidth(width)) return NSSize{std::ceil(single.width), *height};
  }
  // A zero or negative width is raised to 1 before the cell is measured; the returned width stays
  // that of the unwrapped text.
  NSSize wrapped = cell->cellSizeForBounds(NSMakeRect(0, 0, std::max<CGFloat>(1, width), 1e6));
  return NSSize{std::ceil(single.width), std::ceil(wrapped.height)};
}

CGFloat NSTextField::firstBaselineOffsetFromTop() const {
  if (auto p = peer()) {
    if (auto baseline = p->baselineFromTop()) return *baseline;
  }
  auto text = attributedStringValue();
  // Empty text is measured as a space so that it still has a baseline.
  if (text->length() == 0) text = NSAttributedString::withString(" ");
  return measureText(*text, *font()).baseline + (bezeled_ ? 3 : 0);
}

CGFloat NSTextField::lastBaselineOffsetFromBottom() const {
  TextExtent line = measureText(NSAttributedString(" "), *font());
  return line.size.height - line.baseline + (bezeled_ ? 3 : 0);
}

const Class& NSTextField::cellClass() const { return NSTextFieldCell::staticClass(); }

void NSTextField::mouseDown(const NSEvent& event) {
  if (selectable_ && takesClicksBeforeSelection()) {
    clickLeftToSelection_ = true;
    return;
  }
  NSControl::mouseDown(event);
}

void NSTextField::mouseUp(const NSEvent& event) {
  // Repeats the test from mouseDown, so a press withheld from NSControl has its release withheld
  // too while the settings stay the same.
  if (!(selectable_ && takesClicksBeforeSelection())) NSControl::mouseUp(event);
}

std::unique_ptr<ViewPeer> NSTextField::makePeer() {
  // Recorded so that peerKindMayHaveChanged can later compare it with the current settings.
  madePeerKind_ = currentPeerKind();
  if (!editable_) return makeLabelPeer(*this);
  return makeFieldPeer(*this, editsInTextView() ? FieldKind::wrapping : FieldKind::text);
}

bool NSTextField::editsInTextView() const { return wraps() && !usesSingleLineMode(); }

// Labels are 0 whatever their bezel. Editable fields are 1 plain, 2 bezeled, 3 wrapping, 4
// wrapping and bezeled.
int NSTextField::currentPeerKind() const { return !editable_ ? 0 : 1 + (editsInTextView() ? 2 : 0) + (bezeled_ ? 1 : 0); }

void NSTextField::peerKindMayHaveChanged() {
  // Only the peers this class makes depend on the settings.
  if (peer() && madePeerKind_ >= 0 && madePeerKind_ != currentPeerKind()) replacePeer();
}

void NSTextField::setPlaceholderString(const std::string& text) {
  APPKIT_MAIN_THREAD_ONLY();
  placeholder_ = text;
  if (peer()) peer()->update();
}

// --- Editing

std::shared_ptr<NSTextView> NSTextField::currentEditor() const { return editing_ ? editor_.lock() : nullptr; }

void NSTextField::beginEditing() {
  if (editing_) return;
  // Set first, so a nested call from the callbacks below returns at once.
  editing_ = true;
  auto self = sharedAs<NSTextField>();
  std::shared_ptr<NSTextView> editor;
  if (auto w = window()) editor = w->fieldEditor(true, self);
  if (!editor) editor = make<NSTextView>();  // a field outside a window edits in one of its own
  editor->setFieldEditor(true);
  editor->setDelegate(self);
  editor->setFrameSize(bounds().size);
  editor->setFont(font());
  editor->setString(stringValue());
  // Stored before the cell and the delegate are called, so currentEditor already works for them.
  editor_ = editor;
  if (cell_) cell_->editWithFrame(bounds(), this, editor.get(), this, nullptr);
  textDidBeginEditing(NSNotification{NSTextDidBeginEditingNotification, editor});
}

void NSTextField::endEditing() {
  if (!editing_) return;
  auto editor = editor_.lock();
  // The action goes out while editing_ is still true, so its handler can reach the current editor.
  // The end notification follows with editing_ cleared.
  if (unsentChange_) editEventOccurred(EditEvent::leftAfterChange);
  editing_ = false;
  if (cell_) cell_->endEditing(editor.get());
  textDidEndEditing(NSNotification{NSTextDidEndEditingNotification, editor});
  editor_.reset();
}

void NSTextField::userFocusedField() {
  if (editable_) beginEditing();
}

void NSTextField::userChangedText(const std::string& text) {
  // A report of text the field already holds starts no edit and notifies nobody.
  if (text == stringValue()) return;
  auto self = sharedAs<NSTextField>();
  // Comes before the new value is stored, so the delegate hears of the beginning while the field
  // still has its old text.
  beginEditing();
  NSControl::setStringValue(text);
  unsentChange_ = true;
  auto editor = editor_.lock();
  if (editor) {
    editor->setFrameSize(bounds().size);
    editor->setString(text);
  }
  textDidChange(NSNotification{NSTextDidChangeNotification, editor});
}

void NSTextField::userPressedEnter() {
  // Holds the field alive in case a delegate or action handler drops the last other reference to
  // it.
  auto self = sharedAs<NSTextField>();
  // Enter ends the edit and sends the action; typing again begins a new one.
  bool unsent = unsentChange_;
  // Lowered while the end callbacks run, so that ending an edit from inside them does not send the
  // action for this change ahead of the one below. Enter sends the action even if nothing was
  // changed.
  unsentChange_ = false;
  if (editing_) {
    editing_ = false;
    if (cell_) cell_->endEditing(editor_.lock().get());
    textDidEndEditing(NSNotification{NSTextDidEndEditingNotification, editor_.lock()});
    editor_.reset();
  }
  unsentChange_ = unsent;
  editEventOccurred(EditEvent::enter);
}

void NSTextField::userLeftField() {
  auto self = sharedAs<NSTextField>();
  endEditing();
}

void NSTextField::editEventOccurred(EditEvent) {
  // Cleared before sending, so a handler that ends the edit does not trigger the action a second
  // time.
  unsentChange_ = false;
  sendAction(action(), target());
}

// This and the next two turn the text view's notification into the control's own, with the field
// as its object in place of the editor.
void NSTextField::textDidBeginEditing(const NSNotification&) {
  if (auto d = delegate()) d->controlTextDidBeginEditing(NSNotification{NSControlTextDidBeginEditingNotification, shared_from_this()});
}

void NSTextField::textDidChange(const NSNotification&) {
  if (auto d = delegate()) d->controlTextDidChange(NSNotification{NSControlTextDidChangeNotification, shared_from_this()});
}

void NSTextField::textDidEndEditing(const NSNotification&) {
  if (auto d = delegate()) d->controlTextDidEndEditing(NSNotification{NSControlTextDidEndEditingNotification, shared_from_this()});
}

}  // namespace appkit
