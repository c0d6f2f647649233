#pragma once
// Work handed out ready and started later by whoever receives it: an
// operation (resuming starts it), a URL-session data task (resuming resumes
// it) or nothing at all (EmptyResumable).

#include <memory>
#include <utility>

namespace basalt {

struct EmptyResumable {
  void resume() {}
};

class OvResumable {
 public:
  OvResumable(EmptyResumable) {}
  template <class T>
    requires requires(T& t) { t.resume(); }
  OvResumable(std::shared_ptr<T> target) : target_(target), resume_([](void* t) { static_cast<T*>(t)->resume(); }) {}

  void resume() {
    if (target_) resume_(target_.get());
  }
  bool isEmpty() const { return target_ == nullptr; }

 private:
  std::shared_ptr<void> target_;
  void (*resume_)(void*) = nullptr;
};

}  // namespace basalt
