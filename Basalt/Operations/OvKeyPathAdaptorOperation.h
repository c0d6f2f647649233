/*
 * Links two operations with a third that runs between them. make builds the adapter and wire sets
 * the dependencies; when it runs, main takes strong references from its weak handles, checks that
 * neither neighbour is executing and calls transfer. transfer reports failure by throwing, and
 * main's catch hands the failure to the target, cancelling it first if the source's error was a
 * cancellation. Cancelling the adapter also cancels the target and lets go of it. The subclass at
 * the end fills in the two accessors for operations with an output and an input.
 */
#pragma once
// Adapter operations: once a source operation has finished, copy a value out
// of it (for example its output) into a target operation (its input), or pass
// the source's failure on. The queue runs source, adapter, target in turn.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>

#include "Basalt/Operations/OvOperationErrors.h"
#include "Basalt/Operations/OvOperationProtocols.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/OperationQueue.h"

namespace basalt {

// The queue named "org.orvane.kit.basalt.op.adapt-queue", made on first use.
const std::shared_ptr<foundation::OperationQueue>& adapterQueue();

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// The dynamic type test of a value: the same type, a class object of the
// target class, or an `any` holding the target type.
template <class To, class From>
std::optional<To> dynamicCast(const From& value) {
  // Identical types are copied as they are, so a null pointer passes here but not in the next
  // branch, where a null cast result counts as a mismatch.
  if constexpr (std::is_same_v<From, To>) {
    return value;
  } else if constexpr (IsSharedPtr<From>::value && IsSharedPtr<To>::value) {
    if (auto cast = std::dynamic_pointer_cast<typename To::element_type>(value)) return To(cast);
    return std::nullopt;
  } else if constexpr (std::is_same_v<From, std::any>) {
    // std::any_cast matches the exact stored type: an any holding the int 5 gives none for a
    // double.
    if (auto* cast = std::any_cast<To>(&value)) return *cast;
    return std::nullopt;
  } else {
    // There is no numeric conversion: an int source with a double target needs a map block.
    return std::nullopt;
  }
}

template <class From>
std::type_index dynamicTypeOf(const From& value) {
  if constexpr (IsSharedPtr<From>::value) {
    // For a polymorphic class typeid(*value) names the object's real class; a null pointer has no
    // object, so the pointer type is reported instead.
    if (value) return std::type_index(typeid(*value));
    return std::type_index(typeid(From));
  } else if constexpr (std::is_same_v<From, std::any>) {
    return std::type_index(value.type());
  } else {
    return std::type_index(typeid(value));
  }
}
}  // namespace detail

template <class From, class To, class FromValue, class ToValue>
class OvKeyPathAdaptorOperation : public foundation::Operation {
 public:
  using FromKeyPath = std::function<std::optional<FromValue>(const From&)>;
  using ToKeyPath = std::function<void(To&, std::optional<ToValue>)>;
  // Converts a source value; it may throw.
  using MapBlock = std::function<ToValue(const FromValue&)>;

  struct Init {
    std::shared_ptr<From> from;
    FromKeyPath fromKeyPath;
    std::shared_ptr<To> to;
    ToKeyPath toKeyPath;
    // True passes on only the source's failure; its value is not read.
    bool errorOnly = false;
    std::shared_ptr<Logger> log = globalLogger();
    MapBlock mapBlock = {};
  };

  // Holds source and target weakly; depends on the source, and the target
  // depends on it.
  static std::shared_ptr<OvKeyPathAdaptorOperation> make(Init init) {
    // std::make_shared can't reach the protected constructor. wire runs afterwards because
    // shared_from_this() needs an owning shared_ptr.
    auto adapter = std::shared_ptr<OvKeyPathAdaptorOperation>(new OvKeyPathAdaptorOperation(init));
    adapter->wire(init.from, init.to);
    return adapter;
  }

