// The "live-changed" notice: {"status": S, "output": O, "tubes": T}, the
// status, output and tube colour versions as they stand, to each page that
// listens for it, each time one moved since that page's last notice: at most one per
// kLiveNoticeGap per page, and always one after the last change, so the
// page never misses the final state. A page that begins listening gets one
// at once. Its own thread sleeps while nothing moves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "host/host.hpp"

namespace brivane::host {

inline constexpr std::chrono::milliseconds kLiveNoticeGap{40};
inline constexpr const char* kLiveEvent = "live-changed";

class LiveNotices {
 public:
  // Takes the hub's listen hook; the hub outlives it.
  explicit LiveNotices(EventHub& events);
  ~LiveNotices();
  LiveNotices(const LiveNotices&) = delete;
  LiveNotices& operator=(const LiveNotices&) = delete;

  // Any thread: the versions now (a HostServices::live).
  void moved(std::uint64_t status, std::uint64_t output, std::uint64_t tubes);

 private:
  using Clock = std::chrono::steady_clock;
  struct Page {
    std::uint64_t status = 0, output = 0, tubes = 0;  // as last sent
    Clock::time_point sent{};
    bool owed = true;  // one is owed whatever the versions: it began listening
  };
  void loop();

  EventHub& events_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool poked_ = false, stop_ = false;
  std::uint64_t status_ = 0, output_ = 0, tubes_ = 0;  // 0: not known yet
  std::map<std::uint64_t, Page> pages_;
  std::thread thread_;
};

}  // namespace brivane::host
