#include "host/http_host.hpp"

#include <array>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "app/command_names.hpp"
#include "host/command_key.hpp"
#include "host/host_script.hpp"
#include "json/json.hpp"

// Every descriptor of this program must be close-on-exec (the updater
// restarts by exec); the I/O library accepts with plain accept(), so the
// accepted sockets are made so at creation.
extern "C" int accept(int fd, struct sockaddr* addr, socklen_t* len) { return accept4(fd, addr, len, SOCK_CLOEXEC); }

namespace brivane::host {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxTokenBytes = 64;
// Per page: reading stops while this many calls wait for their reply.
constexpr std::size_t kMaxCallsInFlight = 256;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kKeptReadBuffer = 16u << 20;
// Unread body bytes taken and dropped after a refusal, so that the refusal
// reaches the client before the connection ends.
constexpr std::size_t kMaxDrainBytes = 256 * 1024;
constexpr std::string_view kSocketPath = "/__brivane/ws";
constexpr std::string_view kText = "text/plain; charset=utf-8";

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

std::string json_text(std::string_view s) { return json::dump_compact(json::Json(json::to_valid_utf8(s))); }

// Hundreds of connections at once need more than the usual 1,024 descriptors.
// Gives back how many connections may be held so that this many stay free
// for the program's files (a show written while the port is flooded).
std::size_t raise_descriptor_limit(std::size_t cap) {
  constexpr rlim_t kKeptForFiles = 128;
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return cap;
  const rlim_t want = std::min<rlim_t>(r.rlim_max, 16384);
  if (r.rlim_cur < want) {
    r.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) getrlimit(RLIMIT_NOFILE, &r);
  }
  if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur < 2 * kKeptForFiles) return cap;
  return std::min<std::size_t>(cap, r.rlim_cur - kKeptForFiles);
}

// What a connection has under way, for a stop.
struct Activity {
  bool receiving = false;  // a call partly read, or bytes of one still unread
  bool answering = false;  // calls handed over whose reply has not been sent
  bool sending = false;    // replies not yet written out
  Clock::time_point progress{};  // the last byte read or written
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void close() = 0;
  // Has presented the run's key: never closed to make room for another.
  virtual bool keyed() const = 0;
  virtual Activity activity() = 0;
  // Ends a call cut short by a stop; says so in the stop's list.
  virtual void abandon(const std::string& why) = 0;
};

std::string byte_count(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u202f";
    out += digits[i];
  }
  return out + (n < 2 ? " octet" : " octets");
}

// The line a stop says for a call that arrived only in part.
std::string partial_call_text(std::size_t received, const std::string& why) {
  return "un appel reçu en partie (" + byte_count(received) + ") n'a pas été traité : " + why;
}

// The line a stop says for a call that only began past its cap.
std::string late_call_text() {
  return "un appel n'a pas été traité : il a commencé à arriver plus de " + std::to_string(kStopCap.count() / 1000) +
         " s après le début de l'arrêt";
}

class PageSocket;

}  // namespace

// Lives on the I/O thread: every member but ioc is touched only there.
struct HttpHost::Impl : std::enable_shared_from_this<Impl> {
  Impl(Host& h, std::string k, HttpLimits l) : host(h), key(std::move(k)), token(random_token()), limits(l) {}

  net::io_context ioc{1};  // first: destroyed last, with the handlers still held in it
  // The loop runs until stop(), even with nothing to wait for (a stop closes the acceptor).
  net::executor_work_guard<net::io_context::executor_type> keep_running{ioc.get_executor()};
  std::optional<tcp::acceptor> acceptor;
  Host& host;
  const std::string key;
  const std::string token;
  const HttpLimits limits;
  std::size_t max_connections = limits.max_connections;  // within the descriptor limit
  bool token_used = false;
  std::string host_header, origin;
  // Oldest first: the first one without the key makes room when the cap is reached.
  std::list<std::shared_ptr<Connection>> connections;
  std::unordered_map<Connection*, std::list<std::shared_ptr<Connection>>::iterator> where;
  std::unordered_set<PageSocket*> pages;  // sockets that gave the key
  std::uint64_t last_page = 0;  // page sockets are numbered from 1 (EventHub)

