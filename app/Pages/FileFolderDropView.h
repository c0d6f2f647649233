#pragma once
// A view that takes folders dragged onto it from the file manager and hands
// their file URLs to its owner. While a drag carrying at least one folder
// hovers over it, a 3-point border in the selected-control colour shows.

#include <functional>
#include <memory>
#include <vector>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/NSDragging.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

class FileFolderDropView : public basalt::OvViewBase {
  APPKIT_CLASS(FileFolderDropView, basalt::OvViewBase)

  using Callback = std::function<bool(const std::vector<foundation::URL>&)>;

  FileFolderDropView() = default;
  explicit FileFolderDropView(appkit::NSRect frame) : OvViewBase(frame) {}

  // Called with the dropped folders; answers whether it took them.
  const Callback& cb() const { return cb_; }
  void setCb(Callback cb) { cb_ = std::move(cb); }
  // The folders of the drag hovering now; empty when none does.
  const std::vector<foundation::URL>& draggedURLs() const { return draggedURLs_; }

  // The folders on a dragging pasteboard: local file URLs of directories, in
  // pasteboard order.
  static std::vector<foundation::URL> readFolderURLs(const appkit::NSPasteboard& pasteboard);
  void updateHighlight();

  void setup() override;
  appkit::NSDragOperation draggingEntered(appkit::NSDraggingInfo& info) override;
  void draggingExited(appkit::NSDraggingInfo* info) override;
  bool performDragOperation(appkit::NSDraggingInfo& info) override;

 private:
  Callback cb_;
  std::vector<foundation::URL> draggedURLs_;
};

}  // namespace wendaro
