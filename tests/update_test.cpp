// The updater against a real HTTPS server on loopback (openssl s_server with a
// certificate from an authority made here) and packages signed by Debian's
// minisign with keys made here.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "context/updater_settings.hpp"
#include "json/json.hpp"
#include "updater/update_commands.hpp"
#include "updater/update_program.hpp"
#include "updater/update_release.hpp"
#include "updater/update_signature.hpp"
#include "base/atomic_file.hpp"

namespace brivane {
namespace {

namespace fs = std::filesystem;

// ---------- versions, dates, settings ----------

TEST(UpdateVersion, ComparesByPrecedence) {
  // `expected` is the sign of comparing `a` with `b`. The loop also compares them the other way
  // round against the negated value, so a row is written in one direction and still covers both.
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Fields compare as numbers, so 0.10.0 is above 0.9.9. A pre-release ranks below its release, a
  // longer identifier list above its prefix, a numeric identifier below a textual one, and beta.2
  // below beta.11. Build metadata does not count. 18446744073709551615 is the greatest 64-bit
  // unsigned value and must still be read.
  const Case cases[] = {
      {"0.2.0", "0.2.0", 0},           {"0.2.1", "0.2.0", 1},
      {"0.10.0", "0.9.9", 1},          {"1.0.0", "0.99.99", 1},
      {"0.3.0-beta.1", "0.2.0", 1},    {"0.2.0-rc.1", "0.2.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"0.2.0+build.7", "0.2.0", 0},   {"18446744073709551615.0.0", "1.0.0", 1},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    // Both results are dereferenced on the next line, so a failed parse has to end the test here.
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(*b, *a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(UpdateVersion, RefusesWhatIsNotASemanticVersion) {
  // Among these are a missing and a surplus field, a leading "v", leading zeros, empty identifiers
  // and a leading space. The last one is one more than a 64-bit unsigned integer can hold: it has
  // to be refused, not wrapped round to 0.0.0.
  for (const char* bad : {"", "0.2", "0.2.0.1", "v0.2.0", "01.2.0", "0.2.0-", "0.2.0-rc..1",
                          "0.2.0-01", "0.2.0+", "0.2.x", " 0.2.0", "18446744073709551616.0.0"})
    EXPECT_FALSE(parse_version(bad)) << "« " << bad << " »";
}

TEST(UpdateDate, TextFormOfPublicationDates) {
  struct Case {
    const char* rfc3339;
    const char* text;
  };
  // The text form drops the leading zero of the hour (09 becomes 9) but not of the minutes, trims
  // the fraction to at least one digit, and writes the offset with seconds. Digits past the ninth
  // are cut, so .5000000001 becomes .5. Lower-case "t" and "z" and a space as separator are
  // accepted on input.
  const Case cases[] = {
      {"2025-03-14T09:05:07+01:00", "2025-03-14 9:05:07.0 +01:00:00"},
      {"2025-03-14T09:05:07.25+01:00", "2025-03-14 9:05:07.25 +01:00:00"},
      {"2025-03-14T23:59:59.123456789Z", "2025-03-14 23:59:59.123456789 +00:00:00"},
      {"2025-03-14t00:00:00.5000000001-05:30", "2025-03-14 0:00:00.5 -05:30:00"},
      {"2024-02-29 12:00:00z", "2024-02-29 12:00:00.0 +00:00:00"},
      {"0999-12-31T10:10:10.000+00:00", "0999-12-31 10:10:10.0 +00:00:00"},
  };
  for (const auto& c : cases) {
    auto d = parse_rfc3339(c.rfc3339);
    ASSERT_TRUE(d) << c.rfc3339;
    EXPECT_EQ(publish_date_text(*d), c.text) << c.rfc3339;
  }
  // These are well-shaped dates that do not exist (29 February of a common year, 31 April, hour
  // 24) and texts whose shape is wrong, such as a missing offset, a point without digits, a
  // one-digit offset hour or a trailing space.
  for (const char* bad : {"2025-03-14", "2025-03-14T09:05:07", "2023-02-29T00:00:00Z",
                          "2025-13-01T00:00:00Z", "2025-04-31T00:00:00Z", "2025-03-14T24:00:00Z",
                          "2025-03-14T09:05:07.Z", "2025-03-14T09:05:07+1:00", "2025-03-14T09:05:07+24:00",
                          "2025-03-14T09:05:07Z ", "25-03-14T09:05:07Z"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

// Six bits enter per character and eight leave as soon as they are there. For "TQ==": T is 19 and
// Q is 16, giving 19 * 64 + 16 = 1232 with 12 bits held; 1232 >> 4 is 77, the letter M, and the
// four bits left over are dropped at the padding.
std::optional<std::string> base64_text(std::string_view b64) {
  // Decoding through the key reader's own rules is what is under test; this
  // is an independent decoder for the test's checks.
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : b64) {
    // The padding sign is not in the alphabet, so without this test a padded text would be taken
    // for an invalid one.
    if (c == '=') break;
    auto at = alphabet.find(c);
    if (at == std::string::npos) return std::nullopt;
    // Bits already written out are not cleared; they drift upwards and fall off the unsigned
    // value. At most 12 bits matter at a time, because `count` is 6 or less before the addition.
    bits = (bits << 6) | static_cast<unsigned>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST(UpdateSettings, BuildValuesHaveTheirForm) {
  UpdaterSettings s = updater_settings();
  EXPECT_EQ(s.current_version, BRIVANE_VERSION);
  EXPECT_TRUE(parse_version(s.current_version)) << "the running version is a semantic version";
  EXPECT_EQ(s.endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(s.endpoint.ends_with("/latest.json"));
  // 152 characters without padding are 38 groups of four, hence exactly 114 bytes, which is the
  // size checked after decoding.
  ASSERT_EQ(s.pubkey.size(), 152u);
  EXPECT_EQ(s.pubkey.find('='), std::string::npos);

  auto file = base64_text(s.pubkey);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 114u);
  auto nl = file->find('\n');
  // The decoded file is two lines of 56 characters, each ended by a newline: 56 + 1 + 56 + 1 =
  // 114. The first line is a fixed text of 40 characters followed by a key id of 16.
  ASSERT_EQ(nl, 56u);
  EXPECT_EQ(file->back(), '\n');
  EXPECT_EQ(file->size() - nl - 2, 56u);  // the key line

  auto key = parse_minisign_public_key(s.pubkey);
  ASSERT_TRUE(key);
  // The id shown in the comment line must be the one held in the key itself, so a key line pasted
  // under the comment of another key is noticed.
  EXPECT_EQ(file->substr(0, nl), "untrusted comment: minisign public key: " + minisign_key_id_text(*key));
}

TEST(UpdateRelease, ReadsTheDescription) {
  const std::string platforms =
      R"("platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p","signature":"s"}})";
  // `update` says whether a release is returned. It counts only when `error_part` is empty, since
  // a failed reading must not return a release at all.
  struct Case {
    std::string text;
    bool update;
    std::string error_part;  // empty: no error
  };
  // The version is weighed before the platform: 0.1.0 with no package passes as "no update", while
  // 0.2.1 without one for linux-x86_64 is an error. Null notes are accepted but a number is not,
  // and a repeated "version" key makes the whole text unreadable instead of letting one value win.
  const Case cases[] = {
      {R"({"version":"0.2.0",)" + platforms + "}", false, ""},
      {R"({"version":"0.1.0","platforms":{}})", false, ""},  // not newer: its package does not matter
      {R"({"version":"0.2.1","notes":null,)" + platforms + "}", true, ""},
      {R"({"version":"0.2.1","platforms":{"windows-x86_64":{"url":"https://x/p","signature":"s"}}})",
       false, "n'est pas proposée pour cette plateforme (linux-x86_64)"},
      {R"({"version":"0.2.1"})", false, "« platforms » manquant"},
      {R"({"version":"v0.3",)" + platforms + "}", false, "version illisible : « v0.3 »"},
      {R"({"version":"0.3.0","pub_date":"hier",)" + platforms + "}", false, "date de publication"},
      {R"({"version":"0.3.0","notes":5,)" + platforms + "}", false, "notes"},
      {R"({"version":"0.3.0","version":"0.4.0",)" + platforms + "}", false, "illisible"},
      {"<html>", false, "illisible"},
  };
  for (const auto& c : cases) {
    ReleaseCheck r = read_release_description(c.text, "0.2.0");
    if (c.error_part.empty()) {
      EXPECT_TRUE(r.ok()) << c.text << " : " << r.error;
      // No error and no release together mean "up to date", so checking `ok()` alone would not
      // tell that apart from an available update.
      EXPECT_EQ(r.release.has_value(), c.update) << c.text;
    } else {
      EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.text << " : " << r.error;
      EXPECT_FALSE(r.release) << c.text;
    }
  }
}

// ---------- helpers ----------

std::string read_file(const fs::path& p) {
  // A file that cannot be opened gives an empty string and no exception; the comparison made by
  // the caller then shows the failure.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True only for exit status 0. The redirection is appended to the text, so in a list joined by &&
// it applies to the last command, which is the one that prints in the calls below.
bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Single quotes keep the shell from interpreting the path. This holds for paths without a single
// quote, as the directories made by mkdtemp here are.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A loopback port bound (not listening) by `fd`, so nobody answers on it while it is held.
int held_loopback_port(int& fd) {
  // Port 0, left by the zeroed address, lets the kernel choose and getsockname tells which port it
  // chose. The caller owns `fd` and must close it, also when -1 is returned.
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    return ntohs(a.sin_port);
  return -1;
}

// Chooses a port in the same way as `held_loopback_port`, but closes the socket before returning
// so that openssl can bind the number. Returns -1 when the address could not be bound or read
// back.
int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Makes a plain TCP connection and drops it without any TLS exchange, which is enough to learn
// that something listens on the port.
bool can_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Whole HTTP answers, as openssl s_server -HTTP sends the files it serves.
std::string with_length(std::string_view body) {
  // The length is counted in bytes and is what gives the updater a total to report with its
  // progress.
  return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}
std::string without_length(std::string_view body) {
  // Without a length, the end of the body is the closing of the connection, so the client cannot
  // know the total beforehand.
  return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(body);
}
std::string chunked(std::string_view body) {
  std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // A chunk is its size in hexadecimal, its bytes and a line end. A body of 120000 bytes gives 17
  // chunks of 7000 (1b58) and one of 1000 (3e8), since `substr` clips the last part. The
  // zero-sized chunk after the loop marks the end, and an empty body consists of that alone.
  for (std::size_t at = 0; at < body.size(); at += 7000) {
    auto part = body.substr(at, 7000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size;
    out += part;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}
std::string redirect_to(const std::string& url) {
  return "HTTP/1.0 302 Found\r\nLocation: " + url + "\r\nContent-Length: 0\r\n\r\n";
}

struct Progress {
  std::uint64_t received;
  std::optional<std::uint64_t> total;
};

// A payload is an array of two values, the bytes received and the total or null: "[4096,null]"
// becomes 4096 with no total. A payload of another shape fails the test but is skipped, so the
// remaining ones are still read.
std::vector<Progress> progress_of(const std::vector<std::string>& payloads) {
  std::vector<Progress> out;
  for (const auto& p : payloads) {
    auto j = json::parse(p);
    EXPECT_TRUE(j && j->is_array() && j->size() == 2) << p;
    if (!j || !j->is_array() || j->size() != 2) continue;
    Progress e{(*j)[0].get<std::uint64_t>(), std::nullopt};
    if (!(*j)[1].is_null()) e.total = (*j)[1].get<std::uint64_t>();
    out.push_back(e);
  }
  return out;
}

// ---------- against the loopback HTTPS server ----------

class UpdateOverHttps : public ::testing::Test {
 protected:
  // Shared by the whole suite, because the keys, certificates and server are made once. Tests tell
  // the server what to answer by rewriting files under `site_`, and `bin` beside it holds the
  // program to be replaced.
  static inline fs::path dir_, site_;
  static inline pid_t server_ = -1;
  static inline int port_ = -1;
  static inline bool ready_ = false;

  // An early return leaves `ready_` false, and `SetUp` turns that into a failure of each test with
  // a message. The server comes last because it needs its certificate and key on disk.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/brivane-update-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    site_ = dir_ / "site";
    fs::create_directories(site_);
    fs::create_directories(dir_ / "bin");
    const auto d = quoted(dir_);
    // A test authority and a certificate for 127.0.0.1 signed by it.
    bool ok =
        sh("cd " + d + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
           "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Brivane test CA'") &&
        sh("cd " + d + " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
           "-keyout server.key -out server.csr -subj '/CN=127.0.0.1'") &&
        sh("cd " + d + " && printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n"
           "extendedKeyUsage=serverAuth\\n' > server.ext && openssl x509 -req -in server.csr -CA ca.pem "
           "-CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile server.ext") &&
        // A self-signed certificate that nobody trusts.
        sh("cd " + d + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
           "-keyout stranger.key -out stranger.pem -days 2 -subj '/CN=127.0.0.1' "
           "-addext subjectAltName=IP:127.0.0.1") &&
        // The release key and another one.
        sh("cd " + d + " && minisign -G -W -p good.pub -s good.key") &&
        sh("cd " + d + " && minisign -G -W -p other.pub -s other.key");
    if (!ok) return;
    // The server sends the file as it stands, status line included, so a file that exists can
    // answer 404. The announced 9 bytes are the length of "Not found".
    write_file(site_ / "gone", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot found");
    server_ = start_server("server", port_);
    ready_ = server_ > 0;
  }

  // The server is stopped before its working directory and log are removed. Both steps also cope
  // with a setup that stopped early: a pid of -1 is ignored and an empty `dir_` is left alone.
  static void TearDownTestSuite() {
    stop_server(server_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // openssl s_server serving the files of site_ as whole HTTP answers.
  static pid_t start_server(const std::string& cert, int& port) {
    // Returns once the port accepts connections, so a caller can use the server at once. On
    // failure it returns -1 with no child left running.
    port = free_loopback_port();
    if (port <= 0) return -1;
    std::string accept = "127.0.0.1:" + std::to_string(port);
    // The strings are built before the fork so that the child has little more to do than redirect
    // its descriptors and call exec.
    std::string cert_file = (dir_ / (cert + ".pem")).string(), key_file = (dir_ / (cert + ".key")).string();
    std::string log = (dir_ / (cert + ".log")).string();
    pid_t pid = ::fork();
    if (pid == 0) {
      // With -HTTP, openssl looks up the requested path from its working directory, hence the
      // change to `site_`. The child leaves through _exit, which does not run the exit handlers or
      // flush the buffers inherited from the test process.
      if (::chdir(site_.c_str()) != 0) ::_exit(126);
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = ::open("/dev/null", O_RDONLY);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      if (in >= 0) ::dup2(in, 0);
      ::execlp("openssl", "openssl", "s_server", "-HTTP", "-quiet", "-accept", accept.c_str(), "-cert",
               cert_file.c_str(), "-key", key_file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) return -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (can_connect(port)) return pid;
      int status = 0;
      // A child that ended early, for instance because the port was taken, is noticed here without
      // waiting the full ten seconds. This waitpid has already reaped it, so `stop_server` is
      // needed only after the time has run out.
      if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop_server(pid);
    return -1;
  }

  static void stop_server(pid_t pid) {
    // For kill, -1 means every process the user may signal and 0 means the whole process group, so
    // the value of a server that did not start must not get through.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  void SetUp() override {
    ASSERT_TRUE(ready_) << "the loopback HTTPS server or the test keys could not be made";
    // Leftovers of an earlier test would spoil the check that `brivane` is alone in the directory.
    // Tests that loop over cases call `SetUp` themselves to get back to this state.
    for (const auto& e : fs::directory_iterator(dir_ / "bin")) fs::remove(e.path());
    write_file(program(), kOldProgram);
    // The install test compares against this mode afterwards, to see that the new program took
    // over the mode of the old one.
    fs::permissions(program(), fs::perms(0750));
  }

  static constexpr std::string_view kOldProgram = "#!/bin/sh\necho ancienne\n";

  static fs::path program() { return dir_ / "bin" / "brivane"; }
  // The default argument is evaluated at each call, so it gives the port chosen by `start_server`
  // and not the initial -1.
  static std::string url(const std::string& path, int port = port_) {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }

  // Encodes the whole public key file in base64, comment line included, which is the form the
  // settings hold. A single last byte M (77) gives 77 >> 2 = 19, T, then its two low bits followed
  // by zeros, 16, Q, and two padding signs: "TQ==".
  static std::string pubkey(const std::string& name) {
    std::string file = read_file(dir_ / (name + ".pub"));
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < file.size(); i += 3) {
      // Without the casts, a byte of 0x80 or more could be negative as a char and its sign bits
      // would overwrite the bytes beside it.
      unsigned v = (unsigned char)file[i] << 16 | (unsigned char)file[i + 1] << 8 | (unsigned char)file[i + 2];
      for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    if (i < file.size()) {
      unsigned v = (unsigned char)file[i] << 16 | (i + 1 < file.size() ? (unsigned char)file[i + 1] << 8 : 0);
      out += alphabet[(v >> 18) & 63];
      out += alphabet[(v >> 12) & 63];
      out += i + 1 < file.size() ? alphabet[(v >> 6) & 63] : '=';
      out += '=';
    }
    return out;
  }

  // The minisign signature file of `bytes` made with key `name`.
  static std::string sign(std::string_view bytes, const std::string& name, bool legacy = false) {
    fs::path package = dir_ / "to-sign.bin";
    write_file(package, bytes);
    // The old signature goes first, so a signing that fails returns an empty text and not the
    // signature of the previous package.
    fs::remove(dir_ / "to-sign.minisig");
    EXPECT_TRUE(sh("cd " + quoted(dir_) + " && minisign -S " + (legacy ? "-l " : "") + "-s " + name +
                   ".key -m to-sign.bin -x to-sign.minisig -t 'Brivane DMX 0.3.0'"));
    return read_file(dir_ / "to-sign.minisig");
  }

  // Builds a fresh value at each call, so tests can change limits or addresses in their own copy.
  // The extra authority file is what lets the certificate made in `SetUpTestSuite` be accepted.
  static UpdaterSettings settings() {
    UpdaterSettings s;
    s.endpoint = url("/latest.json");
    s.pubkey = pubkey("good");
    s.current_version = "0.2.0";
    s.extra_ca_file = dir_ / "ca.pem";
    s.program = program();
    s.connect_timeout_seconds = 5;
    s.description_timeout_seconds = 20;
    s.package_timeout_seconds = 20;
    s.stall_timeout_seconds = 10;
    return s;
  }

  // Replaces the description being served. Notes and date are left out entirely when null, which
  // is a different case from writing a JSON null.
  static void publish(const std::string& version, const std::string& package_url, const std::string& signature,
                      const char* notes = nullptr, const char* pub_date = nullptr) {
    json::OrderedJson d = json::OrderedJson::object();
    d["version"] = version;
    if (notes) d["notes"] = notes;
    if (pub_date) d["pub_date"] = pub_date;
    d["platforms"]["linux-x86_64"]["url"] = package_url;
    d["platforms"]["linux-x86_64"]["signature"] = signature;
    write_file(site_ / "latest.json", with_length(json::dump_pretty(d)));
  }

  // A package that runs: a script with a long comment so it arrives in many chunks.
  static std::string new_program(std::size_t padding = 300000) {
    // The script exits before the padding, so its size does not change what it prints. The
    // generator has a fixed seed and gives the same bytes at each run. Padding lines are 79 bytes
    // long, so the result passes the requested size by less than one line.
    std::string p = "#!/bin/sh\necho nouvelle\nexit 0\n";
    std::mt19937 rng(7);
    while (p.size() < padding) {
      p += "# ";
      for (int i = 0; i < 76; ++i) p += static_cast<char>('a' + rng() % 26);
      p += '\n';
    }
    return p;
  }

  static std::string run_program() {
    std::string out;
    FILE* f = ::popen(quoted(program()).c_str(), "r");
    if (!f) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
    return out;
  }

  struct Installed {
    Outcome result;
    std::vector<std::string> events;
    std::vector<fs::path> restarted;
  };

  static Installed install(const UpdaterSettings& s) {
    Installed o;
    // Both callbacks write into the local `o` by reference, so they may be called only while
    // `update_install` is running.
    EventSink sink = [&](const std::string& name, const std::string& payload) {
      EXPECT_EQ(name, "update-progress");
      o.events.push_back(payload);
    };
    // Replaces the real restart, which does not return when it succeeds. Here it does return, and
    // `update_install` reports the text as a failure: a complete installation is therefore
    // recognised by this text, with `ok` false.
    RestartFn restart = [&](const fs::path& p) {
      o.restarted.push_back(p);
      return std::string("redémarrage simulé");
    };
    o.result = update_install(s, sink, restart);
    return o;
  }

  static std::vector<std::string> bin_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "bin")) names.push_back(e.path().filename().string());
    return names;
  }

  // The file list matters as much as the content: it shows that no partly written package stays
  // beside the program.
  static void expect_untouched(const Installed& o) {
    EXPECT_TRUE(o.restarted.empty());
    EXPECT_EQ(read_file(program()), kOldProgram);
    EXPECT_EQ(bin_files(), std::vector<std::string>{"brivane"});
  }
};

TEST_F(UpdateOverHttps, OlderOrEqualReleaseIsNoUpdate) {
  for (const char* version : {"0.1.9", "0.2.0", "0.2.0-rc.1", "0.2.0+rebuild"}) {
    // The signature belongs to "x" and the package is not part of this test, since the version
    // alone has to settle the matter. "0.2.0+rebuild" counts as equal because build metadata is
    // ignored.
    publish(version, url("/pkg"), sign("x", "good"));
    Outcome check = update_check(settings());
    EXPECT_EQ(check.ok, true) << version << " : " << check.body;
    EXPECT_EQ(check.body, "null") << version;
    // The same situation is a success with the body null for the check, but a refusal with a
    // message for the installation.
    Installed o = install(settings());
    EXPECT_EQ(o.result.ok, false);
    EXPECT_EQ(o.result.body, "Brivane DMX est déjà à jour.");
    EXPECT_TRUE(o.events.empty());
    expect_untouched(o);
  }
}

TEST_F(UpdateOverHttps, NewerReleaseIsDescribed) {
  publish("0.3.0", url("/pkg"), sign("x", "good"), "Nouveautés : « scènes »", "2025-03-14T09:05:07.25+01:00");
  Outcome check = update_check(settings());
  ASSERT_EQ(check.ok, true) << check.body;
  // The whole text is compared, so the order of the keys and the unescaped accents and quotation
  // marks are part of what is expected.
  EXPECT_EQ(check.body,
            "{\"version\":\"0.3.0\",\"current\":\"0.2.0\",\"notes\":\"Nouveautés : « scènes »\","
            "\"date\":\"2025-03-14 9:05:07.25 +01:00:00\"}");

  publish("0.2.1-beta.1", url("/pkg"), sign("x", "good"));
  check = update_check(settings());
  ASSERT_EQ(check.ok, true) << check.body;
  EXPECT_EQ(check.body, "{\"version\":\"0.2.1-beta.1\",\"current\":\"0.2.0\",\"notes\":null,\"date\":null}");
}

TEST_F(UpdateOverHttps, InstallReplacesTheProgramWithProgressFromZero) {
  const std::string package = new_program();
  write_file(site_ / "pkg", with_length(package));
  publish("0.3.0", url("/pkg"), sign(package, "good"));

  for (int round = 0; round < 2; ++round) {
    if (round == 1) {  // a second install counts from 0 again
      write_file(program(), kOldProgram);
      fs::permissions(program(), fs::perms(0750));
    }
    Installed o = install(settings());
    ASSERT_EQ(o.result.ok, false);
    EXPECT_EQ(o.result.body, "redémarrage simulé");  // a restart that returns is reported
    ASSERT_EQ(o.restarted, std::vector<fs::path>{program()});
    EXPECT_EQ(read_file(program()), package);
    EXPECT_EQ(fs::status(program()).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(bin_files(), std::vector<std::string>{"brivane"});
    EXPECT_EQ(run_program(), "nouvelle\n");

    auto events = progress_of(o.events);
    ASSERT_GE(events.size(), 2u);
    EXPECT_GT(events.front().received, 0u);
    // A first report above zero and below the full size shows that progress is given while the
    // package arrives and not once at the end.
    EXPECT_LT(events.front().received, package.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].total, std::optional<std::uint64_t>(package.size()));
      if (i > 0) {
        // Strictly greater: a report that brings no new bytes, or a counter that starts again
        // midway, fails here.
        EXPECT_GT(events[i].received, events[i - 1].received);
      }
    }
    EXPECT_EQ(events.back().received, package.size());
  }
}

TEST_F(UpdateOverHttps, DownloadWithoutAnnouncedLengthReportsNullTotals) {
  const std::string package = new_program(120000);
  struct Case {
    const char* name;
    std::string answer;
    bool legacy_signature;
  };
  const Case cases[] = {
      {"no length, end at close", without_length(package), false},
      {"chunked", chunked(package), true},
  };
  for (const auto& c : cases) {
    // The previous case has installed the new program, so the old one must be put back for the
    // comparison to mean anything.
    SetUp();
    write_file(site_ / "pkg", c.answer);
    publish("0.3.0", url("/pkg"), sign(package, "good", c.legacy_signature));
    Installed o = install(settings());
    EXPECT_EQ(o.result.body, "redémarrage simulé") << c.name;
    EXPECT_EQ(read_file(program()), package) << c.name;
    auto events = progress_of(o.events);
    ASSERT_FALSE(events.empty()) << c.name;
    for (const auto& e : events) EXPECT_FALSE(e.total) << c.name;
    EXPECT_EQ(events.back().received, package.size()) << c.name;
  }
}

TEST_F(UpdateOverHttps, BadPackagesAndAddressesAreRefusedBeforeInstalling) {
  const std::string package = new_program(50000);
  const std::string good_signature = sign(package, "good");
  auto alter_line = [](std::string sig, int line, char replacement) {
    std::size_t at = 0;
    for (int i = 0; i < line; ++i) at = sig.find('\n', at) + 1;
    at += line == 2 ? 20 : 40;  // inside the trusted comment / a base64 line
    sig[at] = sig[at] == replacement ? static_cast<char>(replacement + 1) : replacement;
    return sig;
  };
  struct Case {
    const char* name;
    std::string package_url;
    std::string answer;
    std::string signature;
    std::string error_part;
    bool any_event;
  };
  // `any_event` tells when the refusal comes. A signature is judged after the download, even one
  // that cannot be read, so progress has been reported by then; a wrong address, a redirect to
  // plain HTTP or a 404 ends the attempt before any progress.
  const Case cases[] = {
      {"signed with another key", url("/pkg"), with_length(package), sign(package, "other"),
       "n'est pas signée par la clé de Brivane DMX", true},
      {"damaged signature", url("/pkg"), with_length(package), alter_line(good_signature, 1, 'A'), "signature",
       true},
      {"changed trusted comment", url("/pkg"), with_length(package), alter_line(good_signature, 2, 'X'),
       "commentaire de confiance", true},
      {"other package", url("/pkg"), with_length(package + "echo pirate\n"), good_signature,
       "ne correspond pas au paquet", true},
      {"signature that is no signature", url("/pkg"), with_length(package), "RWQ=", "illisible", true},
      {"package over plain HTTP", "http://127.0.0.1:" + std::to_string(port_) + "/pkg", with_length(package),
       good_signature, "HTTPS", false},
      {"redirect to plain HTTP", url("/pkg"),
       redirect_to("http://127.0.0.1:" + std::to_string(port_) + "/pkg"), good_signature, "HTTPS", false},
      {"missing package", url("/gone"), with_length(package), good_signature, "a répondu 404 pour le paquet",
       false},
  };
  for (const auto& c : cases) {
    SetUp();
    write_file(site_ / "pkg", c.answer);
    publish("0.3.0", c.package_url, c.signature);
    Installed o = install(settings());
    EXPECT_EQ(o.result.ok, false) << c.name;
    EXPECT_NE(o.result.body.find(c.error_part), std::string::npos) << c.name << " : " << o.result.body;
    EXPECT_EQ(!o.events.empty(), c.any_event) << c.name;
    expect_untouched(o);
  }
}

TEST_F(UpdateOverHttps, OversizedAnswersAreCutOff) {
  const std::string package = new_program(100000);
  UpdaterSettings s = settings();
  s.max_package_bytes = 60000;
  // With a length the excess can be seen from the header, without one only by counting what
  // arrives. Both must end in the same message, with no report above the limit.
  for (const std::string& answer : {with_length(package), without_length(package)}) {
    SetUp();
    write_file(site_ / "pkg", answer);
    publish("0.3.0", url("/pkg"), sign(package, "good"));
    Installed o = install(s);
    EXPECT_NE(o.result.body.find("Taille refusée pour le paquet"), std::string::npos) << o.result.body;
    for (const auto& e : progress_of(o.events)) EXPECT_LE(e.received, 60000u);
    expect_untouched(o);
  }
  s = settings();
  s.max_description_bytes = 100;
  publish("0.3.0", url("/pkg"), sign(package, "good"), "des notes bien plus longues que cent octets, "
          "des notes bien plus longues que cent octets");
  Outcome check = update_check(s);
  EXPECT_NE(check.body.find("Taille refusée pour la description"), std::string::npos) << check.body;
}

TEST_F(UpdateOverHttps, EndpointsThatCannotServeAreRefused) {
  publish("0.3.0", url("/pkg"), sign("x", "good"));
  // Stays bound until the end of the test, so that nothing else can start answering on the
  // "unreachable" port.
  int held = -1;
  int closed = held_loopback_port(held);
  ASSERT_GT(closed, 0);
  int stranger_port = -1;
  pid_t stranger = start_server("stranger", stranger_port);
  ASSERT_GT(stranger, 0);
  struct Case {
    const char* name;
    std::string endpoint;
    std::string error_part;
  };
  const Case cases[] = {
      {"plain HTTP", "http://127.0.0.1:" + std::to_string(port_) + "/latest.json",
       "Seules les adresses HTTPS sont acceptées pour la description"},
      {"unreachable", url("/latest.json", closed), "Impossible de recevoir la description de la mise à jour"},
      // libcurl's own reason follows the French text.
      {"untrusted certificate", url("/latest.json", stranger_port), "certificate"},
      {"not found", url("/gone"), "a répondu 404 pour la description"},
  };
  // The loop uses checks that do not end the test, so the second server is stopped and the held
  // port closed below even when a case fails.
  for (const auto& c : cases) {
    UpdaterSettings s = settings();
    s.endpoint = c.endpoint;
    Outcome check = update_check(s);
    EXPECT_EQ(check.ok, false) << c.name;
    Installed o = install(s);
    EXPECT_EQ(o.result.ok, false) << c.name;
    EXPECT_NE(o.result.body.find(c.error_part), std::string::npos) << c.name << " : " << o.result.body;
    EXPECT_NE(check.body.find(c.error_part), std::string::npos) << c.name << " : " << check.body;
    EXPECT_TRUE(o.events.empty()) << c.name;
    expect_untouched(o);
  }
  stop_server(stranger);
  ::close(held);

  // The description served here is valid, so the key is the only thing that can fail. The check
  // refuses it too, although it verifies no package.
  UpdaterSettings s = settings();
  s.pubkey = "ceci n'est pas une clé";
  EXPECT_EQ(update_check(s).body, "La clé publique des mises à jour est illisible.");
}

// ---------- restart ----------

TEST(UpdateRestart, ExecutesTheProgramWithTheSameArgumentsAndNoOtherDescriptor) {
  char tmpl[] = "/tmp/brivane-restart-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  fs::path dir = tmpl;
  fs::path script = dir / "brivane";
  // The script leaves its evidence in its own directory: its arguments, one per line, and the
  // descriptors of the shell itself, which is what $$ stands for.
  write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                     "ls /proc/$$/fd > \"$(dirname \"$0\")/fds\"\n");
  fs::permissions(script, fs::perms(0755));

  std::string cmdline = read_file("/proc/self/cmdline");
  std::string expected_args;
  {
    // The kernel ends each argument with a zero byte: "t\0--a\0b\0" becomes "--a\nb\n". Without
    // arguments the loop does not run and an empty file is expected.
    std::size_t start = cmdline.find('\0') + 1;  // after argv[0]
    while (start < cmdline.size()) {
      auto end = cmdline.find('\0', start);
      expected_args += cmdline.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }

  int leaked = -1;
  // A restart that works replaces the calling process, so it has to happen in a child. If it
  // returns, the exit code 99 makes the status check fail.
  pid_t child = ::fork();
  if (child == 0) {
    // Copied to number 40 below so that the test knows what to look for. A descriptor made by dup2
    // stays open across exec unless `restart_program` takes care of it.
    leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ::dup2(leaked, 40);
    restart_program(script);
    ::_exit(99);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling instead of a blocking wait lets a script that hangs be killed after 20 seconds and not
  // hold up the whole run.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the restarted program did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(dir / "args"), expected_args);
  std::string fds = read_file(dir / "fds");
  EXPECT_EQ(fds.find("40\n"), std::string::npos) << fds;

  // There is nothing to execute at this path, so the call comes back with its explanation and can
  // be made in the test process itself.
  std::string why = restart_program(dir / "absent");
  EXPECT_NE(why.find("n'a pas pu redémarrer"), std::string::npos) << why;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace brivane
