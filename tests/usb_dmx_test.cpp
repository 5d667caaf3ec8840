// The "usb-dmx" thread against a pseudo-terminal that plays the interface,
// and against stand-in ports that record what the thread asks of them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "usbdmx/usb_dmx.hpp"

using namespace brivane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// ---- Stand-in lister ----

class StandInLister : public PortLister {
 public:
  // Called by the thread under test while the test changes the list, hence the lock and the copy.
  // The count lets a test show that a disabled output does not even look for ports.
  std::optional<std::vector<SerialPortInfo>> list() override {
    std::lock_guard lock(mutex_);
    ++calls_;
    return ports_;
  }
  // Takes effect at the next listing, which is how the tests plug in and remove devices while the
  // thread runs.
  void set(std::vector<SerialPortInfo> ports) {
    std::lock_guard lock(mutex_);
    ports_ = std::move(ports);
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<SerialPortInfo> ports_;
  int calls_ = 0;
};

// Vendor and product decide whether automatic mode takes the port: 0x1234 with "USB-DMX cable" is
// used, while 0x2341 with "Uno" is passed over in the tests below.
SerialPortInfo usb_port(const std::string& name, std::uint16_t vid = 0x0403, const char* product = "FT232R") {
  return {name, true, vid, 0x6001, std::string("FTDI"), std::string(product), std::nullopt};
}

// ---- Interface emulator on the master side of a pseudo-terminal ----

class PtyInterface {
 public:
  // Decides how the received bytes are cut into frames and whether a parameters request gets an
  // answer.
  enum class Kind { Pro, OpenDmx };

  // The slave can be opened only after grantpt and unlockpt, and its name is what the tests give
  // to the lister as a serial port.
  explicit PtyInterface(Kind kind, std::vector<std::uint8_t> reply_prefix = {}) : kind_(kind), prefix_(reply_prefix) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("pty");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
    name_ = name;
    // Holding the slave open keeps the master readable while the thread
    // under test closes and reopens its side.
    held_slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (held_slave_ < 0) throw std::runtime_error("slave");
    // Raw mode turns off echo, line buffering and the translation of control characters. Otherwise
    // the binary frames would be altered or held back, and replies would be echoed to the master
    // as if they had been sent.
    termios t{};
    ::tcgetattr(held_slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(held_slave_, TCSANOW, &t);
    // Started last, because `run` uses the descriptors and the kind from its first turn.
    reader_ = std::thread([this] { run(); });
  }
  ~PtyInterface() { unplug(); }

  const std::string& name() const { return name_; }

  // The cable is pulled: the master goes away.
  void unplug() {
    // Makes a second call do nothing, so the destructor may follow an explicit `unplug`. The
    // reader is joined before the descriptors are closed, as it would otherwise poll a number that
    // may already belong to something else; its poll lasts at most 20 ms.
    if (master_ < 0) return;
    stop_ = true;
    reader_.join();
    ::close(master_);
    ::close(held_slave_);
    master_ = held_slave_ = -1;
  }

  int frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // For the Pro kind this adds up stray bytes and bad messages, for Open DMX the frames whose
  // first byte is not zero. A test that finds zero knows the stream was cut up without a
  // remainder.
  int malformed() {
    std::lock_guard lock(mutex_);
    return malformed_;
  }
  Universe last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

