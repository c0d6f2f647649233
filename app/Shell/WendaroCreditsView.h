#pragma once
// The About window's content: the application's name in large type, its
// version and build, its icon, the copyright line and the credits line. A
// fixed part of each of the last two is a link; a mouse-down anywhere on
// such a line opens its first link outside the application. The keyboard
// reaches such a line too: Tab stops at it and Return or Space opens its
// link. Both lines wrap before the view's right margin.
//
// Two layouts are built: the landscape one, which is the one shown, and a
// portrait one that is kept but never activated.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Basalt/UI/AppKit/Views/OvClickableLabel.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/Bundle.h"

namespace wendaro {

// A line of the credits view that holds a link: a link to the keyboard (a
// Tab stop with the focus ring, opened by Return or Space as by a click)
// and to assistive technologies, read as its whole text. A line without a
// link, or without an action, takes no keyboard.
class WendaroCreditsLinkLabel : public basalt::OvClickableLabel {
  APPKIT_CLASS(WendaroCreditsLinkLabel, basalt::OvClickableLabel)

  WendaroCreditsLinkLabel() = default;
  explicit WendaroCreditsLinkLabel(appkit::NSRect frame) : OvClickableLabel(frame) {}
  // As OvClickableLabel::withString makes its labels.
  static std::shared_ptr<WendaroCreditsLinkLabel> withString(const std::string& string);

  bool acceptsFirstResponder() const override;
  void keyDown(const appkit::NSEvent& event) override;
};

class WendaroCreditsView : public appkit::NSView {
  APPKIT_CLASS(WendaroCreditsView, appkit::NSView)

  struct FontSizes {
    static constexpr appkit::CGFloat title = 48;
  };
  // The space the copyright and credits lines keep from the view's right
  // edge: the margin the layout keeps above the title and below the footer.
  static constexpr appkit::CGFloat trailingMargin = 28;

  // At the kit's initial view frame.
  WendaroCreditsView();
  // initWithFrame:
  explicit WendaroCreditsView(appkit::NSRect frame);
  // With other application information than the main bundle's.
  WendaroCreditsView(appkit::NSRect frame, foundation::Bundle::ApplicationInfo info);
  // Runs setup.
  void awakeFromInit() override;

  // Taken at creation; the texts never change afterwards.
  const foundation::Bundle::ApplicationInfo info;
  // The product's page on the maker's web site: the link of "Orvane GmbH"
  // in the copyright line.
  const std::string productLink;
  // Link text in the credits line to the URL it opens.
  const std::map<std::string, std::string> creditLinks;
  // The title's font family.
  const std::string font = "Helvetica Neue";

  // A text field sender opens its first link; any other sender nothing.
  virtual void onClick(const std::shared_ptr<appkit::NSObject>& sender);
  // Opens the field's first link when it forms a URL.
  virtual void openLink(const appkit::NSTextField& field);

  virtual const std::optional<appkit::NSLayoutConstraints>& portraitConstraints() const { return portraitConstraints_; }
  virtual void setPortraitConstraints(std::optional<appkit::NSLayoutConstraints> constraints) {
    portraitConstraints_ = std::move(constraints);
  }
  virtual const std::optional<appkit::NSLayoutConstraints>& landscapeConstraints() const { return landscapeConstraints_; }
  virtual void setLandscapeConstraints(std::optional<appkit::NSLayoutConstraints> constraints) {
    landscapeConstraints_ = std::move(constraints);
  }

  // Builds the six subviews and both constraint sets, and activates the
  // landscape set. The copyright and credits lines also keep the trailing
  // margin, in either set.
  virtual void setup();
  virtual bool isLandscape() const { return true; }
  // Nothing sends it; it switches the layout and the text alignment over.
  virtual void onOrientationChange(const std::shared_ptr<appkit::NSObject>& sender);
  virtual std::shared_ptr<appkit::NSTextField> makeTitleLabel(const std::string& text);
  virtual std::shared_ptr<appkit::NSTextField> makeVersionLabel(const std::string& text);
  virtual std::shared_ptr<basalt::OvClickableLabel> makeLinkLabel(const std::string& text);
  // The size is not used: the constraints size the icon.
  virtual std::shared_ptr<appkit::NSImageView> makeIconView(const std::shared_ptr<appkit::NSImage>& image,
                                                            appkit::CGFloat size = 72);

  // Switches to the set the orientation asks for.
  void updateConstraints() override;

 private:
  void onClickAction(const std::shared_ptr<appkit::NSObject>& sender) { onClick(sender); }
  void onOrientationChangeAction(const std::shared_ptr<appkit::NSObject>& sender) { onOrientationChange(sender); }
  // Left in landscape, centred otherwise, on every text field of the subtree.
  void alignTextFields(appkit::NSTextAlignment alignment) const;

  std::optional<appkit::NSLayoutConstraints> portraitConstraints_;
  std::optional<appkit::NSLayoutConstraints> landscapeConstraints_;
};

}  // namespace wendaro
