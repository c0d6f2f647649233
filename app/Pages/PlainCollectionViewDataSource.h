#pragma once
// A one-section collection data source over a list its owner supplies
// afresh at every call: every item is made from one identifier and gets the
// element at its index as represented object (nothing past the list's end,
// should it have shrunk between the count and the item).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/Foundation/AnyValue.h"

namespace wendaro {

class PlainCollectionViewDataSource : public appkit::NSCollectionViewDataSource {
 public:
  // `objects` returns the current list (a reference, so nothing is copied
  // per item); owners hold themselves weakly in it and return an empty list
  // once they are gone.
  template <class T>
  static std::shared_ptr<PlainCollectionViewDataSource> withCellType(std::string cellType,
                                                                     std::function<const std::vector<T>&()> objects) {
    return std::make_shared<PlainCollectionViewDataSource>(
        std::move(cellType), [objects] { return static_cast<appkit::NSInteger>(objects().size()); },
        [objects](appkit::NSInteger index) -> std::optional<foundation::AnyValue> {
          const auto& list = objects();
          if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return std::nullopt;
          return valueOf(list[static_cast<std::size_t>(index)]);
        });
  }

  // Over a list the owner answers through one of its members; an empty
  // list once the owner is gone (it is held weakly).
  template <class T, class Owner>
  static std::shared_ptr<PlainCollectionViewDataSource> withListOf(std::string cellType, const std::shared_ptr<Owner>& owner,
                                                                   const std::vector<T>& (Owner::*list)() const) {
    std::weak_ptr<Owner> weakOwner = owner;
    return withCellType<T>(std::move(cellType), [weakOwner, list]() -> const std::vector<T>& {
      static const std::vector<T> none;
      auto owner = weakOwner.lock();
      return owner ? ((*owner).*list)() : none;
    });
  }

  PlainCollectionViewDataSource(std::string cellType, std::function<appkit::NSInteger()> count,
                                std::function<std::optional<foundation::AnyValue>(appkit::NSInteger)> item)
      : cellType_(std::move(cellType)), count_(std::move(count)), item_(std::move(item)) {}

  const std::string& cellType() const { return cellType_; }

  appkit::NSInteger numberOfSectionsInCollectionView(appkit::NSCollectionView& view) override;
  appkit::NSInteger collectionView_numberOfItemsInSection(appkit::NSCollectionView& view, appkit::NSInteger section) override;
  std::shared_ptr<appkit::NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(
      appkit::NSCollectionView& view, const appkit::NSIndexPath& path) override;

 private:
  // Records and URLs travel boxed, as the items' controllers take them.
  template <class T>
  static foundation::AnyValue valueOf(const T& element) {
    return foundation::AnyValue(std::make_shared<T>(element));
  }

  std::string cellType_;
  std::function<appkit::NSInteger()> count_;
  std::function<std::optional<foundation::AnyValue>(appkit::NSInteger)> item_;
};

}  // namespace wendaro
