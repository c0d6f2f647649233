/*
 * Holds the image and how it is scaled and aligned, and passes changes on to the peer that shows
 * it. The intrinsic size comes from the image alone, so scaling and alignment only need the peer
 * to be updated.
 */
#include "Platform/AppKit/Controls/NSImageView.h"

#include "Platform/AppKit/Peers/SelectionPeers.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSImageView, NSControl)

std::shared_ptr<NSImageView> NSImageView::imageViewWithImage(const std::shared_ptr<NSImage>& image) {
  auto view = make<NSImageView>();
  view->setImage(image);
  // The frame starts at the image's own size; without an image it stays as it was made.
  if (image) view->setFrameSize(image->size());
  return view;
}

void NSImageView::setImage(const std::shared_ptr<NSImage>& image) {
  APPKIT_MAIN_THREAD_ONLY();
  image_ = image;
  controlChanged();
}

void NSImageView::setImageScaling(NSImageScaling scaling) {
  APPKIT_MAIN_THREAD_ONLY();
  scaling_ = scaling;
  if (peer()) peer()->update();
}

void NSImageView::setImageAlignment(NSImageAlignment alignment) {
  APPKIT_MAIN_THREAD_ONLY();
  alignment_ = alignment;
  if (peer()) peer()->update();
}

NSSize NSImageView::intrinsicContentSize() const {
  if (!image_) return {NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric};
  return image_->size();
}

std::unique_ptr<ViewPeer> NSImageView::makePeer() { return makeImageViewPeer(*this); }

}  // namespace appkit