  // The stop (HttpHost::finish_calls).
  struct Stop {
    bool stopping = false;
    bool done = false;  // nothing more is handed over
    bool idle_seen = false;
    // Silent at the last look: a second look in a row cuts them.
    std::unordered_set<Connection*> silent;
    Clock::time_point begun{}, last_byte{};
    std::vector<std::string> dropped;
  } stop;

  void accept_next();
  void adopt(std::shared_ptr<Connection> c) {
    Connection* raw = c.get();
    where.emplace(raw, connections.insert(connections.end(), std::move(c)));
  }
  // The caller holds its own reference: the connection outlives the call.
  void forget(Connection* c) {
    auto it = where.find(c);
    if (it == where.end()) return;
    connections.erase(it->second);
    where.erase(it);
  }
  // Closes the oldest connection that has not presented the key; false when every one has.
  bool make_room() {
    for (auto& c : connections) {
      if (c->keyed()) continue;
      auto held = c;
      held->close();
      return true;
    }
    return false;
  }
  void deliver_event(const std::string& message, std::uint64_t page);

  // While a stop is under way, before it ends: calls are still taken.
  bool stop_waiting() const { return stop.stopping && !stop.done; }
  // Past the cap, a call that only begins now is not taken.
  bool past_stop_cap() const { return stop.stopping && Clock::now() - stop.begun >= kStopCap; }
  void note_bytes() {
    if (stop.stopping) stop.last_byte = Clock::now();
  }
  void dropped(std::string what) {
    if (stop_waiting()) stop.dropped.push_back(std::move(what));
  }
  void begin_stop();
  bool stop_check(DispatchThread& dispatcher);
};

namespace {

// One page's socket: its key first, then calls {"id","cmd","args"} in, and
// replies {"id","value"} or {"id","error"}, a bytes reply as a binary
// message (the id in 4 bytes, little-endian, then the bytes), and events
// {"event": message} out.
class PageSocket final : public Connection, public std::enable_shared_from_this<PageSocket> {
 public:
  PageSocket(HttpHost::Impl& impl, beast::tcp_stream&& stream)
      : impl_(impl), page_(++impl.last_page), ws_(std::move(stream)), deadline_(ws_.get_executor()) {}

  std::uint64_t page() const { return page_; }

  void start(http::request<http::empty_body> req) {
    ws_.set_option(websocket::stream_base::timeout{impl_.limits.handshake, impl_.limits.idle, true});
    ws_.read_message_max(kMaxTokenBytes);
    ws_.auto_fragment(false);
    arm(impl_.limits.handshake);
    ws_.async_accept(req, beast::bind_front_handler(&PageSocket::on_accept, shared_from_this()));
  }

  void close() override { finish(); }
  bool keyed() const override { return authed_; }

  Activity activity() override {
    Activity a;
    error_code ec;
    const bool unread = !paused() && beast::get_lowest_layer(ws_).socket().available(ec) > 0;
    a.receiving = !finished_ && authed_ && (in_message_ || unread);
    a.answering = !finished_ && answers_owed_ > 0;
    a.sending = !finished_ && !out_.empty();
    // Bytes waiting for this thread are no silence of the client's.
    a.progress = unread ? Clock::now() : progress_;
    return a;
  }

  void abandon(const std::string& why) override {
    cut_ = why;
    finish();
  }

  void send_event(const std::string& message) { send("{\"event\":" + message + "}", false); }

  void reply(std::uint32_t id, CommandResult r, bool owed) {
    if (in_flight_ > 0) --in_flight_;
    if (owed && answers_owed_ > 0) --answers_owed_;
    switch (r.kind) {
      case CommandResult::Kind::Value:
        // The value goes out as it came, framed but never copied: an
        // output map is hundreds of kilobytes, asked many times a second.
        send("{\"id\":" + std::to_string(id) + ",\"value\":", std::move(r.body), "}", false);
        break;
      case CommandResult::Kind::Error:
        send("{\"error\":" + json_text(r.body) + ",\"id\":" + std::to_string(id) + "}", false);
        break;
      case CommandResult::Kind::Bytes: {
        std::string number(4, '\0');
        for (int i = 0; i < 4; ++i) number[i] = static_cast<char>((id >> (8 * i)) & 0xff);
        send(std::move(number), std::move(r.body), {}, true);
        break;
      }
    }
    read_next(false);  // a reader paused on the in-flight limit goes on
  }

 private:
  void on_accept(error_code ec) {
    if (ec) return finish();
    read_next(false);
  }

