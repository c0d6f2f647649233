#pragma once
// The cross-platform table cell: a cell view with a main and a detail label,
// both made on first use, laid out by constraints that follow which labels
// exist.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Duokit/AppKit/UXTableView-AppKit.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSTextField.h"

namespace appkit {

class NSTableViewCell : public NSTableCellView {
  APPKIT_CLASS(NSTableViewCell, NSTableCellView)

  // The only way to make a cell; every style gives the same cell.
  NSTableViewCell(duokit::UXTableViewCellStyle style, const std::optional<std::string>& reuseIdentifier);

  NSView& contentView() { return *this; }
  // The stored labels, without making one.
  std::shared_ptr<NSTextField> _textLabel() const { return textLabel_; }
  std::shared_ptr<NSTextField> _detailTextLabel() const { return detailTextLabel_; }
  void set_textLabel(const std::shared_ptr<NSTextField>& label) { textLabel_ = label; }
  void set_detailTextLabel(const std::shared_ptr<NSTextField>& label) { detailTextLabel_ = label; }
  // Made on the first read.
  virtual std::shared_ptr<NSTextField> textLabel();
  virtual void setTextLabel(const std::shared_ptr<NSTextField>& label);
  virtual std::shared_ptr<NSTextField> detailTextLabel();
  virtual void setDetailTextLabel(const std::shared_ptr<NSTextField>& label);
  virtual std::shared_ptr<NSColor> separatorColor() const { return NSColor::lightGrayColor(); }
  virtual std::shared_ptr<NSTextField> makeLabel();

  void updateConstraints() override;
  NSBackgroundStyle backgroundStyle() const override { return NSTableCellView::backgroundStyle(); }
  void setBackgroundStyle(NSBackgroundStyle style) override;
  void drawRect(NSRect dirtyRect) override;

  // The constraints installed now (for tests and subclasses).
  const std::vector<std::shared_ptr<NSLayoutConstraint>>& installedConstraints() const { return installed_; }

 private:
  enum class ViewSetup { none, image, label, imageLabel, imageLabelDetail, labelDetail };
  struct Style {
    CGFloat padding = 8;
    CGFloat labelPadding = 4;
    CGFloat labelSize;
    CGFloat detailLabelSize;
    std::shared_ptr<NSColor> detailColor;
  };
  void replaceLabel(std::shared_ptr<NSTextField>& stored, const std::shared_ptr<NSTextField>& label);

  Style style_;
  ViewSetup installedSetup_ = ViewSetup::none;
  std::vector<std::shared_ptr<NSLayoutConstraint>> installed_;
  std::shared_ptr<NSTextField> textLabel_;
  std::shared_ptr<NSTextField> detailTextLabel_;
};

}  // namespace appkit
