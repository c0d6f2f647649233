#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Platform/Foundation/Description.h"

namespace basalt {

// An object that announces its changes through its own listener set.
// Conformers supply `listeners`; the rest are the shared defaults. An empty
// payload is `std::monostate`; a payload that is the object itself is a
// `std::shared_ptr` to it (the object derives from `enable_shared_from_this`).
template <class Payload>
class ChangeObservableObject {
 public:
  virtual ~ChangeObservableObject() = default;

  virtual EventListenerSet<Payload>& listeners() = 0;

  void emitChange(const Payload& payload) { listeners().emit(payload); }
  std::shared_ptr<ListenerType> onChange(std::function<void(const Payload&)> callback) {
    return listeners().on(std::move(callback));
  }
  void removeListener(const std::shared_ptr<ListenerType>& listener) { listeners().remove(listener); }

  // Where the payload is the object itself.
  std::shared_ptr<ListenerType> onChangeValue(std::function<void(const Payload&)> callback)
    requires foundation::IsSmartPointer<Payload>::value
  {
    return onChange([callback = std::move(callback)](const Payload& object) { callback(object); });
  }
  void emitSelf()
    requires foundation::IsSmartPointer<Payload>::value
  {
    auto* self = dynamic_cast<typename Payload::element_type*>(this);
    if (!self) foundation::fatalError("emitSelf: the payload is not this object's type");
    emitChange(self->shared_from_this());
  }

  // Where the payload is empty.
  void emitSignal()
    requires std::is_same_v<Payload, std::monostate>
  {
    emitChange(std::monostate{});
  }
};

}  // namespace basalt
