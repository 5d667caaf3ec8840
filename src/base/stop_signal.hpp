// A stop flag that a thread waiting on it hears at once, so its waits can be
// one long sleep instead of short polls of the flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brivane {

class StopSignal {
 public:
  bool load() const noexcept { return flag_.load(); }
  void store(bool value) {
    {
      std::lock_guard lock(mutex_);
      flag_.store(value);
    }
    woken_.notify_all();
  }
  // Sleeps for `d`, or until the flag is set; true when it is set.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> d) {
    std::unique_lock lock(mutex_);
    return woken_.wait_for(lock, d, [&] { return flag_.load(); });
  }

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::condition_variable woken_;
};

}  // namespace brivane
