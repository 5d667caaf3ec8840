// A named background thread with a stop flag. The program never stops its
// output threads; tests do, and join them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <pthread.h>
#include <thread>

namespace brivane {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

class WorkerThread {
 public:
  using Body = std::function<void(const std::atomic<bool>& stop)>;

  // Starts `body` on a thread named `name` (at most 15 bytes); nothing when
  // the system refuses the thread.
  static std::optional<WorkerThread> start(const char* name, Body body);

  WorkerThread() = default;
  WorkerThread(WorkerThread&&) noexcept = default;
  WorkerThread& operator=(WorkerThread&& o) noexcept;
  // A thread still running is left to run (detached): the program never
  // joins its background threads.
  ~WorkerThread();

  void request_stop();
  void stop_and_join();
  bool running() const { return thread_.joinable(); }
  pthread_t native_handle() { return thread_.native_handle(); }
  const StopFlag& stop_flag() const { return stop_; }

 private:
  StopFlag stop_;
  std::thread thread_;
};

// Sleeps until `deadline` on the monotonic clock, in steps of at most
// `slice`, returning early when `stop` is set. Never returns before the
// deadline unless stopped.
void sleep_until_monotonic(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop,
                           std::chrono::nanoseconds slice = std::chrono::milliseconds(100));

}  // namespace brivane