  // An adapter (errorOnly false, the global logger) added to `queue` when one is given.
  static std::shared_ptr<OvKeyPathAdaptorOperation> adapt(const std::shared_ptr<From>& from, FromKeyPath fromKeyPath,
                                                          const std::shared_ptr<To>& to, ToKeyPath toKeyPath,
                                                          const std::shared_ptr<foundation::OperationQueue>& queue = nullptr,
                                                          MapBlock mapBlock = {}) {
    auto adapter = make({.from = from, .fromKeyPath = std::move(fromKeyPath), .to = to, .toKeyPath = std::move(toKeyPath),
                         .errorOnly = false, .log = globalLogger(), .mapBlock = std::move(mapBlock)});
    // Without a queue the caller has to add the adapter; until it has finished, its dependency
    // holds the target back.
    if (queue) queue->addOperation(adapter);
    return adapter;
  }

  std::optional<foundation::Error> error() const {
    std::lock_guard guard(fieldsLock_);
    return error_;
  }
  void setError(std::optional<foundation::Error> error) {
    std::lock_guard guard(fieldsLock_);
    error_ = std::move(error);
  }
  std::shared_ptr<From> from() const {
    std::lock_guard guard(fieldsLock_);
    return from_.lock();
  }
  void setFrom(const std::shared_ptr<From>& from) {
    std::lock_guard guard(fieldsLock_);
    from_ = from;
  }
  std::shared_ptr<To> to() const {
    std::lock_guard guard(fieldsLock_);
    return to_.lock();
  }
  void setTo(const std::shared_ptr<To>& to) {
    std::lock_guard guard(fieldsLock_);
    to_ = to;
  }
  // Returns a copy, so the block runs without fieldsLock_ held and may call the adapter's
  // accessors.
  MapBlock mapBlock() const {
    std::lock_guard guard(fieldsLock_);
    return mapBlock_;
  }
  void setMapBlock(MapBlock block) {
    std::lock_guard guard(fieldsLock_);
    mapBlock_ = std::move(block);
  }

  // These are const and need no lock to read, unlike the fields behind the accessors.
  const std::shared_ptr<Logger> log;
  const FromKeyPath fromKeyPath;
  const ToKeyPath toKeyPath;
  const bool errorOnly;

  void main() override {
    // Both strong references last for the whole run, so cancel() clearing to_ can't destroy the
    // target while it is in use here.
    auto source = from();
    auto target = to();
    if (!source || !target) {
      setError(foundation::Error(OvAdapterOperationError::operationHandleLost()));
      log->error("stopping adapter operation, handle lost:", *this);
      // If only the source is gone, this still cancels the target, which would otherwise be free
      // to start without its input.
      cancel();
      return;
    }
    // By the dependencies the source is done and the target not yet started; with either one
    // executing, the copy could race with its work.
    if (source->isExecuting() || target->isExecuting()) {
      setError(foundation::Error(OvAdapterOperationError::executionRace()));
      log->error("stopping adapter operation, executing race:", *this);
      cancel();
      return;
    }
    // transfer covers the accessors and the map block, so an exception from those is forwarded to
    // the target too.
    try {
      transfer(*source, *target);
    } catch (...) {
      foundation::Error failure = foundation::Error::current();
      const auto* operationError = failure.as<OvOperationError>();
      if (operationError && operationError->kind() == OvOperationError::Case::lostWeak) {
        log->log("adapter lost reference, forwarding to:", *target);
        target->fail(foundation::Error(OvOperationError::lostWeak()));
      } else if (operationError && operationError->kind() == OvOperationError::Case::cancelled) {
        log->log("op cancelled, forwarding to:", *target);
        // The target is cancelled as well as failed, so a cancelled source stops it and also hands
        // it the reason.
        target->cancel();
        target->fail(foundation::Error(OvOperationError::cancelled()));
      } else {
        log->error("adapter catched error:", failure, "\n  forwarding to:", *target);
        target->fail(failure);
      }
    }
  }

