#pragma once
// A status area for a toolbar: a rounded, bordered box with a one-line
// text, an optional image and a thin activity bar along its bottom edge
// that runs while at least one piece of work is reported running.

#include <memory>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSTextField.h"

namespace basalt {

class OvToolbarStatusView : public OvViewBase {
  APPKIT_CLASS(OvToolbarStatusView, OvViewBase)

  static appkit::NSSize defaultSize() { return {320, 25}; }
  // Laid out by constraints only.
  static bool requiresConstraintBasedLayout() { return true; }

  // init: at the origin with the default size.
  OvToolbarStatusView() : OvToolbarStatusView(appkit::NSMakeRect(0, 0, defaultSize().width, defaultSize().height)) {}
  // initWithFrame:
  explicit OvToolbarStatusView(appkit::NSRect frame) : OvViewBase(frame) {}
  // The base's set-up, then layer, subviews and constraints.
  void awakeFromInit() override;

  virtual std::shared_ptr<appkit::NSTextField> textField() const { return textField_; }
  virtual std::shared_ptr<appkit::NSImageView> imageView() const { return imageView_; }
  virtual std::shared_ptr<appkit::NSProgressIndicator> progressBar() const { return progressBar_; }
  virtual long spinnerCount() const { return spinnerCount_; }
  appkit::CGFloat cornerRadius() const { return 4; }

  // Colours of the layer and the text for the current appearance.
  virtual void updateColors();
  virtual void setupLayer();
  virtual void setupSubviews();
  virtual void setupConstraints();
  virtual std::shared_ptr<appkit::NSProgressIndicator> makeProgressBar();
  // One more piece of work; the first starts the bar.
  virtual void startSpinning();
  // One piece less, or all with the flag; the last stops the bar. Without
  // running work nothing changes.
  virtual void stopSpinning(bool all);
  // The text field's string; the empty text (and writes ignored) without one.
  virtual std::string statusText() const;
  virtual void setStatusText(const std::string& text);

  void appearanceDidChange() override { updateColors(); }
  bool allowsVibrancy() const { return false; }

 private:
  std::shared_ptr<appkit::NSTextField> textField_;
  std::shared_ptr<appkit::NSImageView> imageView_;
  std::shared_ptr<appkit::NSProgressIndicator> progressBar_;
  long spinnerCount_ = 0;
};

}  // namespace basalt