  // Waits (bounded) until a frame satisfies pred.
  bool wait_frame(const std::function<bool(const Universe&)>& pred, std::chrono::milliseconds limit = 3000ms) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      {
        // The predicate runs with the mutex held, so it must not call `last` or the counters,
        // which would lock it again. It sees only the latest frame: one replaced between two looks
        // goes unnoticed.
        std::lock_guard lock(mutex_);
        if (frames_ > 0 && pred(last_)) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  void run() {
    std::uint8_t chunk[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      // The short timeout is what lets the loop see `stop_` when nothing is being sent.
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      // Reads need not match messages. What is incomplete stays in `buf_` for the next read; only
      // this thread touches the buffer, so it needs no lock.
      buf_.insert(buf_.end(), chunk, chunk + n);
      if (kind_ == Kind::Pro)
        parse_pro();
      else
        parse_open();
    }
  }

  void parse_pro() {
    for (;;) {
      // Whatever comes before a start byte is thrown away and counted byte by byte. With no start
      // byte at all the whole buffer goes.
      auto start = std::find(buf_.begin(), buf_.end(), pro::kStart);
      if (start != buf_.begin()) {
        std::lock_guard lock(mutex_);
        malformed_ += static_cast<int>(start - buf_.begin());
      }
      buf_.erase(buf_.begin(), start);
      if (buf_.size() < pro::kHeaderSize) return;
      // The length has its low byte first: 0x01 followed by 0x02 is 1 + 2 * 256 = 513. The header
      // must be complete before it is read, which the line above ensures.
      const std::size_t len = buf_[pro::kLengthLowOffset] | (buf_[pro::kLengthHighOffset] << 8);
      if (buf_.size() < pro::message_size(len)) return;
      const std::uint8_t label = buf_[pro::kLabelOffset];
      if (buf_[pro::kDataOffset + len] != pro::kEnd) {
        std::lock_guard lock(mutex_);
        ++malformed_;
        // Removes the start byte alone and not the announced length, since that length may be
        // wrong and a real message may begin inside it.
        buf_.erase(buf_.begin());
        continue;
      }
      if (label == pro::kLabelGetParameters) {
        // The prefix goes out in front of the reply, so a test can make detection find the answer
        // among unrelated bytes.
        std::vector<std::uint8_t> reply = prefix_;
        const std::uint8_t params[] = {0x7E, 0x03, 0x05, 0x00, 0x44, 0x01, 0x09, 0x01, 0x28, 0xE7};
        reply.insert(reply.end(), std::begin(params), std::end(params));
        (void)!::write(master_, reply.data(), reply.size());
        std::lock_guard lock(mutex_);
        ++requests_;
      } else if (label == pro::kLabelSendDmx && len == pro::kDmxDataLength && buf_[pro::kDataOffset] == 0) {
        std::lock_guard lock(mutex_);
        // The first data byte is the zero checked in the condition; the channels begin after it,
        // hence the + 1.
        std::copy_n(buf_.begin() + pro::kDataOffset + 1, kUniverseSize, last_.begin());
        ++frames_;
      } else {
        std::lock_guard lock(mutex_);
        ++malformed_;
      }
      buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(pro::message_size(len)));
    }
  }

  // Open DMX frames have no delimiter: they are counted in 513-byte steps
  // from the first byte, after any detection request.
  void parse_open() {
    const auto request = pro_parameters_request();
    for (;;) {
      // Tested before the frame size, because a request is shorter than a frame and would
      // otherwise be counted into the next one. A request that has only partly arrived waits in
      // `buf_`, as fewer than 513 bytes are not consumed below.
      if (buf_.size() >= request.size() && std::equal(request.begin(), request.end(), buf_.begin())) {
        buf_.erase(buf_.begin(), buf_.begin() + request.size());
        std::lock_guard lock(mutex_);
        ++requests_;  // stays unanswered
        continue;
      }
      if (buf_.size() < kOpenDmxFrameSize) return;
      std::lock_guard lock(mutex_);
      // Counted as malformed but still taken as a frame, so the 513-byte steps carry on from the
      // same place.
      if (buf_[0] != 0) ++malformed_;
      std::copy_n(buf_.begin() + 1, kUniverseSize, last_.begin());
      ++frames_;
      buf_.erase(buf_.begin(), buf_.begin() + kOpenDmxFrameSize);
    }
  }

  Kind kind_;
  std::vector<std::uint8_t> prefix_;
  int master_ = -1;
  int held_slave_ = -1;
  std::string name_;
  // Atomic because the test sets it while the reader looks at it. The descriptors need no such
  // care: they change only after the reader has been joined.
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::vector<std::uint8_t> buf_;
  std::mutex mutex_;
  int frames_ = 0;
  int requests_ = 0;
  int malformed_ = 0;
  Universe last_{};
};

// ---- Stand-in port that records a timeline ----

struct Event {
  // `bytes` is filled in for a write and `settings` for an opening; the other events leave them at
  // their defaults.
  enum What { Open, SetBreak, ClearBreak, Write, Drain, Discard, Close } what;
  Clock::time_point at;
  std::size_t bytes = 0;
  SerialSettings settings{};
};

class Timeline {
 public:
  // These two are used outside the mutex from both threads. Reads are counted and not listed, so
  // they do not come between the events whose order the tests compare.
  std::atomic<int> reads{0};
  std::atomic<bool> fail_reads{false};
  void add(Event e) {
    std::lock_guard lock(mutex_);
    events_.push_back(e);
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int count(Event::What w) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.what == w; }));
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

