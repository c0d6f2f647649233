/*
 * Declares a progress view whose state is a handful of plain fields, read by inline getters and
 * shown by the peer that makePeer returns. Setters check that they run on the main thread.
 * Starting and stopping only flips a flag and tells the peer, so value and style survive a stop.
 */
#pragma once
// NSProgressIndicator: a spinner (GtkSpinner) or a bar (GtkProgressBar).

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"

namespace appkit {

enum class NSProgressIndicatorStyle : int { bar = 0, spinning = 1 };

class NSProgressIndicator : public NSView {
  APPKIT_CLASS(NSProgressIndicator, NSView)

  NSProgressIndicator() = default;
  explicit NSProgressIndicator(NSRect frame) : NSView(frame) {}

  NSProgressIndicatorStyle style() const { return style_; }
  void setStyle(NSProgressIndicatorStyle style);
  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool flag);
  bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void setDisplayedWhenStopped(bool flag);
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool flag) { APPKIT_MAIN_THREAD_ONLY(); bezeled_ = flag; }
  NSControlSize controlSize() const { return controlSize_; }
  void setControlSize(NSControlSize size);
  double doubleValue() const { return value_; }
  // The value is stored as given, not clamped to minValue and maxValue.
  void setDoubleValue(double value);
  double minValue() const { return minValue_; }
  // Setting a bound leaves the value and the other bound alone, so the three can be set in any
  // order.
  void setMinValue(double value) { APPKIT_MAIN_THREAD_ONLY(); minValue_ = value; }
  double maxValue() const { return maxValue_; }
  void setMaxValue(double value) { APPKIT_MAIN_THREAD_ONLY(); maxValue_ = value; }

  void startAnimation(const std::shared_ptr<NSObject>& sender);
  void stopAnimation(const std::shared_ptr<NSObject>& sender);
  // Tells what the last start or stop asked for, whether or not the view is hidden.
  bool isRunning() const { return running_; }

  // --- Defined by the cross-platform shim (Duokit/AppKit/UXTableView-AppKit.cpp)
  // Reads whether the indicator is not hidden; writing starts or stops it.
  bool isAnimating() const;
  void setAnimating(bool animating);
  bool hidesWhenStopped() const;
  void setHidesWhenStopped(bool flag);

  NSSize intrinsicContentSize() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

 private:
  void changed();

  NSProgressIndicatorStyle style_ = NSProgressIndicatorStyle::bar;
  // A new indicator starts indeterminate; call setIndeterminate(false) for one that is to show its
  // value.
  bool indeterminate_ = true;
  bool displayedWhenStopped_ = true;
  bool bezeled_ = true;
  NSControlSize controlSize_ = NSControlSize::regular;
  double value_ = 0;
  double minValue_ = 0;
  // With the default range of 0 to 100, a value of 25 means a quarter done.
  double maxValue_ = 100;
  bool running_ = false;
};

}  // namespace appkit
