#pragma once
// A notice at the foot of an area: one short line and, where something can
// be taken back, one button ("Undo"). It goes away by itself after
// `duration`, when its button is pressed, when another notice takes its
// place, or when its host dismisses it; whichever comes first ends it, and
// the notice's `ended` callback runs once, with whether its action ran.
// While the pointer rests on it or the keyboard is in it, its time stands
// still, so a notice being reached for never leaves under the hand.
//
// The host lays the view over its content and keeps it at the foot; the
// view is hidden while it shows nothing. Screen readers hear the line when
// it appears (an alert).

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/Containers/NSStackView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/Dispatch/DispatchWorkItem.h"

namespace basalt {

class OvToastView : public OvViewBase {
  APPKIT_CLASS(OvToastView, OvViewBase)

  struct Notice {
    std::string text = {};
    // The button's title; empty for no button.
    std::string actionTitle = {};
    std::function<void()> action = {};
    // Runs once when the notice ends: true when its action ran.
    std::function<void(bool acted)> ended = {};
  };

  static constexpr std::chrono::milliseconds duration{8000};
  static constexpr appkit::CGFloat maximumWidth = 520;

  OvToastView() : OvToastView(appkit::NSZeroRect) {}
  explicit OvToastView(appkit::NSRect frame) : OvViewBase(frame) {}
  ~OvToastView() override;
  void awakeFromInit() override;

  // Shows the notice; one shown already ends first.
  void show(Notice notice);
  // Ends the shown notice, if any, without its action.
  void dismiss();
  bool isShowing() const { return showing_; }
  const Notice& notice() const { return notice_; }

  std::shared_ptr<appkit::NSTextField> textLabel() const { return textLabel_; }
  std::shared_ptr<appkit::NSButton> actionButton() const { return actionButton_; }

  // The button's action: the notice's action, then the notice ends.
  void performAction(const std::shared_ptr<appkit::NSObject>& sender);

  void mouseEntered(const appkit::NSEvent& event) override;
  void mouseExited(const appkit::NSEvent& event) override;
  void updateTrackingAreas() override;
  void appearanceDidChange() override { updateColors(); }

 private:
  void end(bool acted);
  void startTimer();
  void stopTimer();
  void timerFired();
  void updateColors();

  Notice notice_;
  bool showing_ = false;
  bool pointerInside_ = false;
  std::shared_ptr<appkit::NSStackView> stack_;
  std::shared_ptr<appkit::NSTextField> textLabel_;
  std::shared_ptr<appkit::NSButton> actionButton_;
  std::shared_ptr<dispatch::DispatchWorkItem> timer_;
  std::shared_ptr<appkit::NSTrackingArea> trackingArea_;
};

}  // namespace basalt
