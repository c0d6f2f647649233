#pragma once
// The collection item of every repository collection: it hosts one
// repository view controller inside a rounded, layer-backed frame that shows
// the item's selection and highlight. The represented object is the hosted
// controller's, so handing an item a record shows it in the cell. A user
// resting on the cell has the collection's navigator prepare a package page
// (PackageCellRest.h); choosing the cell ends a rest still pending.

#include <functional>
#include <memory>

#include "Basalt/UI/AppKit/Views/OvCVIFrame.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "app/Pages/RepoInfoVCBase.h"

namespace wendaro {

// What every repository item is, whatever controller it hosts.
class RepoInfoCollectionViewItemBase : public appkit::NSCollectionViewItem {
  APPKIT_CLASS(RepoInfoCollectionViewItemBase, appkit::NSCollectionViewItem)

  class Frame : public appkit::NSView {
    APPKIT_CLASS(Frame, appkit::NSView)
    Frame() : Frame(appkit::NSZeroRect) {}
    explicit Frame(appkit::NSRect frame) : NSView(frame) {}
    void awakeFromInit() override;

    virtual std::shared_ptr<appkit::NSColor> selectionColor() const;
    virtual std::shared_ptr<appkit::NSColor> highlightColor() const;
    virtual std::shared_ptr<appkit::NSColor> selectedBorderColor() const { return nullptr; }
    virtual std::optional<appkit::CGFloat> selectedBorderWidth() const { return std::nullopt; }
    virtual appkit::CGFloat borderWidth() const { return 0.5; }
    virtual std::shared_ptr<appkit::NSColor> borderColor() const;
    // The text background in a dark appearance, else a white of 0.98.
    virtual std::shared_ptr<appkit::NSColor> bgColor() const;
    virtual appkit::CGFloat inset() const { return inset_; }
    virtual void setInset(appkit::CGFloat inset);
    virtual void applySelectionStyle();
    virtual bool isSelected() const { return isSelected_; }
    virtual void setSelected(bool flag);
    virtual appkit::NSCollectionViewItemHighlightState highlightState() const { return highlightState_; }
    virtual void setHighlightState(appkit::NSCollectionViewItemHighlightState state);
    virtual std::shared_ptr<appkit::CALayer> frameLayer() const { return layer(); }
    virtual bool useGradient() const { return useGradient_; }
    virtual void setUseGradient(bool flag) { useGradient_ = flag; }

    appkit::NSSize intrinsicContentSize() const override;

    // What runs when the user rests on the cell (PackageCellRest.h).
    void setRestAction(std::function<void()> action);
    void didMakePeer() override;

   private:
    // The colours as they are under the view's appearance now: the layer
    // keeps them through an appearance switch until the next change.
    basalt::OvItemFrameLook look() const;

    appkit::CGFloat inset_ = 8;
    bool isSelected_ = false;
    appkit::NSCollectionViewItemHighlightState highlightState_ = appkit::NSCollectionViewItemHighlightState::none;
    bool useGradient_ = false;
    std::function<void()> restAction_;
  };

  const std::shared_ptr<RepoInfoVCBase>& content() const { return content_; }
  appkit::CGFloat padding() const { return padding_; }
  const std::shared_ptr<Frame>& frame() const { return frame_; }

  foundation::AnyValue representedObject() const override;
  void setRepresentedObject(const foundation::AnyValue& object) override;
  void setSelected(bool flag) override;
  void setHighlightState(appkit::NSCollectionViewItemHighlightState state) override;
  void loadView() override;
  // What assistive technologies say: the shown repository's title.
  std::string accessibilityText() const override;

 protected:
  explicit RepoInfoCollectionViewItemBase(std::shared_ptr<RepoInfoVCBase> content);

 private:
  std::shared_ptr<RepoInfoVCBase> content_;
  appkit::CGFloat padding_ = 8;
  std::shared_ptr<Frame> frame_;
};

// The item of one kind of hosted controller.
template <class Content>
class RepoInfoCollectionViewItem : public RepoInfoCollectionViewItemBase {
  APPKIT_CLASS(RepoInfoCollectionViewItem, RepoInfoCollectionViewItemBase)
  RepoInfoCollectionViewItem() : RepoInfoCollectionViewItemBase(appkit::make<Content>()) {}
  std::shared_ptr<Content> typedContent() const { return std::static_pointer_cast<Content>(content()); }
};

}  // namespace wendaro
