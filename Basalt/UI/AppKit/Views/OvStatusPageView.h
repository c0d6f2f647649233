#pragma once
// What an area shows in place of content it does not have: while the
// content loads, a spinner; when there is none or it failed, a short
// centred text, with a picture above it where that helps, a line below it
// (the reason of a failure, a hint) and one action button where there is
// something to do ("Try Again").
//
// The spinner appears only once the wait has lasted `loadingDelay`, so
// content that arrives at once never flashes one. The view is hidden while
// it shows nothing: a host lays it over (or in place of) its content and
// calls showLoading, showMessage or clear as its data's state changes.
// Its content is centred and never wider than `maximumContentWidth`; its
// required constraints keep the view at least as large as what it shows.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/Containers/NSStackView.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/Dispatch/DispatchWorkItem.h"

namespace basalt {

class OvStatusPageView : public OvViewBase {
  APPKIT_CLASS(OvStatusPageView, OvViewBase)

  struct Message {
    std::string title = {};
    // One line under the title (a failure's reason); empty for none.
    std::string detail = {};
    // A theme icon above the title; empty for none.
    std::string iconName = {};
    // The button's title; empty for no button.
    std::string actionTitle = {};
    std::function<void()> action = {};
  };

  enum class State { nothing, loading, message };

  static constexpr std::chrono::milliseconds loadingDelay{500};
  static constexpr appkit::CGFloat maximumContentWidth = 360;
  // Around the content, on every side.
  static constexpr appkit::CGFloat margin = 12;

  OvStatusPageView() : OvStatusPageView(appkit::NSZeroRect) {}
  explicit OvStatusPageView(appkit::NSRect frame) : OvViewBase(frame) {}
  void awakeFromInit() override;

  // The spinner, from `loadingDelay` on; a view already loading keeps its
  // wait (and a spinner already shown stays).
  void showLoading();
  void showMessage(Message message);
  // Hides the view.
  void clear();

  State state() const { return state_; }
  bool isSpinnerShown() const { return state_ == State::loading && !spinner_->isHidden(); }
  // The texts shown now, title first, for the host's accessibility and logs.
  const Message& message() const { return message_; }

  std::shared_ptr<appkit::NSImageView> imageView() const { return imageView_; }
  std::shared_ptr<appkit::NSTextField> titleLabel() const { return titleLabel_; }
  std::shared_ptr<appkit::NSTextField> detailLabel() const { return detailLabel_; }
  std::shared_ptr<appkit::NSButton> actionButton() const { return actionButton_; }
  std::shared_ptr<appkit::NSProgressIndicator> spinner() const { return spinner_; }

  // The button's action: runs the message's action.
  void performAction(const std::shared_ptr<appkit::NSObject>& sender);

  void appearanceDidChange() override { updateColors(); }

 private:
  void updateColors();
  void revealSpinner();
  void cancelPendingSpinner();
  std::shared_ptr<appkit::NSTextField> makeLabel(const std::string& identifier);

  State state_ = State::nothing;
  Message message_;
  std::shared_ptr<appkit::NSStackView> stack_;
  std::shared_ptr<appkit::NSImageView> imageView_;
  std::shared_ptr<appkit::NSTextField> titleLabel_;
  std::shared_ptr<appkit::NSTextField> detailLabel_;
  std::shared_ptr<appkit::NSButton> actionButton_;
  std::shared_ptr<appkit::NSProgressIndicator> spinner_;
  std::shared_ptr<dispatch::DispatchWorkItem> pendingSpinner_;
};

}  // namespace basalt