class RecordingPort : public SerialPort {
 public:
  // Keeps a reference to the timeline, which must therefore outlive the port. The opener that
  // makes the ports also owns the timeline.
  RecordingPort(Timeline& t, bool answers_pro, std::optional<std::string> write_error)
      : t_(t), answers_pro_(answers_pro), write_error_(std::move(write_error)) {}
  // A port is closed by destroying it, so this is where the closing is recorded.
  ~RecordingPort() override { t_.add({Event::Close, Clock::now()}); }
  PortError discard_buffers() override {
    t_.add({Event::Discard, Clock::now()});
    return std::nullopt;
  }
  long read(std::span<std::uint8_t> buf, std::chrono::milliseconds timeout, std::string& error) override {
    ++t_.reads;
    // Fails at once, without the pause of a silent port, so that a caller which simply tries again
    // would show up as a very high count of reads.
    if (t_.fail_reads) {
      error = "Input/output error";
      return -1;
    }
    // Answers once, and only after the request was written. These two bytes are enough for the
    // thread to recognise the interface, as the detection test shows.
    if (answers_pro_ && asked_ && !answered_) {
      answered_ = true;
      buf[0] = 0x7E;
      buf[1] = 0x03;
      return 2;
    }
    // A silent port uses up the whole timeout and then reports zero bytes, which is different from
    // the -1 of a failure.
    std::this_thread::sleep_for(timeout);
    return 0;
  }
  PortError write_all(std::span<const std::uint8_t> bytes) override {
    t_.add({Event::Write, Clock::now(), bytes.size()});
    // The request is told from a frame by its size alone: 7 bytes against 513 for Open DMX.
    if (bytes.size() == pro::kGetParametersSize) asked_ = true;
    // The request goes through even when writing is set to fail, so the error strikes while frames
    // are being sent and not during detection. The attempt has already been recorded at this
    // point.
    if (write_error_ && bytes.size() != pro::kGetParametersSize) return write_error_;
    return std::nullopt;
  }
  PortError drain() override {
    t_.add({Event::Drain, Clock::now()});
    return std::nullopt;
  }
  PortError set_break() override {
    t_.add({Event::SetBreak, Clock::now()});
    return std::nullopt;
  }
  PortError clear_break() override {
    t_.add({Event::ClearBreak, Clock::now()});
    return std::nullopt;
  }

 private:
  Timeline& t_;
  bool answers_pro_;
  std::optional<std::string> write_error_;
  bool asked_ = false;
  bool answered_ = false;
};

class RecordingOpener : public PortOpener {
 public:
  std::unique_ptr<SerialPort> open(const std::string&, const SerialSettings& settings, std::string& error) override {
    std::lock_guard lock(mutex_);
    // A refused opening leaves no event, so the count of openings is the count of ports really
    // handed out.
    if (open_error) {
      error = *open_error;
      return nullptr;
    }
    timeline.add({Event::Open, Clock::now(), 0, settings});
    return std::make_unique<RecordingPort>(timeline, answers_pro, write_error);
  }
  // The values are copied into a port when it is opened. A change therefore applies to the next
  // opening and not to a port already in use.
  void configure(bool pro, std::optional<std::string> open_err, std::optional<std::string> write_err) {
    std::lock_guard lock(mutex_);
    answers_pro = pro;
    open_error = std::move(open_err);
    write_error = std::move(write_err);
  }
  Timeline timeline;

 private:
  std::mutex mutex_;
  bool answers_pro = false;
  std::optional<std::string> open_error;
  std::optional<std::string> write_error;
};

// ---- The thread under test ----

