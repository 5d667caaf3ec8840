/*
 * Drives one USB DMX interface from a loop with two levels. The outer pass reads the settings,
 * chooses a port, settles the kind and opens the port; the inner loop then sends one frame per
 * period. A failed send, or a change of the enabled, port or kind setting, drops back to the outer
 * pass, which starts again from the current settings. Settings, universe levels and status are
 * copied under their own mutexes, and none of these locks is held while the port is used.
 */
#include "usbdmx/usb_dmx.hpp"

#include <pthread.h>
#include <sys/prctl.h>

#include <system_error>
#include <vector>

namespace brivane {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits are counted in this step: 6 steps make 300 ms, 20 make 1 s and 30 make 1.5 s.
constexpr auto kWaitStep = 50ms;
constexpr int kOffSteps = 6;
constexpr int kUnpluggedSteps = 20;
constexpr int kDetectionErrorSteps = 30;
constexpr int kOutputErrorSteps = 20;
// A read that fails at once (a vanished device) is retried after this pause.
constexpr auto kFailedReadPause = 5ms;
constexpr std::size_t kReadChunk = 64;

bool stopped(const StopSignal& stop) { return stop.load(); }

// n steps of 50 ms, ending at once when the flag is set: one sleep, so an
// idle thread (output off, nothing plugged in) wakes only when it must.
void wait_steps(StopSignal& stop, int n) { (void)stop.wait_for(n * kWaitStep); }

// A status that differs from the one shown pokes the engine's change signal.
void publish(SharedUsbStatus& shared, SharedEngine& engine, UsbStatus next) {
  {
    // Comparing and storing happen under one lock, and the poke comes after it is released, so a
    // woken reader does not run into this mutex. A status equal in all fields returns early and
    // wakes nobody.
    std::lock_guard lock(shared.mutex);
    if (shared.status == next) return;
    shared.status = std::move(next);
  }
  engine.changed.poke();
}

UsbStatus make_status(OutputState state, std::string message, std::optional<std::string> port = std::nullopt,
                      std::optional<UsbKind> kind = std::nullopt, float fps = 0.0f) {
  UsbStatus s;
  s.message = std::move(message);
  s.port = std::move(port);
  s.fps = fps;
  s.state = state;
  s.kind = kind;
  return s;
}

UsbConfig read_usb_config(SharedArtNetConfig& shared) {
  std::lock_guard lock(shared.mutex);
  return shared.config.usb;
}

const char* kind_text(UsbKind kind) { return kind == UsbKind::Pro ? "Enttec Pro" : "Open DMX"; }

std::string short_port_name(const std::string& name) {
  auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void copy_universe(SharedEngine& shared, std::uint32_t universe, Universe& out) {
  std::lock_guard lock(shared.mutex);
  // Universe numbers start at 1 and the array at 0, so universe 1 reads index 0. A number out of
  // range, 0 included, gives all zeros instead of leaving the previous levels in the buffer.
  if (universe >= 1 && universe <= kUniverseCount)
    out = shared.engine.universes[universe - 1];
  else
    out.fill(0);
}

// Step 3 of a cycle: the port to use, or the unconfigured status to show.
std::optional<std::string> choose_port(PortLister& lister, const std::string& configured, UsbStatus& why) {
  // A listing that fails arrives here as an empty list, so it is shown like an unplugged device.
  const auto ports = list_usb_ports(lister);
  // A configured port is matched by its exact name; when it is absent, no other interface is taken
  // in its place.
  if (!configured.empty()) {
    for (const auto& p : ports)
      if (p.name == configured) return p.name;
    why = make_status(OutputState::Unconfigured, configured + " n'est pas branch\u00e9");
    return std::nullopt;
  }
  // Without a configured name only a likely port will do. Several likely ones keep the system's
  // order, so the first of them wins.
  for (const auto& p : ports)
    if (p.likely) return p.name;
  why = make_status(OutputState::Unconfigured, "Aucun bo\u00eetier DMX USB branch\u00e9");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> detect_usb_kind(PortOpener& opener, const std::string& name, UsbKind& kind) {
  std::string error;
  auto port = opener.open(name, kDetectionSettings, error);
  if (!port) return error;
  (void)port->discard_buffers();  // stale bytes would only confuse the reply
  const ProRequest request = pro_parameters_request();
  if (auto e = port->write_all(request)) return *e;
  // The window starts once the request is written, so a slow open or write does not eat into the
  // time for the reply.
  const auto deadline = Clock::now() + kDetectionWindow;
  std::vector<std::uint8_t> reply;
  std::uint8_t chunk[kReadChunk];
  // Set only after the request went out: the error returns above leave the caller's kind
  // untouched.
  kind = UsbKind::OpenDmx;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    // The cast drops fractions, so 0.4 ms left would become a timeout of 0; the extra millisecond
    // makes it 1 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + 1ms;
    const auto timeout = std::min(kDetectionSettings.timeout, left);
    std::string read_error;
    long n = port->read(chunk, timeout, read_error);
    // A failed read does not end the detection. The loop goes on until the deadline, and without a
    // reply the kind stays Open DMX.
    if (n < 0) {
      std::this_thread::sleep_for(kFailedReadPause);
      continue;
    }
    // Bytes are gathered over all reads because the two that identify a reply may arrive in
    // different chunks. A read that timed out with n = 0 adds nothing.
    reply.insert(reply.end(), chunk, chunk + n);
    if (holds_pro_reply(reply)) {
      kind = UsbKind::Pro;
      break;
    }
  }
  return std::nullopt;
}

PortError send_pro_frame(SerialPort& port, const ProFrame& frame) { return port.write_all(frame); }

// The order is the frame itself: the receiver finds the start of a packet by the break. Both
// sleeps last at least the given time, so the break and the mark can grow but not shrink.
PortError send_open_dmx_frame(SerialPort& port, const OpenDmxFrame& frame) {
  if (auto e = port.set_break()) return e;
  std::this_thread::sleep_for(kBreakLength);
  if (auto e = port.clear_break()) return e;
  std::this_thread::sleep_for(kMarkAfterBreak);
  if (auto e = port.write_all(frame)) return e;
  // Without this wait the next call could raise its break while bytes of this frame are still
  // queued.
  return port.drain();
}

void usb_dmx_loop(StopFlagPtr stop_ptr, ArtNetConfigPtr config, UsbStatusPtr status, EnginePtr engine,
                  UsbDevices devices) {
  // The shared pointers are parameters held for the whole run, so this reference stays valid even
  // if the starter drops its own pointer.
  StopSignal& stop = *stop_ptr;
  // The break and the mark after break are sleeps of a few microseconds.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  Universe slots{};
  ProFrame pro_frame{};
  OpenDmxFrame open_frame{};

  while (!stopped(stop)) {
    // This copy stays fixed for the whole pass; the inner loop compares fresh settings with it to
    // notice a change.
    const UsbConfig cycle = read_usb_config(*config);
    if (!cycle.enabled) {
      publish(*status, *engine, make_status(OutputState::Off, "D\u00e9sactiv\u00e9"));
      wait_steps(stop, kOffSteps);
      continue;
    }

    UsbStatus unconfigured;
    const auto chosen = choose_port(devices.lister, cycle.port, unconfigured);
    if (!chosen) {
      publish(*status, *engine, std::move(unconfigured));
      wait_steps(stop, kUnpluggedSteps);
      continue;
    }
    const std::string& name = *chosen;

    UsbKind kind = cycle.kind;
    // Detection runs again on each pass while the setting is Auto, so a different device plugged
    // in later is recognised.
    if (kind == UsbKind::Auto) {
      if (auto e = detect_usb_kind(devices.opener, name, kind)) {
        publish(*status, *engine, make_status(OutputState::Error, "Ouverture impossible : " + *e, name));
        wait_steps(stop, kDetectionErrorSteps);
        continue;
      }
    }

    const bool pro = kind == UsbKind::Pro;
    OpenedPort opened = open_dmx_port(devices.opener, name, kind, pro ? kProSettings.baud : kOpenDmxSettings.baud);
    if (!opened.port) {
      publish(*status, *engine, make_status(OutputState::Error, opened.error + " (d\u00e9branch\u00e9 ?)", name, kind));
      wait_steps(stop, kOutputErrorSteps);
      continue;
    }

    // At the 250 kbit/s of DMX512, 513 bytes of 11 bits take about 22.6 ms; with 170 µs of break
    // and mark, a frame just fits the 23 ms period.
    const auto period = pro ? std::chrono::duration_cast<Clock::duration>(kProFramePeriod)
                            : std::chrono::duration_cast<Clock::duration>(kOpenDmxFramePeriod);
    const std::string sending_prefix = std::string(kind_text(kind)) + " \u00b7 univers ";
    const std::string sending_suffix = " \u2192 " + short_port_name(name);
    auto window_start = Clock::now();
    std::uint32_t window_frames = 0;
    float measured_fps = 0.0f;

    for (;;) {
      if (stopped(stop)) return;  // the port closes with `opened`
      const UsbConfig now_cfg = read_usb_config(*config);
      // Settings are compared with settings, not with the detected kind, or Auto would differ at
      // once and reopen the port for ever. The universe is left out: a new one is used from the
      // next frame without reopening.
      if (now_cfg.enabled != cycle.enabled || now_cfg.port != cycle.port || now_cfg.kind != cycle.kind) break;
      copy_universe(*engine, now_cfg.universe, slots);

      // Taken before the frame is built, so building and sending count towards the period: 3 ms of
      // work in a 25 ms period leaves 22 ms of sleep.
      const auto t0 = Clock::now();
      PortError failure;
      if (pro) {
        build_pro_frame(slots, pro_frame);
        failure = send_pro_frame(*opened.port, pro_frame);
      } else {
        build_open_dmx_frame(slots, open_frame);
        failure = send_open_dmx_frame(*opened.port, open_frame);
      }
      if (failure) {
        // The port is let go before the one-second wait, not held through it; the next outer pass
        // then looks for a port afresh.
        opened.port.reset();
        publish(*status, *engine, make_status(OutputState::Error, *failure + " (d\u00e9branch\u00e9 ?)", name, kind));
        wait_steps(stop, kOutputErrorSteps);
        break;
      }
      std::this_thread::sleep_until(t0 + period);

      ++window_frames;
      const auto now = Clock::now();
      const std::chrono::duration<double> window = now - window_start;
      // The count is divided by the real length of the window. At 23 ms per frame it closes after
      // 44 frames, at 1.012 s, and gives about 43.5. Until the first window ends the rate shown is
      // 0.
      if (window >= 1s) {
        measured_fps = static_cast<float>(window_frames / window.count());
        window_start = now;
        window_frames = 0;
      }
      // Called after each frame, but the text and rate seldom change between windows, so the
      // engine is poked about once a second and not 40 times.
      publish(*status, *engine, make_status(OutputState::Sending,
                                   sending_prefix + std::to_string(now_cfg.universe) + sending_suffix, name, kind,
                                   measured_fps));
    }
  }
}

void usb_dmx_loop(StopFlagPtr stop, ArtNetConfigPtr config, UsbStatusPtr status, EnginePtr engine) {
  usb_dmx_loop(std::move(stop), std::move(config), std::move(status), std::move(engine),
               UsbDevices{system_port_lister(), system_port_opener()});
}

std::optional<std::thread> start_usb_dmx_thread(StopFlagPtr stop, ArtNetConfigPtr config, UsbStatusPtr status,
                                                EnginePtr engine) {
  try {
    // The lambda is mutable so that its captured pointers can be moved on into the loop; a const
    // capture would be copied instead.
    return std::thread([stop = std::move(stop), config = std::move(config), status = std::move(status),
                        engine = std::move(engine)]() mutable {
      ::pthread_setname_np(::pthread_self(), "usb-dmx");
      usb_dmx_loop(std::move(stop), std::move(config), std::move(status), std::move(engine));
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace brivane
