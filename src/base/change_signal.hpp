// A wake-up for one waiting thread: any thread pokes it, and the waiter
// sleeps until then with no timeout, so nothing runs while nothing changes.
#pragma once

#include <condition_variable>
#include <mutex>

namespace brivane {

class ChangeSignal {
 public:
  void poke() {
    {
      std::lock_guard lock(mutex_);
      poked_ = true;
    }
    woken_.notify_one();
  }
  // Until a poke since the last wait, or the end; false at the end.
  bool wait() {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [&] { return poked_ || ended_; });
    poked_ = false;
    return !ended_;
  }
  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool poked_ = false, ended_ = false;
};

}  // namespace brivane
