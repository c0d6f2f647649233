#pragma once
// A minimal image: a size and where its pixels come from (a theme icon name
// or an image file), so peers can show it. Images can be registered and
// found again by name.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

inline const std::string NSImageNameApplicationIcon = "NSApplicationIcon";

class NSImage : public NSObject {
  APPKIT_CLASS(NSImage, NSObject)

  NSImage() = default;
  explicit NSImage(NSSize size) : size_(size) {}
  // An image of a theme icon (e.g. "go-previous-symbolic").
  static std::shared_ptr<NSImage> withIconName(const std::string& iconName, NSSize size = {16, 16});
  // An image of a file; none when the file is missing.
  static std::shared_ptr<NSImage> withContentsOfFile(const std::string& path);

  // The image registered under the name; the application icon for
  // NSImageNameApplicationIcon. None when nothing has the name.
  static std::shared_ptr<NSImage> imageNamed(const std::string& name);
  // Registers the image under its name (none removes the name).
  bool setName(const std::optional<std::string>& name);
  const std::optional<std::string>& name() const { return name_; }

  // The icon of the running application.
  static std::shared_ptr<NSImage> applicationIcon();

  NSSize size() const { return size_; }
  void setSize(NSSize size) { size_ = size; }
  bool isTemplate() const { return template_; }
  void setTemplate(bool flag) { template_ = flag; }
  const std::optional<std::string>& iconName() const { return iconName_; }
  const std::optional<std::string>& filePath() const { return filePath_; }

 private:
  NSSize size_;
  bool template_ = false;
  std::optional<std::string> name_;
  std::optional<std::string> iconName_;
  std::optional<std::string> filePath_;
};

}  // namespace appkit
