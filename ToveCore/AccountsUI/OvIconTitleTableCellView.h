#pragma once
// OvIconTitleTableCellView: the row of the account lists, built in code: a
// square icon on the left, a title over a smaller subtitle on its right.
// While its row is drawn emphasized (selected in the focused table) it shows
// the icon's "Selected" twin (the image named the icon's name + "Selected")
// and its subtitle in the primary label colour.
//
// Assigning the icon derives the selected icon again, so a selected icon of
// one's own is assigned after the icon. The title's colour never follows
// the selection. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSTextField.h"

namespace tove {

class ToveStyle;

class OvIconTitleTableCellView : public appkit::NSTableCellView {
  APPKIT_CLASS(OvIconTitleTableCellView, appkit::NSTableCellView)

  OvIconTitleTableCellView() : OvIconTitleTableCellView(appkit::NSZeroRect) {}
  // initWithFrame:; the subviews are made in awakeFromInit.
  explicit OvIconTitleTableCellView(appkit::NSRect frame) : NSTableCellView(frame) {}
  void awakeFromInit() override;

  std::shared_ptr<appkit::NSTextField> subtitleView;

  virtual std::shared_ptr<appkit::NSImage> image() const { return icon(); }
  virtual void setImage(const std::shared_ptr<appkit::NSImage>& image) { setIcon(image); }
  virtual std::optional<std::string> imageName() const { return iconName(); }
  virtual void setImageName(const std::optional<std::string>& name) { setIconName(name); }
  virtual std::shared_ptr<appkit::NSImage> selectedImage() const { return selectedIcon(); }
  virtual void setSelectedImage(const std::shared_ptr<appkit::NSImage>& image) { setSelectedIcon(image); }
  virtual std::shared_ptr<appkit::NSImage> icon() const { return icon_; }
  // Stores the icon, shows it and derives the selected icon from its name.
  virtual void setIcon(const std::shared_ptr<appkit::NSImage>& icon);
  virtual std::shared_ptr<appkit::NSImage> selectedIcon() const { return selectedIcon_; }
  virtual void setSelectedIcon(const std::shared_ptr<appkit::NSImage>& icon) { selectedIcon_ = icon; }
  // The icon's name; none clears the icon, a name without image too.
  virtual std::optional<std::string> iconName() const;
  virtual void setIconName(const std::optional<std::string>& name);
  // The labels' texts: the empty text (and nothing set) without the label.
  virtual std::string title() const;
  virtual void setTitle(const std::string& title);
  virtual std::string subtitle() const;
  virtual void setSubtitle(const std::string& subtitle);
  virtual void setupSubviews();
  virtual const ToveStyle& style() const;
  virtual std::shared_ptr<appkit::NSImageView> makeImageView(const std::string& identifier);
  virtual void setupConstraints();

  void setBackgroundStyle(appkit::NSBackgroundStyle style) override;

 private:
  void updateSelectedIcon();
  void updateForBackgroundStyle();
  std::shared_ptr<appkit::NSImageView> iconView() const;

  std::shared_ptr<appkit::NSImage> icon_;
  std::shared_ptr<appkit::NSImage> selectedIcon_;
};

}  // namespace tove
