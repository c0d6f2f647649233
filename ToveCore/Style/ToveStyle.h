#pragma once
// The product family's shared style: font names and sizes, spacings and
// insets, row heights, colours for light and dark appearance, and the
// template images of toolbars and lists. Pages, panels and views read it
// instead of literal values. One shared instance lives for the process;
// further instances may be made and give equal values.
//
// The stored groups are fixed when a style is made and read as copies; the
// computed groups (fonts, blockStyles, tableViews, iconBars) are built anew
// on every read. Groups that hold `style` keep their style alive.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/Bundle.h"
#include "ToveCore/Icons/IconMonstrStyleKit.h"

namespace appkit {
class NSView;
}

namespace tove {

// A kit drawing: draws into the current context fitted into the frame.
using IconDrawing = std::function<void(appkit::NSRect frame, IconMonstrStyleKit::ResizingBehavior resizing,
                                       const appkit::NSColor& fillColor)>;

// A template image of the square `size` (plus the margins) whose handler
// draws `drawing` into the square less the insets (fitProportionally, in
// `fillColor`), whatever rectangle it is handed. Nothing draws until shown.
std::shared_ptr<appkit::NSImage> makeTemplateImage(appkit::CGFloat size, appkit::NSEdgeInsets insets,
                                                   appkit::NSEdgeInsets margins, std::shared_ptr<appkit::NSColor> fillColor,
                                                   IconDrawing drawing);
// A 24 × 24 template image whose handler draws `drawing` in black into the
// rectangle it is handed, inset by 5 on every side and moved by `xOffset`.
std::shared_ptr<appkit::NSImage> makeInsetTemplateImage(appkit::CGFloat xOffset, IconDrawing drawing);

class ToveStyle : public std::enable_shared_from_this<ToveStyle> {
 public:
  using CGFloat = appkit::CGFloat;
  using NSColorRef = std::shared_ptr<appkit::NSColor>;
  using NSFontRef = std::shared_ptr<appkit::NSFont>;
  using NSImageRef = std::shared_ptr<appkit::NSImage>;
  using NSEdgeInsets = appkit::NSEdgeInsets;
  using NSView = appkit::NSView;

  struct FontSizes {
    CGFloat h1 = 48;
    // The system font size: the same as `p`, not larger.
    CGFloat h2 = appkit::NSFont::systemFontSize();
    CGFloat p = appkit::NSFont::systemFontSize();
    CGFloat pLarge = appkit::NSFont::systemFontSize() + 2;
  };

  struct System {
    CGFloat titlebarHeight = 24;
    CGFloat windowBarButtonsWidthPadded = 68;
  };

  struct Fonts {
    std::shared_ptr<ToveStyle> style;
    std::string textFontName = "Helvetica Neue";

    // h1 and h2 are the style's text family (read through its `fonts`) at
    // weight 2, else the label font of the size; p and pLarge the system font.
    struct TextFont {
      std::shared_ptr<ToveStyle> style;
      explicit TextFont(std::shared_ptr<ToveStyle> style) : style(std::move(style)) {}
      NSFontRef h1() const;
      NSFontRef h2() const;
      NSFontRef p() const;
      NSFontRef pLarge() const;
    };

    explicit Fonts(std::shared_ptr<ToveStyle> style) : style(std::move(style)) {}
    TextFont textFont() const { return TextFont(style); }
  };

  struct BlockStyles {
    std::shared_ptr<ToveStyle> style;
    CGFloat headerBodySpacing;
    CGFloat buttonSpacing;
    CGFloat textWindowInset = 20;
    explicit BlockStyles(std::shared_ptr<ToveStyle> style);
  };

  struct Chatbox {
    NSColorRef borderColor;
    NSColorRef backgroundLightColor;
    NSColorRef fillColor;
    CGFloat radius = 10;
    CGFloat borderWidth = 1;
    NSEdgeInsets boxInset{8, 14, 8, 14};
    Chatbox();

    // Window background when the view is dark, else backgroundLightColor.
    NSColorRef backgroundColor(const NSView& view) const;
    // Tints for an optional view: without one, the application's
    // appearance, else the current one, else light.
    NSColorRef blueTintColor(const NSView* view) const;
    NSColorRef mutedBlueTintColor(const NSView* view) const;
    NSColorRef brightBlueTintColor(const NSView* view) const;
    NSColorRef greenTintColor(const NSView* view) const;
  };

  struct TopicHeader {
    NSEdgeInsets inset{8, 8, 8, 8};
  };

  struct ConversationHeader {
    NSEdgeInsets inset{1, 8, 4, 8};
    CGFloat topicMinWidth = 120;
    CGFloat searchMinWidth = 120;
    CGFloat itemBarIconSize = appkit::NSFont::labelFontSize() + 8;
    CGFloat toolbarMultiplier = 5;
    CGFloat searchAlignMagic = -3;
    CGFloat toolbarSpacing = 8;
    CGFloat itemBarSpacing = 4;
  };

