#include "Platform/AppKit/NSTableView.h"

#include "Platform/AppKit/MainThreadCheck.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTableView, NSControl)

void NSTableView::insertRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions) {
  APPKIT_MAIN_THREAD_ONLY();
  rows_ += rows.size();
}

void NSTableView::removeRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions) {
  APPKIT_MAIN_THREAD_ONLY();
  std::size_t present = 0;
  for (std::size_t row : rows) present += row < rows_ ? 1 : 0;
  rows_ -= present;
}

void NSTableView::reloadDataForRowIndexes(const NSIndexSet&, const NSIndexSet&) {}

void NSTableView::registerViewFactory(const std::string& identifier, ViewFactory factory) {
  APPKIT_MAIN_THREAD_ONLY();
  factories_[identifier] = std::move(factory);
}

std::shared_ptr<NSView> NSTableView::makeViewWithIdentifier(const std::string& identifier,
                                                            const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  if (auto it = reusable_.find(identifier); it != reusable_.end() && !it->second.empty()) {
    auto view = it->second.back();
    it->second.pop_back();
    return view;
  }
  auto it = factories_.find(identifier);
  if (it == factories_.end() || !it->second) return nullptr;
  auto view = it->second();
  if (view) view->setIdentifier(identifier);
  return view;
}

void NSTableView::enqueueReusableView(const std::string& identifier, const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (view) reusable_[identifier].push_back(view);
}

}  // namespace appkit