class UsbThread : public ::testing::Test {
 protected:
  // The thread keeps a reference to the opener, so the opener must live until `TearDown`. Settings
  // made before this call are the first ones the thread sees.
  void start(PortOpener& opener) {
    thread_ = std::thread([this, &opener] {
      usb_dmx_loop(stop_, config_, status_, engine_, UsbDevices{lister_, opener});
    });
  }
  // Runs after a failed assertion too. The flag comes before the join, or the loop would have no
  // reason to end; a test that has joined the thread itself, or did not start one, is covered by
  // the check.
  void TearDown() override {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
  }

  void set_usb(const UsbConfig& usb) {
    std::lock_guard lock(config_->mutex);
    config_->config.usb = usb;
  }
  UsbConfig usb(bool enabled, std::string port, UsbKind kind, std::uint32_t universe) {
    return UsbConfig{enabled, std::move(port), kind, universe};
  }
  // The index counts from 0 while the universe setting counts from 1: `fill(4, 77)` is what
  // universe 5 sends. Values wrap at 256, so seed 10 at channel index 100 gives 310 - 256 = 54.
  void fill(std::size_t universe_index, std::uint8_t seed) {
    std::lock_guard lock(engine_->mutex);
    auto& u = engine_->engine.universes[universe_index];
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<std::uint8_t>(seed + i * 3);
  }
  // Must follow the same formula as `fill`, as the tests compare received frames with this result.
  static Universe pattern(std::uint8_t seed) {
    Universe u{};
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<std::uint8_t>(seed + i * 3);
    return u;
  }
  UsbStatus status() {
    std::lock_guard lock(status_->mutex);
    return status_->status;
  }
  // Waits (bounded) until the published status satisfies pred.
  bool wait_status(const std::function<bool(const UsbStatus&)>& pred, std::chrono::milliseconds limit = 4000ms) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      // The predicate gets a copy and runs without the lock. A status that lasts less than the
      // pause between two looks can be missed.
      if (pred(status())) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // "/dev/pts/5" gives "5". A name without a slash is returned whole, because npos + 1 is 0.
  static std::string tail(const std::string& name) { return name.substr(name.rfind('/') + 1); }

  StopFlagPtr stop_ = std::make_shared<StopSignal>();
  ArtNetConfigPtr config_ = std::make_shared<SharedArtNetConfig>();
  UsbStatusPtr status_ = make_usb_status();
  EnginePtr engine_ = std::make_shared<SharedEngine>();
  StandInLister lister_;
  RecordingOpener opener_;  // outlives the thread: TearDown joins it first
  std::thread thread_;
};

// Sends for a measured while and returns the last fps published.
float measured_fps(const std::function<UsbStatus()>& get) {
  // The published rate stays at 0 until a measuring window has ended, and the callers expect more
  // than 0, so this pause must outlast one.
  std::this_thread::sleep_for(2300ms);
  return get().fps;
}

}  // namespace

TEST_F(UsbThread, StartValueIsOff) {
  // No thread has been started here, so this is the value made by `make_usb_status` alone.
  UsbStatus s = status();
  EXPECT_EQ(s.state, OutputState::Off);
  EXPECT_EQ(s.message, "D\u00e9sactiv\u00e9");
  EXPECT_FALSE(s.port);
  EXPECT_FALSE(s.kind);
  EXPECT_EQ(s.fps, 0.0f);
}

TEST_F(UsbThread, ProDetectedSendsTheUniverseAndFollowsTheUniverseSetting) {
  PtyInterface pro(PtyInterface::Kind::Pro, {0x00, 0x55, 0x7E});  // the reply comes after other bytes
  // The unlikely port stands first, so taking the first entry of the list would pick the wrong
  // one.
  lister_.set({usb_port("/dev/ttyACM9", 0x2341, "Uno"), usb_port(pro.name())});
  set_usb(usb(true, "", UsbKind::Auto, 1));
  fill(0, 10);
  fill(4, 77);
  start(system_port_opener());

  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Sending; }));
  UsbStatus first = status();
  EXPECT_EQ(first.kind, UsbKind::Pro);
  EXPECT_EQ(first.port, pro.name());
  EXPECT_EQ(first.message, "Enttec Pro \u00b7 univers 1 \u2192 " + tail(pro.name()));
  EXPECT_EQ(first.fps, 0.0f);  // no window has ended yet
  ASSERT_TRUE(pro.wait_frame([](const Universe& u) { return u == pattern(10); }));

  set_usb(usb(true, "", UsbKind::Auto, 5));
  // Waiting for the content and not for a number of frames allows for frames of the old universe
  // that were already on their way.
  ASSERT_TRUE(pro.wait_frame([](const Universe& u) { return u == pattern(77); }));
  ASSERT_TRUE(wait_status([&](const UsbStatus& s) {
    return s.message == "Enttec Pro \u00b7 univers 5 \u2192 " + tail(pro.name());
  }));

  // A universe outside 1..64 sends zeros and is no error.
  set_usb(usb(true, "", UsbKind::Auto, 65));
  ASSERT_TRUE(pro.wait_frame([](const Universe& u) { return u == Universe{}; }));
  EXPECT_EQ(status().state, OutputState::Sending);

  float fps = measured_fps([this] { return status(); });
  EXPECT_GT(fps, 0.0f);
  std::printf("DMX USB Pro on a pseudo-terminal: %.2f frames per second\n", fps);
  RecordProperty("pro_fps", std::to_string(fps));
  EXPECT_EQ(pro.requests(), 1);  // the universe changes kept the port open
  EXPECT_EQ(pro.malformed(), 0);
}

