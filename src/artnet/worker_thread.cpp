/*
 * Runs a body on a named thread and hands it a stop flag that the body must check itself; nothing
 * here interrupts it. The handle and the thread share ownership of the flag, so the handle may be
 * destroyed while the body still runs. sleep_until_monotonic checks such a flag between slices, so
 * a paced loop notices request_stop at its next slice.
 */
#include "artnet/worker_thread.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <time.h>

namespace brivane {

std::optional<WorkerThread> WorkerThread::start(const char* name, Body body) {
  WorkerThread w;
  w.stop_ = std::make_shared<std::atomic<bool>>(false);
  try {
    w.thread_ = std::thread([stop = w.stop_, body = std::move(body), name = std::string(name)] {
      ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
      body(*stop);
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return w;
}

WorkerThread& WorkerThread::operator=(WorkerThread&& o) noexcept {
  if (this != &o) {
    // Assigning over a joinable std::thread calls std::terminate, so the old thread is let go
    // first; its stop flag is not set.
    if (thread_.joinable()) thread_.detach();
    stop_ = std::move(o.stop_);
    thread_ = std::move(o.thread_);
  }
  return *this;
}

WorkerThread::~WorkerThread() {
  if (thread_.joinable()) thread_.detach();
}

void WorkerThread::request_stop() {
  if (stop_) stop_->store(true);
}

void WorkerThread::stop_and_join() {
  request_stop();
  if (thread_.joinable()) thread_.join();
}

void sleep_until_monotonic(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop,
                           std::chrono::nanoseconds slice) {
  using namespace std::chrono;
  // steady_clock is CLOCK_MONOTONIC here; sleeping to an absolute instant
  // keeps the pace free of the drift relative sleeps would add.
  while (!stop.load(std::memory_order_relaxed)) {
    auto now = steady_clock::now();
    if (now >= deadline) return;
    auto target = std::min(deadline, now + slice);
    auto ns = duration_cast<nanoseconds>(target.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // Interrupted sleeps simply restart: the target is absolute, so no remaining time has to be
    // worked out.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
}

}  // namespace brivane
