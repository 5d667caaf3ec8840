/*
 * Runs the transmit side one frame at a time: run_frame copies the settings, steps the engine,
 * then takes each node through address, frames, packets and send. The engine and outputs locks are
 * held only while stepping or rendering, so no socket call happens under them. frames_ and
 * packets_ are shared scratch buffers, refilled for each node in turn, which is why nodes must be
 * handled one after the other. Statuses are published last, and the change signal is poked once at
 * most per frame.
 */
#include "artnet/output_loop.hpp"

#include <algorithm>
#include <cstring>
#include <sys/prctl.h>

#include "artnet/test_pattern.hpp"
#include "artnet/worker_thread.hpp"
#include "base/text_trim.hpp"
#include "engine/frame.hpp"
#include "tubes/tube_overlay.hpp"
#include "tubes/tube_render.hpp"

namespace brivane {

using namespace std::chrono;

json::OrderedJson node_status_json(const std::vector<NodeStatus>& nodes) {
  return json::write_value(nodes);
}

// With a deadline of 100 ms and a period of 20 ms, a frame ending at 105 sleeps until 120. One
// ending at 130 gets 130 back and starts at once, and the deadline after it is 150, not 140.
MonoTime FramePacer::next(MonoTime now, nanoseconds period) {
  deadline_ += period;
  if (now < deadline_) return deadline_;
  deadline_ = now;
  return now;
}

// The lower clamp also prevents a division by zero. The division drops the fraction: 44 fps gives
// 22,727,272 ns.
nanoseconds FramePacer::period_for(std::uint32_t fps) {
  std::uint32_t rate = std::clamp<std::uint32_t>(fps, 1, 50);
  return nanoseconds(1'000'000'000 / rate);
}

// Dating the snapshot ten seconds back makes the first frame see it as older than 500 ms and fetch
// the nodes at once. The packets are initialised here only; later frames overwrite just the route
// and the data.
OutputLoop::OutputLoop(OutputContext context, MonoTime started)
    : ctx_(std::move(context)), snapshot_time_(started - seconds(10)), started_(started) {
  frames_.reserve(kMaxProgramUniverse);
  packets_.resize(kMaxProgramUniverse);
  for (artnet::DmxPacket& p : packets_) artnet::init_dmx(p);
}

nanoseconds OutputLoop::run_frame() {
  // The whole frame works from this copy, so settings changed meanwhile take effect at the next
  // frame.
  ArtNetConfig config = clone_artnet_config(*ctx_.config);

  MonoTime now = MonoClock::now();
  if (ctx_.registry && now > snapshot_time_ && now - snapshot_time_ > milliseconds(500)) {
    snapshot_ = ctx_.registry->discovered_nodes(now);
    snapshot_time_ = now;
  }

  bool moved = false;
  {
    // One lock spans the step and the reads after it, so the version and the executor views
    // describe the same engine state.
    std::lock_guard lock(ctx_.engine->mutex);
    Engine& engine = ctx_.engine->engine;
    if (ctx_.step)
      ctx_.step(engine, MonoClock::now());
    else
      engine_frame_step(engine, MonoClock::now());
    moved = engine.output_version != output_version_;
    output_version_ = engine.output_version;
    executor_views(engine, executors_now_);
  }
  if (executors_now_ != executors_) {
    // Swapping hands the old list's storage back to be filled next frame.
    executors_.swap(executors_now_);
    moved = true;
  }

  // Cleared before the nodes run, because compose_frames sets them.
  tubes_rendered_ = tubes_moved_ = false;
  std::vector<NodeStatus> statuses;
  statuses.reserve(config.nodes.size());
  for (const NodeConfig& node : config.nodes) statuses.push_back(run_node(node));
  // The tube colours once a frame, for the preview's version, when no node laid them.
  if (!tubes_rendered_) {
    // Reached for instance when the tube node is disabled, has no usable address or plays a test
    // pattern, since compose_frames then does not get to the tubes.
    std::lock_guard engine_lock(ctx_.engine->mutex);
    std::lock_guard outputs_lock(ctx_.outputs->mutex);
    tubes_moved_ = render_tube_frame(ctx_.engine->engine, ctx_.outputs->state.tubes, MonoClock::now());
  }
  moved = moved || tubes_moved_;

  {
    std::lock_guard lock(ctx_.statuses->mutex);
    // The comparison has to come before the move empties statuses. A changed fps reading alone
    // counts as a difference.
    moved = moved || statuses != ctx_.statuses->nodes;
    ctx_.statuses->nodes = std::move(statuses);
  }
  if (moved) ctx_.engine->changed.poke();
  return FramePacer::period_for(config.fps);
}

namespace {

// The discovered node a unicast node's address answers to, by its name.
std::optional<std::string> detected_name(const std::vector<ArtNode>& snapshot, const NodeConfig& node) {
  // Addresses are compared as text, so the node's setting must be written the way parse_poll_reply
  // formats it. The long name stands in when the short one is empty.
  if (snapshot.empty() || node.mode != NodeMode::Unicast) return std::nullopt;
  std::string_view ip = trim_unicode_space(node.ip);
  for (const ArtNode& a : snapshot)
    if (a.ip == ip) return a.short_name.empty() ? a.long_name : a.short_name;
  return std::nullopt;
}

// Where a node's packets go, or the message that says why nowhere.
struct NodeAddress {
  // Exactly one of the two is filled: a destination leaves problem empty.
  std::optional<Ipv4Endpoint> destination;
  std::string problem;
};

NodeAddress node_address(const NodeConfig& node) {
  const bool unicast = node.mode == NodeMode::Unicast;
  std::string_view address = trim_unicode_space(unicast ? node.ip : node.broadcast);
  if (address.empty())
    return {std::nullopt, unicast ? "Renseigner l'adresse IP du boîtier" : "Renseigner la carte réseau"};
  auto ip = parse_ipv4(address);
  if (!ip) return {std::nullopt, "Adresse IP invalide : « " + std::string(address) + " »"};
  return {Ipv4Endpoint{*ip, node.port}, {}};
}

std::string sending_text(const Ipv4Endpoint& destination) { return "Envoi vers " + endpoint_text(destination); }

std::string send_failure_text(const Ipv4Endpoint& destination, std::string_view why) {
  return "Envoi impossible vers " + endpoint_text(destination) + " : " + std::string(why);
}

// Counts 1 to 255 and wraps to 1. Zero is skipped because in Art-Net it tells the receiver that
// sequencing is off.
std::uint8_t next_sequence(std::uint8_t sequence) {
  return sequence == 255 ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

}  // namespace

// The checks run from cheapest to last, and each early return goes through not_sending. A node
// stopped there leaves its sequence number untouched, so it resumes where it left off.
NodeStatus OutputLoop::run_node(const NodeConfig& node) {
  NodeStatus st;
  st.id = node.id;
  st.detected = detected_name(snapshot_, node);
  if (!node.enabled) return not_sending(std::move(st), OutputState::Off, "Désactivé");

  NodeAddress address = node_address(node);
  if (!address.destination)
    return not_sending(std::move(st), OutputState::Unconfigured, std::move(address.problem));
  const Ipv4Endpoint destination = *address.destination;

  // Without a socket the frame is still rendered for the USB output, but
  // nothing can be sent: the node must not read as sending.
  if (!ctx_.registry)
    return not_sending(std::move(st), OutputState::Error,
                       send_failure_text(destination, "socket Art-Net indisponible"));

  const std::size_t count = compose_frames(node);
  // A node seen for the first time starts at 1. The reference stays valid because map insertions
  // do not move existing entries.
  std::uint8_t& sequence = sequences_.try_emplace(node.id, std::uint8_t{1}).first->second;
  build_packets(node, count, sequence);
  const int last_error = send_packets(count, destination);
  // Once per frame, whatever the sends gave.
  sequence = next_sequence(sequence);

  if (last_error != 0)
    return not_sending(std::move(st), OutputState::Error,
                       send_failure_text(destination, socket_error_text(last_error)));
  st.state = OutputState::Sending;
  st.message = sending_text(destination);
  st.fps = count_frame(node.id, MonoClock::now());
  return st;
}

// A new meter reports 0 until a full second has passed, then each reading is held until the next.
// 45 frames over 1.02 s give about 44.1.
float OutputLoop::count_frame(const std::string& node_id, MonoTime now) {
  FpsMeter& m = meters_.try_emplace(node_id, FpsMeter{0, now, 0.0f}).first->second;
  m.frames += 1;
  float elapsed = now > m.since ? duration<float>(now - m.since).count() : 0.0f;
  if (elapsed >= 1.0f) {
    m.fps = static_cast<float>(m.frames) / elapsed;
    m.frames = 0;
    m.since = now;
  }
  return m.fps;
}

NodeStatus OutputLoop::not_sending(NodeStatus st, OutputState state, std::string message) {
  st.state = state;
  st.message = std::move(message);
  st.fps = 0.0f;
  // Dropping the meter keeps the time spent not sending out of the next measured rate.
  meters_.erase(st.id);
  return st;
}

std::size_t OutputLoop::compose_frames(const NodeConfig& node) {
  // Settings in force passed the check, so a node has at most 64 universes.
  const std::size_t count = std::min<std::uint32_t>(node.universe_count, kMaxProgramUniverse);
  // count stays within the capacity reserved by the constructor, so nothing is reallocated, and
  // packets_ has a slot for each frame.
  frames_.resize(count);
  // Engine first, then outputs, as in run_frame; taking them the other way round elsewhere could
  // deadlock.
  std::lock_guard engine_lock(ctx_.engine->mutex);
  std::lock_guard outputs_lock(ctx_.outputs->mutex);
  const Engine& engine = ctx_.engine->engine;
  Outputs& outputs = ctx_.outputs->state;
  auto test = outputs.tests.find(node.id);
  if (test != outputs.tests.end()) {
    // A test replaces the node's whole output: neither the engine's universes nor the tube pixels
    // are laid in.
    pattern_frames(test->second, pattern_time(engine, MonoClock::now()), grand_master(engine), frames_);
    return count;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Program universes count from 1, so a start of 3 reads universes[2] first. Numbers outside
    // the range send zeros instead of indexing past the array.
    std::uint32_t program = node.universe_start + static_cast<std::uint32_t>(i);
    if (program >= 1 && program <= kUniverseCount)
      frames_[i] = engine.universes[program - 1];
    else
      frames_[i].fill(0);
  }
  if (node.id == outputs.tubes.config.node_id) {
    // The call stands left of the ||, so it runs even when tubes_moved_ is already true.
    tubes_moved_ = render_tube_frame(engine, outputs.tubes, MonoClock::now()) || tubes_moved_;
    tubes_rendered_ = true;
    overlay_tube_pixels(outputs.tubes, node, frames_, outputs.tubes.frame_pixels);
  }
  return count;
}

void OutputLoop::build_packets(const NodeConfig& node, std::size_t count, std::uint8_t sequence) {
  for (std::size_t i = 0; i < count; ++i) {
    // The universe on the wire counts from artnet_start, independently of the program universe: a
    // start of 16 makes the third packet 18. All packets of the frame share one sequence number.
    auto universe = static_cast<std::uint16_t>(node.artnet_start + static_cast<std::uint32_t>(i));
    artnet::set_dmx_route(packets_[i], sequence, universe);
    std::memcpy(packets_[i].data() + artnet::dmx::kData, frames_[i].data(), artnet::dmx::kSlots);
  }
}

int OutputLoop::send_packets(std::size_t count, const Ipv4Endpoint& destination) {
  // send_each steps through packets_ as raw bytes, so an element must be exactly one datagram
  // long. The caller must have checked that registry is set.
  static_assert(sizeof(artnet::DmxPacket) == artnet::dmx::kSize);
  return ctx_.registry->socket().send_each(packets_[0].data(), sizeof(artnet::DmxPacket), artnet::dmx::kSize,
                                           count, destination);
}

void OutputLoop::run(const std::atomic<bool>& stop) {
  // Wake-ups within a microsecond of the deadline rather than the default
  // 50 us of timer slack: the frames go out on an even beat.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // The period is returned afresh by each frame, so a new fps setting applies from the next sleep.
  // A stop request lets the frame under way finish.
  FramePacer pacer(started_);
  while (!stop.load()) {
    nanoseconds period = run_frame();
    sleep_until_monotonic(pacer.next(MonoClock::now(), period), stop);
  }
}

}  // namespace brivane