  bool paused() const { return !in_message_ && in_flight_ >= kMaxCallsInFlight; }

  void read_next(bool mid_message) {
    if (reading_ || finished_) return;
    if (!mid_message && in_flight_ >= kMaxCallsInFlight) return;
    reading_ = true;
    ws_.async_read_some(in_, kReadChunk, beast::bind_front_handler(&PageSocket::on_read, shared_from_this()));
  }

  void on_read(error_code ec, std::size_t n) {
    reading_ = false;
    progress_ = Clock::now();
    if (n > 0) impl_.note_bytes();
    if (ec) {
      if (ec != websocket::error::closed && ec != net::error::eof && ec != net::error::connection_reset)
        cut_ = "la lecture a échoué (" + ec.message() + ")";
      return finish();
    }
    if (authed_ && !in_message_ && impl_.past_stop_cap()) {
      impl_.dropped(late_call_text());
      return finish();
    }
    if (ws_.got_binary()) return refuse(websocket::close_code::bad_payload, "Messages binaires refusés");
    if (!ws_.is_message_done()) {
      if (!in_message_ && authed_) arm(impl_.limits.message);
      in_message_ = true;
      return read_next(true);
    }
    in_message_ = false;
    const std::string_view text(static_cast<const char*>(in_.data().data()), in_.size());
    if (!authed_) {
      on_key(text);
    } else {
      deadline_.cancel();
      on_call(text);
    }
    in_.consume(in_.size());
    // Kept for the next call (shows come again and again), unless a rare huge one left it large.
    if (in_.capacity() > kKeptReadBuffer) in_.shrink_to_fit();
    read_next(false);
  }

  void on_key(std::string_view text) {
    if (!same_secret(text, impl_.key)) return refuse(websocket::close_code::policy_error, "Clé refusée");
    authed_ = true;
    deadline_.cancel();
    ws_.read_message_max(kMaxCallBytes);
    impl_.pages.insert(this);
    send("{\"ready\":true}", false);
  }

  void on_call(std::string_view text) {
    if (impl_.stop.done) return;  // the stop is over: nothing more is handled
    std::string err;
    auto call = read_call(text, &err);
    if (!call) return send("{\"error\":" + json_text("Appel illisible : " + err) + ",\"id\":null}", false);
    const json::Json* id = nullptr;
    if (const auto& it = call->id; it && it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xffffffffu)
      id = &*it;
    if (!id) return send("{\"error\":" + json_text("Appel illisible : numéro d'appel attendu") + ",\"id\":null}", false);
    const auto number = static_cast<std::uint32_t>(id->get<std::uint64_t>());
    const auto& cmd = call->cmd;
    if (!cmd || !cmd->is_string()) return reply(number, CommandResult::error("Appel illisible"), false);
    std::string name = cmd->get<std::string>();
    CallArgs args = std::move(call->args);
    ++in_flight_;
    // A stop waits for every reply but those of the long commands' own tasks.
    const bool owed = !is_background_command(name);
    if (owed) ++answers_owed_;
    std::weak_ptr<PageSocket> weak = shared_from_this();
    auto impl = impl_.shared_from_this();
    impl_.host.call(CallSite{.page = page_}, std::move(name), std::move(args), [impl, weak, number, owed](CommandResult r) {
      net::post(impl->ioc, [weak, number, owed, r = std::move(r)]() mutable {
        if (auto self = weak.lock()) self->reply(number, std::move(r), owed);
      });
    });
  }

  void send(std::string message, bool binary) { send(std::move(message), {}, {}, binary); }

  // One message made of three parts, sent one after the other.
  void send(std::string head, std::string body, std::string tail, bool binary) {
    if (finished_) return;
    const std::size_t size = head.size() + body.size() + tail.size();
    if (out_.size() >= impl_.limits.backlog_messages || out_bytes_ + size > impl_.limits.backlog_bytes)
      return finish();  // a page that does not read what it is sent
    out_bytes_ += size;
    out_.push_back({{std::move(head), std::move(body), std::move(tail)}, binary});
    if (!writing_) write_next();
  }

  void write_next() {
    writing_ = true;
    progress_ = Clock::now();
    const Out& next = out_.front();
    ws_.text(!next.binary);
    const std::array<net::const_buffer, 3> parts{net::buffer(next.parts[0]), net::buffer(next.parts[1]),
                                                 net::buffer(next.parts[2])};
    ws_.async_write(parts, beast::bind_front_handler(&PageSocket::on_write, shared_from_this()));
  }

