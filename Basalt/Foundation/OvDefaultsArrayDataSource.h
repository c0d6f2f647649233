#pragma once
// An array controller whose objects persist in user defaults (of an app
// group's suite, else the standard ones) as an array of dictionaries,
// converted by two functions of the caller. The stored array is read once,
// at creation; every later change is written back, also one that empties
// the list (an emptied list that was never written would bring the removed
// objects, or the registered defaults, back at the next launch).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/Foundation/OvArrayController.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace basalt {

template <class T>
class OvDefaultsArrayDataSource : public OvArrayController<T> {
 public:
  using Dictionary = foundation::AnyDictionary;
  struct Init {
    std::string arrayKey;
    std::optional<std::string> defaultsGroup;
    // A stored entry to an object; entries that give none are dropped.
    std::function<std::optional<T>(const Dictionary&)> load;
    // An object to its stored entry; objects that give none are not stored.
    std::function<std::optional<Dictionary>(const T&)> save;
    std::optional<std::vector<T>> defaultObjects;
  };

  explicit OvDefaultsArrayDataSource(Init init)
      : defaultsGroup(std::move(init.defaultsGroup)),
        arrayKey(std::move(init.arrayKey)),
        cbSave(std::move(init.save)),
        cbLoad(std::move(init.load)),
        userDefaults(openDefaults(defaultsGroup)) {
    if (init.defaultObjects) registerDefaultObjects(*init.defaultObjects);
    loadFromDefaults();
  }

  // The stored form of the objects becomes the registered (fallback) value.
  void registerDefaultObjects(const std::vector<T>& objects) {
    userDefaults->register_({{arrayKey, foundation::AnyValue(stored(objects))}});
  }

  bool isLoading() const { return isLoading_; }
  void setLoading(bool loading) { isLoading_ = loading; }

  // Reads the stored array: its dictionaries (other elements skipped)
  // through `cbLoad`. Writes nothing.
  void loadFromDefaults() {
    isLoading_ = true;
    std::vector<T> loaded;
    if (auto array = userDefaults->array(arrayKey)) {
      for (const auto& element : *array) {
        const auto* dictionary = element.asDictionary();
        if (!dictionary) continue;
        if (auto object = cbLoad(*dictionary)) loaded.push_back(std::move(*object));
      }
    }
    this->setObjects(std::move(loaded));
    isLoading_ = false;
  }

  void saveToDefaults() {
    if (isLoading_) return;
    userDefaults->set(foundation::AnyValue(stored(this->objects())), arrayKey);
  }

  void didChange() override {
    OvArrayController<T>::didChange();
    if (!isLoading_) saveToDefaults();
  }

  static constexpr bool heavyDebug = false;
  const std::optional<std::string> defaultsGroup;
  const std::string arrayKey;
  const std::function<std::optional<Dictionary>(const T&)> cbSave;
  const std::function<std::optional<T>(const Dictionary&)> cbLoad;
  const std::shared_ptr<foundation::UserDefaults> userDefaults;

 private:
  static std::shared_ptr<foundation::UserDefaults> openDefaults(const std::optional<std::string>& group) {
    auto defaults = foundation::UserDefaults::defaultsForGroup(group);
    return defaults ? defaults : foundation::UserDefaults::standard();
  }
  foundation::AnyArray stored(const std::vector<T>& objects) const {
    foundation::AnyArray array;
    for (const auto& object : objects) {
      if (auto dictionary = cbSave(object)) array.push_back(foundation::AnyValue(std::move(*dictionary)));
    }
    return array;
  }

  bool isLoading_ = false;
};

}  // namespace basalt
