/*
 * Turns version changes into paced JSON events for the listening pages. The listen hook and
 * moved() just record state under mutex_ and wake the worker; loop() picks the pages that are due,
 * then emits outside the lock. Several changes within one gap merge into a single notice carrying
 * the latest values.
 */
#include "host/live_notices.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

namespace brivane::host {

LiveNotices::LiveNotices(EventHub& events) : events_(events) {
  events_.set_on_listen([this](const std::string& event, std::uint64_t page) {
    if (event != kLiveEvent) return;
    {
      std::lock_guard lock(mutex_);
      pages_[page].owed = true;
      poked_ = true;
    }
    woken_.notify_one();
  });
  thread_ = std::thread([this] { loop(); });
}

LiveNotices::~LiveNotices() {
  events_.set_on_listen({});
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  woken_.notify_one();
  thread_.join();
}

void LiveNotices::moved(std::uint64_t status, std::uint64_t output, std::uint64_t tubes) {
  {
    std::lock_guard lock(mutex_);
    // Unchanged versions leave the worker asleep.
    if (status == status_ && output == output_ && tubes == tubes_) return;
    status_ = status;
    output_ = output;
    tubes_ = tubes;
    poked_ = true;
  }
  woken_.notify_one();
}

void LiveNotices::loop() {
  pthread_setname_np(pthread_self(), "live-notices");
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Cleared before the state is read, so a change arriving during the unlocked emit sets it
    // again and the wait below returns at once.
    poked_ = false;
    const std::vector<std::uint64_t> listening = events_.pages_listening(kLiveEvent);
    std::erase_if(pages_, [&](const auto& p) {
      return std::find(listening.begin(), listening.end(), p.first) == listening.end();
    });
    const auto now = Clock::now();
    std::optional<Clock::time_point> due;
    std::vector<std::uint64_t> to;
    // While status_ is 0 nothing is sent, and owed stays set for later.
    if (status_ != 0) {
      for (std::uint64_t page : listening) {
        Page& p = pages_[page];
        if (!p.owed && p.status == status_ && p.output == output_ && p.tubes == tubes_) continue;
        // Sent at 0 ms, changed at 10 and 25: due is 40, and that pass sends the values from 25.
        if (now - p.sent < kLiveNoticeGap) {
          due = std::min(due.value_or(Clock::time_point::max()), p.sent + kLiveNoticeGap);
          continue;
        }
        p = Page{status_, output_, tubes_, now, false};
        to.push_back(page);
      }
    }
    if (!to.empty()) {
      const std::string payload = "{\"status\":" + std::to_string(status_) + ",\"output\":" + std::to_string(output_) +
                                  ",\"tubes\":" + std::to_string(tubes_) + "}";
      // Lets moved() and the listen hook take mutex_ during the emits, which use only locals.
      lock.unlock();
      for (std::uint64_t page : to) events_.emit_to(page, kLiveEvent, payload);
      lock.lock();
    }
    const auto woken = [&] { return poked_ || stop_; };
    if (due)
      woken_.wait_until(lock, *due, woken);
    else
      woken_.wait(lock, woken);
  }
}

}  // namespace brivane::host
