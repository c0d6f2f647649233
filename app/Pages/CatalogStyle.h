#pragma once
// The catalog's own layout metrics beside the shared style: fonts, page
// margins, separator spacings, header-button insets and item sizes. One
// instance, built on first read and never changed: it does not follow the
// appearance, the settings or a later change of the system font size.

#include <memory>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "ToveCore/Style/ToveStyle.h"

namespace tove {

struct ToveStyle::Catalog {
  struct Content {
    struct SmallItem {
      NSFontRef titleFont;  // system font size + 2, semibold
      CGFloat itemHeight = 62;
      appkit::NSSize collectionViewSize{220, 80};
    };
    struct ScreenItem {
      appkit::NSSize collectionViewSize{400, 334};
    };
    struct Banner {
      NSFontRef titleFont;  // twice the system font size, semibold
      CGFloat iconHeight = 92;
      CGFloat iconSpacing = 24;
      CGFloat spacing = 8;
    };

    NSEdgeInsets inset{38, 50, 0, 40};
    NSEdgeInsets separatorInset{32, 0, 10, 0};
    NSEdgeInsets titleSeparator{10, 0, 20, 0};
    NSFontRef titleFont;  // 18, semibold
    CGFloat titleSpacing = 16;
    NSFontRef textFont;  // 18, regular
    NSEdgeInsets headerButtonsInset{5, 12, 0, 12};
    SmallItem smallItem;
    ScreenItem screenItem;
    Banner banner;
  };
  struct Sidebar {
    NSEdgeInsets inset{45, 22, 20, 22};
  };

  std::shared_ptr<ToveStyle> style;
  NSFontRef titleFont;  // 32, semibold
  Content content;
  Sidebar sidebar;

  // The one instance, built on the first read from any thread.
  static const Catalog& shared();
};

}  // namespace tove
