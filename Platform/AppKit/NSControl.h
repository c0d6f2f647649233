#pragma once
// Controls: a target and an action sent through the application, a string
// value, alignment and size. Leaf peers are GTK controls that report their
// natural size; without a display the size is measured with Pango.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSFormatter.h"
#include "Platform/AppKit/Text/TextTypes.h"
#include "Platform/Foundation/AnyValue.h"

namespace appkit {

enum class NSControlSize : int { regular = 0, small = 1, mini = 2, large = 3 };

// A control is a duokit::UXObjectControl: its formatter and object value.
class NSControl : public NSView, public duokit::UXObjectControl {
  APPKIT_CLASS(NSControl, NSView)

  NSControl() = default;
  explicit NSControl(NSRect frame) : NSView(frame) {}

  std::shared_ptr<NSObject> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<NSObject>& target) { APPKIT_MAIN_THREAD_ONLY(); target_ = target; }
  const std::optional<Selector>& action() const { return action_; }
  void setAction(std::optional<Selector> action) { APPKIT_MAIN_THREAD_ONLY(); action_ = std::move(action); }
  // sendAction:to: sends the action through the application (no target: the
  // responder chain). Every action a user's input makes a control send
  // passes here, so a subclass's override runs before the target hears it.
  virtual bool sendAction(const std::optional<Selector>& action, const std::shared_ptr<NSObject>& target);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  NSTextAlignment alignment() const { return alignment_; }
  void setAlignment(NSTextAlignment alignment);
  NSControlSize controlSize() const { return controlSize_; }
  void setControlSize(NSControlSize size);
  // A control that never takes the keyboard (refusesFirstResponder): no
  // stop of Tab, and a click leaves the keyboard where it is.
  bool refusesFirstResponder() const { return refusesFirstResponder_; }
  void setRefusesFirstResponder(bool flag);
  const std::string& stringValue() const { return stringValue_; }
  virtual void setStringValue(const std::string& value);
  // The value shown: through the formatter when there is one, else a text
  // as it is, an attributed text by its characters, another value by its
  // description, none as the empty text.
  const foundation::AnyValue& objectValue() const final { return objectValue_; }
  void setObjectValue(const foundation::AnyValue& value) override;
  // The value as attributed text: the formatter's, or an attributed value
  // itself, or the string value with the control's font and colour.
  std::shared_ptr<NSAttributedString> attributedStringValue() const;
  // What the control shows of its value (the whole value here); its cell
  // measures and draws this.
  virtual std::shared_ptr<NSAttributedString> displayedAttributedString() const { return attributedStringValue(); }
  void setAttributedStringValue(const std::shared_ptr<NSAttributedString>& value);
  std::shared_ptr<NSFormatter> formatter() const final { return formatter_; }
  // Shows the object value again through the new formatter.
  void setFormatter(const std::shared_ptr<NSFormatter>& formatter) final;
  // The control's font (the system font of the regular size by default).
  std::shared_ptr<NSFont> font() const;
  void setFont(const std::shared_ptr<NSFont>& font);
  // The font's point size and weight, changed through the font manager.
  CGFloat fontSize() const { return font()->pointSize(); }
  void setFontSize(CGFloat size);
  bool isBoldFont() const { return font()->isBold(); }
  void setBoldFont(bool bold);
  // The attributes the value is shown with when it has none of its own.
  virtual NSAttributes defaultTextAttributes() const;
  // A cell of the control changed how the text is laid out.
  void cellDidChange() { controlChanged(); }

  // Resizes the control to its natural size.
  virtual void sizeToFit();

  // --- Defined by the cross-platform shim (Duokit/AppKit/UXTableView-AppKit.cpp)
  std::shared_ptr<NSControl> withTargetAction(const std::shared_ptr<NSObject>& target, const Selector& action);
  NSTextAlignment textAlignment() const;
  void setTextAlignment(NSTextAlignment alignment);

 protected:
  // The model changed in a way the peer and the natural size follow.
  void controlChanged();

 private:
  void showText(const std::string& text);

  std::weak_ptr<NSObject> target_;
  std::optional<Selector> action_;
  bool enabled_ = true;
  NSTextAlignment alignment_ = NSTextAlignment::natural;
  NSControlSize controlSize_ = NSControlSize::regular;
  bool refusesFirstResponder_ = false;
  std::string stringValue_;
  foundation::AnyValue objectValue_;
  std::shared_ptr<NSFormatter> formatter_;
  std::shared_ptr<NSFont> font_;
};

// Size of a text in the system font, for natural sizes without a peer.
struct TextExtent {
  NSSize size;
  CGFloat baseline = 0;  // from the top
};
TextExtent measureText(const std::string& text, CGFloat pointSize, bool bold, CGFloat wrapWidth = -1);
TextExtent measureText(const NSAttributedString& text, const NSFont& font, CGFloat wrapWidth = -1);

}  // namespace appkit
