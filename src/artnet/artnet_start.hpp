// Start of the Art-Net output: the socket, the node registry, the listener
// "artnet-rx", the frame loop "artnet-tx" and the first discovery round.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "artnet/artnet_packets.hpp"
#include "artnet/node_registry.hpp"
#include "artnet/output_loop.hpp"
#include "artnet/worker_thread.hpp"
#include "config/output_settings.hpp"
#include "engine/engine.hpp"

namespace brivane {

struct ArtNetRuntime {
  // Empty when no socket could be opened (or duplicated, or the listener
  // could not start): no Art-Net is sent and discovery answers [].
  std::shared_ptr<NodeRegistry> registry;
  std::optional<WorkerThread> rx;  // "artnet-rx"
  std::optional<WorkerThread> tx;  // "artnet-tx"; runs with or without a registry

  bool artnet_ok() const { return registry != nullptr; }
  bool artnet_bound() const { return registry && registry->bound(); }
  // Stops both threads and waits for them: tests, and the end of the run.
  void stop_and_join();
};

struct ArtNetStartOptions {
  std::uint16_t port = artnet::kPort;  // tests use 0
  bool first_discovery = true;
  // How the socket is opened; open_artnet_socket unless a test stands in.
  std::function<std::optional<ArtNetSocket>(std::uint16_t port)> open_socket;
};

// Binds the socket (port 6454, else a free port), builds the registry,
// starts "artnet-rx", then "artnet-tx", then runs one discovery round with
// the settings lock held. Every failure is silent. Without a registry the
// frame loop still runs, so the engine is rendered for the USB output.
ArtNetRuntime start_artnet(const ArtNetConfigPtr& config, const EnginePtr& engine, const OutputsPtr& outputs,
                           const NodeStatusPtr& statuses, const ArtNetStartOptions& options = {});

}  // namespace brivane
