#pragma once
// NSTextField as a label (its peer is a GtkLabel). A wrapping label's
// height follows its width: the layout engine re-measures it. Its cell (an
// NSTextFieldCell unless another is set) owns line breaking, wrapping and
// single-line mode and where the text sits; the peer shows the attributed
// value with the model's font, so GTK measures what the model describes.
//
// An editable field is edited in a GTK text control: a GtkText (in an
// entry's frame when bezeled), a GtkTextView when it wraps. The window's
// field editor stands for the edit in the model: the keyboard focus
// arriving begins it, each change of the text is a change, Enter and the
// focus leaving end it. The action goes once on Enter and once on leaving
// after a change. An editable field has no intrinsic width; its height is
// its GTK control's.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSNotification.h"
#include "Platform/AppKit/Text/NSCell.h"

namespace appkit {

class NSTextView;

inline const std::string NSControlTextDidBeginEditingNotification = "NSControlTextDidBeginEditingNotification";
inline const std::string NSControlTextDidChangeNotification = "NSControlTextDidChangeNotification";
inline const std::string NSControlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";
inline const std::string NSTextDidBeginEditingNotification = "NSTextDidBeginEditingNotification";
inline const std::string NSTextDidChangeNotification = "NSTextDidChangeNotification";
inline const std::string NSTextDidEndEditingNotification = "NSTextDidEndEditingNotification";

// Told about the user's edits of a field; every notice's object is the field.
class NSTextFieldDelegate {
 public:
  virtual ~NSTextFieldDelegate() = default;
  virtual void controlTextDidBeginEditing(const NSNotification&) {}
  virtual void controlTextDidChange(const NSNotification&) {}
  virtual void controlTextDidEndEditing(const NSNotification&) {}
};

class NSTextField : public NSControl {
  APPKIT_CLASS(NSTextField, NSControl)

  NSTextField() = default;
  explicit NSTextField(NSRect frame) : NSControl(frame) {}
  void awakeFromInit() override;
  // labelWithString: not editable, not selectable, no bezel or background.
  static std::shared_ptr<NSTextField> labelWithString(const std::string& text);
  // wrappingLabelWithString:
  static std::shared_ptr<NSTextField> wrappingLabelWithString(const std::string& text);