  void on_write(error_code ec, std::size_t) {
    writing_ = false;
    progress_ = Clock::now();
    if (ec) return finish();
    const Out& sent = out_.front();
    out_bytes_ -= sent.parts[0].size() + sent.parts[1].size() + sent.parts[2].size();
    out_.pop_front();
    if (!out_.empty()) write_next();
  }

  void refuse(websocket::close_code code, const char* reason) {
    if (finished_ || closing_) return;
    closing_ = true;
    impl_.pages.erase(this);
    if (writing_) return finish();
    arm(impl_.limits.handshake);
    ws_.async_close(websocket::close_reason(code, reason),
                    [self = shared_from_this()](error_code) { self->finish(); });
  }

  // Ends the connection when the deadline passes first.
  void arm(std::chrono::milliseconds after) {
    deadline_.expires_after(after);
    deadline_.async_wait([weak = weak_from_this(), after](error_code ec) {
      if (ec) return;
      if (auto self = weak.lock()) {
        self->cut_ = "il arrivait depuis plus de " + std::to_string(after.count() / 1000) + " s";
        self->finish();
      }
    });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (authed_ && in_message_)
      impl_.dropped(partial_call_text(in_.size(), cut_.empty() ? "la connexion a pris fin avant sa fin" : cut_));
    deadline_.cancel();
    impl_.pages.erase(this);
    impl_.host.page_closed(page_);
    beast::get_lowest_layer(ws_).close();
    impl_.forget(this);
  }

  struct Out {
    std::array<std::string, 3> parts;
    bool binary;
  };
  HttpHost::Impl& impl_;
  const std::uint64_t page_;
  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer deadline_;
  beast::flat_buffer in_;
  std::deque<Out> out_;
  std::size_t out_bytes_ = 0;
  std::size_t in_flight_ = 0;
  std::size_t answers_owed_ = 0;
  Clock::time_point progress_ = Clock::now();
  std::string cut_;  // why the connection ends mid-call, when it does
  bool reading_ = false, writing_ = false, in_message_ = false;
  bool authed_ = false, closing_ = false, finished_ = false;
};

// One HTTP connection: the page's files, the token trade, one-off calls, or
// the upgrade to a page socket.
class HttpSession final : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(HttpHost::Impl& impl, tcp::socket socket) : impl_(impl), stream_(std::move(socket)) {}

  void start() { read_request(); }
  void close() override { finish(); }
  bool keyed() const override { return keyed_; }

  Activity activity() override {
    Activity a;
    if (finished_) return a;
    error_code ec;
    const std::size_t unread = stream_.socket().available(ec);
    const std::size_t body = body_ ? body_->get().body().size() : 0;
    // No progress count from the library's reads: what has come so far stands for it.
    const std::size_t seen = unread + buffer_.size() + body;
    if (seen != seen_ || unread > 0) {
      seen_ = seen;
      progress_ = Clock::now();
    }
    a.receiving = phase_ == Phase::Body || (phase_ == Phase::Header && seen > 0);
    a.answering = phase_ == Phase::Answer;
    a.sending = phase_ == Phase::Reply;
    a.progress = progress_;
    return a;
  }

  void abandon(const std::string& why) override {
    cut_ = why;
    if (phase_ == Phase::Header)
      impl_.dropped("une requête reçue en partie (" + byte_count(seen_) + ") n'a pas été lue : " + why);
    finish();
  }

 private:
  using Handler = void (HttpSession::*)();

  void read_request() {
    header_.emplace();
    header_->header_limit(kMaxHeaderBytes);
    header_->body_limit(boost::none);  // each route sets its own, once it knows the route
    body_.reset();
    phase_ = Phase::Header;
    stream_.expires_after(impl_.limits.request);
    http::async_read_header(stream_, buffer_, *header_,
                            beast::bind_front_handler(&HttpSession::on_header, shared_from_this()));
  }

  bool own_origin(const http::request<http::empty_body>& req) const {
    auto it = req.find(http::field::origin);
    return it != req.end() && it->value() == impl_.origin;
  }

