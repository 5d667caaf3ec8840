// The page over HTTP on the loopback interface only: the embedded files, the
// token trade, and one WebSocket per page that carries its calls, their
// replies and the events. Used without a window (and by the browser tests).
// Event-driven on one I/O thread: an idle page costs no wake-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/host.hpp"

namespace brivane::host {

// Fixed, so the page's origin (and its browser storage) is the same every run.
inline constexpr std::uint16_t kDefaultHttpPort = 45080;

// How long a client may take and how much it may leave unread.
struct HttpLimits {
  // A whole request (the wait for it on a kept-alive connection included),
  // and a whole reply: a slow or silent client holds one descriptor this long.
  std::chrono::milliseconds request = std::chrono::seconds(30);
  // The upgrade to a page socket and its key, together.
  std::chrono::milliseconds handshake = std::chrono::seconds(10);
  // A page socket silent for this long is pinged, then dropped if still silent.
  std::chrono::milliseconds idle = std::chrono::seconds(30);
  // One call on a page socket, all its fragments.
  std::chrono::milliseconds message = std::chrono::seconds(30);
  // Replies and events a page has not read before it is dropped.
  std::size_t backlog_bytes = 96u << 20;
  std::size_t backlog_messages = 4096;
  // Connections held at once; at the cap, the oldest one that has not
  // presented the key is closed for a newcomer.
  std::size_t max_connections = 4096;
};

class HttpHost {
 public:
  HttpHost(Host& host, std::string key, HttpLimits limits = {});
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

  // The stop of a run: takes no new connection, lets every call already
  // under way arrive (as long as its bytes keep coming), reach the
  // dispatcher and be answered, then takes no more. Gives back what had to
  // be dropped, one line each. Blocks; the host must be serving.
  std::vector<std::string> finish_calls(DispatchThread& dispatcher);

  // An event message for a page's socket, or every one for page 0 (EventHub's delivery); any thread.
  void push_event(const std::string& message_json, std::uint64_t page = 0);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace brivane::host
