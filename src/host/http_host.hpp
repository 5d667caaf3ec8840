// The page over HTTP on the loopback interface only: the embedded files, the
// command endpoint and the event stream. Used without a window (and by the
// browser tests).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/host.hpp"

namespace httplib {
class Server;
}

namespace brivane::host {

// Fixed, so the page's origin (and its browser storage) is the same every run.
inline constexpr std::uint16_t kDefaultHttpPort = 45080;

class HttpHost {
 public:
  HttpHost(Host& host, std::string key);
  ~HttpHost();
  HttpHost(const HttpHost&) = delete;
  HttpHost& operator=(const HttpHost&) = delete;

  // Binds 127.0.0.1 at the port, or at a free port when that one is taken.
  bool bind(std::uint16_t port);
  std::uint16_t port() const { return port_; }
  // The address to open, with the single-use token that the page trades for the key.
  std::string page_address() const;

  void start();  // serves on a thread of its own
  void stop();

  // An event message for the page's stream (EventHub's delivery).
  void push_event(const std::string& message_json);

 private:
  void install_routes();

  Host& host_;
  const std::string key_;
  std::string token_;
  bool token_used_ = false;
  std::mutex token_mutex_;
  std::unique_ptr<httplib::Server> server_;
  std::uint16_t port_ = 0;
  std::string host_header_, origin_;
  std::thread thread_;

  std::mutex events_mutex_;
  std::condition_variable events_cv_;
  std::deque<std::string> events_;
  std::uint64_t stream_generation_ = 0;
};

}  // namespace brivane::host