TEST_F(UsbThread, SilentInterfaceIsAnOpenDmx) {
  PtyInterface open(PtyInterface::Kind::OpenDmx);
  lister_.set({usb_port(open.name(), 0x1234, "USB-DMX cable")});
  set_usb(usb(true, "", UsbKind::Auto, 2));
  fill(1, 33);
  start(system_port_opener());

  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Sending; }));
  EXPECT_EQ(status().kind, UsbKind::OpenDmx);
  EXPECT_EQ(status().message, "Open DMX \u00b7 univers 2 \u2192 " + tail(open.name()));
  ASSERT_TRUE(open.wait_frame([](const Universe& u) { return u == pattern(33); }));
  float fps = measured_fps([this] { return status(); });
  EXPECT_GT(fps, 0.0f);
  std::printf("Open DMX on a pseudo-terminal: %.2f frames per second\n", fps);
  RecordProperty("open_dmx_fps", std::to_string(fps));
  // The interface was asked once and did not answer, and that silence is what made it an Open DMX.
  EXPECT_EQ(open.requests(), 1);
  EXPECT_EQ(open.malformed(), 0);
}

TEST_F(UsbThread, ConfiguredKindSkipsDetection) {
  PtyInterface open(PtyInterface::Kind::OpenDmx);
  lister_.set({usb_port(open.name(), 0x1234, "Serial")});  // not likely: used because it is named
  set_usb(usb(true, open.name(), UsbKind::OpenDmx, 1));
  fill(0, 5);
  start(system_port_opener());
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Sending; }));
  EXPECT_EQ(status().kind, UsbKind::OpenDmx);
  ASSERT_TRUE(open.wait_frame([](const Universe& u) { return u == pattern(5); }));
  // With the kind given, the port must not receive a request: an Open DMX would pass those bytes
  // on as if they were data.
  EXPECT_EQ(open.requests(), 0);
}

TEST_F(UsbThread, UnpluggingGivesAnErrorThenUnconfiguredThenSendingAgain) {
  auto pro = std::make_unique<PtyInterface>(PtyInterface::Kind::Pro);
  // Copied because the emulator is destroyed before the end of the test.
  const std::string first_name = pro->name();
  lister_.set({usb_port(first_name)});
  set_usb(usb(true, "", UsbKind::Auto, 1));
  fill(0, 1);
  start(system_port_opener());
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Sending; }));

  // The lister still names the port at this point, so the thread meets a device that is listed but
  // fails. That is the error state; removing it from the list below leads to the unconfigured one.
  pro->unplug();
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Error; }));
  UsbStatus err = status();
  EXPECT_TRUE(err.message.ends_with(" (d\u00e9branch\u00e9 ?)")) << err.message;
  EXPECT_GT(err.message.size(), std::string(" (d\u00e9branch\u00e9 ?)").size()) << "the system's text comes first";
  EXPECT_EQ(err.port, first_name);
  EXPECT_EQ(err.kind, UsbKind::Pro);
  EXPECT_EQ(err.fps, 0.0f);

  lister_.set({});  // the system no longer lists it
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Unconfigured; }));
  EXPECT_EQ(status().message, "Aucun bo\u00eetier DMX USB branch\u00e9");
  EXPECT_FALSE(status().port);
  EXPECT_FALSE(status().kind);

  pro.reset();
  PtyInterface back(PtyInterface::Kind::Pro);
  lister_.set({usb_port(back.name())});
  ASSERT_TRUE(wait_status([&](const UsbStatus& s) { return s.state == OutputState::Sending && s.port == back.name(); }));
  EXPECT_TRUE(back.wait_frame([](const Universe& u) { return u == pattern(1); }));
  // The new pseudo-terminal may get the same name as the old one, so it is the request that shows
  // the detection was repeated.
  EXPECT_EQ(back.requests(), 1);  // detected again
}

