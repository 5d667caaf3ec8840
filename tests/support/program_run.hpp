// The real program (BRIVANE_BINARY) run headless as a user runs it, with
// a home folder of the test's, and its page socket driven as the page does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

extern char** environ;

namespace brivane::test {

// BRIVANE_BINARY, else the program built with the tests.
inline std::filesystem::path program_binary() {
  if (const char* b = std::getenv("BRIVANE_BINARY"); b && *b) return b;
#ifdef BRIVANE_PROGRAM_PATH
  return BRIVANE_PROGRAM_PATH;
#else
  return {};
#endif
}

// The data folder a program started with this home uses.
inline std::filesystem::path data_folder_of(const std::filesystem::path& home) {
  return home / "data" / "fr.brivaneevent.dmx";
}

class ProgramRun {
 public:
  struct Options {
    // Started with SIGTERM, SIGINT and SIGHUP blocked, as a parent may leave
    // them: one sent before the program's first instruction waits for it.
    bool stop_signals_blocked = false;
  };

  // Starts `brivane --no-window` with HOME = home, XDG_DATA_HOME = home/data.
  explicit ProgramRun(const std::filesystem::path& home) : ProgramRun(home, Options{}) {}
  ProgramRun(const std::filesystem::path& home, Options options) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.starts_with("HOME=") || v.starts_with("XDG_DATA_HOME=") || v.starts_with("DISPLAY=") ||
          v.starts_with("WAYLAND_DISPLAY="))
        continue;
      env.push_back(v);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (options.stop_signals_blocked) {
      sigset_t mask;
      sigemptyset(&mask);
      for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&mask, s);
      posix_spawnattr_setsigmask(&attr, &mask);
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    }
    const std::string binary = program_binary().string();
    char no_window[] = "--no-window";
    char* argv[] = {const_cast<char*>(binary.c_str()), no_window, nullptr};
    if (::posix_spawn(&pid_, binary.c_str(), &actions, &attr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ProgramRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }  // once the address is read

  // Reads the standard output until the page's address line; false when
  // the program ends (or says nothing for 20 s) first.
  bool wait_for_address() {
    static const std::regex line(R"(Brivane DMX : http://127\.0\.0\.1:(\d+)/#jeton=([0-9a-f]{32})\n)");
    std::smatch m;
    while (!std::regex_search(stdout_, m, line)) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return false;
      char buf[512];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      stdout_.append(buf, static_cast<std::size_t>(n));
    }
    port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
    token_ = m[2];
    return true;
  }

  // Waits for the program to end; its exit code, or 128 + the signal that killed it.
  int wait_exit() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The same, at most `limit`: -2 (and the program killed) when it goes on.
  int wait_exit_within(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (got < 0) return -1;
      ::usleep(2000);
    }
    ::kill(pid_, SIGKILL);
    wait_exit();
    return -2;
  }
  int stop_with(int signo) {
    ::kill(pid_, signo);
    return wait_exit();
  }

  // Everything it wrote on its standard error (after it ended).
  std::string error_text() {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(err_, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }

  // The page's socket, opened with the key traded for the printed token.
  class Page {
   public:
    Page(std::uint16_t port, const std::string& token) : ws_(io_) {
      namespace http = boost::beast::http;
      const std::string host = "127.0.0.1:" + std::to_string(port);
      const std::string origin = "http://" + host;
      boost::asio::ip::tcp::socket s(io_);
      s.connect({boost::asio::ip::address_v4::loopback(), port});
      http::request<http::string_body> req{http::verb::post, "/__brivane/session", 11};
      req.set(http::field::host, host);
      req.set(http::field::origin, origin);
      req.body() = token;
      req.prepare_payload();
      http::write(s, req);
      boost::beast::flat_buffer b;
      http::response<http::string_body> res;
      http::read(s, b, res);
      const std::string body = res.body();  // {"key":"…"}
      const auto start = body.find(":\"") + 2;
      const std::string key = body.substr(start, body.rfind('"') - start);
      ws_.next_layer().connect({boost::asio::ip::address_v4::loopback(), port});
      ws_.set_option(boost::beast::websocket::stream_base::decorator(
          [origin](boost::beast::websocket::request_type& r) { r.set(http::field::origin, origin); }));
      ws_.handshake(host, "/__brivane/ws");
      send(key);
      ready_ = read() == R"({"ready":true})";
    }
    bool ready() const { return ready_; }
    // Reads give up (and read() gives nothing) after this long without a message.
    void limit_reads(int seconds) {
      timeval limit{seconds, 0};
      ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    void send(const std::string& text) {
      ws_.text(true);
      ws_.write(boost::asio::buffer(text));
    }
    void call(std::uint32_t id, const std::string& cmd, const std::string& args) {
      send(R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"(","args":)" + args + "}");
    }
    // One fragment of a text message: the message ends with the one marked last.
    void send_fragment(const std::string& text, bool last) {
      ws_.text(true);
      ws_.write_some(last, boost::asio::buffer(text));
    }
    // The next message; nothing once the socket has ended.
    std::optional<std::string> read() {
      boost::beast::flat_buffer b;
      boost::beast::error_code ec;
      ws_.read(b, ec);
      if (ec) return std::nullopt;
      return boost::beast::buffers_to_string(b.data());
    }

   private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    bool ready_ = false;
  };
  Page page() const { return Page(port_, token_); }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string stdout_;
  std::uint16_t port_ = 0;
  std::string token_;
};

}  // namespace brivane::test
