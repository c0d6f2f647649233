#pragma once
// Controls: a target and an action sent through the application, a string
// value, alignment and size. Leaf peers are GTK controls that report their
// natural size; without a display the size is measured with Pango.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/AnyValue.h"

namespace appkit {

enum class NSTextAlignment : int { left = 0, right = 1, center = 2, justified = 3, natural = 4 };
enum class NSControlSize : int { regular = 0, small = 1, mini = 2, large = 3 };
enum class NSLineBreakMode : int {
  byWordWrapping = 0,
  byCharWrapping = 1,
  byClipping = 2,
  byTruncatingHead = 3,
  byTruncatingTail = 4,
  byTruncatingMiddle = 5,
};

class NSControl : public NSView {
  APPKIT_CLASS(NSControl, NSView)

  NSControl() = default;
  explicit NSControl(NSRect frame) : NSView(frame) {}

  std::shared_ptr<NSObject> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<NSObject>& target) { APPKIT_MAIN_THREAD_ONLY(); target_ = target; }
  const std::optional<Selector>& action() const { return action_; }
  void setAction(std::optional<Selector> action) { APPKIT_MAIN_THREAD_ONLY(); action_ = std::move(action); }
  // Sends the action through the application (no target: the responder chain).
  bool sendAction(const std::optional<Selector>& action, const std::shared_ptr<NSObject>& target);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  NSTextAlignment alignment() const { return alignment_; }
  void setAlignment(NSTextAlignment alignment);
  NSControlSize controlSize() const { return controlSize_; }
  void setControlSize(NSControlSize size);
  const std::string& stringValue() const { return stringValue_; }
  virtual void setStringValue(const std::string& value);
  // The value shown: a text as it is, another value by its description,
  // none as the empty text.
  const foundation::AnyValue& objectValue() const { return objectValue_; }
  virtual void setObjectValue(const foundation::AnyValue& value);
  // Point size of the control's font.
  CGFloat fontSize() const { return fontSize_; }
  void setFontSize(CGFloat size);
  bool isBoldFont() const { return bold_; }
  void setBoldFont(bool bold);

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
  std::string stringValue_;
  foundation::AnyValue objectValue_;
  CGFloat fontSize_ = 13;
  bool bold_ = false;
};

// Size of a text in the system font, for natural sizes without a peer.
struct TextExtent {
  NSSize size;
  CGFloat baseline = 0;  // from the top
};
TextExtent measureText(const std::string& text, CGFloat pointSize, bool bold, CGFloat wrapWidth = -1);

}  // namespace appkit
