#include "host/http_host.hpp"

#include <array>
#include <charconv>
#include <future>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <httplib.h>

#include "host/command_key.hpp"
#include "host/host_script.hpp"
#include "json/json.hpp"

// The HTTP library accepts connections with plain accept(); every descriptor
// of this program must be close-on-exec (the updater restarts by exec), so
// the accepted sockets are made so at creation.
extern "C" int accept(int fd, struct sockaddr* addr, socklen_t* len) { return accept4(fd, addr, len, SOCK_CLOEXEC); }

namespace brivane::host {

namespace {

constexpr std::size_t kMaxEventBacklog = 256;
constexpr auto kKeepAlive = std::chrono::seconds(15);

std::string random_token() {
  std::array<unsigned char, 16> raw{};
  std::size_t got = 0;
  while (got < raw.size()) {
    ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("source aléatoire indisponible");
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

void refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

HttpHost::HttpHost(Host& host, std::string key)
    : host_(host), key_(std::move(key)), token_(random_token()), server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(24); };
  server_->set_keep_alive_max_count(100000);
  server_->set_payload_max_length(kMaxCallBytes);
  server_->set_socket_options([](socket_t fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  install_routes();
}

HttpHost::~HttpHost() { stop(); }

bool HttpHost::bind(std::uint16_t port) {
  if (port != 0 && server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  } else {
    const int p = server_->bind_to_any_port("127.0.0.1");
    if (p <= 0) return false;
    port_ = static_cast<std::uint16_t>(p);
  }
  host_header_ = "127.0.0.1:" + std::to_string(port_);
  origin_ = "http://" + host_header_;
  return true;
}

std::string HttpHost::page_address() const { return origin_ + "/#jeton=" + token_; }

void HttpHost::start() {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "http-host");
    server_->listen_after_bind();
  });
}

void HttpHost::stop() {
  if (server_) server_->stop();
  {
    std::lock_guard lock(events_mutex_);
    ++stream_generation_;
  }
  events_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HttpHost::push_event(const std::string& message_json) {
  {
    std::lock_guard lock(events_mutex_);
    if (events_.size() >= kMaxEventBacklog) events_.pop_front();
    events_.push_back(message_json);
  }
  events_cv_.notify_all();
}

void HttpHost::install_routes() {
  // No DNS rebinding: the request must name our own address and port.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Host") != host_header_) {
      refuse(res, 421, "Hôte refusé");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST") {
      // Commands, session and events only from our own page.
      if (!req.has_header("Origin") || req.get_header_value("Origin") != origin_) {
        refuse(res, 403, "Origine refusée");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.path == "/" ? "/index.html" : req.path;
    auto bytes = host_.context().assets.get(path);
    if (!bytes) {
      refuse(res, 404, "Introuvable");
      return;
    }
    if (path == "/index.html") {
      *bytes = inject_host_script(*bytes, host_script_http());
      res.set_header("Cache-Control", "no-store");
    } else {
      res.set_header("Cache-Control", "no-cache");
    }
    res.set_content(std::move(*bytes), std::string(context::mime_type_for(path)).c_str());
  });

  server_->Post("/__brivane/session", [this](const httplib::Request& req, httplib::Response& res) {
    bool ok = false;
    {
      std::lock_guard lock(token_mutex_);
      if (!token_used_ && same_secret(req.body, token_)) {
        token_used_ = true;
        ok = true;
      }
    }
    if (!ok) {
      refuse(res, 403, "Jeton refusé");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(json::dump_compact(json::Json{{"key", key_}}), "application/json");
  });

  // The key is in the body, never in a header: the HTTP library rewrites
  // percent signs in header values, and Z85 has them.
  server_->Post("/__brivane/invoke", [this](const httplib::Request& req, httplib::Response& res) {
    std::string err;
    auto body = json::parse(req.body, &err, {kMaxCallDepth, kMaxCallBytes});
    const json::Json* key = nullptr;
    if (body && body->is_object())
      if (auto it = body->find("key"); it != body->end() && it->is_string()) key = &*it;
    if (!key || !same_secret(key->get_ref<const std::string&>(), key_)) {
      refuse(res, 403, "Clé refusée");
      return;
    }
    std::optional<std::uint64_t> seq;
    const std::string seq_text = req.get_header_value("X-Brivane-Seq");
    if (!seq_text.empty()) {
      std::uint64_t v = 0;
      auto [p, ec] = std::from_chars(seq_text.data(), seq_text.data() + seq_text.size(), v);
      if (ec != std::errc{} || p != seq_text.data() + seq_text.size()) {
        refuse(res, 400, "Numéro d'appel invalide");
        return;
      }
      seq = v;
    }
    if (!body->contains("cmd") || !(*body)["cmd"].is_string()) {
      refuse(res, 400, "Appel illisible");
      return;
    }
    std::string name = (*body)["cmd"].get<std::string>();
    std::string args = "{}";
    if (auto it = body->find("args"); it != body->end()) args = json::dump_compact(*it);

    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    host_.call(CallSite{}, std::move(name), std::move(args), seq,
               [promise](CommandResult r) { promise->set_value(std::move(r)); });
    CommandResult result = future.get();
    res.set_header("Cache-Control", "no-store");
    switch (result.kind) {
      case CommandResult::Kind::Value:
        res.set_content(std::move(result.body), "application/json");
        break;
      case CommandResult::Kind::Bytes:
        res.set_content(std::move(result.body), "application/octet-stream");
        break;
      case CommandResult::Kind::Error:
        res.status = 422;
        res.set_content(std::move(result.body), "text/plain; charset=utf-8");
        break;
    }
  });

  server_->Post("/__brivane/events", [this](const httplib::Request& req, httplib::Response& res) {
    if (!same_secret(req.body, key_)) {
      refuse(res, 403, "Clé refusée");
      return;
    }
    std::uint64_t generation;
    {
      std::lock_guard lock(events_mutex_);
      generation = ++stream_generation_;  // a new stream replaces the old one
    }
    events_cv_.notify_all();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider("text/event-stream", [this, generation](size_t, httplib::DataSink& sink) {
      std::unique_lock lock(events_mutex_);
      events_cv_.wait_for(lock, kKeepAlive,
                          [&] { return !events_.empty() || stream_generation_ != generation; });
      if (stream_generation_ != generation) {
        lock.unlock();
        sink.done();
        return true;
      }
      std::string out;
      if (events_.empty()) {
        out = ": \n\n";
      } else {
        while (!events_.empty()) {
          out += "data: " + events_.front() + "\n\n";
          events_.pop_front();
        }
      }
      lock.unlock();
      return sink.write(out.data(), out.size());
    });
  });
}

}  // namespace brivane::host