  void on_header(error_code ec, std::size_t) {
    impl_.note_bytes();
    if (ec) return finish();
    phase_ = Phase::Other;
    auto& req = header_->get();
    keep_alive_ = req.keep_alive();
    const bool has_body = header_->chunked() || header_->content_length().value_or(0) > 0;
    // No DNS rebinding: the request must name our own address and port.
    if (req[http::field::host] != impl_.host_header) return respond(421, "Hôte refusé", kText, !has_body);
    const std::string_view target = req.target();
    const std::string_view path = target.substr(0, target.find('?'));

    if (websocket::is_upgrade(req)) {
      if (path != kSocketPath) return respond(404, "Introuvable", kText, false);
      if (!own_origin(req)) return respond(403, "Origine refusée", kText, false);
      stream_.expires_never();
      auto socket = std::make_shared<PageSocket>(impl_, std::move(stream_));
      impl_.adopt(socket);
      socket->start(header_->release());
      moved_ = true;
      finished_ = true;
      impl_.forget(this);
      return;
    }
    if (req.method() == http::verb::get || req.method() == http::verb::head) {
      if (has_body) return respond(400, "Requête refusée", kText, false);
      return serve_file(path, req.method() == http::verb::head);
    }
    if (req.method() != http::verb::post) return respond(405, "Méthode refusée", kText, !has_body);
    // Sessions and calls only from our own page.
    if (!own_origin(req)) return respond(403, "Origine refusée", kText, !has_body);
    if (path == "/__brivane/session") return read_body(kMaxTokenBytes, &HttpSession::on_token);
    if (path == "/__brivane/invoke") {
      // The key comes before the body: without it nothing is read nor parsed.
      if (!same_secret(req["X-Brivane-Key"], impl_.key)) return respond(403, "Clé refusée", kText, !has_body);
      keyed_ = true;
      if (impl_.past_stop_cap()) {
        impl_.dropped(late_call_text());
        return respond(503, "Arrêt en cours", kText, false);
      }
      return read_body(kMaxCallBytes, &HttpSession::on_call);
    }
    respond(404, "Introuvable", kText, !has_body);
  }

  void serve_file(std::string_view path, bool head) {
    const std::string name = path == "/" ? "/index.html" : std::string(path);
    auto bytes = impl_.host.context().assets.get(name);
    if (!bytes) return respond(404, "Introuvable", kText, true);
    const bool index = name == "/index.html";
    if (index) *bytes = inject_host_script(*bytes, host_script_http());
    respond(200, std::move(*bytes), context::mime_type_for(name), true, index ? "no-store" : "no-cache", head);
  }

  void read_body(std::size_t limit, Handler next) {
    if (header_->content_length().value_or(0) > limit) return respond(413, "Appel trop grand", kText, false);
    const bool expects_continue = header_->get()[http::field::expect] == "100-continue";
    body_.emplace(std::move(*header_));
    body_->body_limit(limit);
    auto read = [self = shared_from_this(), next] {
      self->phase_ = Phase::Body;
      http::async_read(self->stream_, self->buffer_, *self->body_, [self, next](error_code ec, std::size_t) {
        self->impl_.note_bytes();
        self->phase_ = Phase::Other;
        if (ec == http::error::body_limit) return self->respond(413, "Appel trop grand", kText, false);
        if (ec) {
          if (ec == beast::error::timeout) self->cut_ = "il arrivait depuis trop longtemps";
          self->phase_ = Phase::Body;  // cut short: said as such
          return self->finish();
        }
        ((*self).*next)();
      });
    };
    if (!expects_continue) return read();
    auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    http::async_write(stream_, *go_on, [self = shared_from_this(), go_on, read](error_code ec, std::size_t) {
      if (ec) return self->finish();
      read();
    });
  }

  void on_token() {
    const std::string& body = body_->get().body();
    if (!same_secret(body, impl_.token)) return respond(403, "Jeton refusé", kText, true);
    // The printed address opened again (a closed tab, another browser): the
    // page says so. Only a holder of the token learns it, and never the key.
    if (impl_.token_used) return respond(410, "Adresse déjà utilisée", kText, true);
    impl_.token_used = true;
    respond(200, json::dump_compact(json::Json{{"key", impl_.key}}), "application/json", true);
  }