  struct Timeline {
    NSEdgeInsets scrollInset{2, 0, 0, 0};
    CGFloat rowSpacing = 10;
    NSColorRef lightRowHoverColor;
    NSFontRef senderTitleFont;
    NSColorRef timeFieldColor;
    NSEdgeInsets messageInset{0, 22, 0, 16};
    CGFloat iconContentSpacing = 8;
    CGFloat iconSize = 37;
    CGFloat senderTimeSpacing = 4;
    CGFloat contentItemsSpacing = 4;
    NSColorRef lightCodeBGColor;
    NSColorRef lightCodeBorderColor;
    CGFloat codeBorderRadius = 4;
    NSColorRef lightMentionBGColor;
    Timeline();

    NSColorRef rowHoverColor(const NSView& view) const;
    NSColorRef codeBGColor(const NSView& view) const;
    NSColorRef codeBorderColor(const NSView& view) const;
    NSColorRef mentionBGColor(const NSView& view) const;
    NSColorRef linkTextColor(const NSView& view) const;
  };

  struct TableViews {
    CGFloat accountListRowHeight = 38;
  };

  struct IconBars {
    CGFloat rowHeight = 56;
    CGFloat vpad = 5;
    CGFloat leftpad = 0;
    CGFloat lightpad = 4;
    NSColorRef selectionBarColor;
    NSColorRef selectedItemBorderColor;
    CGFloat selectedItemBorderWidth = 0.5;
    NSColorRef itemHoverColor;
    IconBars();
    CGFloat itemHeight() const { return rowHeight - 2 - 2 * vpad; }
  };

  struct Icons {
    // Three pictures of the resources bundle, each looked up on the first
    // read of a copy and remembered (found or missing) by that copy only.
    class IM {
     public:
      NSImageRef checkMark() { return read(checkMark_, "IMCheckMark"); }
      NSImageRef checkFailed() { return read(checkFailed_, "IMCheckFailed"); }
      NSImageRef cloudDownload() { return read(cloudDownload_, "IMDownloading"); }
      void setCheckMark(NSImageRef image) { checkMark_ = std::move(image); }
      void setCheckFailed(NSImageRef image) { checkFailed_ = std::move(image); }
      void setCloudDownload(NSImageRef image) { cloudDownload_ = std::move(image); }

     private:
      // Empty: not looked up; holding null: looked up and missing.
      using Slot = std::optional<NSImageRef>;
      static NSImageRef read(Slot& slot, const char* resourceName);
      Slot checkMark_;
      Slot checkFailed_;
      Slot cloudDownload_;
    };

    struct SegmentIcons {
      static constexpr CGFloat iconSize = 15;
      static const NSEdgeInsets& iconInsets();
      static const NSEdgeInsets& margins();
      NSImageRef star;
      NSImageRef pin;
      NSImageRef startThread;
      NSImageRef forward;
      NSImageRef addSmiley;
      SegmentIcons();
    };

    struct TemplateIcons {
      NSImageRef info;
      NSImageRef gear;
      NSImageRef star;
      NSImageRef starSet;
      NSImageRef user;
      NSImageRef pin;
      TemplateIcons();
    };

    struct ConversationTypes {
      NSImageRef channel;
      NSImageRef group;
      ConversationTypes();
      // A new 24 × 24 template badge with the count in decimal digits; the
      // digits are holes in the square, so the tint shows them.
      NSImageRef countBadge(long long count) const;
    };

    IM im;
    CGFloat cornerRadius = 8;
    SegmentIcons segment;
    TemplateIcons templates;
    ConversationTypes conversationTypes;
  };

  // The application defines this group of its own metrics.
  struct Catalog;

  ToveStyle();
  virtual ~ToveStyle() = default;
  ToveStyle(const ToveStyle&) = delete;
  ToveStyle& operator=(const ToveStyle&) = delete;

  // The one shared instance, made on first use and kept for the process.
  static const std::shared_ptr<ToveStyle>& shared();

  FontSizes fontSizes() const { return fontSizes_; }
  System system() const { return system_; }
  Chatbox chatbox() const { return chatbox_; }
  TopicHeader topicHeader() const { return topicHeader_; }
  ConversationHeader conversationHeader() const { return conversationHeader_; }
  Timeline timeline() const { return timeline_; }
  Icons icons() const { return icons_; }

  virtual Fonts fonts() const;
  virtual BlockStyles blockStyles() const;
  virtual TableViews tableViews() const;
  virtual IconBars iconBars() const;
  // The icon of a service kind from the resources bundle, matched exactly;
  // none for any other kind (the kinds still lacking an icon log an error).
  virtual NSImageRef serviceIcon(const std::string& identifier) const;

 private:
  const FontSizes fontSizes_;
  const System system_;
  const Chatbox chatbox_;
  const TopicHeader topicHeader_;
  const ConversationHeader conversationHeader_;
  const Timeline timeline_;
  const Icons icons_;
};

// The bundle the style's pictures come from: Bundle::toveCoreResources as
// it was at the first picture lookup, kept for the process.
const std::shared_ptr<foundation::Bundle>& toveStyleImageBundle();

}  // namespace tove