TEST_F(UsbThread, StatesWithoutAPortToUse) {
  RecordingOpener& opener = opener_;
  start(opener);
  struct Case {
    const char* what;
    std::vector<SerialPortInfo> ports;
    UsbConfig usb;
    OutputState state;
    std::string message;
  };
  const Case cases[] = {
      {"disabled", {usb_port("/dev/ttyUSB0")}, usb(false, "", UsbKind::Auto, 1), OutputState::Off,
       "D\u00e9sactiv\u00e9"},
      {"only an unlikely port", {usb_port("/dev/ttyACM0", 0x2341, "Uno")}, usb(true, "", UsbKind::Auto, 1),
       OutputState::Unconfigured, "Aucun bo\u00eetier DMX USB branch\u00e9"},
      {"named port absent", {usb_port("/dev/ttyUSB0")}, usb(true, "COM7", UsbKind::Pro, 1),
       OutputState::Unconfigured, "COM7 n'est pas branch\u00e9"},
      {"name compared exactly", {usb_port("/dev/ttyUSB0")}, usb(true, "/dev/ttyusb0", UsbKind::Pro, 1),
       OutputState::Unconfigured, "/dev/ttyusb0 n'est pas branch\u00e9"},
  };
  // One thread goes through all the rows, so the messages have to follow changes of list and
  // settings while it runs. The wait is on the message, and the other fields are read once it has
  // appeared.
  for (const auto& c : cases) {
    lister_.set(c.ports);
    set_usb(c.usb);
    EXPECT_TRUE(wait_status([&](const UsbStatus& s) { return s.message == c.message; }, 2500ms)) << c.what;
    UsbStatus s = status();
    EXPECT_EQ(s.state, c.state) << c.what;
    EXPECT_FALSE(s.port) << c.what;
    EXPECT_FALSE(s.kind) << c.what;
    EXPECT_EQ(s.fps, 0.0f) << c.what;
  }
  EXPECT_EQ(opener.timeline.count(Event::Open), 0);
}

TEST_F(UsbThread, DisabledOutputListsNothing) {
  RecordingOpener& opener = opener_;
  set_usb(usb(false, "", UsbKind::Auto, 1));
  start(opener);
  // A listing cannot be waited for when none should happen, so the thread is given some time and
  // the count is read afterwards.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(status().state, OutputState::Off);
  EXPECT_EQ(lister_.calls(), 0);
  EXPECT_EQ(opener.timeline.count(Event::Open), 0);
}