  void on_call() {
    if (impl_.stop.done) return finish();  // the stop is over: nothing more is handled
    std::string err;
    std::string body = std::move(body_->get().body());
    body_->get().body() = std::string();
    auto call = read_call(body, &err, &body);
    if (!call) return respond(400, "Appel illisible : " + err, kText, true);
    if (!call->cmd || !call->cmd->is_string()) return respond(400, "Appel illisible", kText, true);
    std::string name = call->cmd->get<std::string>();
    CallArgs args = std::move(call->args);
    stream_.expires_never();  // a long command is not a slow client
    // A stop waits for the answer, but not for those of the long commands' own tasks.
    phase_ = is_background_command(name) ? Phase::Other : Phase::Answer;
    std::weak_ptr<HttpSession> weak = shared_from_this();
    auto impl = impl_.shared_from_this();
    impl_.host.call(CallSite{}, std::move(name), std::move(args), [impl, weak](CommandResult r) {
      net::post(impl->ioc, [weak, r = std::move(r)]() mutable {
        if (auto self = weak.lock()) self->answer(std::move(r));
      });
    });
  }

  void answer(CommandResult r) {
    switch (r.kind) {
      case CommandResult::Kind::Value:
        return respond(200, std::move(r.body), "application/json", true);
      case CommandResult::Kind::Bytes:
        return respond(200, std::move(r.body), "application/octet-stream", true);
      case CommandResult::Kind::Error:
        return respond(422, std::move(r.body), kText, true);
    }
  }

  // keep: the request was read whole, so the connection may serve another.
  void respond(unsigned status, std::string body, std::string_view type, bool keep,
               std::string_view cache = "no-store", bool head = false) {
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
    res->set(http::field::content_type, type);
    res->set(http::field::cache_control, cache);
    res->keep_alive(keep && keep_alive_);
    phase_ = Phase::Reply;
    progress_ = Clock::now();
    if (head) {
      res->content_length(body.size());
    } else {
      res->body() = std::move(body);
      res->prepare_payload();
    }
    stream_.expires_after(impl_.limits.request);
    http::async_write(stream_, *res, [self = shared_from_this(), res, keep](error_code ec, std::size_t) {
      self->phase_ = Phase::Other;
      self->progress_ = Clock::now();
      if (ec) return self->finish();
      if (res->keep_alive()) return self->read_request();
      self->end(keep);
    });
  }

  // After a refusal whose body was left unread, that body is taken (up to a
  // bound) and dropped, so that closing does not reset the refusal away.
  void end(bool body_read) {
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (body_read) return finish();
    drain_ = std::make_shared<std::array<char, 4096>>();
    drained_ = 0;
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(*drain_), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kMaxDrainBytes) return self->finish();
      self->drain();
    });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (keyed_ && phase_ == Phase::Body)
      impl_.dropped(partial_call_text(body_ ? body_->get().body().size() : 0,
                                      cut_.empty() ? "la connexion a pris fin avant sa fin" : cut_));
    if (!moved_) stream_.close();
    impl_.forget(this);
  }

  // Where the connection stands, for a stop.
  enum class Phase { Header, Body, Answer, Reply, Other };

  HttpHost::Impl& impl_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> body_;
  std::shared_ptr<std::array<char, 4096>> drain_;
  std::size_t drained_ = 0;
  bool keep_alive_ = false;
  bool moved_ = false, finished_ = false;
  bool keyed_ = false;  // sent the run's key with a call
  Phase phase_ = Phase::Other;
  std::size_t seen_ = 0;
  Clock::time_point progress_ = Clock::now();
  std::string cut_;
};

}  // namespace

void HttpHost::Impl::accept_next() {
  if (stop.stopping) return;
  acceptor->async_accept([this](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || stop.stopping) return;
    if (ec) {
      // Out of descriptors: one held by a connection without the key makes
      // room; when there is none, wait for some to close instead of spinning.
      if ((ec == net::error::no_descriptors || ec.value() == ENFILE) && make_room()) return accept_next();
      auto pause = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(100));
      pause->async_wait([this, pause](error_code) { accept_next(); });
      return;
    }
    if (connections.size() >= max_connections && !make_room()) {
      socket.close(ec);
    } else {
      socket.set_option(tcp::no_delay(true), ec);  // replies go out at once, never held for an ACK
      auto session = std::make_shared<HttpSession>(*this, std::move(socket));
      adopt(session);
      session->start();
    }
    accept_next();
  });
}

void HttpHost::Impl::begin_stop() {
  stop.stopping = true;
  stop.begun = stop.last_byte = Clock::now();
  error_code ec;
  if (acceptor) acceptor->close(ec);  // no new connection
}

