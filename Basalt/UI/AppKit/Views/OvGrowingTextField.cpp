/*
 * Makes a text field's intrinsic height follow the text being typed. The begin and end
 * notifications switch a flag, and each change invalidates the intrinsic size. When layout asks
 * again, intrinsicContentSize takes the height from the window's field editor if the flag is set,
 * else from the platform.
 */
#include "Basalt/UI/AppKit/Views/OvGrowingTextField.h"

#include "Platform/AppKit/NSWindow.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvGrowingTextField, appkit::NSTextField)

OvGrowingTextField::OvGrowingTextField() = default;
OvGrowingTextField::OvGrowingTextField(appkit::NSRect frame) : NSTextField(frame) {}

// A field that grows wraps its lines.
void OvGrowingTextField::awakeFromInit() {
  NSTextField::awakeFromInit();
  setWraps(true);
}

std::shared_ptr<appkit::NSTextView> OvGrowingTextField::fieldEditor() const {
  auto w = window();
  if (!w) return nullptr;
  auto editor = w->fieldEditor(false, std::const_pointer_cast<NSObject>(shared_from_this()));
  return editor && editor->isFieldEditor() ? editor : nullptr;
}

std::optional<appkit::CGFloat> OvGrowingTextField::fieldEditorUsedHeight() const {
  auto editor = fieldEditor();
  if (!editor) return std::nullopt;
  // Measured at the editor's present width, so wrapped lines count towards the height.
  return editor->usedHeightForWidth(editor->frame().size.width);
}

void OvGrowingTextField::textDidBeginEditing(const appkit::NSNotification& notification) {
  NSTextField::textDidBeginEditing(notification);
  isEditing_ = true;
}

void OvGrowingTextField::textDidEndEditing(const appkit::NSNotification& notification) {
  NSTextField::textDidEndEditing(notification);
  isEditing_ = false;
}

void OvGrowingTextField::textDidChange(const appkit::NSNotification& notification) {
  NSTextField::textDidChange(notification);
  invalidateIntrinsicContentSize();
}

appkit::NSSize OvGrowingTextField::intrinsicContentSize() const {
  // Only the height is ever replaced; the platform's width stays, and without a field editor its
  // height does too.
  appkit::NSSize platform = NSTextField::intrinsicContentSize();
  if (!isEditing_) return platform;
  auto height = fieldEditorUsedHeight();
  if (!height) return platform;
  return appkit::NSSize{platform.width, *height};
}

}  // namespace basalt
