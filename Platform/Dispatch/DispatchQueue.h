#pragma once
// Dispatch queues: the main queue (the main thread's FIFO), global concurrent
// queues over one worker pool, and labelled serial queues that run one block
// at a time, in order, on the queue they target.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <deque>
#include <string>

#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/Dispatch/DispatchWorkItem.h"

namespace dispatch {

// Quality-of-service classes are accepted and recorded; every global queue
// runs on the same pool.
enum class QoSClass { background, utility, default_, userInitiated, userInteractive, unspecified };

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  struct Attributes {
    bool concurrent = false;
  };
  struct Options {
    QoSClass qos = QoSClass::unspecified;
    Attributes attributes{};
    // The queue whose threads run this queue's blocks; the global default
    // queue when none is given. A serial queue may target the main queue.
    std::shared_ptr<DispatchQueue> target{};
  };

  static const std::shared_ptr<DispatchQueue>& main();
  static const std::shared_ptr<DispatchQueue>& global(QoSClass qos = QoSClass::default_);
  // A new queue, serial unless the attributes say concurrent.
  static std::shared_ptr<DispatchQueue> withLabel(std::string label, Options options);
  static std::shared_ptr<DispatchQueue> withLabel(std::string label);

  const std::string& label() const { return label_; }
  bool isMain() const { return kind_ == Kind::main; }
  bool isSerial() const { return kind_ == Kind::main || kind_ == Kind::serial; }
  // The queue whose block the calling thread is running, if any.
  static std::shared_ptr<DispatchQueue> current();

  void async(std::function<void()> block);
  void async(const std::shared_ptr<DispatchWorkItem>& item);
  // Runs the block on the queue and waits for it. Calling it for the serial
  // queue one is running on deadlocks, as it does on every platform.
  void sync(const std::function<void()>& block);
  // A due block joins the queue's FIFO at its deadline.
  void asyncAfter(DispatchTime deadline, std::function<void()> block);
  void asyncAfter(DispatchTime deadline, const std::shared_ptr<DispatchWorkItem>& item);

  // Defined in Basalt/Operations/DispatchQueueExtensions.cpp
  void asyncAfter(std::chrono::milliseconds delay, std::function<void()> block);
  std::function<void()> debounce(DispatchTimeInterval delay, std::function<void()> action);
  template <class T>
  std::function<void(T)> debounce(DispatchTimeInterval delay, std::function<void(T)> action);
  std::function<void()> throttle(double interval, std::function<void()> action);
  template <class T>
  std::function<void(T)> throttle(double interval, std::function<void(T)> action);

  enum class Kind { main, global, serial, concurrent };
  DispatchQueue(Kind kind, std::string label, QoSClass qos, std::shared_ptr<DispatchQueue> target);

 private:
  void enqueue(std::function<void()> block);
  // Enqueues the block at the deadline. Gives what stops the timer before
  // it fires, or none when no timer was needed.
  std::function<void()> startTimer(DispatchTime deadline, std::function<void()> block);
  void drainSerial();

  Kind kind_;
  std::string label_;
  QoSClass qos_;
  std::shared_ptr<DispatchQueue> target_;
  // Serial queues only.
  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  bool draining_ = false;
};

}  // namespace dispatch