// One look at every connection, on the I/O thread. The stop ends at the
// second look in a row that finds nothing under way: a read that the
// library completed from its own buffer comes before it.
bool HttpHost::Impl::stop_check(DispatchThread& dispatcher) {
  const auto now = Clock::now();
  bool busy = !dispatcher.idle();
  std::vector<std::shared_ptr<Connection>> all(connections.begin(), connections.end());
  for (auto& c : all) {
    const Activity a = c->activity();
    const bool stalled = now - a.progress >= kStopStall;
    if (a.receiving && stalled && stop.silent.contains(c.get())) {
      stop.silent.erase(c.get());
      c->abandon("plus rien n'arrivait depuis " + std::to_string(kStopStall.count() / 1000) + " s");
      continue;
    }
    if (a.receiving && stalled) stop.silent.insert(c.get());
    else stop.silent.erase(c.get());
    // A reply the page does not read holds the stop only so long.
    if (a.receiving || a.answering || (a.sending && !stalled)) busy = true;
  }
  const bool quiet = now - std::max(stop.begun, stop.last_byte) >= kStopQuiet || now - stop.begun >= kStopLimit;
  if (busy || !quiet) {
    stop.idle_seen = false;
    return false;
  }
  if (!stop.idle_seen) {
    stop.idle_seen = true;
    return false;
  }
  stop.done = true;
  return true;
}

void HttpHost::Impl::deliver_event(const std::string& message, std::uint64_t page) {
  // An event with no page open is for no one. Sending may drop a page that does not read: go over a copy.
  std::vector<std::weak_ptr<PageSocket>> to;
  for (PageSocket* p : pages)
    if (page == 0 || p->page() == page) to.push_back(p->weak_from_this());
  for (auto& w : to)
    if (auto p = w.lock()) p->send_event(message);
}

HttpHost::HttpHost(Host& host, std::string key, HttpLimits limits)
    : impl_(std::make_shared<Impl>(host, std::move(key), limits)) {}

HttpHost::~HttpHost() { stop(); }

bool HttpHost::bind(std::uint16_t port) {
  impl_->max_connections = raise_descriptor_limit(impl_->limits.max_connections);
  auto try_bind = [this](std::uint16_t p) {
    error_code ec;
    tcp::acceptor a(impl_->ioc);
    a.open(tcp::v4(), ec);
    if (ec) return false;
    ::fcntl(a.native_handle(), F_SETFD, FD_CLOEXEC);
    a.set_option(net::socket_base::reuse_address(true), ec);
    a.bind(tcp::endpoint(net::ip::address_v4::loopback(), p), ec);
    if (ec) return false;
    a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return false;
    impl_->acceptor.emplace(std::move(a));
    return true;
  };
  if (!(port != 0 && try_bind(port)) && !try_bind(0)) return false;
  port_ = impl_->acceptor->local_endpoint().port();
  impl_->host_header = "127.0.0.1:" + std::to_string(port_);
  impl_->origin = "http://" + impl_->host_header;
  return true;
}

std::string HttpHost::page_address() const { return impl_->origin + "/#jeton=" + impl_->token; }

void HttpHost::start() {
  thread_ = std::thread([impl = impl_] {
    pthread_setname_np(pthread_self(), "http-host");
    impl->accept_next();
    while (true) {
      try {
        impl->ioc.run();
        return;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Brivane DMX : hôte HTTP : %s\n", e.what());
      }
    }
  });
}

void HttpHost::stop() {
  impl_->ioc.stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> HttpHost::finish_calls(DispatchThread& dispatcher) {
  auto impl = impl_;
  net::post(impl->ioc, [impl] { impl->begin_stop(); });
  while (true) {
    std::promise<bool> checked;
    auto done = checked.get_future();
    net::post(impl->ioc, [impl, &dispatcher, &checked] { checked.set_value(impl->stop_check(dispatcher)); });
    if (done.get()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read on the I/O thread: nothing is added once the stop is done.
  std::promise<std::vector<std::string>> list;
  auto dropped = list.get_future();
  net::post(impl->ioc, [impl, &list] { list.set_value(impl->stop.dropped); });
  return dropped.get();
}

void HttpHost::push_event(const std::string& message_json, std::uint64_t page) {
  net::post(impl_->ioc, [impl = impl_.get(), message_json, page] { impl->deliver_event(message_json, page); });
}

}  // namespace brivane::host
