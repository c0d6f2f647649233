#pragma once
// ToveServiceTitleIconView: a title in the style's large text font with the
// icon of a service kind on its right, no taller than the title and square;
// a flexible gap of at least 16 points lies between them. Setting the
// service identifier swaps the icon in place. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSTextField.h"

namespace tove {

class ToveServiceTitleIconView : public basalt::OvViewBase {
  APPKIT_CLASS(ToveServiceTitleIconView, basalt::OvViewBase)

  using OvViewBase::OvViewBase;

  virtual const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& title);
  virtual const std::optional<std::string>& serviceID() const { return serviceID_; }
  virtual void setServiceID(const std::optional<std::string>& serviceID);

  std::shared_ptr<appkit::NSTextField> titleLabel;
  std::shared_ptr<appkit::NSImageView> iconView;

  void setup() override;

 private:
  void updateIcon();

  std::string title_;
  std::optional<std::string> serviceID_;
};

}  // namespace tove
