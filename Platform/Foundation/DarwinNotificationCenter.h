#pragma once
// System-wide notifications that carry only a name: signals on the D-Bus
// session bus, one signal per post, subscriptions filtered on the name. The
// posting process receives its own notifications too. Callbacks run on the
// main thread's context (for subscriptions made on a thread without a
// context of its own).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace foundation {

class DarwinNotificationObserver;

class DarwinNotificationCenter {
 public:
  // The centre on the session bus; none when there is no session bus.
  static std::shared_ptr<DarwinNotificationCenter> center();
  ~DarwinNotificationCenter();

  // Returns once the bus will deliver the name's notifications to it.
  std::shared_ptr<DarwinNotificationObserver> addObserver(const std::string& name,
                                                          std::function<void(const std::string& name)> callback);
  void removeObserver(const std::shared_ptr<DarwinNotificationObserver>& observer);
  // Sends the notification before returning.
  void postNotification(const std::string& name);

  explicit DarwinNotificationCenter(GDBusConnection* connection) : connection_(connection) {}

 private:
  GDBusConnection* connection_;
};

class DarwinNotificationObserver {
 public:
  ~DarwinNotificationObserver();

 private:
  friend class DarwinNotificationCenter;
  GDBusConnection* connection_ = nullptr;
  unsigned subscription_ = 0;
};

}  // namespace foundation
