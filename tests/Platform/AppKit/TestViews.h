#pragma once
// A view for layout tests and tools: an intrinsic size that can change (and
// tells the engine), flipped or not, with a first baseline.

#include "Platform/AppKit/NSView.h"

namespace wendaro::testing {

class Box : public appkit::NSView {
 public:
  explicit Box(appkit::NSSize intrinsic = {appkit::NSViewNoIntrinsicMetric, appkit::NSViewNoIntrinsicMetric},
               bool flipped = false)
      : intrinsic_(intrinsic), flipped_(flipped) {}
  appkit::NSSize intrinsicContentSize() const override { return intrinsic_; }
  bool isFlipped() const override { return flipped_; }
  appkit::CGFloat firstBaselineOffsetFromTop() const override { return baseline; }
  void setIntrinsic(appkit::NSSize size) {
    intrinsic_ = size;
    invalidateIntrinsicContentSize();
  }
  appkit::CGFloat baseline = 0;

 private:
  appkit::NSSize intrinsic_;
  bool flipped_;
};

}  // namespace wendaro::testing