  // Copies the value; throws to fail. A cancelled adapter cancels the target
  // and throws OvAdapterOperationError::cancelled.
  virtual void transfer(From& source, To& target) {
    if (isCancelled()) {
      target.cancel();
      throw OvAdapterOperationError::cancelled();
    }
    // raise() sends the source's error to main's catch. It comes before the errorOnly return, so
    // failures pass on in both modes.
    if (auto stored = source.error()) stored->raise();
    if (errorOnly) return;
    std::optional<FromValue> value = fromKeyPath(source);
    if (!value) {
      // No value from a cancelled source is reported as a cancellation; from any other source it
      // is a missing value.
      if (source.isCancelled()) throw OvAdapterOperationError::cancelled();
      throw OvAdapterOperationError::missingInputValueWithoutError();
    }
    std::optional<ToValue> converted;
    // A map block replaces the type test entirely, and its result is passed on as it is.
    if (auto map = mapBlock()) {
      converted = map(*value);
    } else {
      converted = detail::dynamicCast<ToValue>(*value);
      if (!converted) {
        throw OvAdapterOperationError::inputTypeDoesNotMatchOutputType(detail::dynamicTypeOf(*value),
                                                                       std::type_index(typeid(ToValue)));
      }
    }
    toKeyPath(target, std::move(converted));
  }

  // The target is cancelled first and then dropped, so a second cancel() doesn't reach it again.
  void cancel() override {
    if (auto target = to()) {
      log->log("cancelling adapter operation:", *this, "\n  and target:", *target);
      target->cancel();
      setTo(nullptr);
    } else {
      log->log("cancelling adapter operation:", *this);
    }
    foundation::Operation::cancel();
  }

 protected:
  explicit OvKeyPathAdaptorOperation(const Init& init)
      : log(init.log),
        fromKeyPath(init.fromKeyPath),
        toKeyPath(init.toKeyPath),
        errorOnly(init.errorOnly),
        from_(init.from),
        to_(init.to),
        mapBlock_(init.mapBlock) {}

  void wire(const std::shared_ptr<From>& source, const std::shared_ptr<To>& target) {
    // A null source or target is skipped here; main then finds the handle lost.
    if (source) addDependency(source);
    if (target) target->addDependency(shared_from_this());
  }

 private:
  // Guards the four fields below. It isn't recursive, so don't call an accessor while holding it.
  mutable std::mutex fieldsLock_;
  std::optional<foundation::Error> error_;
  std::weak_ptr<From> from_;
  std::weak_ptr<To> to_;
  MapBlock mapBlock_;
};

// The adapter from a source's `output` to a target's `input`.
template <class From, class To>
class OvOutInAdapterOperation
    : public OvKeyPathAdaptorOperation<From, To, typename From::OutputType, typename To::InputType> {
  using Base = OvKeyPathAdaptorOperation<From, To, typename From::OutputType, typename To::InputType>;

 public:
  static std::shared_ptr<OvOutInAdapterOperation> make(const std::shared_ptr<From>& from, const std::shared_ptr<To>& to,
                                                       bool errorOnly, std::shared_ptr<Logger> log,
                                                       typename Base::MapBlock mapBlock = {}) {
    // The accessors capture nothing, so the adapter gains no strong reference to either operation.
    typename Base::Init init{.from = from,
                             .fromKeyPath = [](const From& source) { return source.output(); },
                             .to = to,
                             .toKeyPath = [](To& target, std::optional<typename To::InputType> value) {
                               target.setInput(std::move(value));
                             },
                             .errorOnly = errorOnly,
                             .log = std::move(log),
                             .mapBlock = std::move(mapBlock)};
    auto adapter = std::shared_ptr<OvOutInAdapterOperation>(new OvOutInAdapterOperation(init));
    adapter->wire(from, to);
    return adapter;
  }

  static std::shared_ptr<OvOutInAdapterOperation> adapt(const std::shared_ptr<From>& from, const std::shared_ptr<To>& to,
                                                        bool errorOnly,
                                                        const std::shared_ptr<foundation::OperationQueue>& queue = nullptr,
                                                        typename Base::MapBlock mapBlock = {}) {
    auto adapter = make(from, to, errorOnly, globalLogger(), std::move(mapBlock));
    if (queue) queue->addOperation(adapter);
    return adapter;
  }

 private:
  explicit OvOutInAdapterOperation(const typename Base::Init& init) : Base(init) {}
};

}  // namespace basalt
