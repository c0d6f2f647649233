#pragma once
// A text field that, while the user edits it, reports the height of the
// text typed so far as its intrinsic height, so that Auto Layout lets it
// grow and shrink with its content. It wraps, so it is edited in a
// multi-line text control.

#include <memory>
#include <optional>

#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSTextView.h"

namespace basalt {

class OvGrowingTextField : public appkit::NSTextField {
  APPKIT_CLASS(OvGrowingTextField, appkit::NSTextField)

  OvGrowingTextField();
  explicit OvGrowingTextField(appkit::NSRect frame);

  virtual bool isEditing() const { return isEditing_; }
  virtual void setIsEditing(bool flag) { isEditing_ = flag; }
  // The window's field editor for this field, when it has one and it is a
  // text view (none is made for the asking).
  virtual std::shared_ptr<appkit::NSTextView> fieldEditor() const;
  // The height of the text in the field editor's text container, or none
  // without a field editor.
  virtual std::optional<appkit::CGFloat> fieldEditorUsedHeight() const;

  void textDidBeginEditing(const appkit::NSNotification& notification) override;
  void textDidEndEditing(const appkit::NSNotification& notification) override;
  void textDidChange(const appkit::NSNotification& notification) override;
  appkit::NSSize intrinsicContentSize() const override;
  void awakeFromInit() override;

 private:
  bool isEditing_ = false;
};

}  // namespace basalt
