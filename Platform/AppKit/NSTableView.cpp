#include "Platform/AppKit/NSTableView.h"

#include "Platform/AppKit/MainThreadCheck.h"

#include <algorithm>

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
  ReusePool& pool = reusable_[identifier];
  std::shared_ptr<NSView> view;
  if (!pool.views.empty()) {
    view = std::move(pool.views.back());
    pool.views.pop_back();
  } else {
    auto it = factories_.find(identifier);
    if (it == factories_.end() || !it->second) return nullptr;
    view = it->second();
    if (!view) return nullptr;
    view->setIdentifier(identifier);
  }
  pool.mostOut = std::max(pool.mostOut, ++pool.out);
  return view;
}

void NSTableView::enqueueReusableView(const std::string& identifier, const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!view) return;
  ReusePool& pool = reusable_[identifier];
  if (std::find(pool.views.begin(), pool.views.end(), view) != pool.views.end()) return;
  if (pool.out > 0) --pool.out;
  if (pool.views.size() < pool.mostOut) pool.views.push_back(view);
}

std::size_t NSTableView::reusableViewCount(const std::string& identifier) const {
  auto it = reusable_.find(identifier);
  return it == reusable_.end() ? 0 : it->second.views.size();
}

}  // namespace appkit
