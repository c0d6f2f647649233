/*
 * Makes run-time classes findable by name, and answers kind tests and action messages by walking
 * from a class up its superclass pointers. A class object is built on the first call of its
 * staticClass() and then entered in a mutex-guarded map of raw pointers. An action sent to an
 * object goes through actionFor on its class, and the nearest declaration runs.
 */
#include "Platform/AppKit/NSObject.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace appkit {

namespace {
struct Registry {
  std::mutex lock;
  std::unordered_map<std::string, const Class*> byName;
};
Registry& registry() {
  // Built on first call, because classes register during static initialisation, whose order across
  // source files is not fixed. It is never deleted, so lookups still work during exit.
  static Registry* r = new Registry;
  return *r;
}
}  // namespace

Class::Class(std::string name, const Class* superclass, Factory factory, void (*configure)(Class&))
    : name_(std::move(name)), superclass_(superclass), factory_(factory) {
  // Runs last, when the action table already exists and can be filled.
  if (configure) configure(*this);
}

bool Class::isSubclassOfClass(const Class& other) const {
  for (const Class* c = this; c; c = c->superclass_) {
    if (c == &other) return true;
  }
  return false;
}

std::shared_ptr<NSObject> Class::makeInstance() const { return factory_ ? factory_() : nullptr; }

const ActionMethod* Class::actionFor(std::string_view selector) const {
  for (const Class* c = this; c; c = c->superclass_) {
    auto it = c->actions_.find(selector);
    if (it != c->actions_.end()) return &it->second;
  }
  return nullptr;
}

const Class* Class::named(std::string_view name) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  auto it = r.byName.find(std::string(name));
  return it == r.byName.end() ? nullptr : it->second;
}

void Class::registerClass(const Class& cls) { registerClass(cls, cls.name()); }

void Class::registerClass(const Class& cls, const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  // A later registration under the same name replaces the earlier one. Only the address is kept,
  // so the class must outlive the registry.
  r.byName[name] = &cls;
}

const Class& NSObject::staticClass() {
  static const Class& object = *new Class("NSObject", nullptr, detail::plainFactory<NSObject>());  // never destroyed
  return object;
}
[[maybe_unused]] static const bool NSObject_classRegistered = (Class::registerClass(NSObject::staticClass()), true);

bool NSObject::performAction(std::string_view selector, const std::shared_ptr<NSObject>& sender) {
  const ActionMethod* method = objcClass().actionFor(selector);
  if (!method) return false;
  (*method)(*this, sender);
  return true;
}

std::string addressText(const void* object) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
  return text;
}

std::string NSObject::description() const { return "<" + className() + ": " + addressText(this) + ">"; }

}  // namespace appkit