TEST_F(UsbThread, OpenDmxBreakMarkAfterBreakAndFrameInOrder) {
  RecordingOpener& opener = opener_;
  lister_.set({usb_port("/dev/ttyUSB0")});
  // Naming the kind avoids detection, so the first event is the opening of the port that sends.
  set_usb(usb(true, "/dev/ttyUSB0", UsbKind::OpenDmx, 1));
  start(opener);
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Sending; }));
  const auto end = Clock::now() + 3s;
  while (opener.timeline.count(Event::Drain) < 6 && Clock::now() < end) std::this_thread::sleep_for(5ms);
  stop_->store(true);
  // Joined here and not in `TearDown`, because the closing must already be in the timeline when it
  // is copied.
  thread_.join();

  auto ev = opener.timeline.events();
  ASSERT_FALSE(ev.empty());
  ASSERT_EQ(ev[0].what, Event::Open);
  EXPECT_EQ(ev[0].settings.baud, 250000u);
  EXPECT_EQ(ev[0].settings.data_bits, 8);
  EXPECT_EQ(ev[0].settings.stop_bits, 2);
  EXPECT_EQ(ev[0].settings.timeout, 500ms);
  EXPECT_EQ(ev.back().what, Event::Close);  // closed when the thread stops
  std::vector<Clock::time_point> starts;
  std::size_t i = 1;
  int frames = 0;
  // After the opening, events come in groups of four. Six frames give 1 + 24 + 1 = 26 events: `i`
  // runs from 1 to 21, and at 25 the condition fails, leaving the closing out.
  for (; i + 3 < ev.size(); i += 4, ++frames) {
    ASSERT_EQ(ev[i].what, Event::SetBreak) << i;
    ASSERT_EQ(ev[i + 1].what, Event::ClearBreak) << i;
    ASSERT_EQ(ev[i + 2].what, Event::Write) << i;
    ASSERT_EQ(ev[i + 3].what, Event::Drain) << i;
    EXPECT_EQ(ev[i + 2].bytes, 513u);
    // Only lower limits are checked, since the scheduler may lengthen a pause but must not make it
    // too short.
    EXPECT_GE(ev[i + 1].at - ev[i].at, kBreakLength) << "break too short";
    EXPECT_GE(ev[i + 2].at - ev[i + 1].at, kMarkAfterBreak) << "mark after break too short";
    starts.push_back(ev[i].at);
  }
  EXPECT_GE(frames, 6);
  // Measured from break to break, so the period includes the break, the mark and the writing of
  // the frame.
  for (std::size_t k = 1; k < starts.size(); ++k) EXPECT_GE(starts[k] - starts[k - 1], kOpenDmxFramePeriod);
}

TEST_F(UsbThread, DetectionUsesItsSettingsAndChangesReopen) {
  RecordingOpener& opener = opener_;
  opener.configure(true, std::nullopt, std::nullopt);
  lister_.set({usb_port("/dev/ttyUSB0")});
  set_usb(usb(true, "", UsbKind::Auto, 1));
  start(opener);
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.kind == UsbKind::Pro; }));
  auto ev = opener.timeline.events();
  // Detection uses a port of its own: open, discard, request, close. The fifth event opens the
  // port again for sending, with the longer timeout.
  ASSERT_GE(ev.size(), 5u);
  EXPECT_EQ(ev[0].what, Event::Open);
  EXPECT_EQ(ev[0].settings.baud, 115200u);
  EXPECT_EQ(ev[0].settings.stop_bits, 1);
  EXPECT_EQ(ev[0].settings.timeout, 40ms);
  EXPECT_EQ(ev[1].what, Event::Discard);
  EXPECT_EQ(ev[2].what, Event::Write);
  EXPECT_EQ(ev[2].bytes, 7u);
  EXPECT_EQ(ev[3].what, Event::Close);
  EXPECT_EQ(ev[4].what, Event::Open);
  EXPECT_EQ(ev[4].settings.baud, 115200u);
  EXPECT_EQ(ev[4].settings.timeout, 500ms);

  // Changing the kind closes the port at the next frame and reopens it.
  set_usb(usb(true, "", UsbKind::OpenDmx, 1));
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.kind == UsbKind::OpenDmx; }));
  ev = opener.timeline.events();
  // Searches from the end, because the earlier openings for detection and for the Pro kind are
  // still in the list.
  auto last_open = std::find_if(ev.rbegin(), ev.rend(), [](const Event& e) { return e.what == Event::Open; });
  ASSERT_NE(last_open, ev.rend());
  EXPECT_EQ(last_open->settings.baud, 250000u);
  // One closing is from detection and the other from the Pro output. A named kind needs no new
  // detection, so no third one is added.
  EXPECT_EQ(opener.timeline.count(Event::Close), 2);

  // Changing the port likewise.
  lister_.set({usb_port("/dev/ttyUSB0"), usb_port("/dev/ttyUSB1")});
  set_usb(usb(true, "/dev/ttyUSB1", UsbKind::OpenDmx, 1));
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.port == std::optional<std::string>("/dev/ttyUSB1"); }));
  EXPECT_EQ(opener.timeline.count(Event::Close), 3);

  // Disabling stops the output.
  set_usb(usb(false, "/dev/ttyUSB1", UsbKind::OpenDmx, 1));
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Off; }, 1000ms));
  // Read as soon as the status says off, so it holds only if the port is closed before that status
  // is published.
  EXPECT_EQ(opener.timeline.count(Event::Close), 4);
}

