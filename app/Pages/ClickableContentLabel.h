#pragma once
// A multi-line, selectable, non-editable label for attributed text with
// links. A click on a character that carries a link is offered to the
// owner's cbClick with the link's URL and text; the owner takes it (the
// label then ignores the click) or lets the label handle it as an ordinary
// click (selection). Clicks on plain text select, clicks beside the text go
// to the superview.
//
// On screen every click reaches the label itself (its GtkLabel peer hands
// it to mouseDown:/mouseUp: first). The cell and field editor apply the
// same link handling to an editor that has taken over the label's clicks.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

// The label's cell: it answers the shared field editor.
class ClickableContentLabelCell : public appkit::NSTextFieldCell {
  APPKIT_CLASS(ClickableContentLabelCell, appkit::NSTextFieldCell)
  ClickableContentLabelCell() = default;
  explicit ClickableContentLabelCell(std::string text) : NSTextFieldCell(std::move(text)) {}
  // The shared field editor, in the text field's colours.
  std::shared_ptr<appkit::NSTextView> fieldEditorForView(appkit::NSView* view) override;
};

// The field editor: the label's link handling for clicks it takes over;
// its delegate is the label.
class ClickableContentLabelFieldEditor : public appkit::NSTextView {
  APPKIT_CLASS(ClickableContentLabelFieldEditor, appkit::NSTextView)
  ClickableContentLabelFieldEditor() = default;
  explicit ClickableContentLabelFieldEditor(appkit::NSRect frame) : NSTextView(frame) {}
  void mouseDown(const appkit::NSEvent& event) override;
  void mouseUp(const appkit::NSEvent& event) override;
  bool ignoreNextMouseUp = false;
};

class ClickableContentLabel : public appkit::NSTextField {
  APPKIT_CLASS(ClickableContentLabel, appkit::NSTextField)

  // True: go on with the ordinary handling of the click; false: the
  // callback has taken it.
  using ClickCallback = std::function<bool(const foundation::URL& url, const std::string& text)>;

  using Cell = ClickableContentLabelCell;
  using FieldEditor = ClickableContentLabelFieldEditor;

  // How far right of the text's last character a click still hits it.
  static constexpr appkit::CGFloat linkHitTolerance = 16;
  // One for the whole process, made on first use.
  static const std::shared_ptr<FieldEditor>& sharedFieldEditor();

  ClickableContentLabel() : ClickableContentLabel(appkit::NSZeroRect) {}
  explicit ClickableContentLabel(appkit::NSRect frame) : NSTextField(frame) {}
  void awakeFromInit() override;

  const ClickCallback& cbClick() const { return cbClick_; }
  void setCbClick(ClickCallback callback) { cbClick_ = std::move(callback); }
  bool ignoresNextMouseUp() const { return ignoreNextMouseUp_; }

  // Whether a click on the character should get the ordinary handling.
  bool handleClick(std::size_t index);
  // The character under a point of the label (y up, as the label counts);
  // none beside or below the text.
  std::optional<std::size_t> characterIndexAt(appkit::NSPoint point) const;

  bool isOpaque() const override { return true; }
  bool allowsVibrancy() const { return false; }
  const appkit::Class& cellClass() const override { return Cell::staticClass(); }
  bool takesClicksBeforeSelection() const override { return true; }
  // Tab reaches each link; Return on one is a click on it, and a link the
  // callback leaves opens on the desktop.
  bool linksAreKeyStops() const override { return true; }
  void keyboardActivatedLink(std::size_t index) override;
  void mouseDown(const appkit::NSEvent& event) override;
  void mouseUp(const appkit::NSEvent& event) override;

 private:
  ClickCallback cbClick_;
  bool ignoreNextMouseUp_ = false;
  // The press went to the superview: so does its release.
  bool releaseToSuperview_ = false;
};

}  // namespace wendaro
