#pragma once
// Peers of editable text: fields (GtkText, in a GtkEntry's frame when
// bezeled; GtkPasswordEntry; GtkSearchEntry; a GtkTextView for a wrapping
// field) and text views (GtkTextView). The model's text and GTK's follow
// each other; the user's edits reach the model as the field editor's
// notices.

#include <memory>
#include <optional>

#include "Platform/AppKit/Peers/ControlPeers.h"
#include "Platform/Foundation/NSString.h"

namespace appkit {

class NSTextField;
class NSTextView;

// The kind of GTK control that edits a field.
enum class FieldKind { text, secure, search, wrapping };

std::unique_ptr<ViewPeer> makeFieldPeer(NSTextField& field, FieldKind kind);

class TextViewPeer : public LeafPeer {
 public:
  explicit TextViewPeer(NSTextView& view);
  void update() override;
  std::optional<NSSize> naturalSize() const override { return std::nullopt; }
  // GTK's height of the text view at the width.
  std::optional<CGFloat> heightForWidth(CGFloat width) const;
  // The model's selection becomes the buffer's.
  void showSelection();
  void scrollToVisible(foundation::NSRange range);

 private:
  void bufferChanged();

  NSTextView& model_;
  GtkTextBuffer* buffer_;
  bool updating_ = false;
};

std::unique_ptr<ViewPeer> makeTextViewPeer(NSTextView& view);

}  // namespace appkit
