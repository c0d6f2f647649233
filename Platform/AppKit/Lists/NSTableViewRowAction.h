#pragma once
// The actions a table offers for a row at one of its edges. There is no
// swipe here: a row's trailing-edge actions open as a context menu (a
// secondary click or a long press on the row, the Menu key or Shift+F10 for
// the selected row); the leading edge is never asked.

#include <functional>
#include <memory>
#include <string>

#include "Platform/AppKit/NSObject.h"

namespace appkit {

class NSColor;

enum class NSTableViewRowActionEdge : int { leading = 0, trailing = 1 };
enum class NSTableViewRowActionStyle : int { regular = 0, destructive = 1 };

class NSTableViewRowAction : public NSObject {
  APPKIT_CLASS(NSTableViewRowAction, NSObject)

  using Handler = std::function<void(const std::shared_ptr<NSTableViewRowAction>& action, long row)>;

  NSTableViewRowAction() = default;
  NSTableViewRowAction(NSTableViewRowActionStyle style, std::string title, Handler handler)
      : style_(style), title_(std::move(title)), handler_(std::move(handler)) {}
  static std::shared_ptr<NSTableViewRowAction> rowActionWithStyle(NSTableViewRowActionStyle style, std::string title,
                                                                   Handler handler);

  NSTableViewRowActionStyle style() const { return style_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const Handler& handler() const { return handler_; }
  std::shared_ptr<NSColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::shared_ptr<NSColor>& color) { backgroundColor_ = color; }

  // Runs the handler for the row.
  void perform(long row);

 private:
  NSTableViewRowActionStyle style_ = NSTableViewRowActionStyle::regular;
  std::string title_;
  Handler handler_;
  std::shared_ptr<NSColor> backgroundColor_;
};

}  // namespace appkit
