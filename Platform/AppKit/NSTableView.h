#pragma once
// NSTableView as a model: rows, target and double action, the row
// operations and view recycling by identifier. (Its peer comes with the list
// views.)

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"

namespace appkit {

using NSIndexSet = std::set<std::size_t>;

using NSTableViewAnimationOptions = unsigned;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationEffectNone = 0;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationEffectFade = 1;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationEffectGap = 2;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideUp = 16;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideDown = 32;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideLeft = 48;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideRight = 64;

class NSTableView : public NSControl {
  APPKIT_CLASS(NSTableView, NSControl)

  NSTableView() = default;
  explicit NSTableView(NSRect frame) : NSControl(frame) {}

  const std::optional<Selector>& doubleAction() const { return doubleAction_; }
  void setDoubleAction(std::optional<Selector> action) { APPKIT_MAIN_THREAD_ONLY(); doubleAction_ = std::move(action); }

  std::size_t numberOfRows() const { return rows_; }
  void setNumberOfRows(std::size_t rows) { APPKIT_MAIN_THREAD_ONLY(); rows_ = rows; }
  virtual void reloadData() {}
  virtual void insertRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions options);
  virtual void removeRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions options);
  virtual void reloadDataForRowIndexes(const NSIndexSet& rows, const NSIndexSet& columns);

  // Views are made by the factory registered for the identifier, or taken
  // from the ones handed back for reuse; none without either.
  using ViewFactory = std::function<std::shared_ptr<NSView>()>;
  void registerViewFactory(const std::string& identifier, ViewFactory factory);
  virtual std::shared_ptr<NSView> makeViewWithIdentifier(const std::string& identifier,
                                                         const std::shared_ptr<NSObject>& owner);
  // Hands a view back for reuse. The pool of an identifier keeps at most as
  // many views as were ever out at once; the rest are let go.
  void enqueueReusableView(const std::string& identifier, const std::shared_ptr<NSView>& view);
  std::size_t reusableViewCount(const std::string& identifier) const;

  // --- Defined by the cross-platform shim (Duokit/AppKit/UXTableView-AppKit.cpp)
  using IndexPath = std::vector<std::size_t>;
  // Sets target and double action, warning when another target is replaced.
  std::shared_ptr<NSTableView> withTargetDoubleAction(const std::shared_ptr<NSObject>& target, const Selector& action);
  // The rows are the second elements of the paths.
  void insertRows(const std::vector<IndexPath>& paths, std::optional<NSTableViewAnimationOptions> animation);
  void deleteRows(const std::vector<IndexPath>& paths, std::optional<NSTableViewAnimationOptions> animation);
  void reloadRows(const std::vector<IndexPath>& paths);
  std::shared_ptr<NSView> makeView(const std::string& identifier);
  // A missing cell stops the program.
  std::shared_ptr<NSView> dequeueReusableCell(const std::string& identifier);

 private:
  std::optional<Selector> doubleAction_;
  std::size_t rows_ = 0;
  std::map<std::string, ViewFactory> factories_;
  struct ReusePool {
    std::vector<std::shared_ptr<NSView>> views;
    std::size_t out = 0;      // handed out and not yet back
    std::size_t mostOut = 0;  // the most ever out at once
  };
  std::map<std::string, ReusePool, std::less<>> reusable_;
};

}  // namespace appkit
