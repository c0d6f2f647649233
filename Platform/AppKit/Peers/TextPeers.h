#pragma once
// Peers of editable text: fields (GtkText, in a GtkEntry's frame when
// bezeled; GtkPasswordEntry; GtkSearchEntry; a GtkTextView for a wrapping
// field) and text views (GtkTextView). The model's text and GTK's follow
// each other; the user's edits reach the model as the field editor's
// notices.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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
  ~TextViewPeer() override;
  void update() override;
  // Attachments that take the line's width follow the view's.
  void frameChanged() override;
  std::optional<NSSize> naturalSize() const override { return std::nullopt; }
  bool hasNaturalSize() const override { return false; }
  // GTK's height of the text view at the width.
  std::optional<CGFloat> heightForWidth(CGFloat width) const;
  // The model's selection becomes the buffer's.
  void showSelection(foundation::NSRange range);
  // The buffer's selection in UTF-16 code units of the model's text (none
  // while the buffer holds another text).
  std::optional<foundation::NSRange> bufferSelection() const;
  void scrollToVisible(foundation::NSRange range);

 private:
  void bufferChanged();
  // The storage's runs as text tags (made again from the runs each time).
  void applyRunTags();
  // The storage's attachments as paintables in the buffer, each in place
  // of its object replacement character, drawn by the attachment's cell.
  void placeAttachments();
  // Gives the paintables their cells' frames in a line of the view's width.
  void sizeAttachments();

  NSTextView& model_;
  GtkTextBuffer* buffer_;
  std::vector<GtkTextTag*> runTags_;
  struct ShownAttachment {
    GdkPaintable* paintable;
    std::size_t index;
  };
  std::vector<ShownAttachment> attachments_;
  CGFloat attachmentsWidth_ = -1;
  std::uint64_t shownGeneration_ = 0;
  bool filled_ = false;
  bool updating_ = false;
};

std::unique_ptr<ViewPeer> makeTextViewPeer(NSTextView& view);

}  // namespace appkit
