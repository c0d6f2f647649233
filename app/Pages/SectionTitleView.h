#pragma once
// The title line over the blocks of a catalog page and the repository
// pages: a large title label with a separator line under it.

#include <memory>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/NSTextField.h"

namespace wendaro {

// Makes the label a title line of a page or a block: one line, cut at its
// end with an ellipsis, and never wider than its place (however long the
// catalog's title, it widens neither its block nor the window).
void makeTitleLine(appkit::NSTextField& label);

class SectionTitleView : public basalt::OvViewBase {
  APPKIT_CLASS(SectionTitleView, basalt::OvViewBase)

  SectionTitleView() = default;
  explicit SectionTitleView(appkit::NSRect frame) : OvViewBase(frame) {}

  // Made on first use and kept.
  const std::shared_ptr<appkit::NSTextField>& titleLabel();
  std::string title();
  void setTitle(const std::string& title);

  void setup() override;

 private:
  std::shared_ptr<appkit::NSTextField> makeTitleLabel();

  std::shared_ptr<appkit::NSTextField> titleLabel_;
};

}  // namespace wendaro