TEST_F(UsbThread, FailingReadsDuringDetectionDoNotSpin) {
  RecordingOpener& opener = opener_;
  opener.timeline.fail_reads = true;
  lister_.set({usb_port("/dev/ttyUSB0")});
  set_usb(usb(true, "", UsbKind::Auto, 1));
  start(opener);
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Sending; }));
  EXPECT_EQ(status().kind, UsbKind::OpenDmx);  // no reply is no error
  // 450 ms of reads that fail at once: paced, not thousands.
  EXPECT_GT(opener.timeline.reads.load(), 0);
  EXPECT_LT(opener.timeline.reads.load(), 200);
}

TEST_F(UsbThread, OpenAndWriteFailuresShowTheSystemText) {
  RecordingOpener& opener = opener_;
  lister_.set({usb_port("/dev/ttyUSB0")});
  opener.configure(false, std::string("Permission denied"), std::nullopt);
  set_usb(usb(true, "", UsbKind::Auto, 1));
  start(opener);
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.state == OutputState::Error; }));
  // In automatic mode the opening fails during detection, before a kind is known, so this text has
  // its own wording and the kind stays empty.
  EXPECT_EQ(status().message, "Ouverture impossible : Permission denied");
  EXPECT_EQ(status().port, std::optional<std::string>("/dev/ttyUSB0"));
  EXPECT_FALSE(status().kind);

  // With the kind given there is no detection: the same refusal now comes from the output itself,
  // with the kind known and the unplugged hint added.
  set_usb(usb(true, "", UsbKind::Pro, 1));
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.message == "Permission denied (d\u00e9branch\u00e9 ?)"; }));
  EXPECT_EQ(status().kind, UsbKind::Pro);

  // Opening works from now on and the frames fail instead. The settings are not touched, so the
  // new message also shows that the thread tries again by itself after an error.
  opener.configure(false, std::nullopt, std::string("Input/output error"));
  ASSERT_TRUE(wait_status([](const UsbStatus& s) { return s.message == "Input/output error (d\u00e9branch\u00e9 ?)"; }));
  EXPECT_EQ(status().state, OutputState::Error);
  EXPECT_EQ(status().kind, UsbKind::Pro);
  EXPECT_EQ(status().port, std::optional<std::string>("/dev/ttyUSB0"));
}

TEST(UsbDmxThread, StartsNamedThread) {
  auto stop = std::make_shared<StopSignal>();
  auto config = std::make_shared<SharedArtNetConfig>();
  // Set without the lock because the thread does not exist yet. Disabled, the thread leaves the
  // serial ports of the machine alone.
  config->config.usb.enabled = false;
  auto status = make_usb_status();
  auto t = start_usb_dmx_thread(stop, config, status, std::make_shared<SharedEngine>());
  ASSERT_TRUE(t.has_value());
  char name[32] = {};
  const auto end = Clock::now() + 2s;
  while (Clock::now() < end) {
    ::pthread_getname_np(t->native_handle(), name, sizeof name);
    // The name may be given only after the thread has begun to run, so it is looked up repeatedly
    // for up to two seconds.
    if (std::string(name) == "usb-dmx") break;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_STREQ(name, "usb-dmx");
  stop->store(true);
  t->join();
  // Read without the lock, since the thread that writes the status has been joined.
  EXPECT_EQ(status->status.state, OutputState::Off);
}

// The thread's waits are single sleeps: setting the flag must end one at
// once, however long it was meant to last (a lost wake-up hangs here).
TEST(UsbDmxThread, AWaitEndsWhenTheFlagIsSet) {
  auto stop = std::make_shared<StopSignal>();
  bool heard = false;
  // The flag may be set before or after this wait begins, depending on the scheduler, and both
  // orders must end it. `heard` can be a plain bool because it is read only after the join.
  std::thread waiter([&] { heard = stop->wait_for(std::chrono::hours(1)); });
  stop->store(true);
  waiter.join();
  EXPECT_TRUE(heard);
  EXPECT_TRUE(stop->wait_for(std::chrono::hours(1)));  // already set: no sleep at all
}