  bool isEditable() const { return editable_; }
  void setEditable(bool flag);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool flag);
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool flag);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag);
  // Whether an edit may change the text's attributes, so that a selected
  // field keeps its attributed value's (links among them). A label's text
  // is selected in place here, attributes and all, whatever the flag.
  bool allowsEditingTextAttributes() const { return allowsEditingTextAttributes_; }
  void setAllowsEditingTextAttributes(bool flag) {
    APPKIT_MAIN_THREAD_ONLY();
    allowsEditingTextAttributes_ = flag;
  }
  std::shared_ptr<NSColor> textColor() const { return textColor_; }
  void setTextColor(const std::shared_ptr<NSColor>& color);
  // Kept for the field editor's colours (a label's peer paints no background).
  std::shared_ptr<NSColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::shared_ptr<NSColor>& color) { backgroundColor_ = color; }
  NSLineBreakMode lineBreakMode() const { return cell_ ? cell_->lineBreakMode() : NSLineBreakMode::byClipping; }
  void setLineBreakMode(NSLineBreakMode mode);
  bool usesSingleLineMode() const { return cell_ && cell_->usesSingleLineMode(); }
  void setUsesSingleLineMode(bool flag);
  bool wraps() const { return cell_ && cell_->wraps(); }
  void setWraps(bool flag);
  CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(CGFloat width);
  // The most lines of text a label shows, 0 for no limit. A text with more
  // lines of its own is cut after the last line shown, which then ends with
  // "…" (displayedAttributedString). A wrapping label also counts the lines
  // its text wraps into: it is as high as its first lines at its width, and
  // shows no line past them; a paragraph wrapping past the limit ends with
  // "…" where it is cut. The value stays whole: copying and stringValue
  // give all of it.
  std::size_t maximumNumberOfLines() const { return maximumNumberOfLines_; }
  void setMaximumNumberOfLines(std::size_t lines);
  std::shared_ptr<NSAttributedString> displayedAttributedString() const override;
  // The cell; none after setCell(nullptr), and then the line settings read
  // as clipping, no wrapping, not single-line.
  std::shared_ptr<NSCell> cell() const { return cell_; }
  // The class of the cell a new field makes (NSTextFieldCell).
  virtual const Class& cellClass() const;
  void setCell(const std::shared_ptr<NSCell>& cell);
  NSAttributes defaultTextAttributes() const override;

  // A field whose text can be selected (or edited) takes the keyboard.
  bool acceptsFirstResponder() const override { return selectable_ || editable_; }
  NSSize intrinsicContentSize() const override;
  bool intrinsicHeightDependsOnWidth() const override;
  NSSize intrinsicContentSizeForWidth(CGFloat width) const override;
  CGFloat firstBaselineOffsetFromTop() const override;
  CGFloat lastBaselineOffsetFromBottom() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

  // --- Defined in Basalt/UI/AppKit/Views/OvTextFieldCell.cpp
  // The cell's vertical alignment when it is an OvTextFieldCell; top (and
  // writes ignored) for any other cell.
  NSTextBlockVerticalAlignment verticalAlignment() const;
  void setVerticalAlignment(NSTextBlockVerticalAlignment alignment);

  // --- Defined in Basalt/UI/AppKit/Views/OvFormatter.cpp
  // Makes the first occurrence of the text a link (colour, single
  // underline, the URL); a text that does not occur, or a URL text that
  // forms no URL, leaves the field unchanged.
  void addLink(const std::string& text, const std::string& url, const std::shared_ptr<NSColor>& color);
  void addLinkInRange(NSRange range, const std::string& url, const std::shared_ptr<NSColor>& color);
  // The target of the first link in text order.
  std::optional<std::string> firstLinkURL() const;

  // --- Defined in Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.cpp
  // On the cell: truncate tail, no wrapping, single-line mode off.
  void setTailTruncation();

  // Space around the text of a label, per side.
  static constexpr CGFloat horizontalInset = NSTextFieldCell::horizontalInset;

  // --- Editing
  std::shared_ptr<NSTextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSTextFieldDelegate>& delegate) {
    APPKIT_MAIN_THREAD_ONLY();
    delegate_ = delegate;
  }
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(const std::string& text);
  // The field editor edits the field, from the beginning of an edit to its end.
  bool isEditing() const { return editing_; }
  // The window's field editor while the field is being edited, else none.
  std::shared_ptr<NSTextView> currentEditor() const;
  // The field editor's notices (their object is the editor); the field
  // tells its delegate.
  virtual void textDidBeginEditing(const NSNotification& notification);
  virtual void textDidChange(const NSNotification& notification);
  virtual void textDidEndEditing(const NSNotification& notification);

  // --- Clicks on a selectable label. GTK's label selects text with the
  // clicks it gets itself, so they reach no model method; a subclass that
  // answers true here gets each left click first: its label peer hands the
  // press to mouseDown: before the label sees it. The press goes on to the
  // label's selection only when it reaches NSTextField's mouseDown:;
  // otherwise the click is the model's, and its release goes to mouseUp:.
  virtual bool takesClicksBeforeSelection() const { return false; }
  // Such a field, when selectable, leaves the click to the text selection;
  // any other passes it on along the responder chain.
  void mouseDown(const NSEvent& event) override;
  void mouseUp(const NSEvent& event) override;
  // For the peer: whether the last press was left to the selection; reading
  // forgets it.
  bool takeClickLeftToSelection() { return std::exchange(clickLeftToSelection_, false); }

  // --- Links the keyboard reaches. A selectable label that answers true
  // here has its links (runs with NSLinkAttributeName) as stops of Tab
  // after the label itself; Return on the focused one calls
  // keyboardActivatedLink with the index of its first character.
  virtual bool linksAreKeyStops() const { return false; }
  virtual void keyboardActivatedLink(std::size_t index) { (void)index; }
  // The first character of the link the keyboard is on while the field
  // has the keyboard, none while it is on no link. Kept when the keyboard
  // leaves, so a field given the keyboard back (not by Tab) has it on the
  // same link again.
  const std::optional<std::size_t>& keyboardLink() const { return keyboardLink_; }
  void userMovedKeyboardToLink(std::optional<std::size_t> index) { keyboardLink_ = index; }

  // --- For the peers: what the user did in the GTK control
  void userFocusedField();
  void userChangedText(const std::string& text);
  void userPressedEnter();
  void userLeftField();

 protected:
  // What sends the action: Enter always, leaving the field after a change.
  enum class EditEvent { enter, leftAfterChange };
  virtual void editEventOccurred(EditEvent event);
  // The kind of GTK control the field needs changed: a shown field gets a
  // new peer.
  void peerKindMayHaveChanged();
  bool hasUnsentChange() const { return unsentChange_; }
  void setUnsentChange(bool flag) { unsentChange_ = flag; }

 private:
  void beginEditing();
  void endEditing();
  // Edited in a GtkTextView (wrapping) rather than a GtkText.
  bool editsInTextView() const;
  // The kind of peer NSTextField::makePeer makes for the settings now, and
  // the one it made (-1: none, or a subclass's own).
  int currentPeerKind() const;
  int madePeerKind_ = -1;

  std::weak_ptr<NSTextFieldDelegate> delegate_;
  std::string placeholder_;
  bool editing_ = false;
  bool unsentChange_ = false;
  std::weak_ptr<NSTextView> editor_;
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  bool drawsBackground_ = true;
  bool allowsEditingTextAttributes_ = false;
  std::shared_ptr<NSColor> textColor_;
  std::shared_ptr<NSColor> backgroundColor_;
  bool clickLeftToSelection_ = false;
  std::optional<std::size_t> keyboardLink_;
  std::shared_ptr<NSCell> cell_;
  CGFloat preferredMaxLayoutWidth_ = 0;
  std::size_t maximumNumberOfLines_ = 0;
};

}  // namespace appkit
