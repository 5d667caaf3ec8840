// The "artnet-tx" frame loop: settings copy, engine step, per-node frames
// (rendered copies or a test pattern, then the tube pixels), one ArtDmx per
// universe, and the per-node status with its frame-rate meter.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "artnet/artnet_packets.hpp"
#include "artnet/node_registry.hpp"
#include "artnet/output_state.hpp"
#include "config/output_settings.hpp"
#include "engine/engine.hpp"
#include "engine/executor.hpp"
#include "json/record.hpp"

namespace brivane {

// The live state of one configured node, rebuilt every frame.
struct NodeStatus {
  std::string id;
  OutputState state = OutputState::Off;
  std::string message;
  float fps = 0.0f;
  std::optional<std::string> detected;
  bool operator==(const NodeStatus&) const = default;
};

struct SharedNodeStatus {
  std::mutex mutex;
  std::vector<NodeStatus> nodes;
};
using NodeStatusPtr = std::shared_ptr<SharedNodeStatus>;

// The "nodes" member of the status report: a list of
// {"id","state","message","fps","detected"} in this order.
json::OrderedJson node_status_json(const std::vector<NodeStatus>& nodes);

// What the frame loop works with. `registry` is empty when no Art-Net socket
// could be opened: frames are then still rendered (the USB output reads
// them) but nothing is sent.
struct OutputContext {
  ArtNetConfigPtr config;
  std::shared_ptr<NodeRegistry> registry;
  EnginePtr engine;
  OutputsPtr outputs;
  NodeStatusPtr statuses;
  // The engine's part of a frame; engine_frame_step unless a test sets it.
  std::function<void(Engine&, MonoTime)> step;
};

// Frame pacing on absolute deadlines: the next deadline is one period after
// the last; a frame that ends after its deadline resets it to now, so late
// frames are not followed by a burst of catch-up frames.
class FramePacer {
 public:
  explicit FramePacer(MonoTime start) : deadline_(start) {}
  // The instant to sleep until (now itself when already late).
  MonoTime next(MonoTime now, std::chrono::nanoseconds period);
  static std::chrono::nanoseconds period_for(std::uint32_t fps);  // 0 -> 1, above 50 -> 50

 private:
  MonoTime deadline_;
};

class OutputLoop {
 public:
  explicit OutputLoop(OutputContext context, MonoTime started = MonoClock::now());

  // One frame: copy the settings, refresh the node snapshot, step the
  // engine, build and send every node's universes, publish the statuses;
  // poke the engine's change signal when the output, an executor's status
  // or a node's status moved.
  // Returns the period of the settings copied.
  std::chrono::nanoseconds run_frame();

  // Frames until `stop` is set, each started on its deadline.
  void run(const std::atomic<bool>& stop);

 private:
  struct FpsMeter {
    std::uint32_t frames = 0;
    MonoTime since;
    float fps = 0.0f;
  };
  // One node's part of a frame, in its steps: the address, the frames, the
  // packets, the send, and the status with the frame-rate meter.
  NodeStatus run_node(const NodeConfig& node);
  // A status that is not sending: its meter starts again from zero.
  NodeStatus not_sending(NodeStatus st, OutputState state, std::string message);
  // The node's universes into frames_, under the engine and outputs locks:
  // its test pattern, or copies of the rendered universes with the tube
  // pixels laid over them (the frame's, rendered then). Returns how many.
  std::size_t compose_frames(const NodeConfig& node);
  // frames_ into packets_, one ArtDmx per universe on the node's route.
  void build_packets(const NodeConfig& node, std::size_t count, std::uint8_t sequence);
  // All of them in one batch; the error of the last failed send, or 0.
  int send_packets(std::size_t count, const Ipv4Endpoint& destination);
  // One more frame sent: the node's measured rate.
  float count_frame(const std::string& node_id, MonoTime now);

  OutputContext ctx_;
  // What the page was last shown to have of this loop's making: the
  // output version and the executors, frame to frame.
  std::uint64_t output_version_ = 0;
  std::vector<ExecutorView> executors_, executors_now_;
  // This frame: the tube colours were rendered, and they moved.
  bool tubes_rendered_ = false, tubes_moved_ = false;
  std::map<std::string, std::uint8_t> sequences_;
  std::map<std::string, FpsMeter> meters_;
  std::vector<ArtNode> snapshot_;
  MonoTime snapshot_time_;
  MonoTime started_;
  std::vector<Universe> frames_;           // the node being sent, reused
  std::vector<artnet::DmxPacket> packets_;  // its datagrams, reused
};

}  // namespace brivane

namespace brivane::json {
template <>
struct RecordFields<NodeStatus> {
  static constexpr auto fields =
      std::make_tuple(req("id", &NodeStatus::id), req("state", &NodeStatus::state),
                      req("message", &NodeStatus::message), req("fps", &NodeStatus::fps),
                      req("detected", &NodeStatus::detected));
};
}  // namespace brivane::json
