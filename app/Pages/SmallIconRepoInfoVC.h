#pragma once
// The compact repository cell: the icon on the left, the title and up to
// three lines of summary beside it. It follows its record through the
// repository service and, while the catalog knows no icon for it, the
// catalog's changes, so an icon that arrives later is shown.

#include <memory>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSTextField.h"
#include "app/Pages/RepoInfoVCBase.h"

namespace wendaro {

class SmallIconRepoInfoVC : public RepoInfoVCBase {
  APPKIT_CLASS(SmallIconRepoInfoVC, RepoInfoVCBase)

  struct Views {
    std::shared_ptr<appkit::NSImageView> icon;
    std::shared_ptr<appkit::NSTextField> title;
    std::shared_ptr<appkit::NSTextField> info;
    Views();
  };

  SmallIconRepoInfoVC() = default;
  ~SmallIconRepoInfoVC() override;

  const Views& views() const { return views_; }
  bool hadIcon() const { return hadIcon_; }
  const std::shared_ptr<basalt::ListenerType>& iconListener() const { return iconListener_; }

  void objectDidChange(const RepositoryInfo& record) override;
  void infoDidChange() override;
  void endSubscriptions() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  // Shows the catalog's icon of the repository (the package picture without
  // one); whether there was one.
  bool updateIcon(const foundation::URL& repository);
  // While the icon is missing: tries again, and stops listening once found.
  void catalogDidChange();

 private:
  void layoutViews(appkit::NSView& container);
  void stopListening();

  bool hadIcon_ = false;
  std::shared_ptr<basalt::ListenerType> iconListener_;
  Views views_;
};

// The icon image view of the repository views: layer-backed, rounded by 6,
// the application icon until a record is shown.
std::shared_ptr<appkit::NSImageView> makeRepoIconView();
// A secondary-coloured label of the repository views, word-wrapping into
// at most the number of lines (0: any number).
std::shared_ptr<appkit::NSTextField> makeRepoInfoLabel(const std::string& identifier,
                                                       appkit::NSLayoutPriority verticalHugging, std::size_t maximumLines);
// A one-line title label of the repository views, truncating its tail.
std::shared_ptr<appkit::NSTextField> makeRepoTitleLabel(const std::shared_ptr<appkit::NSFont>& font);
// The title and summary of the record in the two labels.
void showRepoTexts(const RepositoryInfo& record, appkit::NSTextField& title, appkit::NSTextField& info);
// A stack of the views, aligned, spaced, without hugging priorities.
basalt::OvStackArguments stackArguments(appkit::NSLayoutAttribute alignment, appkit::CGFloat spacing,
                                        std::vector<std::shared_ptr<appkit::NSView>> views);
// The application's package picture; none when it has none.
std::shared_ptr<appkit::NSImage> packageIconImage();

}  // namespace wendaro
