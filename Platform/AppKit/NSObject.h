#pragma once
// The run-time object model of the AppKit stand-in: class objects with a
// name, a superclass, a kind test and (where the class has one) a plain
// initialiser; a registry of classes by name; and action messages, named by
// their selector ("navigateBack:"), answered through a table that subclasses
// inherit and may override.
//
// Objects are made with appkit::make<T>(...), which runs awakeFromInit()
// after construction: a constructor cannot reach a subclass's overrides, so
// set-up hooks run from there.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace appkit {

class NSObject;
class Class;

using Selector = std::string;
using ActionMethod = std::function<void(NSObject& receiver, const std::shared_ptr<NSObject>& sender)>;

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args);

namespace detail {
template <class T>
std::shared_ptr<NSObject> (*plainFactory())() {
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    return [] { return std::static_pointer_cast<NSObject>(make<T>()); };
  } else {
    return nullptr;
  }
}
}  // namespace detail

class Class {
 public:
  using Factory = std::shared_ptr<NSObject> (*)();
  Class(std::string name, const Class* superclass, Factory factory, void (*configure)(Class&) = nullptr);
  Class(const Class&) = delete;
  Class& operator=(const Class&) = delete;

  const std::string& name() const { return name_; }
  const Class* superclass() const { return superclass_; }
  // True for the class itself and its subclasses.
  bool isSubclassOfClass(const Class& other) const;
  bool hasPlainInitializer() const { return factory_ != nullptr; }
  // A new instance made with the plain initialiser, or null without one.
  std::shared_ptr<NSObject> makeInstance() const;

  // Declares an action of the class; a subclass declaring the same selector
  // overrides it.
  template <class T>
  void addAction(const std::string& selector, void (T::*method)(const std::shared_ptr<NSObject>&)) {
    actions_[selector] = [method](NSObject& receiver, const std::shared_ptr<NSObject>& sender) {
      (static_cast<T&>(receiver).*method)(sender);
    };
  }
  // The action for the selector, looked up here and then in the superclasses.
  const ActionMethod* actionFor(std::string_view selector) const;

  // The class registered under the name, or null.
  static const Class* named(std::string_view name);
  // Registers the class under its name (and, with the second form, under
  // another name it is looked up by).
  static void registerClass(const Class& cls);
  static void registerClass(const Class& cls, const std::string& name);

 private:
  std::string name_;
  const Class* superclass_;
  Factory factory_;
  std::map<std::string, ActionMethod, std::less<>> actions_;
};

class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject() = default;

  static const Class& staticClass();
  virtual const Class& objcClass() const { return staticClass(); }
  const std::string& className() const { return objcClass().name(); }
  bool isKindOfClass(const Class& cls) const { return objcClass().isSubclassOfClass(cls); }
  bool isMemberOfClass(const Class& cls) const { return &objcClass() == &cls; }

  virtual bool respondsToSelector(std::string_view selector) const { return objcClass().actionFor(selector) != nullptr; }
  // Sends an action message; false when the receiver does not answer it.
  virtual bool performAction(std::string_view selector, const std::shared_ptr<NSObject>& sender);

  // "<ClassName: 0x5581...>"
  virtual std::string description() const;

  // Runs once, right after construction through appkit::make.
  virtual void awakeFromInit() {}

  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }
  template <class T>
  std::shared_ptr<const T> sharedAs() const {
    return std::dynamic_pointer_cast<const T>(shared_from_this());
  }
};

// "0x" and the address in lower-case hexadecimal.
std::string addressText(const void* object);

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
  auto object = std::make_shared<T>(std::forward<Args>(args)...);
  object->awakeFromInit();
  return object;
}

// The class object of T.
template <class T>
const Class& classOf() {
  return T::staticClass();
}

}  // namespace appkit

// In a class body: declares the class object. Leaves the access at public.
#define APPKIT_CLASS(Self, Super)                                                   \
 public:                                                                            \
  static const ::appkit::Class& staticClass();                                      \
  const ::appkit::Class& objcClass() const override { return Self::staticClass(); }

// In one source file: defines the class object and registers it by name. The
// optional trailing statements configure it through `cls` (actions). Class
// objects are never destroyed, like the registry that points to them.
#define APPKIT_DEFINE_CLASS(Self, Super, ...)                                                         \
  const ::appkit::Class& Self::staticClass() {                                                        \
    static const ::appkit::Class& object = *new ::appkit::Class(                                      \
        #Self, &Super::staticClass(), ::appkit::detail::plainFactory<Self>(),                         \
        [](::appkit::Class& cls) { (void)cls; __VA_ARGS__ });                                         \
    return object;                                                                                    \
  }                                                                                                   \
  [[maybe_unused]] static const bool Self##_classRegistered = (::appkit::Class::registerClass(Self::staticClass()), true);
